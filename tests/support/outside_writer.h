#pragma once
// Another program that appends lines to a file by its name, as a logger does: each line through
// a handle of its own, opened for appending at one moment and, where open files can be renamed
// over, written and closed only at the next, so that a handle opened before a rename writes
// after it (where they cannot, an open handle would stop the rename: each line is opened,
// written and closed at once).
#ifdef _WIN32
#include <windows.h>

#include "support/windows_helpers.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <string>
#include <utility>
#include <vector>

namespace kuvra::test {

class OutsideWriter {
public:
    OutsideWriter(std::string path, bool holdAcrossSteps)
        : path_(std::move(path)), hold_(holdAcrossSteps)
    {
    }
    OutsideWriter(const OutsideWriter&) = delete;
    OutsideWriter& operator=(const OutsideWriter&) = delete;
    ~OutsideWriter() { finish(); }

    // One moment: the line opened at the moment before is written, the next one opened.
    void step()
    {
        finish();
        pending_ = open();
        if (!hold_)
            finish();
    }
    // Writes the line still open, if any.
    void finish()
    {
        if (!isOpen(pending_))
            return;
        const std::string line = "another program's line " + std::to_string(lines.size()) + "\r\n";
        if (write(pending_, line))
            lines.push_back(line);
        else
            ++failed;
        close(pending_);
        pending_ = none();
    }

    std::vector<std::string> lines;  // every line written, in order
    int failed = 0;                  // lines the system refused

private:
#ifdef _WIN32
    using Handle = HANDLE;
    static Handle none()
    {
        return INVALID_HANDLE_VALUE;
    }
    static bool isOpen(Handle h)
    {
        return h != INVALID_HANDLE_VALUE;
    }
    Handle open() const
    {
        // Appending only, shared with every reader, writer and renamer.
        return CreateFileW(wideFromUtf8(path_).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static bool write(Handle h, const std::string& line)
    {
        DWORD written = 0;
        return WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size();
    }
    static void close(Handle h)
    {
        CloseHandle(h);
    }
#else
    using Handle = int;
    static Handle none()
    {
        return -1;
    }
    static bool isOpen(Handle h)
    {
        return h >= 0;
    }
    Handle open() const
    {
        return ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    static bool write(Handle h, const std::string& line)
    {
        return ::write(h, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    static void close(Handle h)
    {
        ::close(h);
    }
#endif

    std::string path_;
    bool hold_;
    Handle pending_ = none();
};

}  // namespace kuvra::test
