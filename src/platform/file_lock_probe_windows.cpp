#include <windows.h>

#include <string>

#include "platform/file_lock_probe.h"

namespace kuvra {
namespace {

std::wstring widened(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

}  // namespace

bool fileLockHeldElsewhere(const std::string& path)
{
    // The running program keeps its lock file open for writing and lets others only read it: an
    // opening that does not share writing is refused while it does.
    const HANDLE file =
        CreateFileW(widened(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

}  // namespace kuvra
