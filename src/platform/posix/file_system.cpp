// The POSIX file system: plain file descriptors, fsync for durability. Replacements are made
// of the primitives (posix/file_primitives.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/buffered_output_file.h"
#include "platform/file_primitives.h"
#include "platform/file_system.h"
#include "platform/posix/file_primitives.h"

namespace kuvra {

namespace {

using posix::Descriptor;
using posix::fail;
using posix::Names;
using posix::readSome;
using posix::reasonOf;
using posix::writeAll;

// Under the allocator's mmap threshold, so buffers come from the heap and are not faulted in anew.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

int openFile(const char* operation, const std::string& path, int flags, Names names,
             struct stat& info)
{
    return posix::openRegular(operation, AT_FDCWD, path.c_str(), path, flags, names, info);
}

int openFile(const char* operation, const std::string& path, int flags, Names names)
{
    struct stat info {};
    return openFile(operation, path, flags, names, info);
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

// The folder that holds `path`, opened, and the name of `path` in it: a file reached by its name
// in its folder may have a path longer than the system takes (its limit is on the path handed to
// it), as a temporary file's in a folder whose path leaves room only for the program's names.
// Returns the folder's descriptor, or -1 with errno set; `name` receives the name.
int openFolderOf(const std::string& path, std::string& name)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

    std::unique_ptr<OutputFile> createNew(const std::string& path) override
    {
        try {
            std::string name;
            const Descriptor folder(openFolderOf(path, name));
            if (folder.get() < 0)
                fail("cannot create", path, errno);
            struct stat info {};
            return std::make_unique<PosixOutputFile>(
                posix::openRegular("cannot create", folder.get(), name.c_str(), path,
                                   O_WRONLY | O_CREAT | O_EXCL, Names::One, info),
                path);
        } catch (const FileError& error) {
            if (error.reason() == reasonOf(EEXIST))
                return nullptr;
            throw;
        }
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

    FilePrimitives& primitives() override { return nativeFilePrimitives(); }

    void removeIfExists(const std::string& path) override
    {
        std::string name;
        const Descriptor folder(openFolderOf(path, name));
        if (folder.get() < 0) {
            if (errno != ENOENT)  // no folder, so no file
                fail("cannot remove", path, errno);
            return;
        }
        if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT)
            fail("cannot remove", path, errno);
    }
};

}  // namespace

FileSystem& nativeFileSystem()
{
    static PosixFileSystem files;
    return files;
}

}  // namespace kuvra
