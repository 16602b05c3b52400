// kuvra-move-bytes DIR [--no-fsync]: the yardstick for kuvra-refresh. Moves the same bytes as one
// refresh of DIR and nothing else: reads DIR/Kuvra.log, writes as many bytes as the last refresh
// left in DIR/Kuvra.html and DIR/Kuvra.swp, and replaces a copy of the log the way the refresh
// replaces the log (temporary file, fsync, rename, fsync of the folder). The sizes are taken
// from the files the refresh wrote, so run kuvra-refresh once in DIR first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool forceToDisk = true;

off_t sizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return st.st_size;
}

std::vector<char> readWhole(const std::string& path) {
    std::vector<char> bytes(static_cast<std::size_t>(sizeOf(path)));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (fd < 0 || done != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
    return bytes;
}

// Writes `size` bytes taken round-robin from `source` to `path`, then fsyncs when asked.
void writeBytes(const std::string& path, const std::vector<char>& source, std::size_t size, bool durable) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::size_t done = 0;
    while (done < size) {
        const std::size_t chunk = std::min(size - done, source.size());
        const ssize_t n = ::write(fd, source.data(), chunk);
        if (n <= 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
    if (durable && forceToDisk) ::fsync(fd);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--no-fsync") != 0)) {
        std::fprintf(stderr, "usage: kuvra-move-bytes DIR [--no-fsync]\n");
        return 2;
    }
    forceToDisk = argc == 2;
    const std::string dir = argv[1];
    const std::vector<char> log = readWhole(dir + "/Kuvra.log");
    const auto pageSize = static_cast<std::size_t>(sizeOf(dir + "/Kuvra.html"));
    const auto swapSize = static_cast<std::size_t>(sizeOf(dir + "/Kuvra.swp"));
    if (log.empty()) {
        std::fprintf(stderr, "kuvra-move-bytes: empty log\n");
        return 1;
    }
    writeBytes(dir + "/move.html", log, pageSize, false);
    writeBytes(dir + "/move.swp", log, swapSize, true);
    writeBytes(dir + "/move.copy.tmp", log, swapSize, true);
    if (::rename((dir + "/move.copy.tmp").c_str(), (dir + "/move.copy").c_str()) != 0) {
        std::perror("rename");
        return 1;
    }
    if (forceToDisk) {
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
}
