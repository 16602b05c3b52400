// The Windows file system: paths are UTF-8, converted to UTF-16 for the wide API. Replacements
// are made of the primitives (windows/file_primitives.cpp).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/buffered_output_file.h"
#include "platform/file_primitives.h"
#include "platform/file_system.h"
#include "platform/windows/file_primitives.h"
#include "platform/windows/wide_text.h"

namespace kuvra {

namespace {

using windows::fail;
using windows::Handle;
using windows::identityOf;
using windows::Names;
using windows::readSome;
using windows::reasonOf;
using windows::writeAll;

constexpr DWORD kWriteBufferSize = 256 * 1024;

using windows::openFile;

// Overload for callers that do not need the file's information. The using declaration above is
// what makes the six-argument version visible beside it, so the call inside resolves to that one.
HANDLE openFile(const char* operation, const std::string& path, DWORD access, DWORD disposition,
                Names names = Names::Any)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return openFile(operation, path, access, disposition, names, info);
}

// The identity is the one found at opening, so it keeps naming the file being read even if its
// path leads to another file later.
class WindowsInputFile final : public InputFile {
public:
    WindowsInputFile(HANDLE handle, std::string path, FileIdentity identity)
        : handle_(handle), path_(std::move(path)), identity_(identity)
    {
    }
    // Continues at the handle's file pointer and delivers at most 1 MiB a call, so callers read on
    // until they get 0.
    std::size_t read(char* buffer, std::size_t size) override
    {
        return readSome(handle_.get(), buffer, size, path_);
    }
    std::optional<FileIdentity> identity() const override { return identity_; }

private:
    Handle handle_;
    std::string path_;
    FileIdentity identity_;
};

// Opening leaves an existing file's contents in place. Writing, flushing and closing each trigger
// the emptying, and the first of them performs it, so a file closed without any bytes still ends
// up empty.
class WindowsOutputFile final : public BufferedOutputFile {
public:
    WindowsOutputFile(HANDLE handle, std::string path)
        : BufferedOutputFile(std::move(path), kWriteBufferSize), handle_(handle)
    {
    }

private:
    void writeThrough(std::string_view bytes) override
    {
        emptyOnce();
        if (const DWORD error = writeAll(handle_.get(), bytes.data(), bytes.size()))
            fail("cannot write", path(), error);
    }
    void forceToDisk() override
    {
        emptyOnce();
        if (!FlushFileBuffers(handle_.get()))
            fail("cannot flush to disk", path(), GetLastError());
    }
    void closeHandle() override
    {
        // The result is held back so that the handle gets closed even when emptying failed. If
        // both fail, the failed close is the one reported.
        const DWORD emptied = emptyQuietly();
        if (const DWORD error = handle_.close())
            fail("cannot close", path(), error);
        if (emptied != 0)
            fail("cannot create", path(), emptied);
    }
    // The old contents go when the first new bytes come, not at the opening.
    void emptyOnce()
    {
        if (const DWORD error = emptyQuietly())
            fail("cannot create", path(), error);
    }
    // SetEndOfFile cuts at the file pointer, which is still 0 before the first write, so the whole
    // contents go. The flag keeps later calls from cutting again.
    DWORD emptyQuietly()
    {
        if (emptied_)
            return 0;
        emptied_ = true;
        return SetEndOfFile(handle_.get()) ? 0 : GetLastError();
    }

    Handle handle_;
    bool emptied_ = false;
};

class WindowsFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        // openFile has already queried the file for its own checks, so the identity comes from
        // that answer without a second request.
        BY_HANDLE_FILE_INFORMATION info{};
        const HANDLE handle = openFile("cannot open for reading", path, GENERIC_READ, OPEN_EXISTING,
                                       Names::Any, info);
        return std::make_unique<WindowsInputFile>(handle, path, identityOf(info));
    }

    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        // Emptied only once it is known to be a plain file of one name, at its first bytes.
        return std::make_unique<WindowsOutputFile>(
            openFile("cannot create", path, GENERIC_WRITE, OPEN_ALWAYS, Names::One), path);
    }

    // Returns null when the name exists already and passes every other failure on.
    std::unique_ptr<OutputFile> createNew(const std::string& path) override
    {
        try {
            return std::make_unique<WindowsOutputFile>(
                openFile("cannot create", path, GENERIC_WRITE, CREATE_NEW, Names::One), path);
        } catch (const FileError& error) {
            // The error thrown by fail() carries the system's text and not its number, so the two
            // codes are recognised by producing their texts again and comparing.
            if (error.reason() == reasonOf(ERROR_FILE_EXISTS) ||
                error.reason() == reasonOf(ERROR_ALREADY_EXISTS))
                return nullptr;
            throw;
        }
    }

    // Adds the bytes as a new line: it finds the end, puts a line break in front if the last line
    // lacks one, writes, and on failure cuts the file back to its former length. Creates the file
    // when it is missing.
    void appendAll(const std::string& path, std::string_view bytes) override
    {
        // Read access only to look at the last byte; a log that cannot be read is appended to
        // as it is.
        HANDLE opened = INVALID_HANDLE_VALUE;
        bool readable = true;
        try {
            opened = openFile("cannot open for appending", path, GENERIC_READ | GENERIC_WRITE,
                              OPEN_ALWAYS, Names::One);
        } catch (const FileError& error) {
            // Only a refusal of access leads to the second attempt with write access alone; any
            // other reason would stand in its way too.
            if (error.reason() != reasonOf(ERROR_ACCESS_DENIED))
                throw;
            readable = false;
            opened =
                openFile("cannot open for appending", path, GENERIC_WRITE, OPEN_ALWAYS, Names::One);
        }
        Handle file(opened);
        // Receives the length before the append. It locates the last byte and is also the point to
        // cut back to if the write fails.
        LARGE_INTEGER end{};
        const LARGE_INTEGER zero{};
        if (!SetFilePointerEx(file.get(), zero, &end, FILE_END))
            fail("cannot append", path, GetLastError());
        std::string lines;
        // An empty file has no last byte, and end - 1 would be no valid offset.
        if (readable && end.QuadPart > 0) {
            OVERLAPPED at{};
            const auto lastAt = static_cast<std::uint64_t>(end.QuadPart - 1);
            at.Offset = static_cast<DWORD>(lastAt);
            at.OffsetHigh = static_cast<DWORD>(lastAt >> 32);
            // Starts as a line end, so an unread byte asks for no break. A file ending in
            // "12:00,5" gets "\r\n" first; one ending in "\n" or "\r" gets nothing.
            char last = '\n';
            DWORD read = 0;
            if (ReadFile(file.get(), &last, 1, &read, &at) && read == 1 && last != '\n' &&
                last != '\r')
                lines = "\r\n";
            // A read at an offset moves the file pointer: back to the end.
            SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
        }
        // Break and record travel in one buffer, so cutting back to `end` removes both together.
        lines.append(bytes);
        if (const DWORD error = writeAll(file.get(), lines.data(), lines.size())) {
            // Take back a partial record so that a retry never leaves half a line behind.
            if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN))
                SetEndOfFile(file.get());
            fail("cannot append", path, error);
        }
        file.close();
    }

    FilePrimitives& primitives() override { return nativeFilePrimitives(); }

    // A missing file or folder already is the wanted result, so only other errors are thrown.
    void removeIfExists(const std::string& path) override
    {
        if (!DeleteFileW(wideFromUtf8(path).c_str())) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                fail("cannot remove", path, error);
        }
    }
};

}  // namespace

// One instance for the whole program, built at the first call; callers borrow it and must not
// delete it.
FileSystem& nativeFileSystem()
{
    static WindowsFileSystem files;
    return files;
}

}  // namespace kuvra
