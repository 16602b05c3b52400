/*
 * Filters the view's events: a changed tip refreshes the one on the screen or starts the wake-up
 * timer, and leaving the view stops it. Both ways end in show(), which reads pointer and tip
 * afresh.
 */
#include "panes/host/tip_follower.h"

#include <QCursor>
#include <QEvent>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace kuvra {

TipFollower::TipFollower(QWidget* view, TimerSource& timers)
    : QObject(view), view_(view),
      wakeUpDelay_(view->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)),
      wakeUp_(timers.makeTimer([this] { show(); }))
{
    view->installEventFilter(this);
}

bool TipFollower::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange) {
        if (QToolTip::isVisible())
            show();
        else if (!view_->toolTip().isEmpty())
            wakeUp_->start(wakeUpDelay_);
    } else if (event->type() == QEvent::Leave) {
        wakeUp_->stop();
    }
    // The event is only watched; the view still handles it.
    return false;
}

void TipFollower::show()
{
    const QPoint pointer = QCursor::pos();
    // The pointer is in screen coordinates, the rectangle in the view's own.
    if (view_->toolTip().isEmpty() || !view_->rect().contains(view_->mapFromGlobal(pointer)))
        QToolTip::hideText();
    else
        QToolTip::showText(pointer, view_->toolTip(), view_);
}

}  // namespace kuvra
