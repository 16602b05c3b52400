// Real permission failures: the checks run in a child without root's override of permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "chart/refresh.h"
#include "recording/sampler.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace kuvra {
namespace {

using Status = RefreshResult::Status;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The second record is older than the 91 days up to 2024/02/03, so a refresh that replaced the log
// would drop it. An unchanged text therefore proves that the log was left alone.
const std::string kLog = "2024020309351\r\n2023010100001\r\n";

// `dir` has to stay before `paths`: members are initialised in the order of their declaration, and
// the paths are built from the folder.
struct Folder {
    TempDir dir;
    RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
};

RefreshResult refreshIn(const RefreshPaths& paths)
{
    test::FakeClock clock({2024, 2, 3, 14, 37, 12});
    Refresh refresh(clock, nativeFileSystem(), paths, Refresh::Hooks{.yield = [] {}});
    return refresh.run();
}

TEST(Permissions, UnwritableFolderIsReportedAndTheLogKept)
{
    Folder folder;
    writeFile(folder.paths.log, kLog);
    ::chmod(folder.paths.log.c_str(), 0644);
    ::chmod(folder.dir.path().c_str(), 0555);  // not writable, not even for its owner
    // The child reports through its exit code: 0 when all checks hold, otherwise the number of the
    // first that failed. -1 means that the privileges could not be dropped, and the test is
    // skipped.
    const int code = test::runUnprivileged([&] {
        const RefreshResult result = refreshIn(folder.paths);
        if (result.status != Status::Failed)
            return 1;
        if (result.error.find(folder.paths.chart) == std::string::npos)
            return 2;
        if (result.error.find("Permission denied") == std::string::npos)
            return 3;
        return result.logReplaced ? 4 : 0;
    });
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(folder.paths.log), kLog);
}

TEST(Permissions, UnreadableLogIsNotReplacedThoughTheFolderIsWritable)
{
    Folder folder;
    ::chmod(folder.dir.path().c_str(), 0777);
    writeFile(folder.paths.log, kLog);
    ::chmod(folder.paths.log.c_str(), 0200);  // write-only: for the owner when not root
    // Run by root, the log must belong to root: the child is then not its owner, and mode 0200
    // gives others nothing. Otherwise the owner's missing read bit is enough.
    if (::geteuid() == 0 && ::chown(folder.paths.log.c_str(), 0, 0) != 0)
        GTEST_SKIP() << "chown failed";
    const int code = test::runUnprivileged([&] {
        const RefreshResult result = refreshIn(folder.paths);
        if (result.status != Status::Failed)
            return 1;
        if (result.error.find(folder.paths.log) == std::string::npos)
            return 2;
        if (result.error.find("Permission denied") == std::string::npos)
            return 3;
        if (result.logReplaced)
            return 4;
        // Nothing could be read from the log, so the swap file has no records to hold.
        return readFile(folder.paths.swap).empty() ? 0 : 5;  // the chart was still drawn
    });
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(code, 0);
    ::chmod(folder.paths.log.c_str(), 0644);
    // Reading it here needs the mode set back first, since a parent that is not root is bound by
    // the write-only mode too.
    EXPECT_EQ(readFile(folder.paths.log), kLog);
    const std::string page = readFile(folder.paths.chart);
    // The line count of a complete page, the same as for an empty map.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 26483);
}

TEST(Permissions, SampleIntoAnUnwritableFolderWaitsWithTheReason)
{
    Folder folder;
    ::chmod(folder.dir.path().c_str(), 0555);
    const int code = test::runUnprivileged([&] {
        test::FakeClock clock({2024, 2, 3, 14, 35, 0});
        test::FakeScreenSaver screenSaver;
        Sampler sampler(clock, screenSaver, nativeFileSystem(), folder.paths.log);
        // 14:35:00 is the start of a slot, so this tick takes one sample; it cannot be written and
        // has to stay pending instead of being lost.
        sampler.tick();
        if (sampler.pendingCount() != 1)
            return 1;
        // Asks whether there is an error at all before looking into its text.
        if (!sampler.lastError() ||
            sampler.lastError()->find("Permission denied") == std::string::npos)
            return 2;
        return 0;
    });
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(test::exists(folder.paths.log));
}

}  // namespace
}  // namespace kuvra
