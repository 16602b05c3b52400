// How the Linux session becomes the programs' window system.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/linux/display_platform.h"

namespace kuvra {
namespace {

// One session with the plan expected for it. The label also becomes the test's name, so two labels
// must still differ once their punctuation is replaced.
struct Case {
    const char* what;
    DisplaySession session;
    std::string platform;  // what QT_QPA_PLATFORM is set to; empty: left alone
    bool panesEmbeddable;
    const char* noticeHas;  // empty: no notice
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

class PlanDisplay : public testing::TestWithParam<Case> {};

TEST_P(PlanDisplay, PicksThePlatformAndSaysWhyThePanesStayEmpty)
{
    const Case& c = GetParam();
    const DisplayPlan plan = planDisplay(c.session);
    EXPECT_EQ(plan.platform, c.platform);
    EXPECT_EQ(plan.choice.panesEmbeddable, c.panesEmbeddable);
    // An empty expectation needs its own branch, since searching for an empty string succeeds in
    // any notice.
    if (*c.noticeHas == '\0') {
        EXPECT_EQ(plan.choice.notice, "");
    } else {
        EXPECT_NE(plan.choice.notice.find(c.noticeHas), std::string::npos) << plan.choice.notice;
        EXPECT_EQ(plan.choice.notice.find('\n'), std::string::npos) << "one line";
    }
}

// The inner braces give the user's QT_QPA_PLATFORM, DISPLAY, whether the session is Wayland and
// whether an X server answers. A user's choice leaves the platform alone, and the first name of a
// list decides: xcb;wayland keeps the panes even with no server answering.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlanDisplay,
    testing::Values(Case{"wayland session with XWayland", {"", ":1", true, true}, "xcb", true, ""},
                    Case{"plain X11 session", {"", ":0", false, true}, "xcb", true, ""},
                    Case{"user chose X11", {"xcb", ":1", true, true}, "", true, ""},
                    Case{"user chose a fallback list starting with X11",
                         {"xcb;wayland", ":1", true, false},
                         "",
                         true,
                         ""},
                    Case{"user chose Wayland",
                         {"wayland", ":1", true, true},
                         "",
                         false,
                         "QT_QPA_PLATFORM=wayland"},
                    Case{"wayland without XWayland",
                         {"", "", true, false},
                         "wayland;offscreen",
                         false,
                         "DISPLAY is not set"},
                    Case{"no screen at all",
                         {"", "", false, false},
                         "offscreen",
                         false,
                         "no X server is reachable (DISPLAY is not set)"},
                    Case{"a display that does not answer",
                         {"", ":77", false, false},
                         "offscreen",
                         false,
                         "DISPLAY=:77"}),
    [](const testing::TestParamInfo<Case>& testCase) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "plain X11 session" becomes
        // plain_X11_session. The cast matters because isalnum is undefined for negative char
        // values.
        for (const char* p = testCase.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(ChooseDisplayPlatform, WithNoXServerRunsOffscreenWithEmptyPanesAndKeepsAUsersChoice)
{
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_SESSION_TYPE");
    ::setenv("DISPLAY", ":65000", 1);  // nothing listens there
    // The variables cleared above could otherwise carry the choice of the session running the
    // tests into this call.
    const DisplayChoice none = chooseDisplayPlatform();
    EXPECT_FALSE(none.panesEmbeddable);
    // The call writes the platform into the environment, so it is read back from there.
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_NE(none.notice.find("DISPLAY=:65000"), std::string::npos) << none.notice;

    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // DISPLAY still names the dead server, yet the xcb just set wins over the offscreen fallback
    // and no notice is given.
    const DisplayChoice chosen = chooseDisplayPlatform();
    EXPECT_TRUE(chosen.panesEmbeddable);
    EXPECT_EQ(chosen.notice, "");
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
}

}  // namespace
}  // namespace kuvra
