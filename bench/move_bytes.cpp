// kuvra-move-bytes DIR [--no-fsync]: the yardstick for kuvra-refresh. Moves the same bytes as one
// refresh of DIR and nothing else: reads DIR/Kuvra.log, writes as many bytes as the last refresh
// left in DIR/Kuvra.html and DIR/Kuvra.swp, and replaces a copy of the log the way the refresh
// replaces the log (temporary file, fsync, rename, fsync of the folder). The sizes are taken
// from the files the refresh wrote, so run kuvra-refresh once in DIR first.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "move_bytes.h"

namespace {

std::size_t sizeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        kuvra::bench::failOn(path);
    return static_cast<std::size_t>(st.st_size);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--no-fsync") != 0)) {
        std::fprintf(stderr, "usage: kuvra-move-bytes DIR [--no-fsync]\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        kuvra::bench::moveSameBytes(dir, sizeOf(dir + "/Kuvra.html"), sizeOf(dir + "/Kuvra.swp"),
                                    argc == 2);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kuvra-move-bytes: %s\n", error.what());
        return 1;
    }
    return 0;
}
