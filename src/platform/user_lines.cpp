#include "platform/user_lines.h"

namespace kuvra {

void StreamLines::tell(const std::string& line)
{
    std::fprintf(stream_, "%s%s\n", kPrefix, line.c_str());
    std::fflush(stream_);
}

UserLines& standardErrorLines()
{
    static StreamLines lines(stderr);
    return lines;
}

}  // namespace kuvra
