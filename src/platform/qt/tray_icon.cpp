#include "platform/qt/tray_icon.h"

#include <utility>

namespace kuvra {

QtTrayIcon::QtTrayIcon()
{
    // Qt reports a press of the left button as Trigger and of the right one as Context (on X11
    // at the press itself). A StatusNotifierItem's Activate, ContextMenu and SecondaryActivate
    // calls arrive the same way, as Trigger, Context and MiddleClick.
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (handler_)
                             handler_(activationFor(reason));
                     });
}

TrayActivation QtTrayIcon::activationFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayActivation::LeftPress;
    case QSystemTrayIcon::Context:
        return TrayActivation::RightPress;
    case QSystemTrayIcon::DoubleClick:
        return TrayActivation::DoubleClick;
    case QSystemTrayIcon::MiddleClick:
        return TrayActivation::MiddlePress;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return TrayActivation::Other;
}

void QtTrayIcon::show(const QIcon& icon, const QString& toolTip)
{
    icon_.setToolTip(toolTip);
    icon_.setIcon(icon);
    icon_.show();
    added_ = true;
}

void QtTrayIcon::setToolTip(const QString& toolTip)
{
    if (icon_.toolTip() != toolTip)
        icon_.setToolTip(toolTip);
}

void QtTrayIcon::hide()
{
    icon_.hide();
    added_ = false;
}

bool QtTrayIcon::shown() const
{
    return added_ && icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::showMessage(const QString& title, const QString& text, bool trouble)
{
    if (shown())
        icon_.showMessage(title, text,
                          trouble ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void QtTrayIcon::setActivationHandler(ActivationHandler handler)
{
    handler_ = std::move(handler);
}

}  // namespace kuvra
