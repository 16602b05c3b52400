#include "platform/qt_tray_icon.h"

#include <QString>

#include <utility>

namespace kuvra {

QtTrayIcon::QtTrayIcon()
{
    // Qt reports a press of the left button as Trigger and of the right one as Context (on X11
    // at the press itself); both are handed on as the mouse message they stand for. A
    // StatusNotifierItem's Activate, ContextMenu and SecondaryActivate calls arrive the same way,
    // as Trigger, Context and MiddleClick.
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const int message = mouseMessageFor(reason);
                         if (message != 0 && handler_)
                             handler_(message);
                     });
}

int QtTrayIcon::mouseMessageFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return kLeftButtonDown;
    case QSystemTrayIcon::Context:
        return kRightButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return kLeftButtonDoubleClick;
    case QSystemTrayIcon::MiddleClick:
        return kMiddleButtonDown;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

std::int32_t QtTrayIcon::add(const NotifyIconData& record, const QIcon& icon)
{
    const std::string_view tip = record.tip();
    icon_.setToolTip(QString::fromLocal8Bit(tip.data(), static_cast<qsizetype>(tip.size())));
    icon_.setIcon(icon);
    icon_.show();
    added_ = true;
    return QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0;
}

std::int32_t QtTrayIcon::remove(const NotifyIconData& /*record*/)
{
    const bool wasShown = shown();
    icon_.hide();
    added_ = false;
    return wasShown ? 1 : 0;
}

bool QtTrayIcon::shown() const
{
    return added_ && icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::setMouseMessageHandler(MouseMessageHandler handler)
{
    handler_ = std::move(handler);
}

}  // namespace kuvra
