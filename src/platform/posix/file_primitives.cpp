// The POSIX file primitives: descriptors relative to an opened folder, fsync for durability,
// the kernel's copy where the file system has one.
#include "platform/posix/file_primitives.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_primitives.h"

namespace kuvra {

namespace posix {

// The text comes from the errno alone, so equal errors give equal texts. PosixFileSystem relies on
// this when it compares a FileError's reason with reasonOf(EEXIST) or reasonOf(EACCES); a path or
// other detail added here would break those comparisons.
std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}

// Throws in every case, so callers need no return after it. Only ENOENT becomes NotFound; any
// other errno is Other and can be told apart only by its reason text.
void fail(const char* operation, const std::string& path, int error)
{
    const auto kind = error == ENOENT ? FileError::Kind::NotFound : FileError::Kind::Other;
    throw FileError(kind, operation, path, reasonOf(error));
}

void failNotRegular(const char* operation, const std::string& path)
{
    throw FileError(FileError::Kind::Other, operation, path, kNotARegularFile);
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The member is cleared before the system call, so the destructor does not close the same number
// again, even when this close fails. By then the number may belong to another file. A second call
// closes -1 and returns EBADF.
int Descriptor::close()
{
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int openRegular(const char* operation, int folder, const char* name, const std::string& path,
                int flags, Names names, struct stat& info)
{
    int fd;
    do {
        // The mode 0600 counts only when `flags` holds O_CREAT, and only for a file that this call
        // makes. O_NONBLOCK is there for the opening alone and is taken off again below.
        fd = ::openat(folder, name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a symbolic link; ENXIO: a FIFO without a reader (opened for writing).
        if (errno == ELOOP || errno == ENXIO)
            failNotRegular(operation, path);
        fail(operation, path, errno);
    }
    // Owned from here on, so that each throw below closes the descriptor; release() at the end
    // hands it to the caller still open.
    Descriptor opened(fd);
    if (::fstat(fd, &info) != 0)
        fail(operation, path, errno);
    if (!S_ISREG(info.st_mode))
        failNotRegular(operation, path);
    // The link count is taken from the opened descriptor and not from the name, so it belongs to
    // the very file that will be written.
    if (names == Names::One && info.st_nlink > 1)
        throw FileError(FileError::Kind::Other, operation, path, kMoreThanOneName);
    // Reads and writes of a regular file block as usual from here on.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        fail(operation, path, errno);
    return opened.release();
}

// One write may take fewer bytes than asked: of 10 bytes it may take 4, then `data` moves on by 4
// and 6 are left. On an error, the bytes written before it stay in the file; appendAll cuts them
// off itself.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing sets no errno and would keep this loop running forever, so it
        // counts as an I/O error.
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// One successful read, repeated only when a signal interrupts it. It may return less than `size`,
// and 0 means the end of the file.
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

}  // namespace posix

namespace {

using posix::Descriptor;
using posix::fail;

constexpr std::size_t kCopyBufferSize = 64 * 1024;
// The most that one kernel call is asked to copy; copyInKernel repeats the call until the end of
// the file.
constexpr std::size_t kKernelCopyChunk = 64 * 1024 * 1024;

// Device and inode together identify the file, whichever name it was reached by. A folder or a
// symbolic link is FileKind::Other, and `mine` goes by the effective user.
FileStatus statusOf(const struct stat& info)
{
    FileStatus status;
    status.kind = S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
    status.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                   static_cast<std::uint64_t>(info.st_ino)};
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.links = static_cast<std::uint32_t>(info.st_nlink);
    status.mine = info.st_uid == ::geteuid();
    return status;
}

// An open file that starts out writing at its own offset and changes for good to appending at the
// first appendSome. copyAll asks appending() to learn which of the two holds.
class PosixFile final : public PrimitiveFile {
public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    bool appending() const { return appending_; }

    FileStatus status() override
    {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0)
            fail("cannot look at", path_, errno);
        return statusOf(info);
    }
    // pread leaves the descriptor's offset where it is, so these reads do not disturb a copy that
    // runs on that offset. The result may be short, and is 0 at or past the end.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t n = ::pread(fd_.get(), buffer, size, static_cast<off_t>(offset));
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                fail("cannot read", path_, errno);
        }
    }
    // Makes one successful write and returns how much it took, which may be less than all; the
    // caller goes on with the rest. `bytes` must not be empty, since a write of nothing returns 0
    // and is thrown as EIO.
    std::size_t appendSome(std::string_view bytes) override
    {
        // At the end as it is at each write, also once others append to the file by its name.
        if (!appending_) {
            // The present flags are read first and O_APPEND is added to them, because F_SETFL
            // replaces the whole set of changeable flags.
            const int status = ::fcntl(fd_.get(), F_GETFL);
            if (status < 0 || ::fcntl(fd_.get(), F_SETFL, status | O_APPEND) != 0)
                fail("cannot write", path_, errno);
            appending_ = true;
        }
        for (;;) {
            const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n > 0)
                return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR)
                continue;
            fail("cannot write", path_, n == 0 ? EIO : errno);
        }
    }
    void flush() override
    {
        if (::fsync(fd_.get()) != 0)
            fail("cannot flush to disk", path_, errno);
    }
    // The descriptor is given up even when this throws, so the call cannot be repeated to try
    // again.
    void close() override
    {
        if (const int error = fd_.close())
            fail("cannot close", path_, error);
    }

private:
    Descriptor fd_;
    std::string path_;
    bool appending_ = false;
};

// Works on names relative to the opened folder, so its operations stay with that folder even if it
// is renamed meanwhile. `path_` serves only to build paths and error texts.
class PosixFolder final : public PrimitiveFolder {
public:
    PosixFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    std::string pathOf(const std::string& name) const override { return path_ + "/" + name; }
    std::string nameOf(const std::string& path) const override
    {
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // A missing name is an ordinary answer here, a default FileStatus, and not an error. A
    // symbolic link is described itself, not its target.
    FileStatus statAt(const std::string& name) override
    {
        struct stat info {};
        if (::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return statusOf(info);
        if (errno == ENOENT)
            return FileStatus{};
        fail("cannot look at", pathOf(name), errno);
    }
    std::vector<std::string> names() override
    {
        // The folder is opened anew through "." because closedir closes the descriptor it was
        // given, and fd_ must outlive the listing. The new descriptor also has a reading position
        // of its own, so each listing starts at the beginning.
        const int listFd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0)
            fail("cannot list the folder", path_, errno);
        DIR* listing = ::fdopendir(listFd);
        if (listing == nullptr) {
            // Saved first, since the close below may change errno.
            const int error = errno;
            ::close(listFd);
            fail("cannot list the folder", path_, error);
        }
        std::vector<std::string> found;
        // The entries come in the file system's order, with "." and ".." among them where it
        // reports these.
        while (const dirent* entry = ::readdir(listing))
            found.emplace_back(entry->d_name);
        ::closedir(listing);
        return found;
    }
    // Returns null when the name is taken, so that the caller can try another; other failures
    // throw. The new file is empty, so its offset is also its end, as the kernel's copy in copyAll
    // needs.
    std::unique_ptr<PrimitiveFile> createExclusive(const std::string& name) override
    {
        // O_EXCL refuses any name that exists, a symbolic link included.
        for (;;) {
            const int fd = ::openat(fd_.get(), name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                return std::make_unique<PosixFile>(fd, pathOf(name));
            if (errno == EEXIST)
                return nullptr;
            if (errno != EINTR)
                fail("cannot create", pathOf(name), errno);
        }
    }
    std::unique_ptr<PrimitiveFile> openForReading(const std::string& name) override
    {
        struct stat info {};
        const std::string path = pathOf(name);
        const int fd = posix::openRegular("cannot open for reading", fd_.get(), name.c_str(), path,
                                          O_RDONLY, posix::Names::Any, info);
        return std::make_unique<PosixFile>(fd, path);
    }
    // Does not create the file: a missing one is thrown as NotFound. O_APPEND is not set here but
    // by the first appendSome.
    std::unique_ptr<PrimitiveFile> openForAppending(const std::string& name) override
    {
        struct stat info {};
        const std::string path = pathOf(name);
        const int fd = posix::openRegular("cannot open for appending", fd_.get(), name.c_str(),
                                          path, O_WRONLY, posix::Names::Any, info);
        return std::make_unique<PosixFile>(fd, path);
    }
    LinkResult link(const std::string& from, const std::string& to) override
    {
        // The file's mode and owner are its own: a second name changes neither.
        if (::linkat(fd_.get(), from.c_str(), fd_.get(), to.c_str(), 0) == 0)
            return LinkResult::Made;
        // Outcomes that a caller can act on are returned, and the rest throw. The Unsupported
        // group covers a file system or kernel that makes no hard links, a file that may not be
        // linked, and one that has as many names as it can.
        switch (errno) {
        case ENOENT:
            return LinkResult::Missing;
        case EEXIST:
            return LinkResult::NameTaken;
        case EPERM:
        case EOPNOTSUPP:
        case EMLINK:
        case ENOSYS:
            return LinkResult::Unsupported;
        default:
            fail("cannot make a second name", pathOf(to), errno);
        }
    }
    void makePrivate(const std::string& name) override
    {
        if (::fchmodat(fd_.get(), name.c_str(), 0600, 0) != 0)
            fail("cannot change the mode of", pathOf(name), errno);
    }
    // An existing `to` is replaced in one step: whoever opens that name finds either the old file
    // or the new one, never a gap.
    void renameOver(const std::string& from, const std::string& to) override
    {
        if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0)
            fail("cannot rename", pathOf(to), errno);
    }
    // Makes the folder's entries durable, such as a new name or a rename; flushing the file itself
    // does not promise that.
    void flush() override
    {
        if (::fsync(fd_.get()) != 0)
            fail("cannot flush to disk", path_, errno);
    }
    // Unlike removeIfExists of the file system, a name that is not there is an error here, thrown
    // as NotFound.
    void remove(const std::string& name) override
    {
        if (::unlinkat(fd_.get(), name.c_str(), 0) != 0)
            fail("cannot remove", pathOf(name), errno);
    }

private:
    Descriptor fd_;
    std::string path_;
};

// Copies the whole of `in` to `out` inside the kernel, without passing the bytes through this
// process. False, with nothing copied, when the file system cannot do it.
bool copyInKernel(int in, int out, const std::string& to)
{
    bool copiedAny = false;
    for (;;) {
        // With null offsets the kernel moves both files' own offsets, so each round goes on where
        // the last one stopped. A file of 150 MiB takes at least three rounds, 64, 64 and 22 MiB,
        // and one more that returns 0 for the end.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyChunk, 0);
        if (n > 0) {
            copiedAny = true;
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        // These errors mean "not possible here" only before the first byte is copied. Once part of
        // the file is in `out`, the same errors are thrown as a failed copy, which keeps the
        // promise that false means nothing was copied.
        if (!copiedAny && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                           errno == EOPNOTSUPP || errno == EBADF))
            return false;
        fail("cannot copy", to, errno);
    }
}

class PosixFilePrimitives final : public FilePrimitives {
public:
    FileCapabilities capabilities() const override
    {
        // On POSIX a rename may replace a file that is still open; its open descriptors keep the
        // old contents.
        return {.folderFlush = true, .renameOverOpenFiles = true};
    }

    std::unique_ptr<PrimitiveFolder> openFolderOf(const std::string& path,
                                                  std::string& name) override
    {
        // "a/b.txt" gives the folder "a" and the name "b.txt"; "b.txt" gives "." and "b.txt";
        // "/b.txt" gives "/" and "b.txt", where cutting at the slash would leave an empty folder.
        const auto slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            fail("cannot open the folder", folder, errno);
        return std::make_unique<PosixFolder>(fd, folder);
    }

    std::unique_ptr<PrimitiveFile> openForReading(const std::string& path) override
    {
        struct stat info {};
        const int fd = posix::openRegular("cannot open for reading", AT_FDCWD, path.c_str(), path,
                                          O_RDONLY, posix::Names::Any, info);
        return std::make_unique<PosixFile>(fd, path);
    }

    void copyAll(PrimitiveFile& from, PrimitiveFile& to) override
    {
        // Both files must come from these primitives; the reference cast throws std::bad_cast for
        // another kind of PrimitiveFile.
        auto& in = dynamic_cast<PosixFile&>(from);
        auto& out = dynamic_cast<PosixFile&>(to);
        // Starts at the beginning whatever was read before, since both ways of copying go on from
        // the input's offset.
        if (::lseek(in.fd(), 0, SEEK_SET) != 0)
            fail("cannot read", in.path(), errno);
        // The kernel's copy writes at the file's offset, which is its end only before anything
        // was appended.
        if (!out.appending() && copyInKernel(in.fd(), out.fd(), out.path()))
            return;
        // Not zeroed: only the part a read fills is touched.
        const std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
        // When the kernel's copy was refused, nothing was read, so the input still stands at 0.
        // The first appendSome makes `out` appending, and later copies into it take this way at
        // once.
        for (;;) {
            const std::size_t n =
                posix::readSome(in.fd(), buffer.get(), kCopyBufferSize, in.path());
            if (n == 0)
                break;
            // appendSome may take only part of the block, so the rest is offered again until
            // nothing is left.
            for (std::string_view rest(buffer.get(), n); !rest.empty();)
                rest.remove_prefix(out.appendSome(rest));
        }
    }

    void pause() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

}  // namespace

// Made at the first call, which the language makes safe among threads, and shared by the whole
// process. The object has no fields, so its users share no state through it.
FilePrimitives& nativeFilePrimitives()
{
    static PosixFilePrimitives primitives;
    return primitives;
}

}  // namespace kuvra
