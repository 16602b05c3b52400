// What needs POSIX to be made: second names (hard links) at the program's names, the log's
// backup as a second name of the old log, and another process appending to the log while the
// real kuvra-refresh replaces it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault_support.h"
#include "hostile_app.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kuvra::faults {
namespace {

using Status = RefreshResult::Status;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct stat statusOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// `ln other Kuvra.html` used to make the refresh write the chart into the other file.
TEST(HardLinks, APageOrSwapFileWithAnotherNameIsRefusedAndBothFilesKeepTheirContents)
{
    for (const char* name : {"Kuvra.html", "Kuvra.swp"}) {
        SCOPED_TRACE(name);
        App app;
        TempDir home;
        const std::string other = home.file("other.txt");
        writeFile(other, "the other file\n");
        const std::string log = logText(fullDays(kToday, 91, 5));
        writeFile(app.paths.log, log);
        writeFile(app.paths.chart, "the last page\r\n");
        writeFile(app.paths.swap, "the last swap\r\n");
        std::filesystem::remove(app.dir.file(name));
        ASSERT_EQ(::link(other.c_str(), app.dir.file(name).c_str()), 0);

        const RefreshResult result = app.refresh();
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_FALSE(result.logReplaced);
        EXPECT_NE(result.error.find(app.dir.file(name)), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(kMoreThanOneName), std::string::npos) << result.error;
        EXPECT_EQ(readFile(other), "the other file\n");
        EXPECT_EQ(readFile(app.paths.log), log);
        // The page is not emptied before the swap file is refused.
        if (std::string(name) == "Kuvra.swp") {
            EXPECT_EQ(readFile(app.paths.chart), "the last page\r\n");
        }
    }
}

// A refused swap file used to leave the chart page emptied before the refresh failed.
TEST(HardLinks, ASymbolicLinkAtTheSwapFileLeavesThePageAsItWas)
{
    App app;
    TempDir home;
    const std::string victim = home.file("notes");
    writeFile(victim, "notes\n");
    writeFile(app.paths.log, logText(fullDays(kToday, 3, 5)));
    writeFile(app.paths.chart, "the last page\r\n");
    ASSERT_EQ(::symlink(victim.c_str(), app.paths.swap.c_str()), 0);
    const RefreshResult result = app.refresh();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.error.find(kNotARegularFile), std::string::npos) << result.error;
    EXPECT_EQ(readFile(app.paths.chart), "the last page\r\n");
    EXPECT_EQ(readFile(victim), "notes\n");
}

// The log with a second name: a sample is not appended through it; the refresh reads it and
// replaces it by a rename, which leaves the other name's file as it was.
TEST(HardLinks, ALogWithAnotherNameIsNotAppendedToAndIsReplacedByARename)
{
    App app;
    TempDir home;
    const std::string other = home.file("other.txt");
    const std::string log = logText(fullDays(kToday, 2, 5));
    writeFile(other, log);
    ASSERT_EQ(::link(other.c_str(), app.paths.log.c_str()), 0);

    app.tickAt({2024, 2, 3, 14, 40, 0});
    EXPECT_EQ(app.recorder.waitingRecords(), 1u);
    ASSERT_TRUE(app.recorder.lastAppendError().has_value());
    EXPECT_NE(app.recorder.lastAppendError()->find(kMoreThanOneName), std::string::npos);
    EXPECT_EQ(readFile(other), log);

    ASSERT_EQ(app.refresh({2024, 2, 3, 14, 41, 0}).status, Status::Done);
    EXPECT_EQ(readFile(other), log);
    EXPECT_EQ(statusOf(app.paths.log).st_nlink, 1u);
    // The waiting sample lands in the log, now a file of its own.
    EXPECT_EQ(app.recorder.waitingRecords(), 0u);
    EXPECT_NE(readFile(app.paths.log).find("2024020314400\r\n"), std::string::npos);
}

// The backup is the old log itself under a second name: no copy, readable by this user alone
// as the new log is (whatever another program made of the old one), and after the refresh each
// of the two files has one name again.
TEST(LogBackup, IsTheOldLogUnderASecondNameAndEachFileEndsWithOneName)
{
    App app;
    const std::string log = logText(fullDays(kToday, 91, 9)) + "damaged\r\n";
    writeFile(app.paths.log, log);
    ASSERT_EQ(::chmod(app.paths.log.c_str(), 0644), 0);
    const ino_t oldLog = statusOf(app.paths.log).st_ino;
    const RefreshResult result = app.refresh();
    ASSERT_EQ(result.status, Status::Done) << result.error;
    const struct stat backup = statusOf(app.paths.log + ".bak");
    EXPECT_EQ(backup.st_ino, oldLog);
    EXPECT_EQ(backup.st_mode & 0777, 0600u);
    EXPECT_EQ(statusOf(app.paths.log).st_mode & 0777, 0600u);
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(statusOf(app.paths.log).st_nlink, 1u);
    EXPECT_EQ(readFile(app.paths.log + ".bak"), log);
}

// A replacement killed between making the backup's name and the rename leaves the log with a
// second name under a temporary one; the next refresh removes it, whatever it sets aside.
TEST(LogBackup, ATemporaryNameAnInterruptedReplacementLeftIsRemovedByTheNextRefresh)
{
    App app;
    const std::string log = logText(fullDays(kToday, 2, 9));
    writeFile(app.paths.log, log);
    const std::string leftover = app.paths.log + ".bak.tmp-abcdefghijkl";
    ASSERT_EQ(::link(app.paths.log.c_str(), leftover.c_str()), 0);
    app.tickAt({2024, 2, 3, 14, 40, 0});
    EXPECT_EQ(app.recorder.waitingRecords(), 1u);  // not appended through two names

    ASSERT_EQ(app.refresh({2024, 2, 3, 14, 41, 0}).status, Status::Done);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(statusOf(app.paths.log).st_nlink, 1u);
    EXPECT_EQ(app.recorder.waitingRecords(), 0u);
    EXPECT_NE(readFile(app.paths.log).find("2024020314400\r\n"), std::string::npos);
}

TEST(LogBackup, ALinkAtTheBackupsNameLeavesTheLogAsItIs)
{
    App app;
    TempDir home;
    const std::string victim = home.file("notes");
    writeFile(victim, "notes\n");
    const std::string log = logText(fullDays(kToday, 3, 9)) + "damaged\r\n";
    writeFile(app.paths.log, log);
    ASSERT_EQ(::symlink(victim.c_str(), (app.paths.log + ".bak").c_str()), 0);
    const RefreshResult result = app.refresh();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.logReplaced);
    EXPECT_NE(result.error.find(kNotARegularFile), std::string::npos) << result.error;
    EXPECT_EQ(readFile(app.paths.log), log);
    EXPECT_EQ(readFile(victim), "notes\n");
    EXPECT_TRUE(std::filesystem::is_symlink(app.paths.log + ".bak"));
}

int runTool(const std::string& folder, std::string* errors = nullptr)
{
    const std::string errorsPath = folder + "/../tool-errors-" + std::to_string(::getpid());
    const std::string command =
        std::string(KUVRA_REFRESH_TOOL) + " '" + folder + "' 2>'" + errorsPath + "'";
    const int status = std::system(command.c_str());
    if (errors)
        *errors = readFile(errorsPath);
    std::filesystem::remove(errorsPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HardLinks, TheRefreshToolRefusesAPageWithAnotherName)
{
    TempDir scratch;
    const std::string folder = scratch.file("app");
    std::filesystem::create_directory(folder);
    const std::string other = scratch.file("other.txt");
    writeFile(other, "the other file\n");
    ASSERT_EQ(::link(other.c_str(), (folder + "/Kuvra.html").c_str()), 0);
    std::string errors;
    EXPECT_EQ(runTool(folder, &errors), 1);
    EXPECT_NE(errors.find(kMoreThanOneName), std::string::npos) << errors;
    EXPECT_EQ(readFile(other), "the other file\n");
}

// Another process appends record after record (open, write, close, as a script's ">>" does)
// while the real kuvra-refresh compacts a large log. Every record it appended must be in the log
// afterwards: those appended before the reading by the compaction, the others carried over.
TEST(CarryOver, EveryRecordAnotherProcessAppendsDuringTheToolsRefreshSurvives)
{
    TempDir scratch;
    const std::string folder = scratch.file("app");
    std::filesystem::create_directory(folder);
    const std::string logPath = folder + "/Kuvra.log";
    const LocalDateTime today = SystemClock().now();
    // 40 MB of records from years ago: the refresh takes long enough to be written into.
    std::string old = logText(fullDays({2001, 6, 30, 0, 0, 0}, 9000, 3));
    writeFile(logPath, old);
    old.clear();
    const std::vector<Record> fresh = fullDays(addDays(today, -1), 90, 8);

    struct Shared {
        std::atomic<long> written;
        std::atomic<bool> stop;
    };
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* shared = new (memory) Shared{};
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::alarm(60);
        for (const Record& r : fresh) {
            if (shared->stop.load())
                break;
            const std::string line = r.key + r.state + "\r\n";
            const int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 ||
                ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ::_exit(1);
            ::close(fd);
            shared->written.fetch_add(1);
            ::usleep(20);
        }
        ::_exit(0);
    }
    while (shared->written.load() < 10)
        ::usleep(100);
    const long before = shared->written.load();
    std::string errors;
    const int toolStatus = runTool(folder, &errors);
    const long during = shared->written.load() - before;
    shared->stop.store(true);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const long written = shared->written.load();
    ::munmap(memory, sizeof(Shared));
    EXPECT_EQ(toolStatus, 0) << errors;
    ASSERT_GT(during, 0) << "nothing was appended while the tool ran";

    const std::string after = readFile(logPath);
    std::set<std::string> lines;
    for (std::size_t pos = 0; pos < after.size();) {
        const std::size_t end = after.find("\r\n", pos);
        lines.insert(after.substr(pos, end - pos));
        pos = end == std::string::npos ? after.size() : end + 2;
    }
    long lost = 0;
    for (long i = 0; i < written; ++i) {
        const Record& r = fresh[static_cast<std::size_t>(i)];
        lost += lines.count(r.key + r.state) == 0;
    }
    std::printf("[faults] %ld records appended by another process while kuvra-refresh ran\n",
                during);
    EXPECT_EQ(lost, 0);
    account("records another process appended during the tool's refresh", 1, written, lost);
}

}  // namespace
}  // namespace kuvra::faults
