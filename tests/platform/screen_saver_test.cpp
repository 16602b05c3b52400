// The Linux screen-saver query on a machine where nothing can answer it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

TEST(SystemScreenSaver, CountsAsNotRunningWhenNoBusAndNoXServerAnswer)
{
    // No session bus and no system bus at those addresses, and no X display (the tests run
    // offscreen).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kuvra-test-bus", 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kuvra-test-system-bus", 1);
    ::unsetenv("DISPLAY");
    const auto saver = makeSystemScreenSaver();
    EXPECT_EQ(saver->running(), 0);
    EXPECT_EQ(saver->running(), 0);  // asking again after the failures is just as safe
}

}  // namespace
}  // namespace kuvra
