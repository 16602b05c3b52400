#pragma once
// What the POSIX file system and its primitives share: descriptors, the system's reasons, and
// the opening of a regular file that refuses whatever stands in place of one.
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace kuvra::posix {

std::string reasonOf(int error);
[[noreturn]] void fail(const char* operation, const std::string& path, int error);
[[noreturn]] void failNotRegular(const char* operation, const std::string& path);

// Owns a descriptor; closes it quietly when not closed explicitly.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes and returns 0, or the errno of a failed close.
    int close();

private:
    int fd_;
};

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
                int flags, Names names, struct stat& info);

// Writes all of `size` bytes; returns 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size);

std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path);

}  // namespace kuvra::posix
