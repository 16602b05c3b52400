#pragma once

#include <QString>

#include <cstdint>

#include "platform/notify_icon_data.h"

namespace kuvra {

// The chart pane's size in twips for a window of the given outer size in twips: 100 twips
// narrower and 1200 twips lower, never below zero.
struct PaneSize {
    double width = 0;
    double height = 0;
};
PaneSize chartPaneSize(double outerWidthTwips, double outerHeightTwips);

// The mouse message number that an icon event carries as its horizontal position X (in twips):
// X and the twips per pixel are rounded to whole numbers (halfway to even), then divided with
// the remainder dropped. 0 when the twips per pixel round to zero.
std::int32_t decodeMouseMessage(float x, float twipsPerPixel);

// A left (kLeftButtonDown, 513) or right (kRightButtonDown, 516) button press: the window
// comes back.
bool isRestoreMessage(std::int32_t mouseMessage);

// The notification-area record for the window: size 89, icon number 1, flags 7 (message, icon,
// tip), callback message 512, and the title in the system's 8-bit code page followed by a
// zero byte. A title that does not fit is cut before the character that would pass 64 bytes.
NotifyIconData makeTrayIconData(std::uint32_t windowHandle, std::uint32_t iconHandle,
                                const QString& title);

}  // namespace kuvra
