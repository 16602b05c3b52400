/*
 * Works out pane sizes, tray mouse messages and the tray record in free functions that keep no
 * state between calls. The number from decodeMouseMessage is what isRestoreMessage judges.
 */
#include "window/form_rules.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace kuvra {
namespace {

constexpr double kPaneWidthMargin = 100;
constexpr double kPaneHeightMargin = 1200;

// std::lrint rounds halfway values to the even neighbour in the default rounding mode.
std::int32_t roundHalfEven(float value)
{
    return static_cast<std::int32_t>(std::lrint(value));
}

}  // namespace

PaneSize chartPaneSize(double outerWidthTwips, double outerHeightTwips)
{
    // A window 1000 twips high gives a pane height of 0, not -200.
    return {std::max(0.0, outerWidthTwips - kPaneWidthMargin),
            std::max(0.0, outerHeightTwips - kPaneHeightMargin)};
}

std::int32_t decodeMouseMessage(float x, float twipsPerPixel)
{
    const std::int32_t divisor = roundHalfEven(twipsPerPixel);
    // A scale of 0.5 rounds to 0 and must not reach the division.
    if (divisor == 0)
        return 0;
    // At 15 twips per pixel, an X of 7695 gives 513, a left press.
    return roundHalfEven(x) / divisor;
}

bool isRestoreMessage(std::int32_t mouseMessage)
{
    return mouseMessage == kLeftButtonDown || mouseMessage == kRightButtonDown;
}

NotifyIconData makeTrayIconData(std::uint32_t windowHandle, std::uint32_t iconHandle,
                                const QString& title)
{
    NotifyIconData record;
    record.cbSize = NotifyIconData::kRecordSize;
    record.hWnd = windowHandle;
    record.uID = 1;
    record.uFlags = 7;
    record.uCallbackMessage = kMouseMove;
    record.hIcon = iconHandle;

    // Cut whole characters until the text and its zero byte fit the 65-byte tip.
    QString text = title;
    QByteArray bytes = text.toLocal8Bit();
    while (bytes.size() > static_cast<qsizetype>(NotifyIconData::kTipSize) - 1) {
        // A surrogate pair goes whole, as half of one cannot be encoded.
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        bytes = text.toLocal8Bit();
    }
    std::copy(bytes.cbegin(), bytes.cend(), record.szTip.begin());
    // At most 64 bytes are left here, so the index stays inside the tip.
    record.szTip[static_cast<std::size_t>(bytes.size())] = 0;
    return record;
}

}  // namespace kuvra
