// The window's pure rules: the chart pane's size and the addresses the panes load.
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include "panes/protocol/pane_address.h"
#include "panes/window/browser_pane.h"
#include "platform/twips.h"
#include "window/window_rules.h"

namespace kuvra {
namespace {

// Sizes are in twips: the outer size goes in, and the pane size is what must come out.
struct ResizeCase {
    double outerWidth, outerHeight, paneWidth, paneHeight;
};

TEST(ChartPaneSize, FollowsTheOuterSizeMinusTheMarginsAndStopsAtZero)
{
    // The margins are 100 twips across and 1200 down, so 9000 x 1300 leaves 8900 x 100. Each side
    // stops at zero on its own: 50 x 5000 gives width 0 but still height 3800.
    const ResizeCase cases[] = {
        {9000, 1300, 8900, 100},
        {10380, 7335, 10280, 6135},  // the design frame: 20 twips wider than the client area
        {100, 1200, 0, 0},           // exactly the margins
        {99, 1199, 0, 0},            // below them: clamped, never negative
        {0, 0, 0, 0},
        {50, 5000, 0, 3800},
        {20000, 1000, 19900, 0},
    };
    for (const ResizeCase& c : cases) {
        const PaneSize size = chartPaneSize(c.outerWidth, c.outerHeight);
        EXPECT_DOUBLE_EQ(size.width, c.paneWidth) << c.outerWidth << " x " << c.outerHeight;
        EXPECT_DOUBLE_EQ(size.height, c.paneHeight) << c.outerWidth << " x " << c.outerHeight;
    }
}

// The generation is expected back as the query's n, so that each load of the same local page has a
// different URL.
struct UrlCase {
    const char* location;
    const char* fragment;
    int generation;
    const char* url;
};

TEST(PaneUrl, MakesLocalPathsFileUrlsThatReloadAndKeepsOtherAddresses)
{
    // A # in a folder name has to become %23, or the URL would end its path there and take the
    // rest as the fragment. An empty fragment leaves no trailing #, and the about: and http:
    // addresses get no n at all.
    const UrlCase cases[] = {
        {"/opt/kuvra/Kuvra.html", "latest", 1, "file:///opt/kuvra/Kuvra.html?n=1#latest"},
        {"/opt/kuvra/Kuvra.html", "latest", 2, "file:///opt/kuvra/Kuvra.html?n=2#latest"},
        {"/opt/my#tools/Kuvra.html", "latest", 3, "file:///opt/my%23tools/Kuvra.html?n=3#latest"},
        {"/opt/my#tools/Kuvra.html", "", 4, "file:///opt/my%23tools/Kuvra.html?n=4"},
        {"/opt/kuvra/Kuvra.html", "", 5, "file:///opt/kuvra/Kuvra.html?n=5"},
        {"about:blank", "", 6, "about:blank"},
        {"http://localhost/007/gear.shtml", "", 7, "http://localhost/007/gear.shtml"},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(
            paneUrl({QString::fromUtf8(c.location), QString::fromUtf8(c.fragment)}, c.generation)
                .toString(QUrl::FullyEncoded),
            QString::fromUtf8(c.url))
            << c.location << " # " << c.fragment;
}

TEST(PaneUrl, TakesAWindowsPathWithItsDriveLetterAsALocalFile)
{
    // The result is checked part by part, so the test does not depend on how the path's
    // backslashes are written.
    const QUrl url =
        paneUrl({QStringLiteral("C:\\Tools\\Kuvra.html"), QStringLiteral("latest")}, 1);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.fragment(), QStringLiteral("latest"));
    EXPECT_TRUE(url.path().contains(QStringLiteral("Kuvra.html"))) << url.path().toStdString();
    EXPECT_EQ(url.query(), QStringLiteral("n=1"));
}

// The pixels at each resolution: AtTheScreensResolution in main_window_test.cpp.
TEST(Twips, AScreenThatTellsNoResolutionCountsAsNinetySixDpi)
{
    // At 1440 twips to the inch, 96 dpi makes 15 twips per pixel; zero and negative resolutions
    // must both give that same value.
    EXPECT_DOUBLE_EQ(twipsPerPixel(0), twipsPerPixel(96));
    EXPECT_DOUBLE_EQ(twipsPerPixel(-1), twipsPerPixel(96));
}

}  // namespace
}  // namespace kuvra
