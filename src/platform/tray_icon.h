#pragma once

#include <QIcon>

#include <cstdint>
#include <functional>

#include "platform/notify_icon_data.h"

namespace kuvra {

// The program's icon in the notification area. Button events on the icon arrive as the
// window's mouse message numbers (MouseMessage: kLeftButtonDown, kRightButtonDown, ...).
class TrayIcon {
public:
    using MouseMessageHandler = std::function<void(int mouseMessage)>;

    virtual ~TrayIcon() = default;
    // Registers the icon named by `record` with the tip it carries. Non-zero on success,
    // 0 when the desktop has no notification area.
    virtual std::int32_t add(const NotifyIconData& record, const QIcon& icon) = 0;
    // Removes the icon that `record` registered. Non-zero on success, 0 when none was shown.
    virtual std::int32_t remove(const NotifyIconData& record) = 0;
    // True while the icon is actually on screen in a notification area; false when there is none.
    virtual bool shown() const = 0;
    // Where the icon's button events go.
    virtual void setMouseMessageHandler(MouseMessageHandler handler) = 0;
};

}  // namespace kuvra
