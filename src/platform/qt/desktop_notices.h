#pragma once

#include "platform/message_box.h"
#include "platform/notices.h"
#include "platform/qt/tray_icon.h"

namespace kuvra {

// The notices where a desktop user sees them: the session's notification service where there
// is one, else the tray icon's balloon, and a box where the system wants one for the cause
// (platform/desktop_notifications.h). A balloon needs the icon on screen: with no icon and no
// service the notice has its line on standard error only.
class DesktopNotices final : public Notices {
public:
    DesktopNotices(QtTrayIcon& tray, MessageBoxService& boxes) : tray_(tray), boxes_(boxes) {}
    void show(NoticeCause cause, const std::string& text) override;

private:
    QtTrayIcon& tray_;
    MessageBoxService& boxes_;
};

}  // namespace kuvra
