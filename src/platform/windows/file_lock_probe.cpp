#include <windows.h>

#include "platform/file_lock_probe.h"
#include "platform/windows/wide_text.h"

namespace kuvra {

bool fileLockHeldElsewhere(const std::string& path)
{
    // The running program keeps its lock file open for writing and lets others only read it: an
    // opening that does not share writing is refused while it does.
    const HANDLE file =
        CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

}  // namespace kuvra
