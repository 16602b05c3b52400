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
#include "support/temporaries.h"
#include "support/unprivileged.h"

namespace kuvra {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

struct ToolRun {
    int exitCode;
    std::string stderrText;
};

// Runs the tool on `folder`, after `prefix` (another user's ids, say). (Folders it may not write:
// the fault suite's permission cases.)
ToolRun runTool(const TempDir& scratch, const std::string& folder, const std::string& prefix = "")
{
    std::string command = prefix;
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

// A refresh that cannot read the log fails and leaves the last page and swap file byte for byte,
// with no temporary file beside them: the chart goes on showing the records the log holds.
TEST(RefreshTool, ALogItCannotReadLeavesThePageAndTheSwapFileAsTheyWere)
{
    struct Case {
        const char* what;
        bool folderInstead;  // else a log this user may not read
    };
    for (const Case c : {Case{"a folder in place of the log", true},
                         Case{"a log this user may not read", false}}) {
        SCOPED_TRACE(c.what);
        TempDir scratch;
        TempDir app;
        const std::string log = todayKey() + "00001\r\n" + todayKey() + "00050\r\n";
        writeFile(app.file("Kuvra.log"), log);
        ASSERT_EQ(runTool(scratch, app.path()).exitCode, 0);
        const std::string page = readFile(app.file("Kuvra.html"));
        const std::string swap = readFile(app.file("Kuvra.swp"));
        ASSERT_EQ(swap, log);
        std::string prefix;
        if (c.folderInstead) {
            std::filesystem::remove(app.file("Kuvra.log"));
            std::filesystem::create_directory(app.file("Kuvra.log"));
        } else {
            ASSERT_EQ(::chmod(app.file("Kuvra.log").c_str(), 0), 0);
            if (::geteuid() == 0) {
                // Root reads any file: the tool runs as an ordinary user, on a folder of its.
                const std::string nobody = std::to_string(test::kNobody);
                ASSERT_EQ(std::system(("chown -R " + nobody + ":" + nobody + " '" + app.path() +
                                       "' '" + scratch.path() + "'")
                                          .c_str()),
                          0);
                prefix = "setpriv --reuid=" + nobody + " --regid=" + nobody + " --clear-groups ";
            }
        }
        const ToolRun run = runTool(scratch, app.path(), prefix);
        EXPECT_EQ(run.exitCode, 1) << run.stderrText;
        EXPECT_NE(run.stderrText.find(app.file("Kuvra.log")), std::string::npos) << run.stderrText;
        EXPECT_TRUE(readFile(app.file("Kuvra.html")) == page) << "the page changed";
        EXPECT_EQ(readFile(app.file("Kuvra.swp")), swap);
        EXPECT_TRUE(test::temporariesOf(app.file("Kuvra.html")).empty());
        EXPECT_TRUE(test::temporariesOf(app.file("Kuvra.swp")).empty());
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
    EXPECT_EQ(run.stderrText, "kuvra-refresh: 2 lines that were not records left the log; the "
                              "log as it was before is kept in " +
                                  app.file("Kuvra.log.bak") + "\n");
    EXPECT_EQ(readFile(app.file("Kuvra.log")), kept);
    EXPECT_EQ(readFile(app.file("Kuvra.log.bak")), log);
}

}  // namespace
}  // namespace kuvra
