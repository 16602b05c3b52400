/*
 * Sends each notice by one route: a box if its cause needs one, else the notification service, and
 * the tray balloon when that service reports failure.
 */
#include "platform/qt/desktop_notices.h"

#include "platform/desktop_notifications.h"

namespace kuvra {

void DesktopNotices::show(NoticeCause cause, const std::string& text)
{
    const QString title = QStringLiteral("Kuvra");
    const QString body = QString::fromStdString(text);
    if (noticeNeedsBox(cause)) {
        boxes_.warning(title, body);
        return;
    }
    if (sendDesktopNotification(title, body))
        return;
    // Only the balloon takes this flag; the earlier routes return before it is worked out.
    const bool trouble = cause == NoticeCause::AppendsFailing ||
                         cause == NoticeCause::RecordsLost ||
                         cause == NoticeCause::PaneHelperCannotStart;
    tray_.showMessage(title, body, trouble);
}

}  // namespace kuvra
