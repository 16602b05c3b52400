// kuvra-refresh as a user runs it: a real process on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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
    std::string stdoutText = {};
};

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs the tool with `arguments` (shell words) in the folder `cwd`.
ToolRun runWithArguments(const TempDir& scratch, const std::string& arguments,
                         const std::string& cwd)
{
    const std::string errPath = scratch.file("stderr.txt");
    const std::string outPath = scratch.file("stdout.txt");
    const std::string command = "cd " + quoted(cwd) + " && " + KUVRA_REFRESH_TOOL + " " +
                                arguments + " >" + quoted(outPath) + " 2>" + quoted(errPath);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath), readFile(outPath)};
}

std::set<std::string> listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs the tool on `folder`. (Folders it may not write: the fault suite's permission cases.)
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
    EXPECT_EQ(run.stderrText, "kuvra: 2 lines that were not records left the log; the "
                              "log as it was before is kept in " +
                                  app.file("Kuvra.log.bak") + "\n");
    EXPECT_EQ(readFile(app.file("Kuvra.log")), kept);
    EXPECT_EQ(readFile(app.file("Kuvra.log.bak")), log);
}

struct CommandLine {
    std::string arguments;  // DIR stands for a folder with a log
    int exitCode;
    std::string out;  // standard output, or its start when it ends with "..."
    std::string err;
    bool refreshes;  // DIR's log is replaced
};

// The command lines of the commands beside it: --help and --version answer on standard output
// and touch nothing, "--" ends the options, and an unknown option is refused in one line rather
// than taken for a folder.
TEST(RefreshTool, AnswersTheCommandLinesOfItsNeighbours)
{
    const std::string help = "Usage: kuvra-refresh [OPTION]... [DIR]\n...";
    const std::string hint = " (kuvra-refresh --help lists the options)\n";
    const std::vector<CommandLine> lines = {
        {"--help", 0, help, "", false},
        {"-h", 0, help, "", false},
        {"DIR --help", 0, help, "", false},
        {"--version", 0, std::string("kuvra-refresh ") + KUVRA_VERSION + "\n", "", false},
        {"--bogus", 2, "", "kuvra: unknown option --bogus" + hint, false},
        {"-x DIR", 2, "", "kuvra: unknown option -x" + hint, false},
        {"--help=please", 2, "", "kuvra: --help takes no value" + hint, false},
        {"DIR DIR", 2, "", "kuvra: one folder at most" + hint, false},
        {"-- DIR", 0, "", "", true},
        {"DIR", 0, "", "", true},
    };
    for (const CommandLine& line : lines) {
        TempDir scratch;
        TempDir cwd;
        TempDir app;
        const std::string log = "2000010100001\r\n" + todayKey() + "00001\r\n";
        writeFile(app.file("Kuvra.log"), log);
        std::string arguments = line.arguments;
        for (std::size_t at; (at = arguments.find("DIR")) != std::string::npos;)
            arguments.replace(at, 3, quoted(app.path()));
        SCOPED_TRACE(arguments);
        const ToolRun run = runWithArguments(scratch, arguments, cwd.path());
        EXPECT_EQ(run.exitCode, line.exitCode);
        EXPECT_EQ(run.stderrText, line.err);
        if (line.out.size() > 3 && line.out.compare(line.out.size() - 3, 3, "...") == 0)
            EXPECT_EQ(run.stdoutText.rfind(line.out.substr(0, line.out.size() - 3), 0), 0u)
                << run.stdoutText;
        else
            EXPECT_EQ(run.stdoutText, line.out);
        // Nothing made in the current folder (once, "--help" was a folder to refresh).
        EXPECT_EQ(listing(cwd.path()), std::set<std::string>{});
        EXPECT_EQ(readFile(app.file("Kuvra.log")), line.refreshes ? todayKey() + "00001\r\n" : log);
    }
    TempDir scratch;
    TempDir cwd;
    const std::string text = runWithArguments(scratch, "--help", cwd.path()).stdoutText;
    for (const char* option : {"-h, --help", "--version", "--  ", "DIR", "Kuvra.log.bak"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

// Two refreshes that set lines aside keep both logs: the newer under Kuvra.log.bak, the older
// moved to Kuvra.log.1.bak, and the second says so.
TEST(RefreshTool, ASecondSetAsideKeepsTheFirst)
{
    TempDir scratch;
    TempDir app;
    const std::string first = todayKey() + "00001\r\nthe first damage\r\n";
    writeFile(app.file("Kuvra.log"), first);
    ASSERT_EQ(runTool(scratch, app.path()).exitCode, 0);
    const std::string second = todayKey() + "00001\r\nthe second damage\r\n";
    writeFile(app.file("Kuvra.log"), second);
    const ToolRun run = runTool(scratch, app.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stderrText, "kuvra: 1 line that was not a record left the log; the log "
                              "as it was before is kept in " +
                                  app.file("Kuvra.log.bak") + "; the one kept before is now " +
                                  app.file("Kuvra.log.1.bak") + " (the 5 latest are kept)\n");
    EXPECT_EQ(readFile(app.file("Kuvra.log.bak")), second);
    EXPECT_EQ(readFile(app.file("Kuvra.log.1.bak")), first);
}

}  // namespace
}  // namespace kuvra
