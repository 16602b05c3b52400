// Hostile logs and folders that need POSIX to be made: links and FIFOs at the program's names, and
// a 2 GB line in a sparse file, measured by a child's peak memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_support.h"
#include "hostile_app.h"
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

// Another user who can write the folder puts a link at one of the program's names, aiming at a
// file of the victim's. The refresh and the sampler refuse it and never touch that file.
TEST(HostileFolder, ALinkAtAnyOfTheProgramsNamesLeavesItsTargetUnchanged)
{
    for (const char* name : {"Kuvra.log", "Kuvra.html", "Kuvra.swp"}) {
        SCOPED_TRACE(name);
        App app;
        TempDir home;
        const std::string victim = home.file(".bashrc");
        writeFile(victim, "export PATH=/usr/bin\n");
        const std::string log = logText(fullDays(kToday, 91, 5));
        if (std::string(name) != "Kuvra.log")
            writeFile(app.paths.log, log);
        ASSERT_EQ(::symlink(victim.c_str(), app.dir.file(name).c_str()), 0);

        const RefreshResult result = app.refresh();
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_FALSE(result.logReplaced);
        EXPECT_NE(result.error.find(app.dir.file(name)), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(kNotARegularFile), std::string::npos) << result.error;

        app.tickAt({2024, 2, 3, 14, 40, 0});

        EXPECT_EQ(readFile(victim), "export PATH=/usr/bin\n");
        EXPECT_TRUE(std::filesystem::is_symlink(app.dir.file(name)));
        if (std::string(name) != "Kuvra.log") {
            EXPECT_EQ(readFile(app.paths.log), log + "2024020314400\r\n");
        } else {
            EXPECT_EQ(app.recorder.waitingRecords(), 1u);  // kept until the link is gone
        }
        EXPECT_EQ(test::temporariesOf(app.paths.log), std::vector<std::string>{});
    }
}

// A FIFO in place of the log used to block the refresh for good, with the lock held.
TEST(HostileFolder, AFifoInPlaceOfTheLogFailsTheRefreshAtOnce)
{
    App app;
    ASSERT_EQ(::mkfifo(app.paths.log.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);  // a refresh that blocks is killed and fails the case
        const RefreshResult result = app.refresh();
        const bool clear = result.status == Status::Failed && !result.logReplaced &&
                           result.error.find(app.paths.log) != std::string::npos &&
                           result.error.find(kNotARegularFile) != std::string::npos;
        ::_exit(clear ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the refresh blocked on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the refresh did not fail with a clear message";
    struct stat info {};
    ASSERT_EQ(::lstat(app.paths.log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(exists(app.paths.chart));  // a failed refresh writes no page
}

// The old log kept as Kuvra.log.bak when a refresh sets lines aside never changes the mode or the
// owner of the log's own file. A log of the user's, read-only (0444), is kept by a second name and
// stays 0444. As root, on a log of an ordinary user's, the kept log is a copy of root's own
// (0600), and the user's file is left as it was: mode, owner and contents.
TEST(HostileFolder, KeepingTheOldLogLeavesTheLogsOwnModeAndOwner)
{
    App app;
    const std::string log = logText(fullDays(kToday, 91, 2)) + "not a record\r\n";
    writeFile(app.paths.log, log);
    ASSERT_EQ(::chmod(app.paths.log.c_str(), 0444), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(app.paths.log.c_str(), test::kNobody, test::kNobody), 0);
    }
    // Another name of the log's own file, to look at it once the log has been replaced.
    const std::string own = app.dir.file("the log's own file");
    ASSERT_EQ(::link(app.paths.log.c_str(), own.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(own.c_str(), &before), 0);

    const RefreshResult result = app.refresh();
    ASSERT_EQ(result.status, Status::Done) << result.error;
    ASSERT_EQ(result.setAsideIn, app.paths.log + ".bak");

    struct stat after {
    }, kept{};
    ASSERT_EQ(::stat(own.c_str(), &after), 0);
    ASSERT_EQ(::stat(result.setAsideIn.c_str(), &kept), 0);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(readFile(own), log);
    EXPECT_EQ(readFile(result.setAsideIn), log);
    if (asRoot) {
        EXPECT_NE(kept.st_ino, before.st_ino) << "the user's file was linked, not copied";
        EXPECT_EQ(kept.st_uid, 0u);
        EXPECT_EQ(kept.st_mode & 07777, 0600u);
    } else {
        EXPECT_EQ(kept.st_ino, before.st_ino) << "kept by a second name";
    }
}

// A line of 2 GB without a line end (here a sparse run of NUL bytes between records) used to be
// kept whole in memory on the window's thread, and a program killed for it met the same log at
// every start. Only what the rules use of a line is kept: the refresh's memory stays that of a
// normal one, measured as the child's peak resident size.
TEST(HostileLog, ATwoGigabyteLineIsReadInBoundedMemory)
{
    App app;
    std::vector<Record> records = fullDays(kToday, 91, 7);
    const std::vector<Record> before(records.begin(), records.begin() + 20000);
    const std::vector<Record> after(records.begin() + 20000, records.end());
    const std::string head = logText(before);
    const std::string tail = "\r\n" + logText(after);
    constexpr off_t kLine = off_t{2} << 30;
    {
        const int fd = ::open(app.paths.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(head.size()) + kLine),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    struct stat info {};
    ASSERT_EQ(::stat(app.paths.log.c_str(), &info), 0);
    ASSERT_GT(info.st_size, kLine);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(120);
        ::_exit(app.refresh().status == Status::Done ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the refresh was killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const long peakMb = usage.ru_maxrss / 1024;
    std::printf("[faults] a 2 GB line: refresh peak resident size %ld MB\n", peakMb);
    EXPECT_LT(peakMb, 256) << "the line was kept in memory";
    const std::string expected = compacted(records, kToday);
    const std::string compactedLog = readFile(app.paths.log);
    EXPECT_EQ(compactedLog, expected);
    account("a 2 GB line without a line end", 1, lineCount(expected),
            missingLines(expected, compactedLog));
}

}  // namespace
}  // namespace kuvra::faults
