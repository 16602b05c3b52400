// Served files on POSIX: O_NOFOLLOW refuses a link at the name, O_NONBLOCK keeps a FIFO from
// holding the open, fstat tells the kind and size of what was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/served_file.h"

namespace kuvra {
namespace {

// Owns the descriptor from construction and closes it in the destructor; copying is deleted
// because a second owner would close it again.
class PosixServedFile final : public ServedFile {
public:
    PosixServedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    PosixServedFile(const PosixServedFile&) = delete;
    PosixServedFile& operator=(const PosixServedFile&) = delete;
    ~PosixServedFile() override { ::close(fd_); }

    std::uint64_t size() const override { return size_; }

    // Only an interrupted call is retried. Otherwise the result goes back as it is: fewer bytes
    // than asked for, 0 at the end of the file, or -1 on an error.
    std::ptrdiff_t read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

private:
    int fd_;
    std::uint64_t size_;
};

ServedFileRefusal refusalOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ServedFileRefusal::Missing;
    // With O_NOFOLLOW, open reports a link as the last part of the path this way; links in the
    // folders before it are still followed.
    case ELOOP:
        return ServedFileRefusal::Link;
    default:
        return ServedFileRefusal::Unreadable;
    }
}

}  // namespace

ServedFileOpening openServedFile(const std::string& path, std::uint64_t maxBytes)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {nullptr, refusalOf(errno)};
    // Asking the descriptor, not the path, keeps the checks on the file that was opened even if
    // the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return {nullptr, ServedFileRefusal::Unreadable};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {nullptr, ServedFileRefusal::NotRegular};
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // A file of exactly maxBytes still passes.
    if (size > maxBytes) {
        ::close(fd);
        return {nullptr, ServedFileRefusal::TooLarge};
    }
    return {std::make_unique<PosixServedFile>(fd, size), ServedFileRefusal::None};
}

}  // namespace kuvra
