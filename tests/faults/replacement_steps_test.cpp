// The log replacement step by step: a failure at any one of its steps leaves the old log or the
// new one, never a mix, and loses nothing that another program appended meanwhile, nor the
// records the refresh held, which the caller appends afterwards.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace kuvra::faults
