// The POSIX file system: plain file descriptors, fsync for durability.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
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

// Opens `name` in the folder `folder` (AT_FDCWD: `name` is a path) without following a symbolic
// link at the last step and without waiting on a FIFO, and accepts only a regular file: what
// stands in place of one of the program's files is refused and left as it is.
int openRegular(const char* operation, int folder, const char* name, const std::string& path,
                int flags)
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
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(operation, path, errno);
    if (!S_ISREG(info.st_mode))
        failNotRegular(operation, path);
    // Reads and writes of a regular file block as usual from here on.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        fail(operation, path, errno);
    return opened.release();
}

int openFile(const char* operation, const std::string& path, int flags)
{
    return openRegular(operation, AT_FDCWD, path.c_str(), path, flags);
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

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        return readSome(fd_.get(), buffer, size, path_);
    }

private:
    Descriptor fd_;
    std::string path_;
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
        if (const int error = writeAll(fd_.get(), bytes.data(), bytes.size()))
            fail("cannot write", path(), error);
    }
    void forceToDisk() override
    {
        if (::fsync(fd_.get()) != 0)
            fail("cannot flush to disk", path(), errno);
    }
    void closeHandle() override
    {
        if (const int error = fd_.close())
            fail("cannot close", path(), error);
    }

    Descriptor fd_;
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        return std::make_unique<PosixInputFile>(openFile("cannot open for reading", path, O_RDONLY),
                                                path);
    }

    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        return std::make_unique<PosixOutputFile>(
            openFile("cannot create", path, O_WRONLY | O_CREAT | O_TRUNC), path);
    }

    void appendAll(const std::string& path, std::string_view bytes) override
    {
        Descriptor fd(openFile("cannot open for appending", path, O_WRONLY | O_APPEND | O_CREAT));
        struct stat before {};
        if (::fstat(fd.get(), &before) != 0)
            fail("cannot append", path, errno);
        if (const int error = writeAll(fd.get(), bytes.data(), bytes.size())) {
            // Take back a partial record so that a retry never leaves half a line behind.
            [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), before.st_size);
            fail("cannot append", path, error);
        }
        // The bytes are in the file; a failing close cannot take them back, and reporting it
        // would make the caller append the same record a second time.
        fd.close();
    }

    void replaceDurably(const std::string& source, const std::string& target) override
    {
        // Everything happens relative to the folder, so that the names cannot be redirected
        // between the steps.
        const std::string folderPath = folderOf(target);
        const int folderFd =
            ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (folderFd < 0)
            fail("cannot open the folder", folderPath, errno);
        Descriptor folder(folderFd);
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

    static void copyDurably(const std::string& source, Descriptor& out,
                            const std::string& temporary)
    {
        Descriptor in(openFile("cannot open for reading", source, O_RDONLY));
        if (!copyInKernel(in.get(), out.get(), temporary)) {
            // Not zeroed: only the part a read fills is touched.
            const std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
            for (;;) {
                const std::size_t n = readSome(in.get(), buffer.get(), kCopyBufferSize, source);
                if (n == 0)
                    break;
                if (const int error = writeAll(out.get(), buffer.get(), n))
                    fail("cannot write", temporary, error);
            }
        }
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
