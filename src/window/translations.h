#pragma once

#include <QLocale>

namespace kuvra {

// Qt's own texts (the standard buttons' "Yes" and "No", ...) in the language of `locale`, from
// Qt's translations as the system installed them; the system's own boxes speak its language
// too. Stays with Qt's English where no translation is installed. True when one was loaded.
bool loadQtTranslations(const QLocale& locale = QLocale::system());

}  // namespace kuvra
