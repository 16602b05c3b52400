/*
 * Swaps Qt's own translation for one matching a locale, holding at most one such translator at a
 * time.
 */
#include "window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kuvra {

bool loadQtTranslations(const QLocale& locale)
{
    // One translator for the program's life, replaced when asked again for another language.
    static QTranslator* installed = nullptr;
    // The old translator goes before the new one is tried, so a failed load leaves none from here
    // installed.
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace kuvra
