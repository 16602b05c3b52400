#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace kuvra {

// What was done to the icon in the notification area. A host that speaks StatusNotifierItem
// calls the item instead: Activate arrives as a left press, ContextMenu as a right one and
// SecondaryActivate as a middle one.
enum class TrayActivation {
    LeftPress,
    RightPress,
    MiddlePress,
    DoubleClick,
    Other,
};

// The program's icon in the notification area.
class TrayIcon {
public:
    using ActivationHandler = std::function<void(TrayActivation)>;

    virtual ~TrayIcon() = default;
    // Puts the icon with its tooltip into the notification area, when the desktop has one.
    virtual void show(const QIcon& icon, const QString& toolTip) = 0;
    // A new tooltip for the icon, shown or not.
    virtual void setToolTip(const QString& toolTip) = 0;
    // Takes the icon away.
    virtual void hide() = 0;
    // True while the icon is actually on screen in a notification area; false when there is none.
    virtual bool shown() const = 0;
    // Where the presses on the icon go.
    virtual void setActivationHandler(ActivationHandler handler) = 0;
};

}  // namespace kuvra
