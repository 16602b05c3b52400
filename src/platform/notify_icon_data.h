#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kuvra {

// The window's mouse message numbers. The icon's callback message is the mouse move; its button
// events arrive as these numbers.
enum MouseMessage : std::int32_t {
    kMouseMove = 512,
    kLeftButtonDown = 513,
    kLeftButtonUp = 514,
    kLeftButtonDoubleClick = 515,
    kRightButtonDown = 516,
    kRightButtonUp = 517,
    kRightButtonDoubleClick = 518,
    kMiddleButtonDown = 519,
};

// The notification-area record in the layout of the ANSI NOTIFYICONDATA of the first version:
// six 32-bit fields and a 65-byte tip, 89 bytes with no gaps.
struct NotifyIconData {
    static constexpr std::size_t kTipSize = 65;
    static constexpr std::size_t kRecordSize = 6 * 4 + kTipSize;

    std::uint32_t cbSize = 0;
    std::uint32_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::uint32_t hIcon = 0;
    std::array<std::uint8_t, kTipSize> szTip{};

    // The record's bytes, the 32-bit fields little-endian, as the shell reads them.
    std::array<std::uint8_t, kRecordSize> bytes() const;
    // The tip up to its first zero byte (all 65 bytes when there is none).
    std::string_view tip() const;
};

}  // namespace kuvra
