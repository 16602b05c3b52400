// The helper's following of a view's tip, on timers the test moves.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

#include "panes/host/tip_follower.h"
#include "support/fake_timers.h"

namespace kuvra {
namespace {

using std::chrono::milliseconds;

TEST(TipFollower, ANewTipShowsAfterTheWakeUpDelayWhileThePointerRestsAndNeverAfterItLeft)
{
    test::FakeTimerSource timers;
    QWidget view;
    view.setAttribute(Qt::WA_AlwaysShowToolTips);
    view.setGeometry(100, 100, 300, 200);
    view.show();
    new TipFollower(&view, timers);
    QCursor::setPos(view.mapToGlobal(QPoint(150, 100)));
    if (!view.rect().contains(view.mapFromGlobal(QCursor::pos())))
        GTEST_SKIP() << "this display cannot place the pointer";
    const milliseconds delay(view.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    ASSERT_GT(delay.count(), 1);

    // The pointer leaves before the delay is over: nothing shows.
    view.setToolTip(QStringLiteral("10:00"));
    EXPECT_EQ(timers.activeTimers(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(timers.activeTimers(), 0);
    timers.advance(delay * 2);
    QApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible());

    // The engine's answer for the cell under the pointer: shown once the delay has passed.
    view.setToolTip(QStringLiteral("09:35"));
    EXPECT_EQ(timers.activeTimers(), 1);
    timers.advance(delay - milliseconds(1));
    QApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible());
    timers.advance(milliseconds(1));
    QApplication::processEvents();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("09:35"));

    // A tip on the screen follows the view's at once, with no wait.
    view.setToolTip(QStringLiteral("09:40"));
    QApplication::processEvents();
    EXPECT_EQ(QToolTip::text(), QStringLiteral("09:40"));
    EXPECT_EQ(timers.activeTimers(), 0);
    QToolTip::hideText();
}

}  // namespace
}  // namespace kuvra
