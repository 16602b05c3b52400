#include "platform/desktop_notifications.h"

namespace kuvra {

// Windows' notices of a tray program are its icon's balloons (which Windows 10 and later show
// as toasts): there is no other service to hand them to.
bool sendDesktopNotification(const QString&, const QString&)
{
    return false;
}

bool noticeNeedsBox(NoticeCause cause)
{
    return cause == NoticeCause::RecordsLost;
}

}  // namespace kuvra
