// kuvra-report as a user runs it: a real process on a real folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Starts kuvra-report through the shell on folders made for the test and checks its exit code and
// both output streams. runTool builds the command line, sends the streams to files in a scratch
// folder and reads them back into a ToolRun, which the tests compare with whole texts or
// fragments. Logs are written beforehand, with records dated from the same system clock as the
// expected lines, so the day rows can be worked out in the test. The last tests copy the tool into
// a tree of their own, because its choice of folder without DIR depends on where it stands.
struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Single quotes keep spaces and shell characters in a path literal. The path itself must hold no
// single quote, which would end the quoting early.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Runs `tool` with `arguments` (shell words), in `folder` when given, with `environment`
// ("NAME=value ..." words) added.
ToolRun runTool(const TempDir& scratch, const std::string& tool, const std::string& arguments,
                const std::string& folder = "", const std::string& environment = "")
{
    // The outputs go to `scratch`, apart from the folder under test, so a listing of that folder
    // shows nothing but what the tool did there.
    const std::string outPath = scratch.file("stdout.txt");
    const std::string errPath = scratch.file("stderr.txt");
    // The `cd` takes place in the child shell, so the test process keeps its own current folder.
    // If it fails, "&&" keeps the tool from starting and the exit code is that of `cd`.
    std::string command = folder.empty() ? "" : "cd " + quoted(folder) + " && ";
    // With no variables `env` simply starts the tool; with some, it sets them for this one run and
    // leaves the test's own environment alone.
    command += "env " + environment + " " + quoted(tool) + " " + arguments + " >" +
               quoted(outPath) + " 2>" + quoted(errPath);
    const int status = std::system(command.c_str());
    // std::system returns a wait status, which has to be unpacked to get the exit code. A child
    // that did not exit normally gives -1, a code no test here expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
}

// No folder is passed on, so the tool starts in the test's own current folder; a DIR in
// `arguments` is best absolute.
ToolRun runReport(const TempDir& scratch, const std::string& arguments)
{
    return runTool(scratch, KUVRA_REPORT_TOOL, arguments);
}

// Counts newline characters, so text after the last newline does not count: a message without its
// line end gives 0, not 1.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The key is eight digits, yyyymmdd, cut after the fourth and the sixth: 20240305 becomes
// 2024-03-05.
std::string isoDay(const LocalDateTime& day)
{
    const std::string key = formatDateKey(day);
    return key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6);
}

// `slots` records in use from 08:00 today: the log of a folder told apart by its minutes.
std::string logOfMinutes(int slots)
{
    // A record is the date, the time as hhmm and a state digit, 0 here for use. Slots 0 and 1 need
    // a zero before their minute (00, 05), later ones do not (10, 15). `slots` may be at most 12,
    // as slot 12 would give minute 60.
    std::string log;
    const std::string today = formatDateKey(SystemClock().now());
    for (int slot = 0; slot < slots; ++slot)
        log += today + "08" + (slot < 2 ? "0" : "") + std::to_string(slot * 5) + "0\r\n";
    return log;
}

// Names alone, without descending into subfolders. The set makes two listings comparable, since
// directory_iterator gives entries in no fixed order.
std::set<std::string> listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// `says` is a fragment looked for in the error text, so a row may give just the start of a
// message.
struct BadCase {
    const char* arguments;
    int exitCode;
    const char* says;
};

// Exit code 2 stands for a command line that is refused, 1 for a folder whose log cannot be read.
// In either case standard output stays empty, so a script reading it never gets half a report, and
// the reason is a single line.
TEST(ReportTool, RefusesBadInputWithAReasonAndAnExitCode)
{
    TempDir scratch;
    TempDir app;
    // An empty log is enough for the folder to be readable, so the rows that name it fail for
    // their option and not for a missing log.
    writeFile(app.file("Kuvra.log"), "");
    std::filesystem::create_directory(app.file("folder"));
    // A folder under the log's name: the path exists, yet cannot be read as a log.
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
        {"--format=xml", 2, "--format takes table, csv or json"},
        {"--days=0", 2, "--days takes a number of days from 1 to 91"},
        {"--by year", 2, "--by takes day, week or month"},
        {"--from 2024-02-30", 2, "--from takes a date as yyyy-mm-dd or yyyy/mm/dd"},
        {"--from 2000-01-01", 2, "--from 2000-01-01 is not among the report's days"},
        {"--help=yes", 2, "--help takes no value"},
        {"--colour", 2, "unknown option --colour"},
        {"-x", 2, "unknown option -x"},
        {"one two", 2, "one folder at most"},
        {"/nonexistent-kuvra-folder", 1, "no activity log /nonexistent-kuvra-folder/Kuvra.log"},
        {"FOLDER", 1, "kuvra: "},
    };
    for (const BadCase& c : cases) {
        std::string arguments = c.arguments;
        // Rows that start with "--" get the good folder added, the others run as they stand. A
        // bare --days is thus followed by a path, which is no number of days, and a bare --format
        // by a path that is no format.
        if (arguments == "FOLDER")
            arguments = quoted(app.file("folder"));
        else if (arguments.rfind("--", 0) == 0)
            arguments += " " + dir;
        SCOPED_TRACE(arguments);
        const ToolRun run = runReport(scratch, arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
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
    // Twelve records, 08:00 to 08:55, one for each five minutes of the hour.
    for (int minute = 0; minute < 60; minute += 5)
        log += today + "08" + (minute < 10 ? "0" : "") + std::to_string(minute) + "0\r\n";
    log += "2000010100001\r\n";  // outside the days: the refresh would drop it
    writeFile(app.file("Kuvra.log"), log);
    // The lock file is made before the folder is listed, so it belongs to the files expected to be
    // there afterwards.
    const int lock = ::open(app.file("Kuvra.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    // A flock lock belongs to this open file, so the tool would find it taken if it opened
    // Kuvra.lock itself, although this process started it. LOCK_NB makes a lock already held fail
    // the test instead of hanging it.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // The time of writing is kept as well as the text, because a log rewritten with the same bytes
    // would pass a comparison of contents.
    const auto before = std::filesystem::last_write_time(app.file("Kuvra.log"));
    const std::set<std::string> files = listing(app.path());

    // The lock has to stay held for the whole run, so the descriptor is closed only afterwards.
    const ToolRun run = runReport(scratch, "--format csv --days 1 " + quoted(app.path()));
    ::close(lock);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string iso = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6);
    // Indexed by weekday(), which counts from Sunday as 0.
    constexpr const char* kNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Twelve records of 5 minutes are 60 minutes in use, which leaves 1440 - 60 = 1380 without a
    // record. The last record begins at 08:55 and covers five minutes, so the last use is 09:00.
    const std::string dayLine =
        "day," + iso + "," + kNames[weekday(now)] + ",1,60,0,1380,0,08:00,09:00\n";
    EXPECT_NE(run.out.find(dayLine), std::string::npos) << run.out;
    EXPECT_EQ(readFile(app.file("Kuvra.log")), log);
    EXPECT_EQ(std::filesystem::last_write_time(app.file("Kuvra.log")), before);
    EXPECT_EQ(listing(app.path()), files);
}

// The default: a table of the 91 days and their weeks, oldest first.
TEST(ReportTool, PrintsATableOfTheNinetyOneDaysOfTheCurrentFolder)
{
    TempDir scratch;
    TempDir app;
    writeFile(app.file("Kuvra.log"), "");
    // The current folder is named as "." because the tool does not read it unasked. Both streams
    // go to one file, so a message on standard error would upset the table checked below.
    const std::string command = "cd " + quoted(app.path()) + " && " + KUVRA_REPORT_TOOL + " . >" +
                                quoted(scratch.file("out")) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(scratch.file("out"));
    const std::string out = readFile(scratch.file("out"));
    std::size_t dayLines = 0;
    std::size_t weekLines = 0;
    // If there is no newline at all, npos + 1 wraps round to 0; the heading is then compared with
    // an empty string and the test fails instead of reading past the end.
    std::size_t at = out.find('\n') + 1;
    EXPECT_EQ(out.substr(0, at), "Day               In use   Saver  No record  First   Last\n");
    // Only lines that end in a newline are taken, and `at` moves just past each one.
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = out.substr(at, end - at);
        if (line.rfind("Week ", 0) == 0) {
            ++weekLines;
        } else {
            ++dayLines;
            // The log is empty, so a day has all its 24 hours without a record and no first or
            // last use.
            EXPECT_NE(line.find("0:00    0:00      24:00      -      -"), std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(dayLines, 91u);
    // 91 days are 13 weeks, or 14 when they do not begin on a Monday.
    const int firstWeekday = weekday(addDays(SystemClock().now(), -90));
    // Today and the 90 days before it make 91. From a Wednesday, for example, the first week has 5
    // days, then come 12 whole weeks and 2 days more: 14 lines.
    EXPECT_EQ(weekLines, firstWeekday == 1 ? 13u : 14u);
}

// An expected text ending in "..." needs to match the start alone, for output whose later lines
// the test leaves open. Without the dots the whole text must be equal, so an expected "" means no
// output.
bool matches(const std::string& text, const std::string& expected)
{
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
        return text.rfind(expected.substr(0, expected.size() - 3), 0) == 0;
    return text == expected;
}

// Command lines as the commands beside it take them: --help and --version on standard output,
// options with their value joined by '=' or as the next word, "--" before a folder.
TEST(ReportTool, AnswersTheCommandLinesOfItsNeighbours)
{
    TempDir scratch;
    TempDir app;
    // Three records, 08:00, 08:05 and 08:10: 15 minutes of use ending at 08:15, with 1440 - 15 =
    // 1425 minutes of the day unrecorded.
    writeFile(app.file("Kuvra.log"), logOfMinutes(3));
    const LocalDateTime today = SystemClock().now();
    constexpr const char* kNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const std::string csvHead = "kind,date,weekday,days,used_minutes,saver_minutes,"
                                "unrecorded_minutes,other_minutes,first_use,last_use\n";
    const std::string todayLine =
        "day," + isoDay(today) + "," + kNames[weekday(today)] + ",1,15,0,1425,0,08:00,08:15\n";
    // The month runs from its first day to today, at most 31 days and so within the 91. On the
    // 10th it has 10 * 1440 - 15 = 14385 unrecorded minutes. A month has no weekday and no first
    // or last use, hence the empty fields.
    const std::string monthLine = "month," + isoDay(LocalDateTime{today.year, today.month, 1}) +
                                  ",," + std::to_string(today.day) + ",15,0," +
                                  std::to_string(today.day * 1440 - 15) + ",0,,\n";
    const std::string help = "Usage: kuvra-report [OPTION]... [DIR]\n...";
    const std::string version = std::string("kuvra-report ") + KUVRA_VERSION + "\n";
    // `out` goes through matches() and may end in "...", while `err` is compared whole.
    struct Line {
        std::string arguments;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::string from = isoDay(LocalDateTime{today.year, today.month, 1});
    const std::vector<Line> lines = {
        {"--help", 0, help, ""},
        {"-h", 0, help, ""},
        {"DIR --help", 0, help, ""},
        {"--version", 0, version, ""},
        {"--days=1 --format=csv DIR", 0, csvHead + todayLine + "...", ""},
        {"--days 1 --format csv -- DIR", 0, csvHead + todayLine + "...", ""},
        {"DIR --format=csv --by=month --from=" + from, 0, csvHead + monthLine, ""},
        {"--format json --by week --days=1 DIR", 0, "{\n  \"weeks\": [\n...", ""},
        {"--to " + isoDay(addDays(today, 1)) + " DIR", 2, "",
         "kuvra: --to " + isoDay(addDays(today, 1)) + " is not among the report's days, " +
             isoDay(addDays(today, -90)) + " to " + isoDay(today) + " (the log keeps 91 days)\n"},
        {"--bogus DIR", 2, "",
         "kuvra: unknown option --bogus (kuvra-report --help lists the options)\n"},
        {"-- --bogus", 1, "",
         "kuvra: no activity log --bogus/Kuvra.log (Kuvra keeps it in the folder it uses, "
         "which kuvra-report reads when given no DIR)\n"},
    };
    for (const Line& line : lines) {
        std::string arguments = line.arguments;
        // Replaces the first DIR and no other, which is enough as long as a row names the folder
        // once.
        if (const std::size_t at = arguments.find("DIR"); at != std::string::npos)
            arguments.replace(at, 3, quoted(app.path()));
        SCOPED_TRACE(arguments);
        // Started in `scratch`, where no folder called --bogus exists: after "--" that word is a
        // relative folder name, so the row ends with a missing log and code 1, not with an unknown
        // option and code 2.
        const ToolRun run = runTool(scratch, KUVRA_REPORT_TOOL, arguments, scratch.path());
        EXPECT_EQ(run.exitCode, line.exitCode);
        EXPECT_TRUE(matches(run.out, line.out)) << run.out;
        EXPECT_EQ(run.err, line.err);
    }
    // Every option is explained.
    const std::string text = runReport(scratch, "--help").out;
    for (const char* option :
         {"--format FORMAT", "--by PERIOD", "--days N", "--from DATE", "--to DATE", "-h, --help",
          "--version", "--  ", "ISO 8601 weeks, Monday to Sunday"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

// A copy of the tool laid out in `root` as a portable folder, an installed tree or alone.
struct Layout {
    const char* what;
    const char* toolFolder;     // under root
    const char* programFolder;  // under root, "" for none: an empty file "kuvra" is put there
    bool launcher;              // a file "kuvra" beside the tool too (the launcher in bin/)
    bool installedMarker;
    bool othersWrite;       // the program's folder can be written by everybody
    int slots;              // the log beside the program, 0 for none
    const char* readsFrom;  // "program" or "data"
    const char* why;        // after "reading FOLDER, "
};

// Without DIR it reads the folder the program itself uses: the portable folder beside the
// program, else the per-user data folder; never the current folder. It says which.
TEST(ReportTool, WithoutAFolderReadsTheProgramsOwnFolderAndSaysWhich)
{
    // `layouts` keeps a pointer into this string, so it has to outlive the table and stay
    // unchanged.
    const std::string installed = std::string("bin/") + KUVRA_TOOL_TO_PROGRAM;
    const std::vector<Layout> layouts = {
        {"a portable copy", "portable", "portable", false, false, false, 2, "program",
         "the portable folder of the Kuvra beside it"},
        {"installed, the launcher beside the tool", "bin", installed.c_str(), true, true, false, 2,
         "data", "the per-user data folder of the installed Kuvra"},
        {"a portable copy others can write", "shared", "shared", false, false, true, 2, "data",
         "the per-user data folder: Kuvra does not keep its files in ROOT/shared as other users "
         "can write into it"},
        {"the tool alone", "alone", "", false, false, false, 0, "data",
         "the per-user data folder (no Kuvra program was found beside ROOT/alone)"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        TempDir scratch;
        TempDir root;
        const std::filesystem::path toolFolder =
            std::filesystem::path(root.path()) / layout.toolFolder;
        std::filesystem::create_directories(toolFolder);
        std::filesystem::copy_file(KUVRA_REPORT_TOOL, toolFolder / "kuvra-report");
        // In the installed layout the launcher bears the program's name, and the tool must not
        // take bin/ for a portable folder because of it.
        if (layout.launcher)
            writeFile((toolFolder / "kuvra").string(), "#!/bin/sh\n");
        std::string programFolder;
        if (*layout.programFolder) {
            // Folds away any ".." steps in the path from the tool to the program, so it names the
            // folder directly.
            programFolder =
                (std::filesystem::path(root.path()) / layout.programFolder).lexically_normal();
            std::filesystem::create_directories(programFolder);
            writeFile(programFolder + "/kuvra", "");
            if (layout.installedMarker)
                writeFile(programFolder + "/kuvra-installed", "");
            if (layout.slots > 0)
                writeFile(programFolder + "/Kuvra.log", logOfMinutes(layout.slots));
            if (layout.othersWrite)
                std::filesystem::permissions(programFolder, std::filesystem::perms::all);
        }
        const std::string data = root.file("data/kuvra");
        std::filesystem::create_directories(data);
        // The logs differ in length so that the minutes tell which was read: 2 slots beside the
        // program are 10 minutes, 5 here are 25, and 7 in the current folder would be 35.
        writeFile(data + "/Kuvra.log", logOfMinutes(5));
        // A log in the current folder, which is never read unless named.
        writeFile(scratch.file("Kuvra.log"), logOfMinutes(7));

        // Both variables point into `root`, which keeps the data of whoever runs the tests out of
        // the result.
        const std::string environment =
            "XDG_DATA_HOME=" + quoted(root.file("data")) + " HOME=" + quoted(root.path());
        const ToolRun run = runTool(scratch, (toolFolder / "kuvra-report").string(),
                                    "--days=1 --format=csv", scratch.path(), environment);
        const bool fromProgram = std::string(layout.readsFrom) == "program";
        std::string why = layout.why;
        // The table is written before the temporary folder has a name, so ROOT is filled in here.
        if (const std::size_t at = why.find("ROOT"); at != std::string::npos)
            why.replace(at, 4, root.path());
        EXPECT_EQ(run.err,
                  "kuvra: reading " + (fromProgram ? programFolder : data) + ", " + why + "\n");
        EXPECT_EQ(run.exitCode, 0);
        // The commas on both sides make it a whole field followed by zero saver minutes: ",10,0,"
        // cannot match inside 110.
        const std::string minutes = std::to_string((fromProgram ? layout.slots : 5) * 5);
        EXPECT_NE(run.out.find("," + minutes + ",0,"), std::string::npos) << run.out;
    }
}

// An empty "kuvra" beside the copy makes its folder a portable one. Having no log there does not
// send the tool on to the per-user folder: it first says which folder it chose, then that the log
// is missing.
TEST(ReportTool, WithoutAFolderAMissingLogIsSaidAsSuch)
{
    TempDir scratch;
    TempDir root;
    std::filesystem::copy_file(KUVRA_REPORT_TOOL, root.file("kuvra-report"));
    writeFile(root.file("kuvra"), "");
    const ToolRun run = runTool(scratch, root.file("kuvra-report"), "", scratch.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kuvra: reading " + root.path() +
                           ", the portable folder of the Kuvra beside it\nkuvra: no "
                           "activity log " +
                           root.file("Kuvra.log") + ": Kuvra has recorded nothing there yet\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace kuvra
