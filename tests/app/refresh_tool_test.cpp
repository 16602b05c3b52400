// kuvra-refresh as a user runs it: a real process on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

// Runs the tool on `folder`; `unprivileged` runs it as nobody when the suite runs as root.
ToolRun runTool(const TempDir& scratch, const std::string& folder, bool unprivileged)
{
    std::string command;
    if (unprivileged && ::geteuid() == 0)
        command = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string errPath = scratch.file("stderr.txt");
    command += std::string(KUVRA_REFRESH_TOOL) + " '" + folder + "' 2>'" + errPath + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath)};
}

bool canDropPrivileges()
{
    return ::geteuid() != 0 ||
           std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") == 0;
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
    writeFile(app.file("Kuvra.log"), "2000010100001\r\n" + kept + todayKey() + "00033\r\n");
    const ToolRun run = runTool(scratch, app.path(), false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stderrText, "");
    EXPECT_EQ(readFile(app.file("Kuvra.log")), kept);
    EXPECT_EQ(readFile(app.file("Kuvra.swp")), kept);
    EXPECT_NE(readFile(app.file("Kuvra.html")).find("alt=00:00></td>\r\n"), std::string::npos);
}

TEST(RefreshTool, UnwritableFolderFailsWithOneLineAndKeepsTheLog)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "setpriv cannot drop privileges here";
    TempDir scratch;
    ::chmod(scratch.path().c_str(), 0777);
    TempDir app;
    const std::string log = todayKey() + "00001\r\n2000010100001\r\n";
    writeFile(app.file("Kuvra.log"), log);
    ::chmod(app.path().c_str(), 0555);  // not writable, not even for its owner
    const ToolRun run = runTool(scratch, app.path(), true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.stderrText.find(app.file("Kuvra.html")), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("Permission denied"), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stderrText.find('\n'), run.stderrText.size() - 1);
    EXPECT_EQ(readFile(app.file("Kuvra.log")), log);
}

TEST(RefreshTool, UnreadableLogIsAFailureAndIsKept)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "setpriv cannot drop privileges here";
    TempDir scratch;
    ::chmod(scratch.path().c_str(), 0777);
    TempDir app;
    ::chmod(app.path().c_str(), 0777);
    const std::string log = todayKey() + "00001\r\n2000010100001\r\n";
    writeFile(app.file("Kuvra.log"), log);
    ::chmod(app.file("Kuvra.log").c_str(), 0200);
    const ToolRun run = runTool(scratch, app.path(), true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.stderrText.find(app.file("Kuvra.log")), std::string::npos) << run.stderrText;
    ::chmod(app.file("Kuvra.log").c_str(), 0644);
    EXPECT_EQ(readFile(app.file("Kuvra.log")), log);
    EXPECT_TRUE(test::exists(app.file("Kuvra.html")));
}

}  // namespace
}  // namespace kuvra
