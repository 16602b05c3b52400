#pragma once
// The yardstick for a refresh: the same bytes moved, and nothing else. Used by kuvra-move-bytes
// (a process, to set against kuvra-refresh) and by the benchmarks (in process).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kuvra::bench {

[[noreturn]] inline void failOn(const std::string& path)
{
    throw std::runtime_error(path + ": " + std::strerror(errno));
}

inline std::vector<char> readWhole(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        failOn(path);
    std::vector<char> bytes(static_cast<std::size_t>(st.st_size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failOn(path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            failOn(path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Writes `size` bytes taken round-robin from `source` to `path`, then fsyncs when `durable`.
inline void writeBytes(const std::string& path, const std::vector<char>& source, std::size_t size,
                       bool durable)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        failOn(path);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, source.data(), std::min(size - done, source.size()));
        if (n <= 0)
            failOn(path);
        done += static_cast<std::size_t>(n);
    }
    if (durable)
        ::fsync(fd);
    ::close(fd);
}

// Reads dir/Kuvra.log; writes `pageSize` bytes (the page), `swapSize` bytes (the swap file,
// fsynced) and `swapSize` bytes to a temporary (fsynced) that is renamed over dir/move.copy, then
// fsyncs the folder, as a refresh does. `sync` false leaves out every fsync.
inline void moveSameBytes(const std::string& dir, std::size_t pageSize, std::size_t swapSize,
                          bool sync)
{
    const std::vector<char> log = readWhole(dir + "/Kuvra.log");
    if (log.empty())
        throw std::runtime_error(dir + "/Kuvra.log: empty");
    writeBytes(dir + "/move.html", log, pageSize, false);
    writeBytes(dir + "/move.swp", log, swapSize, sync);
    writeBytes(dir + "/move.copy.tmp", log, swapSize, sync);
    if (::rename((dir + "/move.copy.tmp").c_str(), (dir + "/move.copy").c_str()) != 0)
        failOn(dir + "/move.copy");
    if (sync) {
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

}  // namespace kuvra::bench
