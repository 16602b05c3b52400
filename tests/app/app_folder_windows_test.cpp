// The application folder on Windows: a portable copy in the user's Japanese-named documents
// folder, an installed copy whose per-user folder has a Japanese name, and the refresh tool
// given such a folder on its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_folder_choice.h"
#include "app/recorder.h"
#include "platform/file_system.h"
#include "support/fakes.h"
#include "support/windows_helpers.h"

namespace fs = std::filesystem;

namespace kuvra {
namespace {

using test::readWholeFile;
using test::utf8FromWide;
using test::wideFromUtf8;

std::string utf8Of(const fs::path& path)
{
    // Goes through the wide string because path.string() would convert to the process's code page,
    // which may have no Japanese characters.
    return utf8FromWide(path.wstring());
}

// A folder with a Japanese name under the user's profile (C:\users\NAME\...), removed at the end.
class JapaneseFolder {
public:
    explicit JapaneseFolder(const std::wstring& below)
    {
        // The wide lookup keeps a profile name that the code page cannot express.
        const wchar_t* profile = _wgetenv(L"USERPROFILE");
        if (profile == nullptr)
            throw std::runtime_error("USERPROFILE is not set");
        // The process id keeps test programs running at the same time out of each other's folder.
        // This top folder, not the one below it, is what the destructor removes.
        top_ = fs::path(profile) / (L"ドキュメント-" + std::to_wstring(GetCurrentProcessId()));
        // `below` must be relative: joining an absolute path would replace top_, and the
        // destructor would then miss what was created.
        path_ = top_ / below;
        fs::create_directories(path_);
    }
    // A copy would remove the folder while the other object still used it.
    JapaneseFolder(const JapaneseFolder&) = delete;
    JapaneseFolder& operator=(const JapaneseFolder&) = delete;
    ~JapaneseFolder()
    {
        // With an error code remove_all reports failure instead of throwing, which in a destructor
        // would end the program.
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path top_;
    fs::path path_;
};

struct WindowsChoiceCase {
    const char* name;
    bool exeFolderUsable;
    DataFolderEnvironment environment;  // XDG_DATA_HOME, HOME, LOCALAPPDATA
    const wchar_t* expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const WindowsChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChooseWindowsFolder : public ::testing::TestWithParam<WindowsChoiceCase> {};

// The same rules with Windows paths: a drive letter and a root make a path absolute; a POSIX
// path without a drive, or a drive without a root, does not.
TEST_P(ChooseWindowsFolder, PicksTheFolderTheRulesName)
{
    const WindowsChoiceCase& c = GetParam();
    const fs::path exe = L"C:\\Program Files\\Kuvra";
    // Comparing wide strings checks the exact spelling; comparing paths would accept a slash where
    // a backslash is expected.
    EXPECT_EQ(chooseAppFolder(exe, c.exeFolderUsable, c.environment).wstring(),
              fs::path(c.expected).wstring());
}

// The environment's narrow strings are UTF-8. In the Japanese case six bytes must come out as the
// two characters U+5C71 and U+7530, which fails if they are read in the code page.
INSTANTIATE_TEST_SUITE_P(
    Windows, ChooseWindowsFolder,
    ::testing::Values(
        WindowsChoiceCase{"UsableExeFolder",
                          true,
                          {"", "", "C:\\Users\\u\\AppData\\Local"},
                          L"C:\\Program Files\\Kuvra"},
        WindowsChoiceCase{"LocalAppData",
                          false,
                          {"", "", "C:\\Users\\u\\AppData\\Local"},
                          L"C:\\Users\\u\\AppData\\Local\\Kuvra"},
        WindowsChoiceCase{"JapaneseLocalAppData",
                          false,
                          {"", "", "C:\\Users\\\xE5\xB1\xB1\xE7\x94\xB0\\AppData\\Local"},
                          L"C:\\Users\\\u5C71\u7530\\AppData\\Local\\Kuvra"},
        WindowsChoiceCase{"PosixHomeWithoutDriveIsIgnored",
                          false,
                          {"", "/home/u", "C:\\Users\\u\\AppData\\Local"},
                          L"C:\\Users\\u\\AppData\\Local\\Kuvra"},
        WindowsChoiceCase{
            "DriveRelativeIsIgnored", false, {"", "", "C:Users\\u"}, L"C:\\Program Files\\Kuvra"},
        WindowsChoiceCase{
            "NothingBetterThanExeFolder", false, {"", "", ""}, L"C:\\Program Files\\Kuvra"}),
    [](const ::testing::TestParamInfo<WindowsChoiceCase>& testCase) {
        // The name becomes part of the test's name, so it must be unique among the cases and hold
        // only letters and digits.
        return std::string(testCase.param.name);
    });

// The folder must exist already: an ofstream creates the file but not its parents, and a failed
// open passes silently here.
void putPictures(const fs::path& folder)
{
    std::ofstream(folder / L"0.gif", std::ios::binary) << "GIF89a-zero";
    std::ofstream(folder / L"1.gif", std::ios::binary) << "GIF89a-one";
}

TEST(WindowsAppFolder, APortableCopyInTheJapaneseDocumentsFolderKeepsItsFilesThere)
{
    JapaneseFolder exe(L"Kuvra");
    putPictures(exe.path());
    const fs::path folder = resolveAppFolder(exe.path(), DataFolderEnvironment{});
    EXPECT_EQ(folder.wstring(), exe.path().wstring());

    // The window hands the folder over as UTF-8 text.
    test::FakeClock clock({2024, 2, 3, 9, 5, 0});
    test::FakeScreenSaver screenSaver;
    screenSaver.answer = 1;
    Recorder recorder(clock, screenSaver, nativeFileSystem(), Recorder::Hooks{});
    recorder.openFolder(utf8Of(folder));
    recorder.timerFired();  // the tick in the due second
    ASSERT_EQ(recorder.waitingRecords(), 0u) << recorder.lastAppendError().value_or("");
    const RefreshResult result = recorder.refresh();
    ASSERT_EQ(result.status, RefreshResult::Status::Done) << result.error;

    EXPECT_EQ(readWholeFile(utf8Of(exe.path() / L"Kuvra.log")), "2024020309051\r\n");
    EXPECT_EQ(readWholeFile(utf8Of(exe.path() / L"Kuvra.swp")), "2024020309051\r\n");
    EXPECT_NE(readWholeFile(utf8Of(exe.path() / L"Kuvra.html")).find("1.gif"), std::string::npos);
}

TEST(WindowsAppFolder, AnInstalledCopyUsesTheJapaneseNamedLocalAppDataFolder)
{
    // The program's folder and the per-user folder both lie under this one, so one destructor
    // clears them.
    JapaneseFolder root(L"プログラム");
    const fs::path exe = root.path() / L"Kuvra";
    fs::create_directories(exe);
    putPictures(exe);
    // The pictures were just written into this folder, so it is the marker, not a refused write,
    // that sends the files elsewhere.
    std::ofstream(exe / kInstalledMarkerName) << "";
    // This path is deliberately not created; resolving the folder has to make the whole chain
    // before it can copy the pictures.
    const fs::path localAppData = root.path() / L"ユーザー" / L"AppData" / L"Local";

    DataFolderEnvironment environment;
    environment.localAppData = utf8Of(localAppData);
    const fs::path folder = resolveAppFolder(exe, environment);
    EXPECT_EQ(folder.wstring(), (localAppData / L"Kuvra").wstring());
    EXPECT_EQ(readWholeFile(utf8Of(localAppData / L"Kuvra" / L"1.gif")), "GIF89a-one");
}

TEST(WindowsAppFolder, TheProcessEnvironmentIsReadInFull)
{
    const std::wstring value = L"C:\\users\\山田\\AppData\\Local";
    // This changes the environment Windows keeps for the process, not the C runtime's copy, so a
    // reader using getenv would not see the new value.
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", value.c_str()));
    EXPECT_EQ(processDataFolderEnvironment().localAppData, utf8FromWide(value));
}

TEST(WindowsAppFolder, TheRefreshToolTakesAJapaneseFolderOnItsCommandLine)
{
    JapaneseFolder folder(L"Kuvra");
    const std::string log = utf8Of(folder.path() / L"Kuvra.log");
    {
        // The inner block closes the stream, so the line is on disk and the file is free before
        // the tool opens it.
        std::ofstream(folder.path() / L"Kuvra.log", std::ios::binary) << "2023110500000\r\n";
    }
    // Both paths are quoted so that a space in either does not split it into two arguments.
    const std::wstring command =
        L"\"" + wideFromUtf8(KUVRA_REFRESH_TOOL) + L"\" \"" + folder.path().wstring() + L"\"";
    ASSERT_EQ(test::runProgram(command), 0);
    EXPECT_TRUE(fs::exists(folder.path() / L"Kuvra.html"));
    EXPECT_TRUE(fs::exists(folder.path() / L"Kuvra.swp"));
    // The record is older than the 91 days the tool's today shows, so the compacted log is empty.
    EXPECT_EQ(readWholeFile(log), "");
}

}  // namespace
}  // namespace kuvra
