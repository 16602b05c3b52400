#include "platform/desktop_notifications.h"

namespace kuvra {

// A system the program does not know: the tray's balloon, where Qt has one.
bool sendDesktopNotification(const QString&, const QString&)
{
    return false;
}

bool noticeNeedsBox(NoticeCause)
{
    return false;
}

}  // namespace kuvra
