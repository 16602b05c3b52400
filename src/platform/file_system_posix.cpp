// The POSIX file system: plain file descriptors, fsync for durability.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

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

int openFile(const char* operation, const std::string& path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(operation, path, errno);
    return fd;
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

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path))
    {
        buffer_.reserve(kWriteBufferSize);
    }

    void write(std::string_view bytes) override
    {
        if (fd_.get() < 0)
            throw FileError(FileError::Kind::Other, "cannot write", path_, "file is closed");
        if (buffer_.size() + bytes.size() > kWriteBufferSize)
            flush();
        if (bytes.size() >= kWriteBufferSize) {
            if (const int error = writeAll(fd_.get(), bytes.data(), bytes.size()))
                fail("cannot write", path_, error);
            return;
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }

    void close(bool durable) override
    {
        if (fd_.get() < 0)
            return;
        flush();
        if (durable && ::fsync(fd_.get()) != 0)
            fail("cannot flush to disk", path_, errno);
        if (const int error = fd_.close())
            fail("cannot close", path_, error);
    }

private:
    void flush()
    {
        if (buffer_.empty())
            return;
        const int error = writeAll(fd_.get(), buffer_.data(), buffer_.size());
        buffer_.clear();
        if (error)
            fail("cannot write", path_, error);
    }

    Descriptor fd_;
    std::string path_;
    std::vector<char> buffer_;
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
        const std::string temporary = temporaryFor(target);
        try {
            copyDurably(source, temporary);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            fail("cannot replace", target, error);
        }
        syncFolderOf(target);
    }

    void removeIfExists(const std::string& path) override
    {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            fail("cannot remove", path, errno);
    }

private:
    static void copyDurably(const std::string& source, const std::string& temporary)
    {
        Descriptor in(openFile("cannot open for reading", source, O_RDONLY));
        Descriptor out(openFile("cannot create", temporary, O_WRONLY | O_CREAT | O_TRUNC));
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

    // Makes the rename itself durable. The target is already replaced at this point, so a
    // folder that cannot be synced (some file systems refuse) is not reported as a failure.
    static void syncFolderOf(const std::string& target)
    {
        const int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        Descriptor folder(fd);
        ::fsync(folder.get());
    }
};

}  // namespace

FileSystem& nativeFileSystem()
{
    static PosixFileSystem files;
    return files;
}

}  // namespace kuvra
