// The POSIX file system: plain file descriptors, fsync for durability.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/buffered_output_file.h"
#include "platform/file_system.h"

namespace kuvra {

namespace {

// Under the allocator's mmap threshold, so buffers come from the heap and are not faulted in anew.
constexpr std::size_t kWriteBufferSize = 64 * 1024;
constexpr std::size_t kCopyBufferSize = 64 * 1024;
constexpr std::size_t kKernelCopyChunk = 64 * 1024 * 1024;

std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}

[[noreturn]] void fail(const char* operation, const std::string& path, int error)
{
    const auto kind = error == ENOENT ? FileError::Kind::NotFound : FileError::Kind::Other;
    throw FileError(kind, operation, path, reasonOf(error));
}

// Owns a descriptor; closes it quietly when not closed explicitly.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Takes `fd` in place of the descriptor held (closed quietly).
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor over to the caller.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes and returns 0, or the errno of a failed close.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

[[noreturn]] void failNotRegular(const char* operation, const std::string& path)
{
    throw FileError(FileError::Kind::Other, operation, path, kNotARegularFile);
}

// What an opened file must be besides a regular file.
enum class Names {
    Any,  // read: another name of the file changes nothing
    One,  // written: another name would receive the bytes too
};

// Opens `name` in the folder `folder` (AT_FDCWD: `name` is a path) without following a symbolic
// link at the last step and without waiting on a FIFO, and accepts only a regular file (with
// Names::One, also not one with another name): what stands in place of one of the program's
// files is refused and left as it is. `info` receives the file's status.
int openRegular(const char* operation, int folder, const char* name, const std::string& path,
                int flags, Names names, struct stat& info)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a symbolic link; ENXIO: a FIFO without a reader (opened for writing).
        if (errno == ELOOP || errno == ENXIO)
            failNotRegular(operation, path);
        fail(operation, path, errno);
    }
    Descriptor opened(fd);
    if (::fstat(fd, &info) != 0)
        fail(operation, path, errno);
    if (!S_ISREG(info.st_mode))
        failNotRegular(operation, path);
    if (names == Names::One && info.st_nlink > 1)
        throw FileError(FileError::Kind::Other, operation, path, kMoreThanOneName);
    // Reads and writes of a regular file block as usual from here on.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        fail(operation, path, errno);
    return opened.release();
}

int openFile(const char* operation, const std::string& path, int flags, Names names,
             struct stat& info)
{
    return openRegular(operation, AT_FDCWD, path.c_str(), path, flags, names, info);
}

int openFile(const char* operation, const std::string& path, int flags, Names names)
{
    struct stat info {};
    return openFile(operation, path, flags, names, info);
}

// Writes all of `size` bytes; returns 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            fail("cannot read", path, errno);
    }
}

// `bytes` as they are, or after a CR LF when the file of `fd` (of `size` bytes) does not end with
// a line end. A file that cannot be read there is taken to end with one.
std::string startingOnALineOfTheirOwn(int fd, off_t size, std::string_view bytes)
{
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) != 1)
        last = '\n';
    std::string lines;
    lines.reserve(bytes.size() + 2);
    if (last != '\n' && last != '\r')
        lines = "\r\n";
    lines.append(bytes);
    return lines;
}

// Copies the bytes from `from` to `to` of `in` to the end of what was written to `out`; returns
// 0, or the errno of a read or write that failed.
int copyRange(int in, std::uint64_t from, std::uint64_t to, int out)
{
    char buffer[16 * 1024];
    while (from < to) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, sizeof buffer));
        const ssize_t n = ::pread(in, buffer, want, static_cast<off_t>(from));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;  // cut shorter meanwhile: what is there is carried
        if (const int error = writeAll(out, buffer, static_cast<std::size_t>(n)))
            return error;
        from += static_cast<std::uint64_t>(n);
    }
    return 0;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The folder a replacement works in: every step names its files relative to it.
Descriptor openFolder(const std::string& folderPath)
{
    const int fd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail("cannot open the folder", folderPath, errno);
    return Descriptor(fd);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::string suffix(kTemporarySuffixLength, 'a');
    for (char& c : suffix)
        c = kAlphabet[device() % (sizeof kAlphabet - 1)];
    return suffix;
}

FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::string path, FileIdentity identity)
        : fd_(fd), path_(std::move(path)), identity_(identity)
    {
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        return readSome(fd_.get(), buffer, size, path_);
    }
    std::optional<FileIdentity> identity() const override { return identity_; }

private:
    Descriptor fd_;
    std::string path_;
    FileIdentity identity_;
};

class PosixOutputFile final : public BufferedOutputFile {
public:
    PosixOutputFile(int fd, std::string path)
        : BufferedOutputFile(std::move(path), kWriteBufferSize), fd_(fd)
    {
    }

private:
    void writeThrough(std::string_view bytes) override
    {
        emptyOnce();
        if (const int error = writeAll(fd_.get(), bytes.data(), bytes.size()))
            fail("cannot write", path(), error);
    }
    void forceToDisk() override
    {
        emptyOnce();
        if (::fsync(fd_.get()) != 0)
            fail("cannot flush to disk", path(), errno);
    }
    void closeHandle() override
    {
        const int emptied = emptyQuietly();
        if (const int error = fd_.close())
            fail("cannot close", path(), error);
        if (emptied != 0)
            fail("cannot create", path(), emptied);
    }
    // The old contents go when the first new bytes come, not at the opening.
    void emptyOnce()
    {
        if (const int error = emptyQuietly())
            fail("cannot create", path(), error);
    }
    int emptyQuietly()
    {
        if (emptied_)
            return 0;
        emptied_ = true;
        return ::ftruncate(fd_.get(), 0) == 0 ? 0 : errno;
    }

    Descriptor fd_;
    bool emptied_ = false;
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        struct stat info {};
        const int fd = openFile("cannot open for reading", path, O_RDONLY, Names::Any, info);
        return std::make_unique<PosixInputFile>(fd, path, identityOf(info));
    }

    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        return std::make_unique<PosixOutputFile>(
            openFile("cannot create", path, O_WRONLY | O_CREAT, Names::One), path);
    }

    void appendAll(const std::string& path, std::string_view bytes) override
    {
        // Read access only to look at the last byte; a log that cannot be read is appended to
        // as it is.
        struct stat before {};
        int fd = -1;
        try {
            fd = openFile("cannot open for appending", path, O_RDWR | O_APPEND | O_CREAT,
                          Names::One, before);
        } catch (const FileError& error) {
            if (error.reason() != reasonOf(EACCES))
                throw;
            fd = openFile("cannot open for appending", path, O_WRONLY | O_APPEND | O_CREAT,
                          Names::One, before);
        }
        Descriptor file(fd);
        const std::string lines = startingOnALineOfTheirOwn(file.get(), before.st_size, bytes);
        if (const int error = writeAll(file.get(), lines.data(), lines.size())) {
            // Take back a partial record so that a retry never leaves half a line behind.
            [[maybe_unused]] const int ignored = ::ftruncate(file.get(), before.st_size);
            fail("cannot append", path, error);
        }
        // The bytes are in the file; a failing close cannot take them back, and reporting it
        // would make the caller append the same record a second time.
        file.close();
    }

    void replaceDurably(const std::string& source, const std::string& target) override
    {
        // Everything happens relative to the folder, so that the names cannot be redirected
        // between the steps.
        const std::string folderPath = folderOf(target);
        Descriptor folder = openFolder(folderPath);
        const std::string targetName = nameOf(target);
        struct stat existing {};
        if (::fstatat(folder.get(), targetName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(existing.st_mode))
            failNotRegular("cannot replace", target);
        removeLeftovers(folder.get(), targetName);

        std::string temporaryName;
        Descriptor out(createTemporary(folder.get(), target, temporaryName));
        const std::string temporary = folderPath + "/" + temporaryName;
        try {
            copyDurably(source, out, temporary);
        } catch (...) {
            ::unlinkat(folder.get(), temporaryName.c_str(), 0);
            throw;
        }
        if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), targetName.c_str()) !=
            0) {
            const int error = errno;
            ::unlinkat(folder.get(), temporaryName.c_str(), 0);
            fail("cannot replace", target, error);
        }
        // Makes the rename itself durable. The target is already replaced at this point, so a
        // folder that cannot be synced (some file systems refuse) is not reported as a failure.
        ::fsync(folder.get());
    }

    LogReplaced replaceLog(const std::string& source, const std::string& target,
                           const LogReplacement& how) override
    {
        const std::string folderPath = folderOf(target);
        Descriptor folder = openFolder(folderPath);
        const std::string targetName = nameOf(target);
        refuseIrregular(folder.get(), targetName, target);
        removeLeftovers(folder.get(), targetName);
        if (!how.backup.empty())
            removeLeftovers(folder.get(), nameOf(how.backup));
        const std::string keptName = how.keepOld ? nameOf(how.backup) : "";
        if (!keptName.empty())
            refuseIrregular(folder.get(), keptName, how.backup);

        std::string temporaryName;
        Descriptor out(createTemporary(folder.get(), target, temporaryName));
        const std::string temporary = folderPath + "/" + temporaryName;
        std::string keptTemporary;
        bool replaced = false;
        // Whatever fails before the rename leaves the folder as it was.
        struct Cleanup {
            int folder;
            const std::string& temporary;
            const std::string& kept;
            const bool& replaced;
            ~Cleanup()
            {
                if (replaced)
                    return;
                ::unlinkat(folder, temporary.c_str(), 0);
                if (!kept.empty())
                    ::unlinkat(folder, kept.c_str(), 0);
            }
        } cleanup{folder.get(), temporaryName, keptTemporary, replaced};

        {
            Descriptor in(openFile("cannot open for reading", source, O_RDONLY, Names::Any));
            copyWhole(in.get(), out.get(), source, temporary);
        }
        if (::fsync(out.get()) != 0)
            fail("cannot flush to disk", temporary, errno);

        // The old log as it is now. What it gained after the reading is carried over: from the
        // start of a line the reading saw unfinished, once the log has grown past the reading.
        Descriptor old;
        std::uint64_t carryFrom = 0;
        std::uint64_t seen = 0;
        LogReplaced done;
        if (how.readMark) {
            const ReadMark& mark = *how.readMark;
            if (mark.found) {
                carryFrom = mark.unfinishedLineAt;
                seen = mark.size;
            }
            const int fd = ::openat(folder.get(), targetName.c_str(),
                                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0 && (errno != ENOENT || mark.found))
                throw FileError(FileError::Kind::Other, "cannot replace", target,
                                kLogChangedMeanwhile);
            old.reset(fd);
            if (fd >= 0) {
                struct stat info {};
                if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
                    (mark.file && identityOf(info) != *mark.file) ||
                    static_cast<std::uint64_t>(info.st_size) < seen)
                    throw FileError(FileError::Kind::Other, "cannot replace", target,
                                    kLogChangedMeanwhile);
                carryOver(old.get(), carryFrom, seen, out.get(), temporary, done);
            }
        }
        if (!keptName.empty())
            keptTemporary = keepOld(folder.get(), targetName, target, how.backup);

        if (::renameat(folder.get(), temporaryName.c_str(), folder.get(), targetName.c_str()) != 0)
            fail("cannot replace", target, errno);
        replaced = true;
        // What landed in the old log while the rename happened (a writer that had opened it
        // before): appended to the new log, after whatever others appended to it since.
        if (old.get() >= 0) {
            const int status = ::fcntl(out.get(), F_GETFL);
            if (status >= 0 && ::fcntl(out.get(), F_SETFL, status | O_APPEND) == 0) {
                try {
                    carryOver(old.get(), carryFrom, seen, out.get(), target, done);
                    if (done.carriedOverBytes > 0)
                        followUntilQuiet(old.get(), carryFrom, seen, out.get(), target, done);
                } catch (const FileError&) {
                    // The new log is in place; what could not be carried is all that is missing.
                }
            }
        }
        if (done.carriedOverBytes > 0)
            ::fsync(out.get());
        out.close();
        // Makes the renames durable; a folder that cannot be synced is not a failure here.
        if (!keptTemporary.empty()) {
            if (::renameat(folder.get(), keptTemporary.c_str(), folder.get(), keptName.c_str()) ==
                0)
                done.keptAs = how.backup;
            else
                done.keptAs = folderPath + "/" + keptTemporary;
        }
        ::fsync(folder.get());
        return done;
    }

    void removeIfExists(const std::string& path) override
    {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            fail("cannot remove", path, errno);
    }

private:
    // A new file of a name no one else has, made in `folder` for `target`; its name goes to
    // `name`. O_EXCL refuses any name that exists, a symbolic link included.
    static int createTemporary(int folder, const std::string& target, std::string& name)
    {
        const std::string prefix = nameOf(temporaryPrefixFor(target));
        for (int attempt = 0;; ++attempt) {
            name = prefix + randomSuffix();
            const int fd = ::openat(folder, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                return fd;
            if ((errno != EEXIST && errno != EINTR) || attempt == 100)
                fail("cannot create", folderOf(target) + "/" + name, errno);
        }
    }

    // Removes the temporary files of `targetName` that earlier runs left (a crash, a kill):
    // only plain files of this user's; anything else under such a name is left alone.
    static void removeLeftovers(int folder, const std::string& targetName)
    {
        const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0)
            return;
        DIR* listing = ::fdopendir(listFd);
        if (listing == nullptr) {
            ::close(listFd);
            return;
        }
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(listing)) {
            if (isTemporaryName(targetName, entry->d_name))
                leftovers.emplace_back(entry->d_name);
        }
        ::closedir(listing);
        for (const std::string& name : leftovers) {
            struct stat info {};
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
                ::unlinkat(folder, name.c_str(), 0);
        }
    }

    // A name of the folder that may be replaced: missing, or a regular file.
    static void refuseIrregular(int folder, const std::string& name, const std::string& path)
    {
        struct stat existing {};
        if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(existing.st_mode))
            failNotRegular("cannot replace", path);
    }

    // Appends to `out` the bytes of `old` from `from` on, when it has grown past `seen`; both
    // then move to its end.
    static void carryOver(int old, std::uint64_t& from, std::uint64_t& seen, int out,
                          const std::string& outPath, LogReplaced& done)
    {
        struct stat info {};
        if (::fstat(old, &info) != 0)
            return;
        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (size <= seen)
            return;
        if (const int error = copyRange(old, from, size, out))
            fail("cannot write", outPath, error);
        done.carriedOverBytes += size - from;
        from = size;
        seen = size;
    }

    // Another program appended during the refresh, so it may have opened the old log just before
    // the rename and write into it a moment later: the old log is followed until it has had no
    // new bytes for a while (kQuietFor, at most kFollowAtMost in all).
    static void followUntilQuiet(int old, std::uint64_t& from, std::uint64_t& seen, int out,
                                 const std::string& outPath, LogReplaced& done)
    {
        using Clock = std::chrono::steady_clock;
        constexpr auto kQuietFor = std::chrono::milliseconds(5);
        constexpr auto kFollowAtMost = std::chrono::milliseconds(50);
        const auto start = Clock::now();
        auto quietSince = start;
        while (Clock::now() - start < kFollowAtMost && Clock::now() - quietSince < kQuietFor) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::uint64_t before = done.carriedOverBytes;
            carryOver(old, from, seen, out, outPath, done);
            if (done.carriedOverBytes != before)
                quietSince = Clock::now();
        }
    }

    // The old log under a new temporary name beside the kept copy's: a second name of the same
    // file, or a copy where the file system has no second names. Returns the temporary name, or
    // "" when there is no old log.
    static std::string keepOld(int folder, const std::string& targetName, const std::string& target,
                               const std::string& kept)
    {
        const std::string prefix = nameOf(temporaryPrefixFor(kept));
        for (int attempt = 0;; ++attempt) {
            const std::string name = prefix + randomSuffix();
            if (::linkat(folder, targetName.c_str(), folder, name.c_str(), 0) == 0) {
                // Readable by this user alone, as the new log is, whatever the old one was.
                ::fchmodat(folder, name.c_str(), 0600, 0);
                return name;
            }
            if (errno == ENOENT)
                return "";
            if (errno == EEXIST && attempt < 100)
                continue;
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
                fail("cannot keep the old log as", kept, errno);
            break;
        }
        std::string name;
        Descriptor copy(createTemporary(folder, kept, name));
        try {
            Descriptor in(openFile("cannot open for reading", target, O_RDONLY, Names::Any));
            copyWhole(in.get(), copy.get(), target, name);
            if (::fsync(copy.get()) != 0)
                fail("cannot flush to disk", name, errno);
        } catch (...) {
            ::unlinkat(folder, name.c_str(), 0);
            throw;
        }
        return name;
    }

    // Copies all of `in` to `out`: inside the kernel where it can, else through a buffer.
    static void copyWhole(int in, int out, const std::string& source, const std::string& to)
    {
        if (copyInKernel(in, out, to))
            return;
        // Not zeroed: only the part a read fills is touched.
        const std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
        for (;;) {
            const std::size_t n = readSome(in, buffer.get(), kCopyBufferSize, source);
            if (n == 0)
                break;
            if (const int error = writeAll(out, buffer.get(), n))
                fail("cannot write", to, error);
        }
    }

    static void copyDurably(const std::string& source, Descriptor& out,
                            const std::string& temporary)
    {
        Descriptor in(openFile("cannot open for reading", source, O_RDONLY, Names::Any));
        copyWhole(in.get(), out.get(), source, temporary);
        if (::fsync(out.get()) != 0)
            fail("cannot flush to disk", temporary, errno);
        if (const int error = out.close())
            fail("cannot close", temporary, error);
    }

    // Copies the whole of `in` to `out` inside the kernel, without passing the bytes through
    // this process. False, with nothing copied, when the file system cannot do it.
    static bool copyInKernel(int in, int out, const std::string& temporary)
    {
        bool copiedAny = false;
        for (;;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyChunk, 0);
            if (n > 0) {
                copiedAny = true;
                continue;
            }
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (!copiedAny &&
                (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
                return false;
            fail("cannot copy", temporary, errno);
        }
    }
};

}  // namespace

FileSystem& nativeFileSystem()
{
    static PosixFileSystem files;
    return files;
}

}  // namespace kuvra
