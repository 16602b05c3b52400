#pragma once
// What the Windows file system and its primitives share: handles, the system's reasons, and
// the opening of a plain file that refuses whatever stands in place of one.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace kuvra::windows {

// The system's message in UTF-8, without its line end and full stop.
std::string reasonOf(DWORD error);
[[noreturn]] void fail(const char* operation, const std::string& path, DWORD error);
[[noreturn]] void failNotRegular(const char* operation, const std::string& path);

// Owns a handle; closes it quietly when not closed explicitly.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    // Hands the handle over to the caller.
    HANDLE release()
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes and returns 0, or the error of a failed close.
    DWORD close()
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) ? 0 : GetLastError();
    }

private:
    HANDLE handle_;
};

// What an opened file must be besides a plain file.
enum class Names {
    Any,  // read: another name of the file changes nothing
    One,  // written: another name (a hard link) would receive the bytes too
};

// Opens, shared with every other reader, writer and renamer, without following a symbolic link
// or junction at the last step, and accepts only a plain file on a disk (with Names::One, also
// not one with another name): what stands in place of one of the program's files is refused and
// left alone. `info` receives what the system says of it.
HANDLE openFile(const char* operation, const std::string& path, DWORD access, DWORD disposition,
                Names names, BY_HANDLE_FILE_INFORMATION& info);

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info);
std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info);

// Writes all bytes; returns 0, or the error of the write that failed.
DWORD writeAll(HANDLE handle, const char* data, std::size_t size);

std::size_t readSome(HANDLE handle, char* buffer, std::size_t size, const std::string& path);

}  // namespace kuvra::windows
