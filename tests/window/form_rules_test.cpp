// The window's pure rules: the chart pane's size, the decoding of icon events, the tray record
// and the addresses the panes load.
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdint>

#include "panes/browser_pane.h"
#include "platform/twips.h"
#include "window/form_rules.h"

namespace kuvra {
namespace {

struct ResizeCase {
    double outerWidth, outerHeight, paneWidth, paneHeight;
};

TEST(ChartPaneSize, FollowsTheOuterSizeMinusTheMarginsAndStopsAtZero)
{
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

struct DecodeCase {
    float x, twipsPerPixel;
    std::int32_t message;
    bool restores;
};

TEST(DecodeMouseMessage, RoundsHalfToEvenThenDividesAsIntegers)
{
    const DecodeCase cases[] = {
        {7695, 15, 513, true},      // left press at 96 dpi
        {6156, 12, 513, true},      // left press at 120 dpi
        {7740, 15, 516, true},      // right press
        {7680, 15, 512, false},     // the pointer moving over the icon
        {7710, 15, 514, false},     // left release
        {7725, 15, 515, false},     // double-click
        {7755, 15, 517, false},     // right release
        {7694.5f, 15, 512, false},  // halfway goes to the even 7694, not up to 7695
        {7695.5f, 15, 513, true},   // halfway goes to the even 7696
        {7739.5f, 15, 516, true},   // 7740 (even), not 7739
        {7709.9f, 15, 514, false},  // rounded before dividing: 7710 / 15
        {7694.4f, 15, 512, false}, {6156, 12.5f, 513, true},  // 12.5 px rounds to 12
        {7182, 13.5f, 513, true},                             // 13.5 rounds to 14: 7182 / 14 = 513
        {7709, 15, 513, true},  // the remainder is dropped: 513.93 -> 513
        {100, 0.4f, 0, false},  // twips per pixel round to zero: nothing
    };
    for (const DecodeCase& c : cases) {
        const std::int32_t message = decodeMouseMessage(c.x, c.twipsPerPixel);
        EXPECT_EQ(message, c.message) << c.x << " at " << c.twipsPerPixel;
        EXPECT_EQ(isRestoreMessage(message), c.restores) << c.x << " at " << c.twipsPerPixel;
    }
}

TEST(TrayIconData, HoldsTheRecordTheShellExpects)
{
    const NotifyIconData record =
        makeTrayIconData(0x01020304u, 0xA0B0C0D0u, QStringLiteral("Kuvra 1.0"));
    const auto bytes = record.bytes();
    ASSERT_EQ(bytes.size(), 89u);
    const std::uint8_t head[24] = {
        89,   0,    0,    0,     // cbSize
        0x04, 0x03, 0x02, 0x01,  // hWnd
        1,    0,    0,    0,     // uID
        7,    0,    0,    0,     // uFlags: message, icon, tip
        0x00, 0x02, 0,    0,     // uCallbackMessage 512
        0xD0, 0xC0, 0xB0, 0xA0,  // hIcon
    };
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_EQ(bytes[i], head[i]) << "byte " << i;
    const char tip[] = "Kuvra 1.0";
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(bytes[24 + i], static_cast<std::uint8_t>(tip[i])) << "tip byte " << i;
    for (std::size_t i = 9; i < 65; ++i)
        EXPECT_EQ(bytes[24 + i], 0) << "tip byte " << i;
    EXPECT_EQ(record.tip(), "Kuvra 1.0");
}

TEST(TrayIconData, CutsALongTitleToSixtyFourBytesAndKeepsTheZeroByte)
{
    const NotifyIconData exact = makeTrayIconData(1, 1, QString(64, QLatin1Char('a')));
    EXPECT_EQ(exact.tip(), std::string(64, 'a'));
    EXPECT_EQ(exact.szTip[64], 0);

    const NotifyIconData longer = makeTrayIconData(1, 1, QString(100, QLatin1Char('b')));
    EXPECT_EQ(longer.tip(), std::string(64, 'b'));
    EXPECT_EQ(longer.szTip[64], 0);
}

TEST(TrayIconData, NeverCutsACharacterInHalf)
{
    // 63 ASCII bytes and then a character of several bytes: it does not fit, so it goes whole.
    const QString title = QString(63, QLatin1Char('c')) + QString::fromUtf8("記録");
    const NotifyIconData record = makeTrayIconData(1, 1, title);
    EXPECT_EQ(record.tip(), std::string(63, 'c'));
}

struct UrlCase {
    const char* address;
    int generation;
    const char* url;
};

TEST(PaneUrl, MakesLocalPathsFileUrlsThatReloadAndKeepsOtherAddresses)
{
    const UrlCase cases[] = {
        {"/opt/kuvra/Kuvra.html#latest", 1, "file:///opt/kuvra/Kuvra.html?n=1#latest"},
        {"/opt/kuvra/Kuvra.html#latest", 2, "file:///opt/kuvra/Kuvra.html?n=2#latest"},
        {"/opt/my#tools/Kuvra.html#latest", 3, "file:///opt/my%23tools/Kuvra.html?n=3#latest"},
        {"/opt/kuvra/Kuvra.html", 4, "file:///opt/kuvra/Kuvra.html?n=4"},
        {"about:blank", 5, "about:blank"},
        {"http://localhost/007/gear.shtml", 6, "http://localhost/007/gear.shtml"},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(paneUrl(QString::fromUtf8(c.address), c.generation).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(c.url))
            << c.address;
}

TEST(PaneUrl, TakesAWindowsPathWithItsDriveLetterAsALocalFile)
{
    const QUrl url = paneUrl(QStringLiteral("C:\\Tools\\Kuvra.html#latest"), 1);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.fragment(), QStringLiteral("latest"));
    EXPECT_TRUE(url.path().contains(QStringLiteral("Kuvra.html"))) << url.path().toStdString();
    EXPECT_EQ(url.query(), QStringLiteral("n=1"));
}

TEST(Twips, ConvertWithTheScreensResolution)
{
    EXPECT_DOUBLE_EQ(twipsPerPixel(96), 15);
    EXPECT_DOUBLE_EQ(twipsPerPixel(120), 12);
    EXPECT_DOUBLE_EQ(twipsPerPixel(0), 15);  // no answer from the screen: 96 dpi
    EXPECT_EQ(twipsToPixels(10260, 15), 684);
    EXPECT_EQ(twipsToPixels(6930, 15), 462);
    EXPECT_EQ(twipsToPixels(1560, 12), 130);
    EXPECT_EQ(twipsToPixels(22, 15), 1);  // nearest pixel
}

}  // namespace
}  // namespace kuvra
