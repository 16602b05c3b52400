#pragma once

#include <QSystemTrayIcon>

#include "platform/tray_icon.h"

namespace kuvra {

// The notification-area icon through QSystemTrayIcon (XEmbed or StatusNotifier on Linux, the
// shell's notification area on Windows). No context menu: both buttons restore the window.
class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon();

    std::int32_t add(const NotifyIconData& record, const QIcon& icon) override;
    std::int32_t remove(const NotifyIconData& record) override;
    bool shown() const override;
    void setMouseMessageHandler(MouseMessageHandler handler) override;

    // The mouse message a press on the icon stands for; 0 for activations that are not presses.
    static int mouseMessageFor(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon icon_;
    MouseMessageHandler handler_;
    bool added_ = false;
};

}  // namespace kuvra
