/*
 * Turns the record into the flat bytes of its layout and reads its tip back as text.
 */
#include "platform/notify_icon_data.h"

#include <algorithm>

namespace kuvra {

std::array<std::uint8_t, NotifyIconData::kRecordSize> NotifyIconData::bytes() const
{
    std::array<std::uint8_t, kRecordSize> out{};
    std::size_t at = 0;
    for (std::uint32_t field : {cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon}) {
        // Lowest byte first on any host: 512 (0x200) becomes 00 02 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            out[at++] = static_cast<std::uint8_t>(field >> shift);
    }
    std::copy(szTip.begin(), szTip.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

std::string_view NotifyIconData::tip() const
{
    const auto end = std::find(szTip.begin(), szTip.end(), std::uint8_t{0});
    // The view points into this record and must not outlive it.
    return {reinterpret_cast<const char*>(szTip.data()),
            static_cast<std::size_t>(end - szTip.begin())};
}

}  // namespace kuvra
