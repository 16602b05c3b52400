// Served files on Windows: FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its
// target, so that it can be told apart and refused; only a disk file that is no reparse point
// and no folder is served.
#include <windows.h>

#include <string>

#include "platform/served_file.h"
#include "platform/windows/wide_text.h"

namespace kuvra {
namespace {

class WindowsServedFile final : public ServedFile {
public:
    WindowsServedFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
    WindowsServedFile(const WindowsServedFile&) = delete;
    WindowsServedFile& operator=(const WindowsServedFile&) = delete;
    ~WindowsServedFile() override { ::CloseHandle(handle_); }

    std::uint64_t size() const override { return size_; }

    std::ptrdiff_t read(char* buffer, std::size_t size) override
    {
        const DWORD wanted = size > 1u << 30 ? DWORD{1u << 30} : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!::ReadFile(handle_, buffer, wanted, &got, nullptr))
            return -1;
        return static_cast<std::ptrdiff_t>(got);
    }

private:
    HANDLE handle_;
    std::uint64_t size_;
};

}  // namespace

ServedFileOpening openServedFile(const std::string& path, std::uint64_t maxBytes)
{
    const HANDLE handle =
        ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {nullptr, missing ? ServedFileRefusal::Missing : ServedFileRefusal::Unreadable};
    }
    const auto refuse = [handle](ServedFileRefusal why) {
        ::CloseHandle(handle);
        return ServedFileOpening{nullptr, why};
    };
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return refuse(ServedFileRefusal::Unreadable);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return refuse(ServedFileRefusal::Link);
    if (::GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(ServedFileRefusal::NotRegular);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes)
        return refuse(ServedFileRefusal::TooLarge);
    return {std::make_unique<WindowsServedFile>(handle, size), ServedFileRefusal::None};
}

}  // namespace kuvra
