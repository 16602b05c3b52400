// Logs that other programs have cut, converted, damaged or appended to, met by the program's own
// recorder: a cut last line before the next sample, LF or CR line ends, lines that are not
// records, values that are no state, and records appended while a refresh runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/recorder.h"
#include "fault_support.h"
#include "hostile_app.h"
#include "support/fakes.h"
#include "support/page_lines.h"
#include "support/temp_dir.h"

namespace kuvra::faults {
namespace {

using Status = RefreshResult::Status;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Appends `bytes` to the file as another program would: open, write, close.
void appendAsAnotherProgram(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// The slot lines of today's row (the last one) of a page.
std::vector<std::string> todaysCells(const std::string& page)
{
    const std::vector<std::string> lines = test::pageLines(page);
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == test::kRowStart)
            start = i;
    for (std::size_t i = start + 2; i < lines.size() && lines[i] != test::kRowEnd; ++i)
        cells.push_back(lines[i]);
    return cells;
}

// Another program cut the log in the middle of a record; the next sample used to continue that
// line, and the refresh then dropped the glued line with the program's own record in it.
TEST(DamagedLog, ASampleAfterACutLastLineIsALineOfItsOwnAndSurvivesTheRefresh)
{
    App app;
    const std::string whole = logText(fullDays(kToday, 2, 3)).substr(0, 15 * 100);
    writeFile(app.paths.log, whole + "2024020314");
    app.tickAt({2024, 2, 3, 14, 40, 0});
    EXPECT_EQ(app.recorder.waitingRecords(), 0u);
    EXPECT_EQ(readFile(app.paths.log), whole + "2024020314\r\n2024020314400\r\n");

    const RefreshResult result = app.refresh({2024, 2, 3, 14, 41, 0});
    ASSERT_EQ(result.status, Status::Done) << result.error;
    EXPECT_NE(readFile(app.paths.log).find("2024020314400\r\n"), std::string::npos);
    EXPECT_EQ(result.linesSetAside, 1u);  // the cut line, kept in the backup
    EXPECT_EQ(readFile(app.paths.log + ".bak"), whole + "2024020314\r\n2024020314400\r\n");
    account("a sample after a cut last line", 1, 1,
            missingLines("2024020314400\r\n", readFile(app.paths.log)));
}

// A value that is no state used to write no cell, so every later slot of the row was drawn five
// minutes early per bad slot: twelve hours of them drew the afternoon at midnight.
TEST(DamagedLog, SlotsWithAValueThatIsNoStateKeepTheRestOfTheRowInPlace)
{
    App app;
    std::string log;
    for (int slot = 0; slot < 144; ++slot)
        log += slotKey(kToday, slot) + "2\r\n";
    log += slotKey(kToday, 144) + "1\r\n" + slotKey(kToday, 150) + "0\r\n";
    writeFile(app.paths.log, log);
    ASSERT_EQ(app.refresh().status, Status::Done);

    const std::vector<std::string> cells = todaysCells(readFile(app.paths.chart));
    ASSERT_EQ(cells.size(), 288u);
    for (int slot = 0; slot < 144; ++slot)
        EXPECT_EQ(cells[static_cast<std::size_t>(slot)], test::kEmptyCell) << slot;
    EXPECT_EQ(cells[144], "<td><img src=1.gif width=2 height=12 alt=12:00></td>");
    EXPECT_EQ(cells[150], "<td><img src=0.gif width=2 height=12 alt=12:30></td>");
    // The bad values still leave the log.
    EXPECT_EQ(readFile(app.paths.log),
              slotKey(kToday, 144) + "1\r\n" + slotKey(kToday, 150) + "0\r\n");
}

// A log converted with dos2unix or tr -d '\r', or written by a script, used to be one line and
// was wiped by the first refresh. Every kind of line end gives the same chart and log as CR LF.
TEST(DamagedLog, AnyLineEndGivesWhatCrLfGives)
{
    const std::vector<Record> records = fullDays(kToday, 91, 11);
    std::string crLfPage;
    const std::string expected = compacted(records, kToday);
    for (const std::string end : {"\r\n", "\n", "\r", "mixed"}) {
        SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : end);
        App app;
        std::string log;
        const char* mixed[] = {"\r\n", "\n", "\r"};
        for (std::size_t i = 0; i < records.size(); ++i)
            log += records[i].key + records[i].state + (end == "mixed" ? mixed[i % 3] : end);
        writeFile(app.paths.log, log);
        const RefreshResult result = app.refresh();
        ASSERT_EQ(result.status, Status::Done) << result.error;
        EXPECT_EQ(readFile(app.paths.log), expected);
        EXPECT_EQ(readFile(app.paths.swap), expected);
        EXPECT_EQ(result.linesSetAside, 0u);
        EXPECT_FALSE(exists(app.paths.log + ".bak"));
        if (crLfPage.empty())
            crLfPage = readFile(app.paths.chart);
        EXPECT_EQ(readFile(app.paths.chart), crLfPage);
        account("a log with line ends of another kind", 1, lineCount(expected),
                missingLines(expected, readFile(app.paths.log)));
    }
}

std::string utf16(const std::string& ascii)
{
    std::string wide = "\xFF\xFE";  // the byte order mark an editor writes
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// Lines that are not records still leave the log, but the log as it was stays beside it, once,
// and the refresh says how many lines went and where.
TEST(DamagedLog, LinesThatAreNotRecordsAreSetAsideInTheBackup)
{
    const std::string good = slotKey(kToday, 100) + "1\r\n" + slotKey(kToday, 101) + "0\r\n";
    struct Case {
        const char* name;
        std::string damage;
        std::size_t setAside;
    };
    const std::vector<Case> cases = {
        {"cut record", "20240203\r\n", 1},
        {"key without state", slotKey(kToday, 102) + "\r\n", 1},
        {"trailing blank", slotKey(kToday, 103) + "1 \r\n", 1},
        {"state other than 0 or 1", slotKey(kToday, 104) + "7\r\n", 1},
        {"two records glued", slotKey(kToday, 105) + "1" + slotKey(kToday, 106) + "0\r\n", 1},
        {"text", "Kuvra log, do not edit\r\n", 1},
        {"NUL bytes", std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\r\n", 15), 1},
        {"blank line", "\r\n", 1},
        {"no such date", "2024023014001\r\n", 1},
        {"minute not a slot time", "2024020314031\r\n", 1},
        // Its CR, NUL, LF and NUL end three lines.
        {"a log saved as UTF-16", utf16(slotKey(kToday, 107) + "1\r\n"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        const std::string log = good + c.damage;
        writeFile(app.paths.log, log);
        const RefreshResult result = app.refresh();
        ASSERT_EQ(result.status, Status::Done) << result.error;
        EXPECT_EQ(result.linesSetAside, c.setAside);
        EXPECT_EQ(result.setAsideIn, app.paths.log + ".bak");
        EXPECT_EQ(readFile(app.paths.log + ".bak"), log);
        EXPECT_NE(setAsideNotice(result).find(std::to_string(c.setAside) + " line"),
                  std::string::npos);
        EXPECT_NE(setAsideNotice(result).find(app.paths.log + ".bak"), std::string::npos);
        EXPECT_EQ(readFile(app.paths.log).substr(0, good.size()), good);
    }
}

// The next refresh that sets lines aside keeps the backup before it under the next number.
TEST(DamagedLog, TheBackupMovesAsideOnlyForTheNextRefreshThatSetsLinesAside)
{
    App app;
    const std::string first = slotKey(kToday, 1) + "1\r\ndamaged\r\n";
    writeFile(app.paths.log, first);
    ASSERT_EQ(app.refresh().status, Status::Done);
    EXPECT_EQ(readFile(app.paths.log + ".bak"), first);

    // A valid log sets nothing aside and leaves the backup as it is.
    const RefreshResult clean = app.refresh();
    EXPECT_EQ(clean.linesSetAside, 0u);
    EXPECT_EQ(setAsideNotice(clean), "");
    EXPECT_EQ(readFile(app.paths.log + ".bak"), first);

    const std::string second = readFile(app.paths.log) + "damaged again\r\n";
    writeFile(app.paths.log, second);
    ASSERT_EQ(app.refresh().status, Status::Done);
    EXPECT_EQ(readFile(app.paths.log + ".bak"), second);
    EXPECT_EQ(readFile(app.dir.file("Kuvra.log.1.bak")), first);
    // Two backups, no temporary names left beside them.
    int besideTheLog = 0;
    for (const auto& entry : std::filesystem::directory_iterator(app.dir.path()))
        besideTheLog += entry.path().filename().string().rfind("Kuvra.log", 0) == 0;
    EXPECT_EQ(besideTheLog, 3);
}

// The program's recorder on a folder whose log another program appends to inside the
// refresh's yields.
struct AppendedDuringRefresh {
    AppendedDuringRefresh() { recorder.openFolder(dir.path()); }
    void yield()
    {
        ++yields;
        if (onYield)
            onYield(yields);
    }

    TempDir dir;
    test::FakeClock clock{kToday};
    test::FakeScreenSaver screenSaver;
    int yields = 0;
    std::function<void(int)> onYield;
    Recorder recorder{clock, screenSaver, nativeFileSystem(),
                      Recorder::Hooks{.refresh = {.runEvents = [this] { yield(); }}}};
    const RefreshPaths& paths = recorder.paths();
};

// Records that another program appended between the reading and the replacement used to be
// overwritten by the new log.
TEST(DamagedLog, WhatAnotherProgramAppendsDuringTheRefreshIsCarriedOver)
{
    AppendedDuringRefresh app;
    // More than one read of the log, so that the loading yields too.
    const std::vector<Record> records = fullDays(kToday, 91, 17);
    const std::string log = logText(records);
    ASSERT_GT(log.size(), 3u * 64 * 1024);
    writeFile(app.paths.log, log);
    // During the loading, the head of a record, whose rest comes during the walk; then two
    // records during the walk.
    app.onYield = [&](int yield) {
        if (yield == 2)
            appendAsAnotherProgram(app.paths.log, "20240203");
        if (yield == 10)
            appendAsAnotherProgram(app.paths.log, "14351\r\n");
        if (yield == 3000)
            appendAsAnotherProgram(app.paths.log, "2024020314401\r\n");
        if (yield == 20000)
            appendAsAnotherProgram(app.paths.log, "2024020314450\r\n");
    };
    const RefreshResult result = app.recorder.refresh();
    ASSERT_EQ(result.status, Status::Done) << result.error;
    const std::string after = readFile(app.paths.log);
    const std::string carried = "2024020314351\r\n2024020314401\r\n2024020314450\r\n";
    EXPECT_EQ(after, compacted(records, kToday) + carried);
    EXPECT_EQ(result.carriedOverBytes, carried.size());
    // The record's head, which the reading saw unfinished, is carried over whole; as it was
    // read, it was no record, and the old log is kept.
    EXPECT_EQ(result.linesSetAside, 1u);
    account("records appended by another program during a refresh", 1, 3,
            missingLines(carried, after));
}

// The first run: no log to read, but another program makes one while the page is written.
TEST(DamagedLog, ALogMadeByAnotherProgramDuringTheFirstRefreshIsCarriedOverWhole)
{
    AppendedDuringRefresh app;
    const std::string theirs = slotKey(kToday, 7) + "1\r\n";
    app.onYield = [&](int yield) {
        if (yield == 100)
            appendAsAnotherProgram(app.paths.log, theirs);
    };
    const RefreshResult result = app.recorder.refresh();
    ASSERT_EQ(result.status, Status::Done) << result.error;
    EXPECT_EQ(readFile(app.paths.log), theirs);
    EXPECT_EQ(result.carriedOverBytes, theirs.size());
}

TEST(DamagedLog, ALogReplacedByAnotherProgramDuringTheRefreshIsLeftAsItIs)
{
    AppendedDuringRefresh app;
    writeFile(app.paths.log, logText(fullDays(kToday, 3, 2)));
    const std::string theirs = slotKey(kToday, 7) + "1\r\n";
    app.onYield = [&](int yield) {
        if (yield == 100) {
            writeFile(app.dir.file("theirs"), theirs);
            std::filesystem::rename(app.dir.file("theirs"), app.paths.log);
        }
    };
    const RefreshResult result = app.recorder.refresh();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.logReplaced);
    EXPECT_NE(result.error.find(kLogChangedMeanwhile), std::string::npos) << result.error;
    EXPECT_EQ(readFile(app.paths.log), theirs);
}

}  // namespace
}  // namespace kuvra::faults
