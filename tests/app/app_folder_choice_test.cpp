// Where the program keeps its files: beside itself when it may, in the per-user data folder
// when it is installed or its folder is read-only, with the slot pictures copied there.

#include "app/app_folder_choice.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kuvra::DataFolderEnvironment;

namespace {

using kuvra::test::runUnprivileged;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kuvra-app-folder-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
        fs::permissions(path_, fs::perms(0755));  // an unprivileged child must reach inside
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::all, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A folder that the unprivileged user may write into, whoever creates it.
void openToEveryone(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
}

// ---------------------------------------------------------------------------------------------

struct ChoiceCase {
    const char* name;
    bool exeFolderUsable;
    DataFolderEnvironment environment;
    const char* expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChooseAppFolder : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseAppFolder, PicksTheFolderTheRulesName)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(kuvra::chooseAppFolder("/opt/kuvra", c.exeFolderUsable, c.environment),
              fs::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseAppFolder,
    testing::Values(
        ChoiceCase{"UsableExeFolderWinsOverEverything",
                   true,
                   {"/data", "/home/u", "/local"},
                   "/opt/kuvra"},
        ChoiceCase{"UsableExeFolderWithoutEnvironment", true, {"", "", ""}, "/opt/kuvra"},
        ChoiceCase{"XdgDataHomeFirst", false, {"/data", "/home/u", "/local"}, "/data/kuvra"},
        ChoiceCase{"XdgDataHomeAloneIsEnough", false, {"/data", "", ""}, "/data/kuvra"},
        ChoiceCase{"HomeWhenXdgUnset", false, {"", "/home/u", ""}, "/home/u/.local/share/kuvra"},
        ChoiceCase{"LocalAppDataBeforeHome", false, {"", "/home/u", "/local"}, "/local/Kuvra"},
        ChoiceCase{
            "RelativeXdgIsIgnored", false, {"data", "/home/u", ""}, "/home/u/.local/share/kuvra"},
        ChoiceCase{"RelativeHomeIsIgnored", false, {"", "home/u", ""}, "/opt/kuvra"},
        // A Windows path is not absolute on this system; on Windows it is, and wins there.
        ChoiceCase{"ForeignLocalAppDataIsIgnored",
                   false,
                   {"", "/home/u", "C:\\Users\\u\\AppData\\Local"},
                   "/home/u/.local/share/kuvra"},
        ChoiceCase{"NothingBetterThanExeFolder", false, {"", "", ""}, "/opt/kuvra"}),
    [](const testing::TestParamInfo<ChoiceCase>& testCase) {
        return std::string(testCase.param.name);
    });

// ---------------------------------------------------------------------------------------------

struct SharingCase {
    const char* name;
    kuvra::FolderAccess access;
    const char* reason;
};

TEST(SharedFolderReason, NamesWhyAFolderIsNotTheUsersAlone)
{
    const SharingCase cases[] = {
        {"own folder", {true, true, false, false}, ""},
        {"another user's", {true, false, false, false}, "it belongs to another user"},
        {"another user's, open to all", {true, false, true, true}, "it belongs to another user"},
        {"writable by all", {true, true, false, true}, "other users can write into it"},
        {"writable by all and the group",
         {true, true, true, true},
         "other users can write into it"},
        {"writable by the group", {true, true, true, false}, "its group can write into it"},
        {"nothing known", {false, false, true, true}, ""},
    };
    for (const SharingCase& c : cases)
        EXPECT_EQ(kuvra::sharedFolderReason(c.access), c.reason) << c.name;
}

// ---------------------------------------------------------------------------------------------

TEST(FolderAcceptsFiles, WritableFolderSaysYesAndLeavesNothingBehind)
{
    TemporaryFolder folder;
    EXPECT_TRUE(kuvra::folderAcceptsFiles(folder.path()));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(FolderAcceptsFiles, MissingFolderSaysNo)
{
    TemporaryFolder folder;
    EXPECT_FALSE(kuvra::folderAcceptsFiles(folder.path() / "missing"));
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

TEST(FolderAcceptsFiles, ReadOnlyFolderSaysNoForAnOrdinaryUser)
{
    TemporaryFolder root;
    const fs::path open = root.path() / "open";
    const fs::path readOnly = root.path() / "read-only";
    openToEveryone(open);
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms(0555));

    // 1: the open folder was refused, so the child could write nowhere and proves nothing;
    // 2: the read-only folder was accepted.
    const int result = runUnprivileged([&] {
        if (!kuvra::folderAcceptsFiles(open)) {
            return 1;
        }
        return kuvra::folderAcceptsFiles(readOnly) ? 2 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fs::is_empty(readOnly));
    EXPECT_TRUE(fs::is_empty(open));
}

// ---------------------------------------------------------------------------------------------

// The program's folder holds new pictures; the application folder starts in the state a case
// names, and afterwards each picture there must hold the text the case expects.
enum class Start {
    NoFolder,
    EmptyFolder,
    OlderPictures,
    NewerPictures,
    SamePictures
};

struct PrepareCase {
    const char* name;
    Start start;
    bool programHasOneGif;
    std::optional<std::string> expectedZero;
    std::optional<std::string> expectedOne;
};

void PrintTo(const PrepareCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrepareAppFolder : public testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareAppFolder, CopiesMissingAndOutdatedPicturesOnly)
{
    const PrepareCase& c = GetParam();
    TemporaryFolder root;
    const fs::path exe = root.path() / "lib" / "kuvra";
    const fs::path app = root.path() / "data" / "kuvra";
    const auto programTime = fs::file_time_type::clock::now() - std::chrono::hours(24);

    writeFile(exe / "0.gif", "program 0");
    fs::last_write_time(exe / "0.gif", programTime);
    if (c.programHasOneGif) {
        writeFile(exe / "1.gif", "program 1");
        fs::last_write_time(exe / "1.gif", programTime);
    }
    const auto placeBoth = [&](const std::string& text, fs::file_time_type time) {
        for (const char* name : {"0.gif", "1.gif"}) {
            writeFile(app / name, text + " " + name);
            fs::last_write_time(app / name, time);
        }
    };
    switch (c.start) {
    case Start::NoFolder:
        break;
    case Start::EmptyFolder:
        fs::create_directories(app);
        break;
    case Start::OlderPictures:
        placeBoth("old", programTime - std::chrono::hours(1));
        break;
    case Start::NewerPictures:
        placeBoth("user's", programTime + std::chrono::hours(1));
        break;
    case Start::SamePictures:
        placeBoth("same", programTime);
        break;
    }

    kuvra::prepareAppFolder(app, exe);

    EXPECT_EQ(readFile(app / "0.gif"), c.expectedZero);
    EXPECT_EQ(readFile(app / "1.gif"), c.expectedOne);
    for (const auto& name : namesIn(app)) {
        EXPECT_TRUE(name == "0.gif" || name == "1.gif") << "left behind: " << name;
    }
    // A second start finds everything current and changes nothing.
    const auto before = fs::last_write_time(app / "0.gif");
    kuvra::prepareAppFolder(app, exe);
    EXPECT_EQ(fs::last_write_time(app / "0.gif"), before);
    EXPECT_EQ(readFile(app / "0.gif"), c.expectedZero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareAppFolder,
    testing::Values(
        PrepareCase{"CreatesTheFolderAndCopiesBoth", Start::NoFolder, true, "program 0",
                    "program 1"},
        PrepareCase{"FillsAnEmptyFolder", Start::EmptyFolder, true, "program 0", "program 1"},
        PrepareCase{"ReplacesOlderPictures", Start::OlderPictures, true, "program 0", "program 1"},
        PrepareCase{"KeepsTheUsersNewerPictures", Start::NewerPictures, true, "user's 0.gif",
                    "user's 1.gif"},
        PrepareCase{"KeepsPicturesOfTheSameAge", Start::SamePictures, true, "same 0.gif",
                    "same 1.gif"},
        PrepareCase{"SkipsAPictureTheProgramLacks", Start::NoFolder, false, "program 0",
                    std::nullopt}),
    [](const testing::TestParamInfo<PrepareCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(PrepareAppFolderEdges, SameFolderIsLeftAlone)
{
    TemporaryFolder root;
    writeFile(root.path() / "0.gif", "program 0");
    kuvra::prepareAppFolder(root.path() / "." / "", root.path());
    EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"0.gif"});
    EXPECT_EQ(readFile(root.path() / "0.gif"), "program 0");
}

TEST(PrepareAppFolderEdges, FolderThatCannotBeMadeThrows)
{
    TemporaryFolder root;
    writeFile(root.path() / "exe" / "0.gif", "program 0");
    writeFile(root.path() / "a-file", "not a folder");
    EXPECT_THROW(kuvra::prepareAppFolder(root.path() / "a-file" / "kuvra", root.path() / "exe"),
                 fs::filesystem_error);
}

// ---------------------------------------------------------------------------------------------

TEST(ResolveAppFolder, PortableCopyKeepsItsOwnFolder)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "portable";
    writeFile(exe / "0.gif", "program 0");
    writeFile(exe / "1.gif", "program 1");
    const DataFolderEnvironment environment{(root.path() / "data").string(),
                                            (root.path() / "home").string(), ""};

    EXPECT_EQ(kuvra::resolveAppFolder(exe, environment), exe);
    EXPECT_FALSE(fs::exists(root.path() / "data"));
    EXPECT_FALSE(fs::exists(root.path() / "home"));
}

// Root may write into an installed program's folder, yet the installed marker sends the files
// to the per-user folder: a system-wide install never collects one user's log.
TEST(ResolveAppFolder, InstalledProgramUsesTheDataFolderEvenWhenWritable)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "usr" / "lib" / "kuvra";
    writeFile(exe / "0.gif", "program 0");
    writeFile(exe / "1.gif", "program 1");
    writeFile(exe / kuvra::kInstalledMarkerName, "");
    ASSERT_TRUE(kuvra::folderAcceptsFiles(exe));
    const DataFolderEnvironment environment{(root.path() / "data").string(),
                                            (root.path() / "home").string(), ""};

    EXPECT_EQ(kuvra::resolveAppFolder(exe, environment), root.path() / "data" / "kuvra");
    EXPECT_EQ(readFile(root.path() / "data" / "kuvra" / "0.gif"), "program 0");
    EXPECT_EQ(readFile(root.path() / "data" / "kuvra" / "1.gif"), "program 1");
}

TEST(ResolveAppFolder, ReadOnlyProgramFolderUsesHomeForAnOrdinaryUser)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "opt" / "kuvra";
    const fs::path home = root.path() / "home";
    writeFile(exe / "0.gif", "program 0");
    writeFile(exe / "1.gif", "program 1");
    fs::permissions(exe, fs::perms(0555));
    openToEveryone(home);
    const fs::path expected = home / ".local" / "share" / "kuvra";

    // 1: wrong folder chosen; 2: pictures not copied; 3: something was thrown.
    const int result = runUnprivileged([&]() -> int {
        try {
            if (kuvra::resolveAppFolder(exe, {"", home.string(), ""}) != expected) {
                return 1;
            }
            return readFile(expected / "0.gif") == "program 0" &&
                           readFile(expected / "1.gif") == "program 1"
                       ? 0
                       : 2;
        } catch (...) {
            return 3;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(namesIn(exe), (std::vector<std::string>{"0.gif", "1.gif"}));
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A portable copy in a folder that others can write: another user could put a link at one of
// its names. Its files go to the per-user folder, and the user is told why, once per choice;
// nothing is copied out of it, as another user could have put it there.
TEST(ResolveAppFolder, AFolderOthersCanWriteIsPassedOverWithTheReason)
{
    for (const mode_t mode : {0777, 0775, 01777}) {
        SCOPED_TRACE(mode);
        TemporaryFolder root;
        const fs::path exe = root.path() / "portable";
        writeFile(exe / "0.gif", "program 0");
        fs::permissions(exe, fs::perms(mode));
        ASSERT_EQ(modeOf(exe), mode);
        const fs::path data = root.path() / "data";
        std::string notice;

        EXPECT_EQ(kuvra::resolveAppFolder(exe, {data.string(), "", ""}, &notice), data / "kuvra");
        EXPECT_NE(notice.find(exe.string()), std::string::npos) << notice;
        EXPECT_NE(notice.find((data / "kuvra").string()), std::string::npos) << notice;
        EXPECT_NE(notice.find("can write into it"), std::string::npos) << notice;
        EXPECT_FALSE(fs::exists(data / "kuvra" / "0.gif"));
        EXPECT_EQ(namesIn(exe), std::vector<std::string>{"0.gif"});
    }
}

// As root, a folder handed to another account; as an ordinary user, a folder of root's.
TEST(ResolveAppFolder, AFolderOfAnotherUserIsPassedOver)
{
    TemporaryFolder root;
    fs::path exe = "/";
    if (::geteuid() == 0) {
        exe = root.path() / "theirs";
        writeFile(exe / "0.gif", "program 0");
        ASSERT_EQ(::chown(exe.c_str(), kuvra::test::kNobody, kuvra::test::kNobody), 0);
        fs::permissions(exe, fs::perms(0755));
        ASSERT_TRUE(kuvra::folderAcceptsFiles(exe));  // root could write there, yet must not
    }
    ASSERT_FALSE(kuvra::folderAccess(exe.string()).ownedByUser);
    const fs::path data = root.path() / "data";
    std::string notice;

    EXPECT_EQ(kuvra::resolveAppFolder(exe, {data.string(), "", ""}, &notice), data / "kuvra");
    EXPECT_NE(notice.find("belongs to another user"), std::string::npos) << notice;
}

// With nowhere else to go the shared folder is used, and the notice says so rather than
// naming a folder that is not used.
TEST(ResolveAppFolder, ASharedFolderWithNoPerUserFolderKnownIsUsedAndSaidSo)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "portable";
    fs::create_directories(exe);
    fs::permissions(exe, fs::perms(0777));
    std::string notice;
    EXPECT_EQ(kuvra::resolveAppFolder(exe, {"", "", ""}, &notice), exe);
    EXPECT_NE(notice.find("keeping its files in " + exe.string() + " although"), std::string::npos)
        << notice;
    EXPECT_EQ(notice.find("instead"), std::string::npos) << notice;
}

TEST(ResolveAppFolder, AnOwnPrivateFolderGivesNoNotice)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "portable";
    fs::create_directories(exe);
    fs::permissions(exe, fs::perms(0700));
    std::string notice = "untouched";
    EXPECT_EQ(kuvra::resolveAppFolder(exe, {(root.path() / "data").string(), "", ""}, &notice),
              exe);
    EXPECT_EQ(notice, "untouched");
}

// The per-user folder holds when the user was away: only the user may enter it, also when an
// earlier version made it with the umask's mode.
TEST(PrepareAppFolderEdges, ThePerUserFolderIsPrivate)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "lib";
    writeFile(exe / "0.gif", "program 0");
    const mode_t old = ::umask(022);
    const fs::path fresh = root.path() / "fresh" / "kuvra";
    kuvra::prepareAppFolder(fresh, exe);
    const fs::path earlier = root.path() / "earlier" / "kuvra";
    fs::create_directories(earlier);
    fs::permissions(earlier, fs::perms(0755));
    kuvra::prepareAppFolder(earlier, exe);
    ::umask(old);
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(modeOf(earlier), 0700u);
    EXPECT_EQ(readFile(earlier / "0.gif"), "program 0");

    // Seen from another account (root can drop to one): nothing in it can be listed or read.
    if (::geteuid() == 0) {
        EXPECT_EQ(runUnprivileged([&] {
                      std::error_code error;
                      fs::directory_iterator listing(fresh, error);
                      std::ifstream picture(fresh / "0.gif");
                      return error && !picture.is_open() ? 0 : 1;
                  }),
                  0);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The choice as start-up makes it: said, and never a folder it passed over.

// A home where the per-user folder cannot be made (here a file stands where .local should be,
// as a full or read-only home refuses the folder): the choice stays the per-user folder, is not
// ready, says so and why, and writes nothing beside the program; once the home takes the
// folder, preparing it again gives it its pictures.
TEST(ChooseAndPrepareAppFolder, APerUserFolderThatCannotBeMadeIsNeverReplacedByTheRefusedOne)
{
    struct Case {
        const char* name;
        bool installed;
        fs::perms exeMode;
        const char* passedOverBecause;  // nullptr: nothing said about the program's folder
    };
    const Case cases[] = {
        {"installed", true, fs::perms(0755), nullptr},
        {"portable, open to all", false, fs::perms(0777), "other users can write into it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const fs::path exe = root.path() / "program";
        writeFile(exe / "0.gif", "program 0");
        writeFile(exe / "1.gif", "program 1");
        if (c.installed)
            writeFile(exe / kuvra::kInstalledMarkerName, "");
        fs::permissions(exe, c.exeMode);
        const fs::path home = root.path() / "home";
        writeFile(home / ".local", "in the way");
        const fs::path perUser = home / ".local" / "share" / "kuvra";
        const auto before = namesIn(exe);

        const kuvra::AppFolderChoice choice =
            kuvra::chooseAndPrepareAppFolder(exe, {"", home.string(), ""});
        EXPECT_EQ(choice.folder, perUser);
        EXPECT_FALSE(choice.ready);
        EXPECT_EQ(choice.notice.rfind("cannot keep its files in " + perUser.string(), 0), 0u)
            << choice.notice;
        EXPECT_NE(choice.notice.find("Not a directory"), std::string::npos) << choice.notice;
        EXPECT_NE(choice.notice.find("tried again at each slot"), std::string::npos)
            << choice.notice;
        if (c.passedOverBecause != nullptr) {
            EXPECT_NE(choice.notice.find(c.passedOverBecause), std::string::npos) << choice.notice;
            EXPECT_NE(choice.noticeText.find("ほかのユーザーも書き込めます"), std::string::npos)
                << choice.noticeText;
        }
        EXPECT_EQ(choice.noticeText.rfind(perUser.string() + " に記録を置けません (", 0), 0u)
            << choice.noticeText;
        EXPECT_EQ(namesIn(exe), before);

        fs::remove(home / ".local");
        const std::string refused = kuvra::prepareAppFolder(choice.folder, exe);
        if (c.installed) {
            EXPECT_EQ(refused, "");
            EXPECT_EQ(readFile(perUser / "0.gif"), "program 0");
            EXPECT_EQ(readFile(perUser / "1.gif"), "program 1");
        } else {
            // Pictures that another user could have put there are not copied.
            EXPECT_EQ(refused.rfind("not copying the pictures from " + exe.string() +
                                        ": other users can write into " + exe.string(),
                                    0),
                      0u)
                << refused;
            EXPECT_FALSE(fs::exists(perUser / "0.gif"));
            EXPECT_FALSE(fs::exists(perUser / "1.gif"));
        }
    }
}

// A portable copy in a folder it may not write says which folder it uses instead, and why.
TEST(ChooseAndPrepareAppFolder, AReadOnlyPortableFolderIsPassedOverWithTheReason)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "portable";
    writeFile(exe / "0.gif", "program 0");
    writeFile(exe / "1.gif", "program 1");
    fs::permissions(exe, fs::perms(0555));
    // The user's own folder, which the user may not write; not another user's.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(exe.c_str(), kuvra::test::kNobody, kuvra::test::kNobody), 0);
    }
    const fs::path home = root.path() / "home";
    openToEveryone(home);
    const fs::path perUser = home / ".local" / "share" / "kuvra";
    const std::string expected = "not keeping its files in " + exe.string() +
                                 ": it is not writable (Permission denied); using " +
                                 perUser.string() + " instead";
    // 1: wrong folder; 2: not ready; 3: another notice; 4: another desktop notice.
    const int result = runUnprivileged([&]() -> int {
        const kuvra::AppFolderChoice choice =
            kuvra::chooseAndPrepareAppFolder(exe, {"", home.string(), ""});
        if (choice.folder != perUser)
            return 1;
        if (!choice.ready)
            return 2;
        if (choice.notice != expected)
            return 3;
        // The desktop's notice: both folders, and the reason in Japanese before the system's.
        const std::string japanese = "記録はプログラムのフォルダー " + exe.string() + " ではなく " +
                                     perUser.string() + " に置きます。" + exe.string() +
                                     " は書き込めません (Permission denied)。";
        return choice.noticeText == japanese ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
}

// A folder whose path leaves room for the program's own names keeps the program's files, however
// long it is: the write probe's name is no longer than theirs.
TEST(ChooseAndPrepareAppFolder, AFolderWithAPathNearTheSystemsLimitIsKept)
{
    TemporaryFolder root;
    // Room for "/Kuvra.html" and the final zero within the system's 4,096 bytes, not more.
    const std::size_t length = 4096 - 1 - std::string("/Kuvra.html").size();
    fs::path exe = root.path();
    while (exe.string().size() < length) {
        const std::size_t left = length - exe.string().size() - 1;
        exe /= std::string(std::min<std::size_t>(left, 200), 'd');
        fs::create_directory(exe);
    }
    ASSERT_EQ(exe.string().size(), length);
    std::ofstream(exe / "0.gif") << "program 0";
    std::ofstream(exe / "1.gif") << "program 1";
    fs::permissions(exe, fs::perms(0700));
    const kuvra::AppFolderChoice choice =
        kuvra::chooseAndPrepareAppFolder(exe, {(root.path() / "data").string(), "", ""});
    EXPECT_EQ(choice.folder, exe);
    EXPECT_TRUE(choice.ready);
    EXPECT_EQ(choice.notice, "");
    EXPECT_FALSE(fs::exists(root.path() / "data"));
    // Nothing of the probe is left behind.
    EXPECT_EQ(namesIn(exe), (std::vector<std::string>{"0.gif", "1.gif"}));
}

// The reason for a folder that takes no files is the system's own.
TEST(ChooseAndPrepareAppFolder, TheWriteRefusalIsTheSystemsReason)
{
    TemporaryFolder root;
    EXPECT_EQ(kuvra::folderWriteRefusal(root.path()), "");
    EXPECT_EQ(kuvra::folderWriteRefusal(root.path() / "missing"), "No such file or directory");
    writeFile(root.path() / "file", "");
    EXPECT_EQ(kuvra::folderWriteRefusal(root.path() / "file"), "Not a directory");
    EXPECT_EQ(kuvra::folderWriteRefusal(root.path() / std::string(300, 'n')), "File name too long");
    EXPECT_TRUE(namesIn(root.path()) == std::vector<std::string>{"file"});
}

// The pictures copied into the per-user folder are the user's alone, like the log.
TEST(ChooseAndPrepareAppFolder, CopiedPicturesAreTheUsersAlone)
{
    TemporaryFolder root;
    const fs::path exe = root.path() / "lib";
    writeFile(exe / "0.gif", "program 0");
    writeFile(exe / "1.gif", "program 1");
    fs::permissions(exe / "0.gif", fs::perms(0644));
    fs::permissions(exe / "1.gif", fs::perms(0644));
    const fs::path app = root.path() / "data" / "kuvra";
    kuvra::prepareAppFolder(app, exe);
    EXPECT_EQ(modeOf(app / "0.gif"), 0600u);
    EXPECT_EQ(modeOf(app / "1.gif"), 0600u);
}

// Only regular files are copied, opened without following a link: a picture that is a link to a
// file only this user may read (a secret) is never read through it, nor a FIFO (which would block)
// or a folder, even in a folder of the user's own.
TEST(ChooseAndPrepareAppFolder, OnlyRegularPicturesAreCopiedNeverThroughALink)
{
    struct Case {
        const char* what;
        void (*make)(const fs::path& picture, const fs::path& secret);
    };
    const Case cases[] = {
        {"a link to a secret", [](const fs::path& picture,
                                  const fs::path& secret) { fs::create_symlink(secret, picture); }},
        {"a FIFO", [](const fs::path& picture,
                      const fs::path&) { ASSERT_EQ(::mkfifo(picture.c_str(), 0644), 0); }},
        {"a folder",
         [](const fs::path& picture, const fs::path&) { fs::create_directory(picture); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder root;
        const fs::path exe = root.path() / "portable";
        writeFile(exe / "0.gif", "program 0");
        const fs::path secret = root.path() / "secret";
        writeFile(secret, "only for this user");
        fs::permissions(secret, fs::perms(0600));
        c.make(exe / "1.gif", secret);
        const fs::path app = root.path() / "data" / "kuvra";

        EXPECT_EQ(kuvra::prepareAppFolder(app, exe), "");
        EXPECT_EQ(readFile(app / "0.gif"), "program 0");
        EXPECT_FALSE(fs::exists(fs::symlink_status(app / "1.gif")));
        EXPECT_NE(kuvra::missingPicturesNotice(app).find("1.gif missing"), std::string::npos);
    }
}

TEST(MissingPicturesNotice, SaysWhichPictureIsMissingAndWhatItDoes)
{
    struct Case {
        std::vector<std::string> present;
        std::string start;  // empty: nothing to say
    };
    const std::vector<Case> cases = {
        {{"0.gif", "1.gif"}, ""},
        {{"1.gif"}, "0.gif missing from "},
        {{"0.gif"}, "1.gif missing from "},
        {{}, "0.gif and 1.gif missing from "},
    };
    for (const Case& c : cases) {
        TemporaryFolder root;
        for (const std::string& name : c.present)
            writeFile(root.path() / name, "picture");
        const std::string notice = kuvra::missingPicturesNotice(root.path());
        SCOPED_TRACE(notice);
        if (c.start.empty()) {
            EXPECT_EQ(notice, "");
            continue;
        }
        EXPECT_EQ(notice.rfind(c.start + root.path().string(), 0), 0u);
        EXPECT_NE(notice.find("look empty"), std::string::npos);
        EXPECT_EQ(notice.find('\n'), std::string::npos);
        // Where they belong: this folder, which for a portable copy is the program's own.
        EXPECT_TRUE(notice.ends_with(" in " + root.path().string()));
        const std::string text = kuvra::missingPicturesText(root.path());
        EXPECT_NE(text.find(root.path().string() + ") に置いてください"), std::string::npos);
    }
}
