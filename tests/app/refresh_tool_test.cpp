// kuvra-refresh as a user runs it: a real process on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

struct ToolRun {
    int exitCode;
    std::string stderrText;
};

// Runs the tool on `folder`. (Folders it may not write: the fault suite's permission cases.)
ToolRun runTool(const TempDir& scratch, const std::string& folder)
{
    std::string command;
    const std::string errPath = scratch.file("stderr.txt");
    command += std::string(KUVRA_REFRESH_TOOL) + " '" + folder + "' 2>'" + errPath + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath)};
}

std::string todayKey()
{
    return formatDateKey(SystemClock().now());
}

TEST(RefreshTool, CompactsTheFolderLogAndSaysNothing)
{
    TempDir scratch;
    TempDir app;
    const std::string kept = todayKey() + "00001\r\n";
    // An old record and a repeated slot leave the log by design, without a word.
    writeFile(app.file("Kuvra.log"), "2000010100001\r\n" + todayKey() + "00000\r\n" + kept);
    const ToolRun run = runTool(scratch, app.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stderrText, "");
    EXPECT_EQ(readFile(app.file("Kuvra.log")), kept);
    EXPECT_EQ(readFile(app.file("Kuvra.swp")), kept);
    EXPECT_NE(readFile(app.file("Kuvra.html")).find("alt=00:00></td>\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(app.file("Kuvra.log.bak")));
}

// The program's folder rule holds for the tool: no file of its own is written into a folder that
// another user owns or may write into, and the one line says why, as the program says it.
TEST(RefreshTool, KeepsNoFilesInAFolderOthersMayChange)
{
    constexpr unsigned kOtherUser = 65534;
    struct Case {
        const char* what;
        ::mode_t mode;
        bool otherUsers;
        const char* reason;
    };
    const Case cases[] = {
        {"open to all", 0777, false, "other users can write into it"},
        {"shared, with the sticky bit", 01777, false, "other users can write into it"},
        {"its group may write", 0770, false, "its group can write into it"},
        {"another user's shared folder", 01777, true, "it belongs to another user"},
        {"another user's folder", 0755, true, "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUsers && ::geteuid() != 0)
            continue;  // no folder can be handed to another user
        TempDir scratch;
        TempDir app;
        const std::string log = todayKey() + "00001\r\n" + todayKey() + "00001\r\n";
        writeFile(app.file("Kuvra.log"), log);
        if (c.otherUsers) {
            ASSERT_EQ(::chown(app.path().c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(::chmod(app.path().c_str(), c.mode), 0);
        const ToolRun run = runTool(scratch, app.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.stderrText,
                  "kuvra: not keeping its files in " + app.path() + ": " + c.reason + "\n");
        EXPECT_EQ(readFile(app.file("Kuvra.log")), log);
        for (const char* name : {"Kuvra.html", "Kuvra.swp", "Kuvra.log.bak"})
            EXPECT_FALSE(std::filesystem::exists(app.file(name))) << name;
        ::chmod(app.path().c_str(), 0700);
    }
}

TEST(RefreshTool, ReadsALogWithLfLineEnds)
{
    // A log converted with dos2unix: every record stays, and nothing is set aside.
    TempDir scratch;
    TempDir app;
    const std::string records = todayKey() + "00001\r\n" + todayKey() + "00050\r\n";
    writeFile(app.file("Kuvra.log"), todayKey() + "00001\n" + todayKey() + "00050\n");
    const ToolRun run = runTool(scratch, app.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stderrText, "");
    EXPECT_EQ(readFile(app.file("Kuvra.log")), records);
    EXPECT_FALSE(std::filesystem::exists(app.file("Kuvra.log.bak")));
}

TEST(RefreshTool, SaysHowManyLinesItSetAsideAndWhere)
{
    TempDir scratch;
    TempDir app;
    const std::string kept = todayKey() + "00001\r\n";
    const std::string log = kept + todayKey() + "00033\r\nnot a record\r\n";
    writeFile(app.file("Kuvra.log"), log);
    const ToolRun run = runTool(scratch, app.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stderrText, "kuvra: 2 lines that were not records left the log; the "
                              "log as it was before is kept in " +
                                  app.file("Kuvra.log.bak") + "\n");
    EXPECT_EQ(readFile(app.file("Kuvra.log")), kept);
    EXPECT_EQ(readFile(app.file("Kuvra.log.bak")), log);
}

}  // namespace
}  // namespace kuvra
