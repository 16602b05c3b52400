// The Windows file system: paths are UTF-8, converted to UTF-16 for the wide API.
#include <windows.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/buffered_output_file.h"
#include "platform/file_system.h"
#include "platform/wide_text_windows.h"

namespace kuvra {

namespace {

constexpr DWORD kWriteBufferSize = 256 * 1024;
constexpr DWORD kCopyBufferSize = 1024 * 1024;

std::string randomSuffix()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::string suffix(kTemporarySuffixLength, 'a');
    for (char& c : suffix)
        c = kAlphabet[device() % (sizeof kAlphabet - 1)];
    return suffix;
}

// The system's message in UTF-8, like the paths beside it: the ANSI form would be in the code
// page of the system's language (Shift JIS on a Japanese system). Its line end and its full
// stop, "." or the Japanese "。", are taken off.
std::string reasonOf(DWORD error)
{
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring wide = length ? std::wstring(message, length) : std::wstring();
    if (message)
        LocalFree(message);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\u3002'))
        wide.pop_back();
    if (wide.empty())
        return "system error " + std::to_string(error);
    return utf8FromWide(wide.c_str());
}

[[noreturn]] void fail(const char* operation, const std::string& path, DWORD error)
{
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    throw FileError(missing ? FileError::Kind::NotFound : FileError::Kind::Other, operation, path,
                    reasonOf(error));
}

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

[[noreturn]] void failNotRegular(const char* operation, const std::string& path)
{
    throw FileError(FileError::Kind::Other, operation, path, kNotARegularFile);
}

// Opens without following a symbolic link or junction at the last step, and accepts only a plain
// file on a disk: what stands in place of one of the program's files is refused and left alone.
HANDLE openFile(const char* operation, const std::string& path, DWORD access, DWORD disposition)
{
    Handle handle(CreateFileW(
        wideFromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        fail(operation, path, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        failNotRegular(operation, path);
    if (!GetFileInformationByHandle(handle.get(), &info))
        fail(operation, path, GetLastError());
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        failNotRegular(operation, path);
    return handle.release();
}

// Writes all bytes; returns 0, or the error of the write that failed.
DWORD writeAll(HANDLE handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > kCopyBufferSize ? kCopyBufferSize : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        data += written;
        size -= written;
    }
    return 0;
}

std::size_t readSome(HANDLE handle, char* buffer, std::size_t size, const std::string& path)
{
    const DWORD chunk = size > kCopyBufferSize ? kCopyBufferSize : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!ReadFile(handle, buffer, chunk, &read, nullptr))
        fail("cannot read", path, GetLastError());
    return read;
}

class WindowsInputFile final : public InputFile {
public:
    WindowsInputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        return readSome(handle_.get(), buffer, size, path_);
    }

private:
    Handle handle_;
    std::string path_;
};

class WindowsOutputFile final : public BufferedOutputFile {
public:
    WindowsOutputFile(HANDLE handle, std::string path)
        : BufferedOutputFile(std::move(path), kWriteBufferSize), handle_(handle)
    {
    }

private:
    void writeThrough(std::string_view bytes) override
    {
        if (const DWORD error = writeAll(handle_.get(), bytes.data(), bytes.size()))
            fail("cannot write", path(), error);
    }
    void forceToDisk() override
    {
        if (!FlushFileBuffers(handle_.get()))
            fail("cannot flush to disk", path(), GetLastError());
    }
    void closeHandle() override
    {
        if (const DWORD error = handle_.close())
            fail("cannot close", path(), error);
    }

    Handle handle_;
};

class WindowsFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        return std::make_unique<WindowsInputFile>(
            openFile("cannot open for reading", path, GENERIC_READ, OPEN_EXISTING), path);
    }

    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        // Emptied only once it is known to be a plain file.
        Handle file(openFile("cannot create", path, GENERIC_WRITE, OPEN_ALWAYS));
        if (!SetEndOfFile(file.get()))
            fail("cannot create", path, GetLastError());
        return std::make_unique<WindowsOutputFile>(file.release(), path);
    }

    void appendAll(const std::string& path, std::string_view bytes) override
    {
        Handle file(openFile("cannot open for appending", path, GENERIC_WRITE, OPEN_ALWAYS));
        LARGE_INTEGER end{};
        const LARGE_INTEGER zero{};
        if (!SetFilePointerEx(file.get(), zero, &end, FILE_END))
            fail("cannot append", path, GetLastError());
        if (const DWORD error = writeAll(file.get(), bytes.data(), bytes.size())) {
            // Take back a partial record so that a retry never leaves half a line behind.
            if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN))
                SetEndOfFile(file.get());
            fail("cannot append", path, error);
        }
        file.close();
    }

    void replaceDurably(const std::string& source, const std::string& target) override
    {
        const DWORD existing = GetFileAttributesW(wideFromUtf8(target).c_str());
        if (existing != INVALID_FILE_ATTRIBUTES &&
            (existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
            failNotRegular("cannot replace", target);
        removeLeftovers(target);
        std::string temporary;
        Handle out(createTemporary(target, temporary));
        const std::wstring wideTemporary = wideFromUtf8(temporary);
        try {
            copyDurably(source, out, temporary);
        } catch (...) {
            // A file still open without delete sharing cannot be deleted: close it first.
            if (out.get() != INVALID_HANDLE_VALUE)
                out.close();
            DeleteFileW(wideTemporary.c_str());
            throw;
        }
        // A read-only target refuses the rename, so the log could never be compacted again and
        // no sample could be appended to it; the folder decides, as with a POSIX rename.
        const std::wstring wideTarget = wideFromUtf8(target);
        const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                              (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (readOnly)
            SetFileAttributesW(wideTarget.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        if (!MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            if (readOnly)
                SetFileAttributesW(wideTarget.c_str(), attributes);
            DeleteFileW(wideTemporary.c_str());
            fail("cannot replace", target, error);
        }
    }

    void removeIfExists(const std::string& path) override
    {
        if (!DeleteFileW(wideFromUtf8(path).c_str())) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                fail("cannot remove", path, error);
        }
    }

private:
    // Creates a new file of a name no one else has beside `target`; its path goes to
    // `temporary`. CREATE_NEW refuses any name that exists, a link included.
    static HANDLE createTemporary(const std::string& target, std::string& temporary)
    {
        for (int attempt = 0;; ++attempt) {
            temporary = temporaryPrefixFor(target) + randomSuffix();
            const HANDLE handle =
                CreateFileW(wideFromUtf8(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle != INVALID_HANDLE_VALUE)
                return handle;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt == 100)
                fail("cannot create", temporary, error);
        }
    }

    // Removes the temporary files of `target` that earlier runs left (a crash, a kill): plain
    // files only; a link or a folder under such a name is left alone.
    static void removeLeftovers(const std::string& target)
    {
        const auto slash = target.find_last_of("\\/");
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string targetName =
            slash == std::string::npos ? target : target.substr(slash + 1);
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(wideFromUtf8(target + ".tmp*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::string name = utf8FromWide(found.cFileName);
            if ((found.dwFileAttributes &
                 (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
                isTemporaryName(targetName, name))
                DeleteFileW(wideFromUtf8(folder + name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }

    static void copyDurably(const std::string& source, Handle& out, const std::string& temporary)
    {
        Handle in(openFile("cannot open for reading", source, GENERIC_READ, OPEN_EXISTING));
        std::vector<char> buffer(kCopyBufferSize);
        for (;;) {
            const std::size_t n = readSome(in.get(), buffer.data(), buffer.size(), source);
            if (n == 0)
                break;
            if (const DWORD error = writeAll(out.get(), buffer.data(), n))
                fail("cannot write", temporary, error);
        }
        if (!FlushFileBuffers(out.get()))
            fail("cannot flush to disk", temporary, GetLastError());
        if (const DWORD error = out.close())
            fail("cannot close", temporary, error);
    }
};

}  // namespace

FileSystem& nativeFileSystem()
{
    static WindowsFileSystem files;
    return files;
}

}  // namespace kuvra
