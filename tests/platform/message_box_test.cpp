// The program's message boxes as the user meets them: their icon, their buttons, the default one,
// and what pressing each button answers. Driven on the real QMessageBox, offscreen.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/message_box.h"

namespace kuvra {
namespace {

// Shows each kind of message box on the real QMessageBox and checks both what the user sees and
// what a press gives back. answerNextBox starts a polling timer and then calls the given function;
// the timer can fire only while that function runs an event loop. The callback copies the box's
// properties into a SeenBox and presses a button, which ends the box and lets the call return. The
// tests compare this copy afterwards, when the box itself may be gone.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool modal = false;
};

// Waits for the box that `show` opens, notes what it looks like and answers it with `answer`
// (or closes it without an answer when `answer` is NoButton).
SeenBox answerNextBox(QMessageBox::StandardButton answer, const std::function<void()>& show)
{
    SeenBox seen;
    bool found = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box appears find no modal widget, or one the cast turns into null, and
        // wait for the next. The `found` check stops a second press if the timer fires again while
        // the box is closing.
        if (box == nullptr || found)
            return;
        found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // standardButton() turns the button pointer back into its enum value and gives NoButton
        // when it matches no standard button.
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.modal = box->isModal();
        if (answer == QMessageBox::NoButton)
            box->close();
        else
            box->button(answer)->click();
    });
    // The timer has to run before show(), which returns only once the callback has answered the
    // box.
    poll.start(10);
    show();
    EXPECT_TRUE(found) << "no box was shown";
    return seen;
}

const QString kTitle = QStringLiteral("Kuvra");
const QString kText = QString::fromUtf8("既に起動されています");

TEST(MessageBoxes, InformationHasTheInformationIconAndOneOkButton)
{
    QtMessageBoxService boxes;
    const SeenBox seen = answerNextBox(QMessageBox::Ok, [&] { boxes.information(kTitle, kText); });
    EXPECT_EQ(seen.title, kTitle);
    EXPECT_EQ(seen.text, kText);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.defaultButton, QMessageBox::Ok);
    EXPECT_TRUE(seen.modal);
}

TEST(MessageBoxes, WarningHasTheWarningIconAndOneOkButton)
{
    QtMessageBoxService boxes;
    const SeenBox seen = answerNextBox(QMessageBox::Ok, [&] { boxes.warning(kTitle, kText); });
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

struct Answer {
    const char* name;
    QMessageBox::StandardButton press;  // NoButton: the box is closed without an answer
    bool expected;
};

void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << answer.name;
}

class YesNoQuestion : public testing::TestWithParam<Answer> {};

TEST_P(YesNoQuestion, HasYesAndNoNoIconYesTheDefaultAndAnswersWhatWasPressed)
{
    QtMessageBoxService boxes;
    // Stays empty unless askYesNo returns, so a missing answer is not mistaken for "No".
    std::optional<bool> answered;
    const SeenBox seen =
        answerNextBox(GetParam().press, [&] { answered = boxes.askYesNo(kTitle, kText); });
    EXPECT_EQ(seen.title, kTitle);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, GetParam().expected);
}

// Closing the box without a press must count as "No", hence false in the third row. The names
// become test name suffixes, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Presses, YesNoQuestion,
    testing::Values(Answer{"Yes", QMessageBox::Yes, true}, Answer{"No", QMessageBox::No, false},
                    Answer{"ClosedWithoutAnswer", QMessageBox::NoButton, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kuvra
