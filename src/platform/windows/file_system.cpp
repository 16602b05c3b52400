// The Windows file system: paths are UTF-8, converted to UTF-16 for the wide API.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/buffered_output_file.h"
#include "platform/file_system.h"
#include "platform/windows/wide_text.h"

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

// What an opened file must be besides a plain file.
enum class Names {
    Any,  // read: another name of the file changes nothing
    One,  // written: another name (a hard link) would receive the bytes too
};

// Opens without following a symbolic link or junction at the last step, and accepts only a plain
// file on a disk (with Names::One, also not one with another name): what stands in place of one
// of the program's files is refused and left alone. `info` receives what the system says of it.
HANDLE openFile(const char* operation, const std::string& path, DWORD access, DWORD disposition,
                Names names, BY_HANDLE_FILE_INFORMATION& info)
{
    Handle handle(CreateFileW(
        wideFromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        fail(operation, path, GetLastError());
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        failNotRegular(operation, path);
    if (!GetFileInformationByHandle(handle.get(), &info))
        fail(operation, path, GetLastError());
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        failNotRegular(operation, path);
    if (names == Names::One && info.nNumberOfLinks > 1)
        throw FileError(FileError::Kind::Other, operation, path, kMoreThanOneName);
    return handle.release();
}

HANDLE openFile(const char* operation, const std::string& path, DWORD access, DWORD disposition,
                Names names = Names::Any)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return openFile(operation, path, access, disposition, names, info);
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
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
    WindowsInputFile(HANDLE handle, std::string path, FileIdentity identity)
        : handle_(handle), path_(std::move(path)), identity_(identity)
    {
    }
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

// Copies the bytes from `from` to `to` of `in` to the end of what was written to `out`; returns
// 0, or the error of a read or write that failed.
DWORD copyRange(HANDLE in, std::uint64_t from, std::uint64_t to, HANDLE out)
{
    std::vector<char> buffer(64 * 1024);
    while (from < to) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(to - from, buffer.size()));
        DWORD read = 0;
        if (!ReadFile(in, buffer.data(), want, &read, &at)) {
            const DWORD error = GetLastError();
            return error == ERROR_HANDLE_EOF ? 0 : error;
        }
        if (read == 0)
            return 0;  // cut shorter meanwhile: what is there is carried
        if (const DWORD error = writeAll(out, buffer.data(), read))
            return error;
        from += read;
    }
    return 0;
}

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

// Moves `from` over `target` and returns 0, or the error of the failed move. A read-only target
// refuses the rename, so the log could never be compacted again and no sample could be appended
// to it; the folder decides, as with a POSIX rename. The mark is put back if the move fails.
DWORD moveOver(const std::wstring& from, const std::string& target)
{
    const std::wstring wideTarget = wideFromUtf8(target);
    const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (readOnly)
        SetFileAttributesW(wideTarget.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (MoveFileExW(from.c_str(), wideTarget.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = GetLastError();
    if (readOnly)
        SetFileAttributesW(wideTarget.c_str(), attributes);
    return error;
}

class WindowsFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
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
            if (error.reason() != reasonOf(ERROR_ACCESS_DENIED))
                throw;
            readable = false;
            opened =
                openFile("cannot open for appending", path, GENERIC_WRITE, OPEN_ALWAYS, Names::One);
        }
        Handle file(opened);
        LARGE_INTEGER end{};
        const LARGE_INTEGER zero{};
        if (!SetFilePointerEx(file.get(), zero, &end, FILE_END))
            fail("cannot append", path, GetLastError());
        std::string lines;
        if (readable && end.QuadPart > 0) {
            OVERLAPPED at{};
            const auto lastAt = static_cast<std::uint64_t>(end.QuadPart - 1);
            at.Offset = static_cast<DWORD>(lastAt);
            at.OffsetHigh = static_cast<DWORD>(lastAt >> 32);
            char last = '\n';
            DWORD read = 0;
            if (ReadFile(file.get(), &last, 1, &read, &at) && read == 1 && last != '\n' &&
                last != '\r')
                lines = "\r\n";
            // A read at an offset moves the file pointer: back to the end.
            SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
        }
        lines.append(bytes);
        if (const DWORD error = writeAll(file.get(), lines.data(), lines.size())) {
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
        if (const DWORD error = moveOver(wideTemporary, target)) {
            DeleteFileW(wideTemporary.c_str());
            fail("cannot replace", target, error);
        }
    }

    LogReplaced replaceLog(const std::string& source, const std::string& target,
                           const LogReplacement& how) override
    {
        refuseIrregular(target);
        removeLeftovers(target);
        if (!how.backup.empty())
            removeLeftovers(how.backup);
        if (how.keepOld)
            refuseIrregular(how.backup);
        std::string temporary;
        Handle out(createTemporary(target, temporary));
        const std::wstring wideTemporary = wideFromUtf8(temporary);
        std::string keptTemporary;
        bool replaced = false;
        // Whatever fails before the rename leaves the folder as it was. A file still open
        // without delete sharing cannot be deleted: it is closed first.
        struct Cleanup {
            Handle& out;
            const std::wstring& temporary;
            const std::string& kept;
            const bool& replaced;
            ~Cleanup()
            {
                if (replaced)
                    return;
                if (out.get() != INVALID_HANDLE_VALUE)
                    out.close();
                DeleteFileW(temporary.c_str());
                if (!kept.empty())
                    DeleteFileW(wideFromUtf8(kept).c_str());
            }
        } cleanup{out, wideTemporary, keptTemporary, replaced};

        {
            Handle in(openFile("cannot open for reading", source, GENERIC_READ, OPEN_EXISTING));
            copyAll(in, source, out, temporary);
        }
        LogReplaced done;
        if (how.readMark)
            carryOver(*how.readMark, target, out, temporary, done);
        if (!FlushFileBuffers(out.get()))
            fail("cannot flush to disk", temporary, GetLastError());
        if (const DWORD error = out.close())
            fail("cannot close", temporary, error);
        if (how.keepOld)
            keptTemporary = keepOld(target, how.backup);

        if (const DWORD error = moveOver(wideTemporary, target))
            fail("cannot replace", target, error);
        replaced = true;
        if (!keptTemporary.empty()) {
            done.keptAs =
                MoveFileExW(wideFromUtf8(keptTemporary).c_str(), wideFromUtf8(how.backup).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                    ? how.backup
                    : keptTemporary;
        }
        return done;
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

    // A name that may be replaced: missing, or a plain file.
    static void refuseIrregular(const std::string& path)
    {
        const DWORD existing = GetFileAttributesW(wideFromUtf8(path).c_str());
        if (existing != INVALID_FILE_ATTRIBUTES &&
            (existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
            failNotRegular("cannot replace", path);
    }

    static void copyAll(Handle& in, const std::string& source, Handle& out, const std::string& to)
    {
        std::vector<char> buffer(kCopyBufferSize);
        for (;;) {
            const std::size_t n = readSome(in.get(), buffer.data(), buffer.size(), source);
            if (n == 0)
                break;
            if (const DWORD error = writeAll(out.get(), buffer.data(), n))
                fail("cannot write", to, error);
        }
    }

    // Appends to `out` what the log `target` gained after `mark`: from the start of a line the
    // reading saw unfinished, once the log has grown past the reading. A log that is no longer
    // the file that was read is refused.
    static void carryOver(const ReadMark& mark, const std::string& target, Handle& out,
                          const std::string& temporary, LogReplaced& done)
    {
        Handle old(CreateFileW(wideFromUtf8(target).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr));
        if (old.get() == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (!mark.found && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
                return;
            throw FileError(FileError::Kind::Other, "cannot replace", target, kLogChangedMeanwhile);
        }
        const std::uint64_t seen = mark.found ? mark.size : 0;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(old.get(), &info) ||
            (mark.file && identityOf(info) != *mark.file) || sizeOf(info) < seen)
            throw FileError(FileError::Kind::Other, "cannot replace", target, kLogChangedMeanwhile);
        const std::uint64_t size = sizeOf(info);
        const std::uint64_t from = mark.found ? mark.unfinishedLineAt : 0;
        if (size <= seen)
            return;
        if (const DWORD error = copyRange(old.get(), from, size, out.get()))
            fail("cannot write", temporary, error);
        done.carriedOverBytes += size - from;
    }

    // The old log under a new temporary name beside the kept copy's: a second name of the same
    // file, or a copy where the file system has no second names. Returns the temporary path, or
    // "" when there is no old log.
    static std::string keepOld(const std::string& target, const std::string& kept)
    {
        const std::wstring wideTarget = wideFromUtf8(target);
        for (int attempt = 0;; ++attempt) {
            const std::string name = temporaryPrefixFor(kept) + randomSuffix();
            const std::wstring wideName = wideFromUtf8(name);
            if (CreateHardLinkW(wideName.c_str(), wideTarget.c_str(), nullptr))
                return name;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return "";
            if (error == ERROR_ALREADY_EXISTS && attempt < 100)
                continue;
            if (CopyFileW(wideTarget.c_str(), wideName.c_str(), TRUE))
                return name;
            fail("cannot keep the old log as", kept, GetLastError());
        }
    }

    static void copyDurably(const std::string& source, Handle& out, const std::string& temporary)
    {
        Handle in(openFile("cannot open for reading", source, GENERIC_READ, OPEN_EXISTING));
        copyAll(in, source, out, temporary);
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
