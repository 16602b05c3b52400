#include "window/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kuvra {

bool loadQtTranslations(const QLocale& locale)
{
    // One translator for the program's life, replaced when asked again for another language.
    static QTranslator* installed = nullptr;
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = new QTranslator(QCoreApplication::instance());
#ifdef Q_OS_WIN
    // The ZIP and the installer put Qt's translations in the program's own folder, beside the
    // Qt DLLs; Qt's compiled-in path names the build machine's folder.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace kuvra
