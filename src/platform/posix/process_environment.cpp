/*
 * Passes arguments, environment values and output bytes through the C library with no conversion,
 * and reads the program's own path from the /proc link.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process_environment.h"

namespace kuvra {

// POSIX systems hand over the bytes as they were given; file names are bytes too.
std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    // With argc 0 the range is empty; with argc 3 it gives two strings.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string executablePath()
{
    std::string path(4096, '\0');
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // buffer is refused.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

bool writeStandardOutput(std::string_view bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace kuvra
