// The helper's rules as tables: which addresses each pane may load, which files the chart
// scheme hands out, and what of the environment and arguments may reach the engine.
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "panes/host/engine_environment.h"
#include "panes/host/pane_rules.h"

namespace kuvra {
namespace {

TEST(StripRules, OnlyWebPagesAndTheBlankPageMayBeLoaded)
{
    const struct {
        const char* url;
        bool strip;
        bool chart;
    } cases[] = {
        {"http://localhost/007/gear.shtml", true, false},
        {"https://example.org/007/gear.shtml", true, false},
        {"HTTP://EXAMPLE.ORG/", true, false},
        {"about:blank", true, true},
        {"about:srcdoc", true, true},
        {"about:config", false, false},
        {"http:///no-host", false, false},
        {"file:///etc/passwd", false, false},
        {"file:///app/Kuvra.html", false, false},
        {"kuvra-chart:/app/Kuvra.html?n=1", false, true},
        {"kuvra-chart:/app/Kuvra.log", false, true},  // loadable, but the scheme refuses it
        {"data:text/html,<script>alert(1)</script>", false, false},
        {"javascript:alert(1)", false, false},
        {"blob:http://localhost/1234", false, false},
        {"view-source:http://localhost/", false, false},
        {"chrome://gpu", false, false},
        {"qrc:/kuvra.png", false, false},
        {"ftp://localhost/", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(stripMayLoad(url), c.strip);
        EXPECT_EQ(chartMayLoad(url), c.chart);
    }
}

// The whole type has to match, in either case: text/html-sandboxed starts with an accepted type
// and is still refused. Of the XML types here only XHTML counts as a page.
TEST(StripRules, OnlyAWebPageIsShown)
{
    const struct {
        const char* type;
        bool shown;
    } cases[] = {
        {"text/html", true},
        {"TEXT/HTML", true},
        {"application/xhtml+xml", true},
        {"text/plain", false},
        {"image/png", false},
        {"image/svg+xml", false},
        {"application/pdf", false},
        {"application/xml", false},
        {"text/html-sandboxed", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripMayShowDocument(QString::fromLatin1(c.type)), c.shown) << c.type;
}

// The path decides, compared exactly and case-sensitively with the page and the two pictures
// beside it. A query or fragment is ignored. Dot segments and doubled slashes are refused rather
// than resolved: /home/a b/app/../app/0.gif would lead to a served picture, yet gets nothing. A
// host in the address is refused too.
TEST(ChartScheme, ServesThePageAndItsTwoPicturesAndNothingElse)
{
    // The folder name holds a space so that the raw and the %20 spelling can both be shown to
    // reach the same file.
    const QString page = QStringLiteral("/home/a b/app/Kuvra.html");
    using K = ChartFile::Kind;
    // A row with no kind is one the scheme refuses; its path is never compared.
    const struct {
        const char* url;
        std::optional<K> kind;
        const char* path;
    } cases[] = {
        {"kuvra-chart:/home/a b/app/Kuvra.html?n=3#latest", K::Page, "/home/a b/app/Kuvra.html"},
        {"kuvra-chart:/home/a%20b/app/Kuvra.html", K::Page, "/home/a b/app/Kuvra.html"},
        {"kuvra-chart:/home/a b/app/0.gif", K::Picture, "/home/a b/app/0.gif"},
        {"kuvra-chart:/home/a b/app/1.gif", K::Picture, "/home/a b/app/1.gif"},
        {"kuvra-chart:/home/a b/app/Kuvra.log", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/Kuvra.swp", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/Kuvra.lock", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/2.gif", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/0.GIF", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/0.gif/", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/sub/0.gif", std::nullopt, ""},
        {"kuvra-chart:/home/a b/0.gif", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/../app/0.gif", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/x%2F..%2F0.gif", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app/./0.gif", std::nullopt, ""},
        {"kuvra-chart:/home/a b/app//0.gif", std::nullopt, ""},
        {"kuvra-chart:/etc/passwd", std::nullopt, ""},
        {"kuvra-chart://host/home/a b/app/0.gif", std::nullopt, ""},
        {"file:///home/a b/app/0.gif", std::nullopt, ""},
        {"http://localhost/home/a b/app/0.gif", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto file = chartFileFor(QUrl(QString::fromUtf8(c.url)), page);
        // This must be an ASSERT: once both sides agree on having a value, the check for an empty
        // file below also protects the dereference of c.kind.
        ASSERT_EQ(file.has_value(), c.kind.has_value());
        if (!file)
            continue;
        EXPECT_EQ(file->kind, *c.kind);
        EXPECT_EQ(file->path, QString::fromUtf8(c.path));
    }
    // No page shown yet: nothing at all.
    EXPECT_FALSE(chartFileFor(QUrl(QStringLiteral("kuvra-chart:/app/0.gif")), QString()));
}

// A switch is recognised with one dash or two, in either case, with or without a value. A bare
// word such as no-sandbox is not a switch and stays.
TEST(EngineEnvironment, SwitchesThatOpenOrUnguardTheEngineAreDropped)
{
    const struct {
        const char* argument;
        bool weakens;
    } cases[] = {
        {"--remote-debugging-port=9222", true},
        {"--remote-debugging-address=0.0.0.0", true},
        {"--remote-debugging-pipe", true},
        {"-remote-debugging-port=9222", true},
        {"--REMOTE-DEBUGGING-PORT=9222", true},
        {"--no-sandbox", true},
        {"--disable-setuid-sandbox", true},
        {"--disable-seccomp-filter-sandbox", true},
        {"--disable-web-security", true},
        {"--disable-gpu", false},
        {"--enable-logging", false},
        {"--lang=ja", false},
        {"-platform", false},
        {"xcb", false},
        {"no-sandbox", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(weakensEngine(c.argument), c.weakens) << c.argument;

    // Runs of blanks and tabs separate the switches, and the survivors are joined by single
    // spaces: the double space and the tab here both vanish from the result.
    EXPECT_EQ(withoutWeakeningSwitches("--disable-gpu  --remote-debugging-port=1 --no-sandbox\t"
                                       "--lang=ja"),
              "--disable-gpu --lang=ja");
    EXPECT_EQ(withoutWeakeningSwitches("--no-sandbox"), "");

    // Writable arrays, because argv holds char* and a string literal does not convert to that.
    char name[] = "kuvra-pane", port[] = "--remote-debugging-port=9222", platform[] = "-platform",
         xcb[] = "xcb", sandbox[] = "--no-sandbox";
    char* argv[] = {name, port, platform, xcb, sandbox, nullptr};
    // The count of 5 leaves out the closing null, but the result carries one of its own, as argv
    // must. Vectors of char* compare by address, so the kept entries have to be the very pointers
    // passed in, with the program name first and -platform still followed by its xcb.
    EXPECT_EQ(withoutWeakeningArguments(5, argv),
              (std::vector<char*>{name, platform, xcb, nullptr}));
}

TEST(EngineEnvironment, NoDebuggingNoWeakeningFlagsAndTheSandboxOffOnlyForTheSuperuser)
{
    // Each pass sets all three variables again, because the call edits the environment of this
    // process and the first pass would otherwise feed the second. The sandbox variable starts as
    // set, so the ordinary user's pass proves that an inherited value is removed.
    for (const bool superuser : {false, true}) {
        SCOPED_TRACE(superuser);
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:9222");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9223 --disable-gpu");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        hardenEngineEnvironment(superuser);
        EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu");
        EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), superuser);
    }
    // The superuser pass ends with the sandbox variable set, so it is cleared here along with the
    // flags. With no flags to filter, the call must leave the variable unset rather than create an
    // empty one.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    hardenEngineEnvironment(false);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"));
}

}  // namespace
}  // namespace kuvra
