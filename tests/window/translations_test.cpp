// The message boxes' buttons speak the system's language, as the platform's own boxes do: the
// real QMessageBox of the program's box service, with Qt's translations as the system has them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "window/translations.h"

namespace kuvra {
namespace {

// Asks the exit question through the program's box service, reads the buttons of the box once
// it is on the screen, then answers No. Empty when no box appeared.
QStringList buttonsOfTheQuestion()
{
    QStringList texts;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible())
                continue;
            watch.stop();
            for (QAbstractButton* button : box->buttons())
                texts << button->text();
            texts.sort();
            box->button(QMessageBox::No)->click();
            return;
        }
    });
    QtMessageBoxService messages;
    watch.start();
    EXPECT_FALSE(messages.askYesNo(QStringLiteral("Kuvra"), QStringLiteral("終了しますか？")));
    return texts;
}

TEST(QtTranslations, TheQuestionsButtonsAreInTheSystemsLanguage)
{
    struct Case {
        QLocale locale;
        QStringList buttons;  // sorted
    };
    const std::vector<Case> cases = {
        {QLocale(QLocale::Japanese, QLocale::Japan),
         {QString::fromUtf8("いいえ(&N)"), QString::fromUtf8("はい(&Y)")}},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {QStringLiteral("&No"), QStringLiteral("&Yes")}},
        // After Japanese, another language takes its place rather than stacking on it.
        {QLocale(QLocale::Japanese, QLocale::Japan),
         {QString::fromUtf8("いいえ(&N)"), QString::fromUtf8("はい(&Y)")}},
        {QLocale(QLocale::German, QLocale::Germany),
         {QStringLiteral("&Ja"), QStringLiteral("&Nein")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        loadQtTranslations(c.locale);
        EXPECT_EQ(buttonsOfTheQuestion(), c.buttons);
    }
    loadQtTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

}  // namespace
}  // namespace kuvra
