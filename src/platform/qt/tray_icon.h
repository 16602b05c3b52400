#pragma once

#include <QSystemTrayIcon>

#include "platform/tray_icon.h"

namespace kuvra {

// The notification-area icon through QSystemTrayIcon (XEmbed or StatusNotifier on Linux, the
// shell's notification area on Windows). No context menu: both buttons restore the window.
class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon();

    void show(const QIcon& icon, const QString& toolTip) override;
    void setToolTip(const QString& toolTip) override;
    void hide() override;
    bool shown() const override;
    void setActivationHandler(ActivationHandler handler) override;

    // What Qt's reason for an activation stands for.
    static TrayActivation activationFor(QSystemTrayIcon::ActivationReason reason);
    // The icon's balloon (on Windows, the shell's notice of the icon); `trouble`: with the
    // warning icon. Nothing where the icon is not on screen.
    void showMessage(const QString& title, const QString& text, bool trouble);
    // The tooltip as Qt holds it (what the notification area is given).
    QString toolTip() const { return icon_.toolTip(); }

private:
    QSystemTrayIcon icon_;
    ActivationHandler handler_;
    bool added_ = false;
};

}  // namespace kuvra
