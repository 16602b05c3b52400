// The Windows file primitives: paths are UTF-8, converted to UTF-16 for the wide API. Every
// handle shares reading, writing and renaming with other programs, so that the new log is
// appended to by others while the replacement still holds it.
#include "platform/windows/file_primitives.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_primitives.h"
#include "platform/windows/wide_text.h"

namespace kuvra {

namespace windows {

namespace {

// Upper bound of one transfer: sizes here are std::size_t, while ReadFile and WriteFile take a
// DWORD count.
constexpr DWORD kCopyBufferSize = 1024 * 1024;
// Delete sharing is what lets another program rename or remove the file while one of these handles
// is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// The system's message in UTF-8, like the paths beside it: the ANSI form would be in the code
// page of the system's language (Shift JIS on a Japanese system). Its line end and its full
// stop, "." or the Japanese "。", are taken off.
std::string reasonOf(DWORD error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its
    // address here, hence the cast of a pointer's address below and the LocalFree once the text is
    // copied.
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring wide = length ? std::wstring(message, length) : std::wstring();
    if (message)
        LocalFree(message);
    // The ending mixes these characters, so they are stripped one at a time in whatever order they
    // come: "Access is denied.\r\n" becomes "Access is denied".
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\u3002'))
        wide.pop_back();
    // Reached when the system has no text for the code, so that the reason still carries the
    // number and is never empty.
    if (wide.empty())
        return "system error " + std::to_string(error);
    return utf8FromWide(wide.c_str());
}

// Takes the error as an argument because GetLastError has to be read right after the failed call,
// before cleanup or another system call can replace it. A missing folder on the way counts as
// NotFound just like a missing file.
void fail(const char* operation, const std::string& path, DWORD error)
{
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    throw FileError(missing ? FileError::Kind::NotFound : FileError::Kind::Other, operation, path,
                    reasonOf(error));
}

void failNotRegular(const char* operation, const std::string& path)
{
    throw FileError(FileError::Kind::Other, operation, path, kNotARegularFile);
}

// Opens first and checks afterwards on the handle, so that the checks concern the very file that
// was opened and not whatever the name leads to a moment later. Until the release at the end a
// local Handle owns it, so each throw on the way closes it.
HANDLE openFile(const char* operation, const std::string& path, DWORD access, DWORD disposition,
                Names names, BY_HANDLE_FILE_INFORMATION& info)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its destination. Without it the
    // attribute test below would see the destination's attributes and let the link pass.
    Handle handle(CreateFileW(wideFromUtf8(path).c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        fail(operation, path, GetLastError());
    // CreateFileW also opens devices and pipes by name, NUL for example; those are not of the disk
    // type and are refused here.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        failNotRegular(operation, path);
    if (!GetFileInformationByHandle(handle.get(), &info))
        fail(operation, path, GetLastError());
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        failNotRegular(operation, path);
    // The count includes the name used for opening, so an ordinary file has 1 and any hard link
    // raises it above that.
    if (names == Names::One && info.nNumberOfLinks > 1)
        throw FileError(FileError::Kind::Other, operation, path, kMoreThanOneName);
    // From here the caller owns the handle and must close it; the local Handle no longer does.
    return handle.release();
}

// Two names of one file yield equal identities, since volume serial number and file index belong
// to the file and not to its path.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The system splits the size into two 32-bit halves: high 1 and low 5 mean 4294967296 + 5 =
// 4294967301 bytes. The widening has to come before the shift, as a DWORD has no room for the high
// half.
std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// Returns the error instead of throwing, so that a caller can undo or add its own wording first.
// It writes from the handle's file pointer onwards; 2.5 MiB go out as 1 MiB, 1 MiB and 0.5 MiB,
// and a size of 0 makes no system call at all.
DWORD writeAll(HANDLE handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > kCopyBufferSize ? kCopyBufferSize : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr))
            return GetLastError();
        // A write that succeeds without taking a byte would keep this loop running forever, so it
        // is reported as a write fault.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        // Advances by what was really written, not by the chunk, so a short write goes on at its
        // first unwritten byte.
        data += written;
        size -= written;
    }
    return 0;
}

// One read at the handle's file pointer, at most 1 MiB even if the buffer is larger. A result
// below `size` is therefore not the end of the file; only 0 is, for a `size` above 0.
std::size_t readSome(HANDLE handle, char* buffer, std::size_t size, const std::string& path)
{
    const DWORD chunk = size > kCopyBufferSize ? kCopyBufferSize : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!ReadFile(handle, buffer, chunk, &read, nullptr))
        fail("cannot read", path, GetLastError());
    return read;
}

}  // namespace windows

namespace {

using windows::fail;
using windows::Handle;

// The constants of the same names above sit in the nested windows namespace, where unqualified
// names used from here do not find them.
constexpr DWORD kCopyBufferSize = 1024 * 1024;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Takes everything from one answer of the system, so kind, identity, size and link count belong to
// the same moment. A folder or a reparse point is Other.
FileStatus statusOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileStatus status;
    status.kind =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
            ? FileKind::Regular
            : FileKind::Other;
    status.identity = windows::identityOf(info);
    status.size = windows::sizeOf(info);
    status.links = info.nNumberOfLinks;
    // The folder's permissions decide who may remove what lies in it.
    status.mine = true;
    return status;
}

// Splits the offset into the two halves an OVERLAPPED holds: 5368709120 (5 GiB) becomes OffsetHigh
// 1 and Offset 1073741824. The cast of the low half cuts off the upper bits on purpose.
OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// Owns the handle and keeps the path only for error messages. Reads name their offset and writes
// go to the end, so neither relies on where the file pointer was left by the other.
class WindowsFile final : public PrimitiveFile {
public:
    WindowsFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    // Asks the open handle and not the path, so the answer still describes this file after its
    // name has been moved or given to another one.
    FileStatus status() override
    {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle_.get(), &info))
            fail("cannot look at", path_, GetLastError());
        return statusOf(info);
    }
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        OVERLAPPED position = at(offset);
        // Capped at 1 GiB because the system's count is a DWORD; a larger size cast directly could
        // wrap to a small number or to 0.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(handle_.get(), buffer, want, &read, &position)) {
            const DWORD error = GetLastError();
            // A read that names an offset at or past the end fails with this error instead of
            // succeeding with 0 bytes. Turning it into 0 is what ends the loop in copyAll.
            if (error == ERROR_HANDLE_EOF)
                return 0;
            fail("cannot read", path_, error);
        }
        return read;
    }
    // May take only the front part of `bytes` and returns how much, so callers loop over the rest.
    // `bytes` must not be empty: nothing written counts as a failure below.
    std::size_t appendSome(std::string_view bytes) override
    {
        // Both halves of the offset all ones: at the end of the file as it is at this write,
        // as with a handle opened for appending only.
        OVERLAPPED position{};
        position.Offset = 0xFFFFFFFF;
        position.OffsetHigh = 0xFFFFFFFF;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_.get(), bytes.data(), want, &written, &position))
            fail("cannot write", path_, GetLastError());
        if (written == 0)
            fail("cannot write", path_, ERROR_WRITE_FAULT);
        return written;
    }
    void flush() override
    {
        if (!FlushFileBuffers(handle_.get()))
            fail("cannot flush to disk", path_, GetLastError());
    }
    // Reports an error that the Handle's destructor would swallow. The Handle gives up its value
    // before closing, so destruction afterwards does not close it a second time.
    void close() override
    {
        if (const DWORD error = handle_.close())
            fail("cannot close", path_, error);
    }

private:
    Handle handle_;
    std::string path_;
};

// Moves `from` over `target`. A read-only target refuses the rename, so the log could never be
// compacted again and no sample could be appended to it; the folder decides, as with a POSIX
// rename. The mark is put back if the move fails.
void moveOver(const std::string& from, const std::string& target)
{
    const std::wstring wideTarget = wideFromUtf8(target);
    // A missing target yields INVALID_FILE_ATTRIBUTES, which has all bits set and would pass for
    // read-only, so that value is ruled out first.
    const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (readOnly)
        SetFileAttributesW(wideTarget.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    // The flags do not include permission to copy, so a move to another volume fails instead of
    // turning into a copy and a delete.
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideTarget.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    // Saved before the attributes are put back, because that call can replace the last error and
    // the message would then name the wrong reason.
    const DWORD error = GetLastError();
    if (readOnly)
        SetFileAttributesW(wideTarget.c_str(), attributes);
    fail("cannot rename", target, error);
}

// Holds no handle to the folder, only its path as text. Each call joins a name to the prefix and
// lets the system resolve the result anew.
class WindowsFolder final : public PrimitiveFolder {
public:
    explicit WindowsFolder(std::string prefix) : prefix_(std::move(prefix)) {}

    std::string pathOf(const std::string& name) const override { return prefix_ + name; }
    // Accepts both separators, as Windows does: "C:/logs\a.csv" gives "a.csv". A path ending in a
    // separator gives an empty name.
    std::string nameOf(const std::string& path) const override
    {
        const auto slash = path.find_last_of("\\/");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // Works in two steps: the attributes tell whether the name exists and what kind it is, then a
    // handle supplies identity, size and link count. A missing name is an answer, the default
    // FileStatus, and not an error.
    FileStatus statAt(const std::string& name) override
    {
        const std::wstring path = wideFromUtf8(pathOf(name));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return FileStatus{};
            fail("cannot look at", pathOf(name), error);
        }
        // Filled from the attributes alone, as the fallback for a file that cannot be opened or
        // queried below; identity, size and link count then keep their defaults.
        FileStatus status;
        status.kind = (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
                          ? FileKind::Regular
                          : FileKind::Other;
        status.mine = true;
        if (status.kind != FileKind::Regular)
            return status;
        // No access asked: another program's handle without sharing does not stand in the way.
        Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (file.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.get(), &info))
            return statusOf(info);
        return status;
    }
    // Gives bare names without the prefix, in the order the system finds them. Nothing is
    // filtered, so subfolders and the entries "." and ".." can be among them.
    std::vector<std::string> names() override
    {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(wideFromUtf8(prefix_ + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND)
                return {};
            fail("cannot list the folder", prefix_, error);
        }
        std::vector<std::string> names;
        do
            names.push_back(utf8FromWide(found.cFileName));
        while (FindNextFileW(search, &found));
        FindClose(search);
        return names;
    }
    // Null means just that the name is taken, so the caller can try another one; every other
    // failure throws.
    std::unique_ptr<PrimitiveFile> createExclusive(const std::string& name) override
    {
        // CREATE_NEW refuses any name that exists, a link included.
        const std::string path = pathOf(name);
        const HANDLE handle = CreateFileW(
            wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return std::make_unique<WindowsFile>(handle, path);
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return nullptr;
        fail("cannot create", path, error);
    }
    std::unique_ptr<PrimitiveFile> openForReading(const std::string& name) override
    {
        const std::string path = pathOf(name);
        BY_HANDLE_FILE_INFORMATION info{};
        return std::make_unique<WindowsFile>(windows::openFile("cannot open for reading", path,
                                                               GENERIC_READ, OPEN_EXISTING,
                                                               windows::Names::Any, info),
                                             path);
    }
    // Never creates the file: a missing one throws NotFound. A file with a second name is
    // accepted, unlike in the file system's appendAll, which asks for Names::One.
    std::unique_ptr<PrimitiveFile> openForAppending(const std::string& name) override
    {
        const std::string path = pathOf(name);
        BY_HANDLE_FILE_INFORMATION info{};
        return std::make_unique<WindowsFile>(
            windows::openFile("cannot open for appending", path, GENERIC_READ | GENERIC_WRITE,
                              OPEN_EXISTING, windows::Names::Any, info),
            path);
    }
    LinkResult link(const std::string& from, const std::string& to) override
    {
        // CreateHardLinkW takes the new name first and the existing file second, the reverse of
        // this method's parameters.
        if (CreateHardLinkW(wideFromUtf8(pathOf(to)).c_str(), wideFromUtf8(pathOf(from)).c_str(),
                            nullptr))
            return LinkResult::Made;
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return LinkResult::Missing;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return LinkResult::NameTaken;
        default:
            // FAT volumes, network shares and others without a second name for a file.
            return LinkResult::Unsupported;
        }
    }
    // Access is a matter of the folder's access control list, which the file inherits.
    void makePrivate(const std::string&) override {}
    void renameOver(const std::string& from, const std::string& to) override
    {
        moveOver(pathOf(from), pathOf(to));
    }
    void flush() override
    {
        throw FileError(FileError::Kind::Other, "cannot flush to disk", prefix_,
                        "a folder cannot be flushed on this system");
    }
    // A name that does not exist is an error here (NotFound), unlike in the file system's
    // removeIfExists.
    void remove(const std::string& name) override
    {
        if (!DeleteFileW(wideFromUtf8(pathOf(name)).c_str()))
            fail("cannot remove", pathOf(name), GetLastError());
    }

private:
    std::string prefix_;  // the folder's path with its last separator; empty for the current one
};

class WindowsFilePrimitives final : public FilePrimitives {
public:
    // A folder has no flush here: every move is written through (MOVEFILE_WRITE_THROUGH). A
    // file that is open cannot be renamed over (nor, without delete sharing, renamed).
    FileCapabilities capabilities() const override
    {
        return {.folderFlush = false, .renameOverOpenFiles = false};
    }

    // "C:\logs\a.csv" is split into the folder "C:\logs\" and the name "a.csv"; a bare "a.csv"
    // gets an empty prefix, meaning the current folder. Nothing is opened, so a folder that does
    // not exist shows up only at the first use of the result.
    std::unique_ptr<PrimitiveFolder> openFolderOf(const std::string& path,
                                                  std::string& name) override
    {
        const auto slash = path.find_last_of("\\/");
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        return std::make_unique<WindowsFolder>(
            slash == std::string::npos ? "" : path.substr(0, slash + 1));
    }

    std::unique_ptr<PrimitiveFile> openForReading(const std::string& path) override
    {
        BY_HANDLE_FILE_INFORMATION info{};
        return std::make_unique<WindowsFile>(windows::openFile("cannot open for reading", path,
                                                               GENERIC_READ, OPEN_EXISTING,
                                                               windows::Names::Any, info),
                                             path);
    }

    // Reads `from` from its first byte and adds to the end of `to`, whatever that already holds.
    // The offset advances by what was read, so short reads leave no gap, and a read of 0 bytes
    // ends the copy.
    void copyAll(PrimitiveFile& from, PrimitiveFile& to) override
    {
        std::vector<char> buffer(kCopyBufferSize);
        for (std::uint64_t offset = 0;;) {
            const std::size_t n = from.readAt(offset, buffer.data(), buffer.size());
            if (n == 0)
                break;
            // appendSome may take just a part, so the rest is offered again until nothing is left;
            // the loop's condition also keeps it from ever being handed an empty view.
            for (std::string_view rest(buffer.data(), n); !rest.empty();)
                rest.remove_prefix(to.appendSome(rest));
            offset += n;
        }
    }

    void pause() override { Sleep(1); }
};

}  // namespace

// Built at the first call and shared by all callers, who must not delete it. The object has no
// data members, so sharing it carries nothing over from one caller to the next.
FilePrimitives& nativeFilePrimitives()
{
    static WindowsFilePrimitives primitives;
    return primitives;
}

}  // namespace kuvra
