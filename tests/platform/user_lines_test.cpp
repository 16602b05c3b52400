// The one sink of the lines for the user: each line as it is told, with the one prefix and its
// own line end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/user_lines.h"

namespace kuvra {
namespace {

std::string contentOf(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

TEST(UserLines, EachLineLeavesAtOnceWithThePrefixAndItsLineEnd)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    StreamLines lines(file);
    lines.tell("the log takes no records (Permission denied); 1 record waits in memory");
    EXPECT_EQ(contentOf(file),
              "kuvra: the log takes no records (Permission denied); 1 record waits in memory\n");
    std::fseek(file, 0, SEEK_END);
    lines.tell("ending on SIGTERM");
    EXPECT_EQ(contentOf(file), "kuvra: the log takes no records (Permission denied); 1 record "
                               "waits in memory\nkuvra: ending on SIGTERM\n");
    std::fclose(file);
}

}  // namespace
}  // namespace kuvra
