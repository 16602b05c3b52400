// A test program whose one case skips, run by the test of the test command's checks (never
// registered as a test itself).
#include <gtest/gtest.h>

TEST(SkipProbe, SkipsWithAReason)
{
    GTEST_SKIP() << "the probe's reason";
}
