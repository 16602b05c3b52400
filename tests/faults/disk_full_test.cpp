// A full disk during the page, the swap file, the log's replacement and a sample's append.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/recorder.h"
#include "fault_support.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"

namespace kuvra::faults {
namespace {

using Status = RefreshResult::Status;
using test::exists;
using test::FakeClock;
using test::FakeScreenSaver;
using test::FaultyFileSystem;
using test::FileOp;
using test::readFile;
using test::TempDir;
using test::writeFile;

const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};
const std::string kNoSpace = "No space left on device";

// The program's recorder on an application folder; one sample falls due during the walk.
struct Wiring {
    Wiring(FileSystem& files, const std::string& folder)
        : recorder(clock, screenSaver, files,
                   Recorder::Hooks{.refresh = {.runEvents =
                                                   [this] {
                                                       if (++yields == 5000) {
                                                           clock.set({2024, 2, 3, 14, 35, 0});
                                                           recorder.timerFired();
                                                       }
                                                   },
                                               .show =
                                                   [this](const PageAddress& page) {
                                                       shown.push_back(page.path + "#" +
                                                                       page.fragment);
                                                   }}})
    {
        recorder.openFolder(folder);
        screenSaver.answer = 1;
    }
    // The clock starts in the minute before the sample; the refresh's day is kToday's.
    FakeClock clock{{2024, 2, 3, 14, 34, 50}};
    FakeScreenSaver screenSaver;
    Recorder recorder;
    const RefreshPaths& paths = recorder.paths();
    int yields = 0;
    std::vector<std::string> shown;
};

const std::string kSample = "2024020314351\r\n";

std::vector<Record> recordsBefore()
{
    std::vector<Record> records = fullDays(kToday, 91, 5);
    std::vector<Record> older = fullDays(addDays(kToday, -95), 3, 9);
    records.insert(records.begin(), older.begin(), older.end());
    return records;
}

// Which of the three files a refresh's error names.
std::string failedFile(const std::string& error)
{
    if (error.find("Kuvra.log.tmp") != std::string::npos)
        return "replacement";
    if (error.find("Kuvra.log.bak") != std::string::npos)
        return "kept log";
    if (error.find("Kuvra.swp") != std::string::npos)
        return "swap";
    if (error.find("Kuvra.html") != std::string::npos)
        return "page";
    return "other";
}

// Writes `text` to the file `path` (a process's id map); false when the system refuses.
bool writeMap(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Gives the calling process a mount namespace of its own: directly as root, and for an ordinary
// user inside a user namespace of its own in which it is root (its own uid mapped to 0).
bool unshareMounts()
{
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !writeMap("/proc/self/setgroups", "deny") ||
            !writeMap("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeMap("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `body` in a child process with a mount namespace of its own, so that the file systems it
// mounts vanish with it. Returns what the body wrote to `report`, or "skip: ..." when the child
// cannot have its own mounts (no unshare here, or user namespaces are off).
std::string inOwnMountNamespace(const std::function<void(std::ostream& report)>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "skip: no pipe";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return "skip: no fork";
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::ostringstream report;
        if (!unshareMounts()) {
            report << "skip: cannot have a mount namespace of its own";
        } else {
            try {
                body(report);
            } catch (const std::exception& error) {
                report << "problem: " << error.what() << "\n";
            }
        }
        const std::string text = report.str();
        [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        text += "\nproblem: the child process died";
    return text;
}

bool mountSmallDisk(const std::string& at, std::size_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// True when every file `error` names is named by its whole path, in `folder` (an absolute path).
bool namesWholePaths(const std::string& error, const std::string& folder)
{
    const std::string whole = folder + "/";
    for (std::size_t at = error.find("Kuvra."); at != std::string::npos;
         at = error.find("Kuvra.", at + 1)) {
        if (at < whole.size() || error.compare(at - whole.size(), whole.size(), whole) != 0)
            return false;
        const std::size_t start = at - whole.size();
        if (start > 0 && error[start - 1] != ' ')
            return false;  // "./..." or "../..": part of a relative path
    }
    return true;
}

// The disk fills at every point of a refresh in turn: a small file system of growing size, one
// refresh on each, run as kuvra-refresh is in the folder (named "."). Whatever fails, the log is
// the old or the new one with the sample after it, the message names the file that could not be
// written by its whole path, and no temporary file is left. Also with a line that is not a record,
// for which the old log is kept as Kuvra.log.bak: by a second name, or, for a log of another user's
// (as root), by a copy.
enum class OldLog {
    NotKept,
    KeptByName,
    KeptByCopy
};

class DiskFilling : public testing::TestWithParam<OldLog> {};

TEST_P(DiskFilling, AtEveryPointOfARefreshNothingIsLost)
{
    const bool keepsTheOldLog = GetParam() != OldLog::NotKept;
    const bool theirs = GetParam() == OldLog::KeptByCopy;
    const std::vector<Record> records = recordsBefore();
    const std::string oldLog = logText(records) + (keepsTheOldLog ? "not a record\r\n" : "");
    const std::string newLog = compacted(records, kToday);
    // The sizes a refresh writes, from one on an ordinary folder.
    TempDir sizes;
    writeFile(sizes.file("Kuvra.log"), oldLog);
    Wiring probe(nativeFileSystem(), sizes.path());
    ASSERT_EQ(probe.recorder.refresh().status, Status::Done);
    const std::size_t pageSize = readFile(sizes.file("Kuvra.html")).size();
    const std::size_t swapSize = newLog.size();

    TempDir mountPoint;
    const std::string report = inOwnMountNamespace([&](std::ostream& out) {
        int runs = 0;
        long checked = 0, lost = 0;
        std::map<std::string, int> failures;
        const std::size_t from = oldLog.size() + 8192;
        const std::size_t to =
            oldLog.size() * (theirs ? 2 : 1) + pageSize + 2 * swapSize + 128 * 1024;
        for (std::size_t size = from; size <= to; size += 16 * 1024) {
            if (!mountSmallDisk(mountPoint.path(), size)) {
                out << "skip: cannot mount a tmpfs\n";
                return;
            }
            const std::string where = "size " + std::to_string(size) + ": ";
            writeFile(mountPoint.file("Kuvra.log"), oldLog);
            if (theirs && ::chown(mountPoint.file("Kuvra.log").c_str(), 65534, 65534) != 0)
                out << "problem: cannot hand the log to another user\n";
            // The folder as kuvra-refresh run in it names it: ".".
            if (::chdir(mountPoint.path().c_str()) != 0)
                out << "problem: cannot enter the folder\n";
            Wiring wiring(nativeFileSystem(), ".");
            const RefreshResult result = wiring.recorder.refresh();
            ++runs;
            std::string expected;
            if (result.status == Status::Done) {
                ++failures["none"];
                expected = newLog;
            } else {
                ++failures[failedFile(result.error)];
                expected = oldLog;
                if (result.error.find(kNoSpace) == std::string::npos ||
                    failedFile(result.error) == "other" ||
                    !namesWholePaths(result.error, mountPoint.path()))
                    out << "problem: " << where << "unclear error \"" << result.error << "\"\n";
                if (result.logReplaced)
                    out << "problem: " << where << "failed yet replaced the log\n";
            }
            for (const std::string& target : {wiring.paths.log, wiring.paths.log + ".bak",
                                              wiring.paths.chart, wiring.paths.swap})
                if (!test::temporariesOf(target).empty())
                    out << "problem: " << where << "a .tmp of " << target << " is left\n";
            std::string log = readFile(wiring.paths.log);
            // A refresh that failed early ended before the sample fell due.
            const std::string sample = wiring.yields >= 5000 ? kSample : "";
            if (wiring.recorder.waitingRecords() == 1) {
                // The sample's append found the disk full too: it waits, and the log is whole.
                if (!wiring.recorder.lastAppendError() ||
                    wiring.recorder.lastAppendError()->find(kNoSpace) == std::string::npos)
                    out << "problem: " << where << "a waiting sample without the reason\n";
                if (log != expected)
                    out << "problem: " << where << "the log changed under a failed append\n";
            } else if (log != expected + sample) {
                out << "problem: " << where << "the log is not the "
                    << (expected == newLog ? "new" : "old") << " one followed by the sample\n";
            }
            // Room again: the waiting sample lands at the next try.
            ::unlink(wiring.paths.chart.c_str());
            ::unlink(wiring.paths.swap.c_str());
            ::unlink((wiring.paths.log + ".bak").c_str());
            if (!wiring.recorder.finish())
                out << "problem: " << where << "the sample still cannot land\n";
            log = readFile(wiring.paths.log);
            checked += lineCount(expected + sample);
            lost += missingLines(expected + sample, log);
            // The old log's line that is not a record stays in it while it is not replaced.
            if (const std::size_t at = log.find("not a record\r\n"); at != std::string::npos)
                log.erase(at, 14);
            if (const std::string problem = wholeRecordsProblem(log, true); !problem.empty())
                out << "problem: " << where << problem << "\n";
            [[maybe_unused]] const int left = ::chdir("/");
            ::umount(mountPoint.path().c_str());
        }
        out << "figures: " << runs << " " << checked << " " << lost << "\n";
        for (const auto& [file, count] : failures)
            out << "failed at " << file << ": " << count << "\n";
    });
    if (report.rfind("skip:", 0) == 0)
        GTEST_SKIP() << report;
    EXPECT_EQ(report.find("problem:"), std::string::npos) << report;
    for (const char* point :
         {"failed at page", "failed at swap", "failed at replacement", "failed at none"})
        EXPECT_NE(report.find(point), std::string::npos)
            << "the disk never filled at: " << point << "\n"
            << report;
    long runs = 0, checked = 0, lost = 0;
    std::istringstream(report.substr(report.find("figures: ") + 9)) >> runs >> checked >> lost;
    std::printf("%s", report.c_str());
    account(!keepsTheOldLog ? "disk full on a tmpfs, every point of a refresh"
            : theirs        ? "disk full on a tmpfs, every point of a refresh copying the old log"
                            : "disk full on a tmpfs, every point of a refresh keeping the old log",
            runs, checked, lost);
    EXPECT_EQ(lost, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Log, DiskFilling,
    // A log of another user's, kept by a copy, can be made by root only.
    ::geteuid() == 0 ? testing::ValuesIn(std::vector<OldLog>{OldLog::NotKept, OldLog::KeptByName,
                                                             OldLog::KeptByCopy})
                     : testing::ValuesIn(std::vector<OldLog>{OldLog::NotKept, OldLog::KeptByName}),
    [](const testing::TestParamInfo<OldLog>& param) {
        return param.param == OldLog::NotKept      ? std::string("NotKept")
               : param.param == OldLog::KeptByName ? std::string("KeptByName")
                                                   : std::string("KeptByCopy");
    });

TEST(DiskFull, ASampleOnAFullDiskWaitsAndLandsInOrder)
{
    TempDir mountPoint;
    const std::string report = inOwnMountNamespace([&](std::ostream& out) {
        if (!mountSmallDisk(mountPoint.path(), 64 * 1024)) {
            out << "skip: cannot mount a tmpfs\n";
            return;
        }
        const std::string log = mountPoint.file("Kuvra.log");
        // 273 records, 4,095 bytes: one byte of the next record still fits in the last block,
        // the rest needs a block that is not there.
        std::vector<Record> records = fullDays({2024, 2, 3, 14, 30, 0}, 1, 12);
        records.resize(273);
        const std::string before = logText(records);
        writeFile(log, before);
        // Fill every block that is left.
        {
            std::FILE* filler = std::fopen(mountPoint.file("filler").c_str(), "wb");
            const std::string block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                   std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }
        FakeClock clock{{2024, 2, 3, 23, 0, 0}};
        FakeScreenSaver screenSaver;
        Recorder recorder(clock, screenSaver, nativeFileSystem(), Recorder::Hooks{});
        recorder.openFolder(mountPoint.path());
        recorder.timerFired();
        if (recorder.waitingRecords() == 0) {
            out << "problem: the append found room on a full disk\n";
            return;
        }
        if (!recorder.lastAppendError() ||
            recorder.lastAppendError()->find(kNoSpace) == std::string::npos)
            out << "problem: no clear reason: " << recorder.lastAppendError().value_or("none")
                << "\n";
        if (readFile(log) != before)
            out << "problem: the failed append changed the log\n";
        ::unlink(mountPoint.file("filler").c_str());
        clock.set({2024, 2, 3, 23, 5, 0});
        screenSaver.answer = 1;
        recorder.timerFired();
        const std::string expected = before + "2024020323000\r\n2024020323051\r\n";
        if (readFile(log) != expected)
            out << "problem: the log after the space came back: " << readFile(log) << "\n";
        if (recorder.waitingRecords() != 0)
            out << "problem: records still wait\n";
        out << "figures: 1 " << lineCount(expected) << " " << missingLines(expected, readFile(log))
            << "\n";
    });
    if (report.rfind("skip:", 0) == 0)
        GTEST_SKIP() << report;
    EXPECT_EQ(report.find("problem:"), std::string::npos) << report;
    long runs = 0, checked = 0, lost = 0;
    std::istringstream(report.substr(report.find("figures: ") + 9)) >> runs >> checked >> lost;
    account("sample on a full tmpfs", runs, checked, lost);
}

// Every point of a refresh and of a sample where the file layer can refuse (a full disk, an I/O
// error): the failure is reported with the file and the system's reason, the log stays the old
// one, a sample that fell due meanwhile lands after it, no temporary copy is left, and once the
// disk has room the next tick and the next refresh work again. Where a file system of the test's
// own can be mounted, the cases above fill a real one at every point as well.
struct FaultPoint {
    const char* name;
    FileOp op;
    int nth;
    const char* pathPart;
    bool shortWrite;  // the write passes half of its bytes before it fails
};

void PrintTo(const FaultPoint& point, std::ostream* out)
{
    *out << point.name;
}

class FaultAt : public ::testing::TestWithParam<FaultPoint> {};

TEST_P(FaultAt, TheLogAndTheSampleSurvive)
{
    const std::vector<Record> records = recordsBefore();
    const std::string oldLog = logText(records);
    TempDir app;
    writeFile(app.file("Kuvra.log"), oldLog);
    FaultyFileSystem files(nativeFileSystem());
    const FaultPoint& at = GetParam();
    files.fail(at.op, at.nth, at.pathPart, kNoSpace, at.shortWrite);
    Wiring wiring(files, app.path());
    RefreshResult result;
    EXPECT_NO_THROW(result = wiring.recorder.refresh());
    // The sample falls due at the 5000th yield; a fault before the page walk comes first.
    const std::string held = wiring.yields >= 5000 ? kSample : "";
    std::string expected = oldLog;
    if (at.op == FileOp::Append) {
        EXPECT_EQ(result.status, Status::Done);
        expected = compacted(records, kToday);
        EXPECT_EQ(wiring.recorder.waitingRecords(), 1u);
        ASSERT_TRUE(wiring.recorder.lastAppendError().has_value());
        EXPECT_NE(wiring.recorder.lastAppendError()->find(kNoSpace), std::string::npos);
        EXPECT_EQ(readFile(wiring.paths.log), expected);
        EXPECT_EQ(wiring.shown.size(), 1u);
    } else {
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_FALSE(result.logReplaced);
        EXPECT_NE(result.error.find(kNoSpace), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(at.pathPart), std::string::npos) << result.error;
        EXPECT_EQ(readFile(wiring.paths.log), expected + held);
        EXPECT_EQ(wiring.shown, std::vector<std::string>{});
    }
    EXPECT_EQ(test::temporariesOf(wiring.paths.log), std::vector<std::string>{});

    // The disk has room again: the next due tick brings whatever waits, in order, and the next
    // refresh compacts everything.
    files.clearFaults();
    wiring.clock.set({2024, 2, 3, 14, 40, 0});
    wiring.screenSaver.answer = 0;
    wiring.recorder.timerFired();
    const std::string sampled = at.op == FileOp::Append ? kSample : held;
    const std::string log = readFile(wiring.paths.log);
    EXPECT_EQ(log, expected + sampled + "2024020314400\r\n");
    EXPECT_EQ(wholeRecordsProblem(log, true), "");
    wiring.yields = 5000;  // no further sample falls due during the next refresh
    EXPECT_EQ(wiring.recorder.refresh().status, Status::Done);
    std::vector<Record> all = records;
    if (!sampled.empty())
        all.push_back({sampled.substr(0, 12), sampled[12]});
    all.push_back({"202402031440", '0'});
    EXPECT_EQ(readFile(wiring.paths.log), compacted(all, kToday));
    account(std::string("fault injected: ") + at.name, 1, lineCount(expected) + 2,
            missingLines(expected + sampled + "2024020314400\r\n", log));
}

INSTANTIATE_TEST_SUITE_P(
    Points, FaultAt,
    ::testing::Values(FaultPoint{"CreatePage", FileOp::Create, 1, "Kuvra.html", false},
                      FaultPoint{"CreateSwap", FileOp::Create, 1, "Kuvra.swp", false},
                      FaultPoint{"WritePage", FileOp::Write, 3, "Kuvra.html", false},
                      FaultPoint{"ShortWritePage", FileOp::Write, 8, "Kuvra.html", true},
                      FaultPoint{"ShortWriteSwap", FileOp::Write, 2, "Kuvra.swp", true},
                      FaultPoint{"ClosePage", FileOp::Close, 1, "Kuvra.html", false},
                      FaultPoint{"CloseSwap", FileOp::Close, 1, "Kuvra.swp", false},
                      FaultPoint{"ReplaceLog", FileOp::Replace, 1, "Kuvra.log", false},
                      FaultPoint{"SampleAppend", FileOp::Append, 1, "Kuvra.log", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kuvra::faults
