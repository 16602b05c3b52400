#pragma once

#include <string>
#include <string_view>

namespace kuvra {

// The Windows API speaks UTF-16; the program's texts and paths are UTF-8. Both give an empty
// text for an empty one, and for one the system cannot convert.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace kuvra
