// The strip's settings file: where it is looked for, which file wins, and what its lines say.

#include "app/strip_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kuvra::ConfigFolderEnvironment;
using kuvra::StripSettings;

namespace {

// Checks how the strip's web address is found in its settings and what is said about lines that
// cannot be used. Table tests pass text, addresses and environment values straight to the
// functions, without writing a file. The SettingsFolder tests then write real files into a fresh
// folder and hand the list from settingsFileCandidates to readStripSettings, where the first file
// that exists decides alone. Trouble is reported through the notice, a single text that stays
// empty when nothing was ignored or refused.
struct ParseCase {
    const char* name;
    std::string text;
    std::string address;
    std::string notice;  // empty: none
};

// Holds no state; it exists to tie the rows of ParseCase to the TEST_P below.
class StripSettingsParse : public testing::TestWithParam<ParseCase> {};

// The text is handed over directly; the path serves to name the file at the start of a notice.
TEST_P(StripSettingsParse, GivesTheAddressAndSaysWhatItIgnored)
{
    const ParseCase& c = GetParam();
    const StripSettings settings = kuvra::parseStripSettings(c.text, "/cfg/kuvra.ini");
    EXPECT_EQ(settings.address, c.address);
    EXPECT_EQ(settings.notice, c.notice);
}

const std::string kPage = "https://example.org/007/gear.shtml";

INSTANTIATE_TEST_SUITE_P(
    Lines, StripSettingsParse,
    testing::Values(
        ParseCase{"EmptyFile", "", "", ""},
        ParseCase{"OnlyComments", "; the strip\n# nothing yet\n\n", "", ""},
        ParseCase{"TheAddress", "[strip]\naddress=" + kPage + "\n", kPage, ""},
        ParseCase{"SpacesCrLfAndCase", "  [ Strip ]\r\n  Address =  " + kPage + "  \r\n", kPage,
                  ""},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF[strip]\naddress=" + kPage, kPage, ""},
        ParseCase{"Quoted", "[strip]\naddress=\"" + kPage + "\"\n", kPage, ""},
        ParseCase{"PlainHttpOnAPort", "[strip]\naddress=http://127.0.0.1:8080/\n",
                  "http://127.0.0.1:8080/", ""},
        ParseCase{"EmptyValue", "[strip]\naddress=\n", "", ""},
        ParseCase{"EmptyValueClearsAnEarlierOne", "[strip]\naddress=" + kPage + "\naddress =\n", "",
                  ""},
        ParseCase{"TheLastAddressWins",
                  "[strip]\naddress=http://a.example/\naddress=" + kPage + "\n", kPage, ""},
        ParseCase{"CommentedOut", "[strip]\n;address=" + kPage + "\n", "", ""},
        ParseCase{"AnAddressOutsideItsSection", "address=" + kPage + "\n", "",
                  "/cfg/kuvra.ini: line 1 is not a setting and ignored"},
        ParseCase{"BadLinesIgnoredInOneLine",
                  "[strip]\nwhat is this\naddress=" + kPage + "\n[broken\nadress=x\n", kPage,
                  "/cfg/kuvra.ini: lines 2, 4 and 5 are not a setting and ignored"},
        ParseCase{"AnotherSectionsKey", "[window]\nsize=3\n[strip]\naddress=" + kPage + "\n", kPage,
                  "/cfg/kuvra.ini: line 2 is not a setting and ignored"},
        ParseCase{"ALocalFileRefused", "[strip]\naddress=file:///etc/passwd\n", "",
                  "/cfg/kuvra.ini: the strip's address on line 2 is not an http or https "
                  "address and is not loaded (file:///etc/passwd)"},
        ParseCase{"JavascriptRefused", "[strip]\naddress=javascript:alert(1)\n", "",
                  "/cfg/kuvra.ini: the strip's address on line 2 is not an http or https "
                  "address and is not loaded (javascript:alert(1))"},
        ParseCase{"ARefusedAddressLeavesNone",
                  "[strip]\naddress=" + kPage + "\naddress=ftp://example.org/\n", "",
                  "/cfg/kuvra.ini: the strip's address on line 3 is not an http or https "
                  "address and is not loaded (ftp://example.org/)"},
        ParseCase{"BadLinesAndARefusal", "junk\n[strip]\naddress=localhost/007\n", "",
                  "/cfg/kuvra.ini: line 1 is not a setting and ignored; the strip's address on "
                  "line 3 is not an http or https address and is not loaded (localhost/007)"}),
    [](const testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(StripAddress, TakesOnlyWebAddressesWithAHost)
{
    const struct {
        const char* address;
        bool taken;
    } cases[] = {
        {"http://localhost/007/gear.shtml", true},
        {"HTTPS://Example.ORG/", true},
        {"http://user@example.org:81/x?y#z", true},
        {"http://[::1]:8080/", true},
        {"http://", false},
        {"http:///path", false},
        {"https://:443/", false},
        {"http://exa mple.org/", false},
        {"http://example.org/\x01", false},
        {"about:blank", false},
        {"kuvra-chart:/tmp/Kuvra.html", false},
        {"data:text/html,<b>x</b>", false},
        {"//example.org/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kuvra::isStripAddress(c.address), c.taken) << c.address;
}

TEST(UserSettingsFile, FollowsTheConfigurationVariables)
{
    // An absolute folder on this system: "/xdg" here, "C:\\xdg" on Windows.
    const auto absolute = [](const char* name) { return fs::current_path().root_path() / name; };
    // The variables need absolute folders to count, so the values are built from this system's
    // root path instead of being written out.
    const std::string xdg = absolute("xdg").string();
    const std::string home = absolute("home").string();
    const std::string appData = absolute("appdata").string();
    // The values stand in the order xdg, home, appData, but are tried as xdg, appData, home. In
    // the second row xdg is relative and passed over, so appData wins although home is absolute
    // too. With no absolute folder left the result is an empty path.
    const struct {
        ConfigFolderEnvironment environment;
        fs::path file;
    } cases[] = {
        {{xdg, home, appData}, absolute("xdg") / "kuvra" / "kuvra.ini"},
        {{"relative", home, appData}, absolute("appdata") / "Kuvra" / "kuvra.ini"},
        {{"relative", home, ""}, absolute("home") / ".config" / "kuvra" / "kuvra.ini"},
        {{"", "", ""}, fs::path()},
        {{"", "relative", "relative"}, fs::path()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kuvra::userSettingsFile(c.environment), c.file)
            << c.environment.xdgConfigHome << " " << c.environment.appData;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class SettingsFolder : public testing::Test {
protected:
    // The clock's count in the name keeps the folders of different tests apart. The folders are
    // made but no kuvra.ini, so each test decides which files exist. With xdgConfigHome pointing
    // into `root`, the real settings of whoever runs the tests stay out of it.
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("kuvra-settings-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root / "program");
        fs::create_directories(root / "config" / "kuvra");
        environment.xdgConfigHome = (root / "config").string();
    }
    // gtest calls this after a failed assertion too, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(root); }

    // Binary mode leaves line ends as given. An existing file is emptied first, and the temporary
    // stream closes at the end of the statement, so the text can be read back at once.
    static void write(const fs::path& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path root;
    ConfigFolderEnvironment environment;
};

// The program's folder is passed twice, as the place of the program and as the folder it keeps its
// data in; the two being equal is what marks a portable copy.
TEST_F(SettingsFolder, APortableCopysOwnFileWinsOverTheUsers)
{
    const fs::path program = root / "program";
    const fs::path user = root / "config" / "kuvra" / "kuvra.ini";
    EXPECT_EQ(kuvra::settingsFileCandidates(program, program, environment),
              (std::vector<fs::path>{program / "kuvra.ini", user}));
    // Both files exist with different addresses, so the result shows which one was read.
    write(program / "kuvra.ini", "[strip]\naddress=http://portable.example/\n");
    write(user, "[strip]\naddress=http://user.example/\n");
    EXPECT_EQ(kuvra::readStripSettings(kuvra::settingsFileCandidates(program, program, environment))
                  .address,
              "http://portable.example/");
    // Even an empty portable file wins: the portable copy says the strip is empty.
    write(program / "kuvra.ini", "");
    EXPECT_EQ(kuvra::readStripSettings(kuvra::settingsFileCandidates(program, program, environment))
                  .address,
              "");
    // Without its own file, a portable copy reads the user's.
    fs::remove(program / "kuvra.ini");
    // The list of candidates is the same as before; a file that does not exist is passed over for
    // the next.
    EXPECT_EQ(kuvra::readStripSettings(kuvra::settingsFileCandidates(program, program, environment))
                  .address,
              "http://user.example/");
}

// The data folder differs from the program's, so the kuvra.ini beside the program is no candidate
// at all. Its address is written to show that it is ignored, and the result equals default
// settings, with no notice about it.
TEST_F(SettingsFolder, AnInstalledProgramReadsOnlyTheUsersFile)
{
    const fs::path program = root / "program";
    const fs::path data = root / "data";
    write(program / "kuvra.ini", "[strip]\naddress=http://beside.example/\n");
    EXPECT_EQ(kuvra::settingsFileCandidates(program, data, environment),
              (std::vector<fs::path>{root / "config" / "kuvra" / "kuvra.ini"}));
    EXPECT_EQ(kuvra::readStripSettings(kuvra::settingsFileCandidates(program, data, environment)),
              (StripSettings{}));
}

// SetUp makes the folders but neither file. Missing settings are the ordinary case and not worth a
// notice, and an empty list of candidates is treated the same way.
TEST_F(SettingsFolder, NoFileMeansNoAddressAndNothingSaid)
{
    const StripSettings settings = kuvra::readStripSettings(
        {root / "program" / "kuvra.ini", root / "config" / "kuvra" / "kuvra.ini"});
    EXPECT_EQ(settings.address, "");
    EXPECT_EQ(settings.notice, "");
    EXPECT_EQ(kuvra::readStripSettings({}).notice, "");
}

// Something that exists under the name but is no file is not passed over in silence like a missing
// one: the notice gives its path, so the user can see why the strip is empty.
TEST_F(SettingsFolder, AFolderAtTheFilesNameIsSaidAndGivesNoAddress)
{
    const fs::path user = root / "config" / "kuvra" / "kuvra.ini";
    fs::create_directory(user);
    const StripSettings settings = kuvra::readStripSettings({user});
    EXPECT_EQ(settings.address, "");
    EXPECT_EQ(settings.notice, user.string() + ": not a file; the strip shows no page");
}

}  // namespace
