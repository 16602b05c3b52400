// kuvra-report as a user runs it: a real process on a real folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

ToolRun runReport(const TempDir& scratch, const std::string& arguments)
{
    const std::string outPath = scratch.file("stdout.txt");
    const std::string errPath = scratch.file("stderr.txt");
    const std::string command = std::string(KUVRA_REPORT_TOOL) + " " + arguments + " >'" + outPath +
                                "' 2>'" + errPath + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
}

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

std::set<std::string> listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct BadCase {
    const char* arguments;
    int exitCode;
    const char* says;
};

TEST(ReportTool, RefusesBadInputWithAReasonAndAnExitCode)
{
    TempDir scratch;
    TempDir app;
    writeFile(app.file("Kuvra.log"), "");
    std::filesystem::create_directory(app.file("folder"));
    std::filesystem::create_directory(app.file("folder/Kuvra.log"));
    const std::string dir = quoted(app.path());
    const std::vector<BadCase> cases = {
        {"--days 0", 2, "--days takes a number of days from 1 to 91"},
        {"--days 92", 2, "--days takes a number of days from 1 to 91"},
        {"--days seven", 2, "--days takes"},
        {"--days -3", 2, "--days takes"},
        {"--days", 2, "--days takes"},
        {"--format xml", 2, "--format takes table, csv or json"},
        {"--format", 2, "--format takes"},
        {"--colour", 2, "unknown option --colour"},
        {"one two", 2, "one folder at most"},
        {"/nonexistent-kuvra-folder", 1, "no activity log /nonexistent-kuvra-folder/Kuvra.log"},
        {"FOLDER", 1, "kuvra: "},
    };
    for (const BadCase& c : cases) {
        std::string arguments = c.arguments;
        if (arguments == "FOLDER")
            arguments = quoted(app.file("folder"));
        else if (arguments.rfind("--", 0) == 0)
            arguments += " " + dir;
        SCOPED_TRACE(arguments);
        const ToolRun run = runReport(scratch, arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("usage: kuvra-report"), std::string::npos);
        }
    }
}

// Beside the running program: the folder's lock held, the tool reads the log and leaves every
// file of the folder as it was.
TEST(ReportTool, ReadsBesideARunningCopyAndChangesNothing)
{
    TempDir scratch;
    TempDir app;
    const LocalDateTime now = SystemClock().now();
    const std::string today = formatDateKey(now);
    std::string log;
    for (int minute = 0; minute < 60; minute += 5)
        log += today + "08" + (minute < 10 ? "0" : "") + std::to_string(minute) + "0\r\n";
    log += "2000010100001\r\n";  // outside the days: the refresh would drop it
    writeFile(app.file("Kuvra.log"), log);
    const int lock = ::open(app.file("Kuvra.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto before = std::filesystem::last_write_time(app.file("Kuvra.log"));
    const std::set<std::string> files = listing(app.path());

    const ToolRun run = runReport(scratch, "--format csv --days 1 " + quoted(app.path()));
    ::close(lock);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string iso = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6);
    constexpr const char* kNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const std::string dayLine =
        "day," + iso + "," + kNames[weekday(now)] + ",1,60,0,1380,0,08:00,08:55\n";
    EXPECT_NE(run.out.find(dayLine), std::string::npos) << run.out;
    EXPECT_EQ(readFile(app.file("Kuvra.log")), log);
    EXPECT_EQ(std::filesystem::last_write_time(app.file("Kuvra.log")), before);
    EXPECT_EQ(listing(app.path()), files);
}

// The default: a table of the 91 days and their weeks, oldest first; DIR defaults to ".".
TEST(ReportTool, PrintsATableOfTheNinetyOneDaysInTheCurrentFolder)
{
    TempDir scratch;
    TempDir app;
    writeFile(app.file("Kuvra.log"), "");
    const std::string command = "cd " + quoted(app.path()) + " && " + KUVRA_REPORT_TOOL + " >" +
                                quoted(scratch.file("out")) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(scratch.file("out"));
    const std::string out = readFile(scratch.file("out"));
    std::size_t dayLines = 0;
    std::size_t weekLines = 0;
    std::size_t at = out.find('\n') + 1;
    EXPECT_EQ(out.substr(0, at), "Day               In use   Saver  No record  First   Last\n");
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        if (line.rfind("Week ", 0) == 0) {
            ++weekLines;
        } else {
            ++dayLines;
            EXPECT_NE(line.find("0:00    0:00      24:00      -      -"), std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(dayLines, 91u);
    // 91 days are 13 weeks, or 14 when they do not begin on a Monday.
    const int firstWeekday = weekday(addDays(SystemClock().now(), -90));
    EXPECT_EQ(weekLines, firstWeekday == 1 ? 13u : 14u);
}

}  // namespace
}  // namespace kuvra
