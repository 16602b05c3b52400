// The log replacement step by step: a failure at any one of its steps leaves the old log or the
// new one, never a mix, and loses nothing that another program appended meanwhile, nor the
// records the refresh held, which the caller appends afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/log_replacement.h"
#include "app/refresh_job.h"
#include "fault_support.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/outside_writer.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"

namespace kuvra::faults {
namespace {

using test::FaultyFilePrimitives;
using test::FileStep;
using test::OutsideWriter;
using test::readFile;
using test::TempDir;
using test::writeFile;

const std::string kOldLog = "2024020309000\r\n2024020309051\r\nnot a record\r\n";
const std::string kNewLog = "2024020309000\r\n2024020309051\r\n";
const std::string kAfterTheReading = "2024020309100\r\n";  // appended after the refresh read
const std::string kHeld = "2024020309150\r\n";  // the sample the refresh held, appended after it
const std::string kOlderBackup = "an older backup\r\n";

// Whether the system's handles may stay open across a rename (else another program's open
// handle stops it).
bool holdsAcrossTheRename()
{
    return nativeFilePrimitives().capabilities().renameOverOpenFiles;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));  // a torn last line
            break;
        }
        lines.push_back(text.substr(at, end + 2 - at));
        at = end + 2;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// How a replacement is made: the old log kept or not, a volume with or without second names,
// and the system's way with open files or the other one.
struct Way {
    const char* name;
    bool keepOld;
    bool noSecondNames;
    // Files closed before the rename and the old log reached by a second name after it (as on
    // Windows), tried on every system.
    bool closeBeforeTheRename;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

const Way kWays[] = {
    {"Compacted", false, false, false},
    {"OldLogKept", true, false, false},
    {"OldLogKeptAsACopy", true, true, false},
    {"ClosedBeforeTheRename", false, false, true},
    {"ClosedBeforeTheRenameOldLogKept", true, false, true},
    {"ClosedBeforeTheRenameWithoutSecondNames", true, true, true},
};

// Where the old log can neither stay open across the rename nor have a second name (a FAT
// volume on Windows), it cannot be read after the rename: what another program writes after the
// carry-over looked at the old log's size may be lost (here one line at each step that follows:
// the read and the write of the carry-over, the flush and the close of the new log, the
// rename), and nothing else.
std::size_t mayMiss(const Way& way)
{
    const bool closed = way.closeBeforeTheRename || !holdsAcrossTheRename();
    return closed && way.noSecondNames ? 5 : 0;
}

// One replacement of a log that another program appends to at every step, with the step
// `failAt` failing (0: none).
struct Replacement {
    TempDir dir;
    std::string log = dir.file("Kuvra.log");
    std::string swap = dir.file("Kuvra.swp");
    std::string backup = log + ".bak";
    std::string leftover = test::leftoverTemporaryOf(log);
    FaultyFilePrimitives steps{nativeFilePrimitives()};
    OutsideWriter writer;
    std::optional<LogReplaced> done;
    std::string error;
    FileStep failed = FileStep::OpenFolder;

    // The other program holds a line open across a step only where that does not stop the
    // rename.
    Replacement(const Way& way, int failAt)
        : writer(log, holdsAcrossTheRename() && !way.closeBeforeTheRename)
    {
        writeFile(log, kOldLog);
        writeFile(swap, kNewLog);
        writeFile(backup, kOlderBackup);
        writeFile(leftover, "half a co");
        LogReplacement how;
        ReadMark mark;
        mark.found = true;
        mark.file = nativeFileSystem().openForReading(log)->identity();
        mark.size = kOldLog.size();
        mark.unfinishedLineAt = kOldLog.size();
        how.readMark = mark;
        how.backup = backup;
        how.keepOld = way.keepOld;
        writeFile(log, kOldLog + kAfterTheReading);

        steps.noSecondNames = way.noSecondNames;
        if (way.closeBeforeTheRename) {
            FileCapabilities other = nativeFilePrimitives().capabilities();
            other.renameOverOpenFiles = false;
            steps.capabilitiesInstead = other;
        }
        steps.beforeStep = [this](int, FileStep) { writer.step(); };
        steps.failAtStep(failAt);
        try {
            done = replaceLog(steps, swap, log, how);
        } catch (const FileError& e) {
            error = e.what();
        }
        if (failAt > 0 && failAt <= steps.steps())
            failed = steps.trace[static_cast<std::size_t>(failAt - 1)];
        steps.beforeStep = nullptr;
        writer.finish();
        // The records the refresh held wait for it to end; they go in now.
        nativeFileSystem().appendAll(log, kHeld);
    }
};

// The log after a run: whole lines; every line another program appended, once; the held record
// last; and, besides them, the old log or the new one, exactly.
void expectNothingLostOrTorn(const Replacement& run, std::size_t mayMiss)
{
    const std::string after = readFile(run.log);
    const std::vector<std::string> lines = linesOf(after);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_TRUE(line.ends_with("\r\n")) << "a torn line: \"" << line << "\"";
    EXPECT_EQ(lines.back(), kHeld);
    EXPECT_EQ(countOf(lines, kHeld), 1u);
    EXPECT_EQ(countOf(lines, kAfterTheReading), 1u);
    EXPECT_EQ(run.writer.failed, 0);
    std::size_t missing = 0;
    for (const std::string& line : run.writer.lines) {
        const std::size_t found = countOf(lines, line);
        EXPECT_LE(found, 1u) << line;
        missing += found == 0 ? 1 : 0;
    }
    EXPECT_LE(missing, mayMiss) << after;
    std::vector<std::string> rest;
    for (const std::string& line : lines)
        if (line != kHeld && line != kAfterTheReading &&
            std::find(run.writer.lines.begin(), run.writer.lines.end(), line) ==
                run.writer.lines.end())
            rest.push_back(line);
    const std::string base = joined(rest);
    if (run.done)
        EXPECT_EQ(base, kNewLog) << after;
    else
        EXPECT_EQ(base, kOldLog) << after;

    // The backup: the whole old log where it was kept, else the older one untouched.
    const std::string backup = readFile(run.backup);
    if (run.done && run.done->keptAs == run.backup)
        EXPECT_TRUE(backup.starts_with(kOldLog + kAfterTheReading)) << backup;
    else
        EXPECT_EQ(backup, kOlderBackup);

    // Temporary files stay only where removing one was the step that failed (the next
    // replacement removes them), or where the kept log could not take its name (it says so).
    const auto nameOf = [](const std::string& path) {
        return path.substr(path.find_last_of("/\\") + 1);
    };
    std::vector<std::string> allowed = {nameOf(run.leftover)};
    if (run.done && !run.done->keptAs.empty() && run.done->keptAs != run.backup)
        allowed.push_back(nameOf(run.done->keptAs));
    if (run.failed != FileStep::Remove) {
        for (const std::string& name : test::temporariesOf(run.log))
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
        for (const std::string& name : test::temporariesOf(run.backup))
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
    }
}

class ReplacementSteps : public ::testing::TestWithParam<Way> {};

// Run once to count the steps, then once with each step failing in turn.
TEST_P(ReplacementSteps, AFailureAtAnyStepLeavesTheOldOrTheNewLogAndLosesNothing)
{
    const Way& way = GetParam();
    int total = 0;
    {
        const Replacement run(way, 0);
        ASSERT_TRUE(run.done.has_value()) << run.error;
        EXPECT_FALSE(run.writer.lines.empty());
        expectNothingLostOrTorn(run, mayMiss(way));
        EXPECT_EQ(run.done->keptAs.empty(), !way.keepOld);
        total = run.steps.steps();
        ASSERT_GT(total, 10);
    }
    int failedReplacements = 0;
    for (int n = 1; n <= total; ++n) {
        const Replacement run(way, n);
        SCOPED_TRACE("fails at step " + std::to_string(n) + " of " + std::to_string(total) + " (" +
                     test::nameOf(run.failed) + "): " + (run.done ? "replaced" : run.error));
        expectNothingLostOrTorn(run, mayMiss(way));
        if (run.done)
            EXPECT_GT(run.done->carriedOverBytes, kAfterTheReading.size());
        else
            ++failedReplacements;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(failedReplacements, 5);
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplacementSteps, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return std::string(way.param.name);
                         });

// replaceDurably() the same way: the old target or the new one, whole, and no temporary left.
TEST(LogReplacement, ADurableReplacementFailingAtAnyStepLeavesTheOldOrTheNewTarget)
{
    const auto replace = [](int failAt, std::string& after, bool& replaced, bool& leftOne) {
        TempDir dir;
        const std::string target = dir.file("Kuvra.log");
        writeFile(target, kOldLog);
        writeFile(dir.file("Kuvra.swp"), kNewLog);
        FaultyFilePrimitives steps(nativeFilePrimitives());
        steps.failAtStep(failAt);
        try {
            replaceDurably(steps, dir.file("Kuvra.swp"), target);
            replaced = true;
        } catch (const FileError&) {
            replaced = false;
        }
        after = readFile(target);
        leftOne = !test::temporariesOf(target).empty();
        return steps.steps();
    };
    std::string after;
    bool replaced = false;
    bool leftOne = false;
    const int total = replace(0, after, replaced, leftOne);
    ASSERT_TRUE(replaced);
    ASSERT_GT(total, 5);
    int failed = 0;
    for (int n = 1; n <= total; ++n) {
        replace(n, after, replaced, leftOne);
        SCOPED_TRACE("fails at step " + std::to_string(n) + " of " + std::to_string(total));
        EXPECT_EQ(after, replaced ? kNewLog : kOldLog);
        EXPECT_FALSE(leftOne);
        failed += replaced ? 0 : 1;
    }
    EXPECT_GT(failed, 3);
}

// A whole refresh while another program appends to the log at every step of the replacement:
// every line it wrote is in the new log, after the compacted records.
TEST(LogReplacement, AnotherProgramAppendingDuringARefreshLosesNoLine)
{
    TempDir dir;
    const RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    writeFile(paths.log, "2024020309051\r\n2024020309000\r\n");
    test::FakeClock clock({2024, 2, 3, 9, 7, 0});
    test::FaultyFileSystem files(nativeFileSystem());
    OutsideWriter writer(paths.log, holdsAcrossTheRename());
    files.steps().beforeStep = [&](int, FileStep) { writer.step(); };
    RefreshJob refresh(clock, files, paths, nullptr, {.runEvents = [] {}});
    const RefreshResult result = refresh.run();
    files.steps().beforeStep = nullptr;
    writer.finish();
    ASSERT_EQ(result.status, RefreshResult::Status::Done) << result.error;
    ASSERT_GT(writer.lines.size(), 5u);
    EXPECT_EQ(writer.failed, 0);
    const std::string after = readFile(paths.log);
    const std::string records = "2024020309000\r\n2024020309051\r\n";
    EXPECT_TRUE(after.starts_with(records)) << after;
    const std::vector<std::string> lines = linesOf(after);
    EXPECT_EQ(lines.size(), 2 + writer.lines.size()) << after;
    for (const std::string& line : writer.lines)
        EXPECT_EQ(countOf(lines, line), 1u) << line << " in\n" << after;
    EXPECT_GT(result.carriedOverBytes, 0u);
}

// The files of a refresh over a log of two records that gained a third, earlier one: what
// each file holds before and after, taken from refreshes that nothing disturbs.
struct RefreshFiles {
    std::string log, page, swap;
    bool operator==(const RefreshFiles&) const = default;
};

const LocalDateTime kRefreshDay{2024, 2, 3, 9, 22, 0};
const std::string kTwoRecords = "2024020309000\r\n2024020309051\r\n";
const std::string kThirdRecord = "2024020308551\r\n";  // earlier: the new log is in another order

RefreshFiles filesIn(const RefreshPaths& paths)
{
    const auto read = [](const std::string& path) {
        return std::filesystem::exists(path) ? readFile(path) : std::string("(missing)");
    };
    return {read(paths.log), read(paths.chart), read(paths.swap)};
}

RefreshPaths pathsIn(const TempDir& dir)
{
    return {dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
}

// A folder refreshed once over two records, to which the third record was then appended.
void prepareSecondRefresh(const TempDir& dir)
{
    const RefreshPaths paths = pathsIn(dir);
    writeFile(paths.log, kTwoRecords);
    test::FakeClock clock(kRefreshDay);
    RefreshJob first(clock, nativeFileSystem(), paths, nullptr, {});
    ASSERT_EQ(first.run().status, RefreshResult::Status::Done);
    writeFile(paths.log, kTwoRecords + kThirdRecord);
}

std::vector<std::string> temporariesIn(const RefreshPaths& paths)
{
    std::vector<std::string> all;
    for (const std::string& target : {paths.log, paths.chart, paths.swap})
        for (const std::string& name : test::temporariesOf(target))
            all.push_back(name);
    return all;
}

// A refresh failing at any step of its writing of the page and the swap file, or of their
// renames and the log's replacement, leaves each file old or new, whole, never empty: the page is
// new only with the swap file and the log new, and the log is old only with both files old. The
// temporary files are removed, and those a failing removal left go at the next refresh.
TEST(PageReplacement, ARefreshFailingAtAnyStepLeavesOldOrNewFilesNeverEmptyOnes)
{
    RefreshFiles before, after;
    {
        TempDir dir;
        prepareSecondRefresh(dir);
        before = filesIn(pathsIn(dir));
        test::FakeClock clock(kRefreshDay);
        RefreshJob second(clock, nativeFileSystem(), pathsIn(dir), nullptr, {});
        ASSERT_EQ(second.run().status, RefreshResult::Status::Done);
        after = filesIn(pathsIn(dir));
    }
    ASSERT_TRUE(before.page != after.page);
    ASSERT_TRUE(before.swap != after.swap);
    ASSERT_EQ(after.swap, kThirdRecord + kTwoRecords);
    ASSERT_EQ(after.log, after.swap);

    // A fault: an operation of the file system (on paths containing `part`), or the nth step of
    // the replacement's primitives; `alsoRemove`: the removal of the temporaries fails as well.
    struct Fault {
        std::string what;
        test::FileOp op;
        int nth;
        std::string part;
        int step;  // > 0: the nth primitive step instead
        bool alsoRemove;
    };
    std::vector<Fault> faults = {
        {"creating the page", test::FileOp::Create, 1, "Kuvra.html", 0, false},
        {"creating the swap file", test::FileOp::Create, 1, "Kuvra.swp", 0, false},
        {"the page's first write", test::FileOp::Write, 1, "Kuvra.html", 0, false},
        {"a write in the page's middle", test::FileOp::Write, 400, "Kuvra.html", 0, false},
        {"the swap file's write", test::FileOp::Write, 1, "Kuvra.swp", 0, false},
        {"closing the page", test::FileOp::Close, 1, "Kuvra.html", 0, false},
        {"closing the swap file", test::FileOp::Close, 1, "Kuvra.swp", 0, false},
        {"closing the swap file, and the removals", test::FileOp::Close, 1, "Kuvra.swp", 0, true},
    };
    int steps = 0;
    {
        TempDir dir;
        prepareSecondRefresh(dir);
        test::FaultyFileSystem files(nativeFileSystem());
        test::FakeClock clock(kRefreshDay);
        RefreshJob second(clock, files, pathsIn(dir), nullptr, {});
        ASSERT_EQ(second.run().status, RefreshResult::Status::Done);
        steps = files.steps().steps();
    }
    ASSERT_GT(steps, 10);
    for (int n = 1; n <= steps; ++n)
        faults.push_back(
            {"primitive step " + std::to_string(n), test::FileOp::Open, 0, "", n, false});

    int failed = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        TempDir dir;
        prepareSecondRefresh(dir);
        const RefreshPaths paths = pathsIn(dir);
        test::FaultyFileSystem files(nativeFileSystem());
        if (fault.step > 0)
            files.steps().failAtStep(fault.step);
        else
            files.fail(fault.op, fault.nth, fault.part);
        if (fault.alsoRemove)
            files.fail(test::FileOp::Remove, 0);
        test::FakeClock clock(kRefreshDay);
        RefreshJob second(clock, files, paths, nullptr, {});
        const RefreshResult result = second.run();
        const bool removalFailed =
            fault.alsoRemove ||
            (fault.step > 0 && files.steps().trace.size() >= static_cast<std::size_t>(fault.step) &&
             files.steps().trace[static_cast<std::size_t>(fault.step - 1)] == FileStep::Remove);
        const RefreshFiles now = filesIn(paths);
        failed += result.status == RefreshResult::Status::Done ? 0 : 1;

        EXPECT_TRUE(now.log == before.log || now.log == after.log) << now.log;
        EXPECT_TRUE(now.page == before.page || now.page == after.page)
            << "a page of " << now.page.size() << " bytes";
        EXPECT_TRUE(now.swap == before.swap || now.swap == after.swap) << now.swap;
        if (now.page == after.page) {
            EXPECT_TRUE(now.swap == after.swap && now.log == after.log);
        }
        if (now.log == before.log) {
            EXPECT_TRUE(now.page == before.page && now.swap == before.swap);
        }
        if (result.status == RefreshResult::Status::Done) {
            EXPECT_TRUE(now == after) << "a refresh that succeeded left old files";
        }
        if (!removalFailed) {
            EXPECT_EQ(temporariesIn(paths), std::vector<std::string>{});
        }

        // The next refresh, undisturbed, cleans up after it.
        files.clearFaults();
        files.steps().clearFaults();
        ASSERT_EQ(second.run().status, RefreshResult::Status::Done);
        EXPECT_TRUE(filesIn(paths) == after) << "the next refresh left old files";
        EXPECT_EQ(temporariesIn(paths), std::vector<std::string>{});
    }
    EXPECT_GT(failed, 10);
}

// A reader of the page (the pane loading it) between any two steps of repeated refreshes, each
// over a log that gained a record, finds the page of the refresh before or of this one, whole:
// never an empty or partial page.
TEST(PageReplacement, AReaderBetweenAnyTwoStepsFindsAWholePage)
{
    TempDir dir;
    const RefreshPaths paths = pathsIn(dir);
    prepareSecondRefresh(dir);
    test::FaultyFileSystem files(nativeFileSystem());
    std::vector<std::string> seen;  // by the reader during the current refresh
    int writes = 0;
    const auto look = [&] {
        if (std::filesystem::exists(paths.chart))
            seen.push_back(readFile(paths.chart));
    };
    files.beforeOperation = [&](test::FileOp op, const std::string&) {
        // Every operation but the page's many small writes, of which every 50th.
        if (op != test::FileOp::Write || ++writes % 50 == 0)
            look();
    };
    files.steps().beforeStep = [&](int, FileStep) { look(); };
    test::FakeClock clock(kRefreshDay);
    RefreshJob refresh(clock, files, paths, nullptr, {});
    std::string previous = readFile(paths.chart);
    std::size_t looks = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("refresh " + std::to_string(round + 1));
        seen.clear();
        ASSERT_EQ(refresh.run().status, RefreshResult::Status::Done);
        const std::string now = readFile(paths.chart);
        ASSERT_TRUE(now != previous) << "the page did not change";
        for (const std::string& page : seen)
            EXPECT_TRUE(page == previous || page == now) << "a page of " << page.size() << " bytes";
        looks += seen.size();
        previous = now;
        // An earlier slot's record, so that the next page differs.
        const std::string minute =
            round < 2 ? "0" + std::to_string(5 * round) : std::to_string(5 * round);
        writeFile(paths.log, readFile(paths.log) + "2024020308" + minute + "1\r\n");
    }
    EXPECT_GT(looks, 50u);
}

}  // namespace
}  // namespace kuvra::faults
