#pragma once

#include <QString>

#include "platform/notices.h"

namespace kuvra {

// Hands a notice to the session's notification service (freedesktop notifications over the
// session bus on Linux). False where the session has none, or the system is one whose notices
// are the tray's balloons (Windows): the caller shows the balloon instead.
bool sendDesktopNotification(const QString& title, const QString& text);

// True where a notice of `cause` is a box instead: on Windows, the records lost at the end,
// which a balloon of an icon that is going away would not show.
bool noticeNeedsBox(NoticeCause cause);

}  // namespace kuvra
