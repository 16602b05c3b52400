// Folders and logs that the user may not write or read, with real file modes: the refresh, the
// sampler and kuvra-refresh each report what they cannot do, and the log is never lost. The
// checks run as an ordinary user (nobody when the suite runs as root, whom root's override of
// modes does not help), and every mode is the same for owner, group and others, so that a case
// means the same on both sides.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "app/recorder.h"
#include "fault_support.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"
#include "support/unprivileged.h"

namespace kuvra::faults {
namespace {

using Status = RefreshResult::Status;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};
const LocalDateTime kDueTick{2024, 2, 3, 14, 40, 0};
const std::string kSample = "2024020314400\r\n";
constexpr int kNoLog = -1;

struct FolderCase {
    const char* name;
    mode_t folderMode;
    int logMode;          // kNoLog: there is no log
    const char* failsOn;  // the file the refresh names in its report
    bool sampleLands;     // the sample is appended at once; otherwise it waits with the reason
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

const FolderCase kCases[] = {
    {"UnwritableFolderWritableLog", 0555, 0666, "Kuvra.html", true},
    {"UnwritableFolderReadOnlyLog", 0555, 0444, "Kuvra.html", false},
    {"UnwritableFolderWithoutLog", 0555, kNoLog, "Kuvra.html", false},
    {"UnreadableLog", 0777, 0000, "Kuvra.log", false},
    {"WriteOnlyLog", 0777, 0222, "Kuvra.log", true},
};

// A folder set up as `c` says, holding `log` unless the case has none.
void prepare(const TempDir& dir, const FolderCase& c, const std::string& log)
{
    if (c.logMode != kNoLog) {
        writeFile(dir.file("Kuvra.log"), log);
        ::chmod(dir.file("Kuvra.log").c_str(), static_cast<mode_t>(c.logMode));
    }
    ::chmod(dir.path().c_str(), c.folderMode);
}

// What an ordinary user can read of `path` now, however its mode stands.
std::string contentOf(const std::string& path)
{
    ::chmod(path.c_str(), 0644);
    return readFile(path);
}

// Runs `checks` as the ordinary user; "" when they held, else what went wrong.
std::string asOrdinaryUser(const std::function<std::string()>& checks)
{
    TempDir scratch;
    ::chmod(scratch.path().c_str(), 0777);
    const std::string out = scratch.file("problem");
    const int code = test::runUnprivileged([&] {
        const std::string problem = checks();
        if (problem.empty())
            return 0;
        writeFile(out, problem);
        return 1;
    });
    if (code == 0)
        return "";
    if (code == 1 && exists(out))
        return readFile(out);
    return "the unprivileged child failed (" + std::to_string(code) + ")";
}

class FolderPermissions : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderPermissions, TheRefreshReportsItTheLogIsKeptAndTheSampleLandsOrWaits)
{
    const FolderCase& c = GetParam();
    const std::string log = logText(fullDays(kToday, 91, 3));
    TempDir dir;
    prepare(dir, c, log);

    const std::string problem = asOrdinaryUser([&]() -> std::string {
        test::FakeClock clock(kToday);
        test::FakeScreenSaver screenSaver;
        Recorder recorder(clock, screenSaver, nativeFileSystem(), Recorder::Hooks{});
        recorder.openFolder(dir.path());
        const RefreshResult result = recorder.refresh();
        if (result.status != Status::Failed || result.logReplaced)
            return "the refresh did not fail cleanly";
        if (result.error.find(dir.file(c.failsOn)) == std::string::npos ||
            result.error.find("Permission denied") == std::string::npos)
            return "the report does not name the file and the reason: " + result.error;
        // A failed refresh leaves the page and swap file as they were (here: none), and no
        // temporary file of theirs.
        for (const char* name : {"Kuvra.html", "Kuvra.swp"}) {
            if (exists(dir.file(name)))
                return std::string(name) + " appeared";
            if (!test::temporariesOf(dir.file(name)).empty())
                return std::string("a temporary of ") + name + " was left";
        }

        clock.set(kDueTick);
        recorder.timerFired();  // the tick in the due second
        if (c.sampleLands)
            return recorder.waitingRecords() == 0
                       ? ""
                       : "the sample did not land: " + recorder.lastAppendError().value_or("");
        if (recorder.waitingRecords() != 1)
            return "the sample is not waiting";
        if (recorder.lastAppendError().value_or("").find("Permission denied") == std::string::npos)
            return "the waiting sample has no clear reason";
        return "";
    });
    EXPECT_EQ(problem, "");

    const std::string expected = c.logMode == kNoLog ? "" : log + (c.sampleLands ? kSample : "");
    if (c.logMode == kNoLog) {
        EXPECT_FALSE(exists(dir.file("Kuvra.log")));
    } else {
        EXPECT_EQ(contentOf(dir.file("Kuvra.log")), expected);
    }
    account(std::string("permissions, ") + c.name, 1, lineCount(expected),
            c.logMode == kNoLog ? 0 : missingLines(expected, contentOf(dir.file("Kuvra.log"))));
}

// kuvra-refresh, run as a user runs it on the same folder, fails with one line that names the
// file and the reason, and keeps the log.
TEST_P(FolderPermissions, TheRefreshToolFailsWithOneLineAndKeepsTheLog)
{
    const FolderCase& c = GetParam();
    const std::string log = logText(fullDays(kToday, 91, 4));
    TempDir scratch;
    ::chmod(scratch.path().c_str(), 0777);
    TempDir dir;
    prepare(dir, c, log);
    // The folder is the tool's user's own, which others may not write into (the tool keeps no
    // files in any other): what it may not do there is what the case's modes forbid.
    ::chmod(dir.path().c_str(), c.folderMode & ~0022u);
    std::string command;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        command = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const std::string errors = scratch.file("stderr.txt");
    command += std::string("env LD_PRELOAD=") + KUVRA_FAKETIME_LIB +
               " FAKETIME='@2024-02-03 14:37:12' FAKETIME_DONT_FAKE_MONOTONIC=1 " +
               KUVRA_REFRESH_TOOL + " '" + dir.path() + "' 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = readFile(errors);
    EXPECT_NE(text.find(dir.file(c.failsOn)), std::string::npos) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    if (c.logMode == kNoLog)
        EXPECT_FALSE(exists(dir.file("Kuvra.log")));
    else
        EXPECT_EQ(contentOf(dir.file("Kuvra.log")), log);
}

INSTANTIATE_TEST_SUITE_P(Modes, FolderPermissions, testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kuvra::faults
