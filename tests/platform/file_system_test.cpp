#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace kuvra {
namespace {

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Runs `body` in a child whose files may not grow beyond `limit` bytes (writes past it fail
// with EFBIG, the way a full disk refuses them). Returns the child's exit code.
int runWithFileSizeLimit(rlim_t limit, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0)
            ::_exit(125);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NativeFiles, MissingFileIsNotFoundWithPathAndReason)
{
    TempDir dir;
    const std::string path = dir.file("absent.log");
    try {
        nativeFileSystem().openForReading(path);
        FAIL() << "opening a missing file succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::NotFound);
        EXPECT_EQ(error.path(), path);
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos);
    }
}

TEST(NativeFiles, CreateEmptiesAnExistingFileAndKeepsEveryByte)
{
    TempDir dir;
    const std::string path = dir.file("page.html");
    writeFile(path, std::string(1000, 'x'));
    auto out = nativeFileSystem().createOrTruncate(path);
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        out->write(line);
        expected += line;
    }
    const std::string big(600 * 1024, 'b');  // larger than the write buffer
    out->write(big);
    expected += big;
    out->close(true);
    EXPECT_EQ(readFile(path), expected);

    auto in = nativeFileSystem().openForReading(path);
    std::string back;
    char buffer[4096];
    while (const std::size_t n = in->read(buffer, sizeof buffer))
        back.append(buffer, n);
    EXPECT_EQ(back, expected);
}

TEST(NativeFiles, AppendCreatesAMissingFileAndOnlyExtendsAnExistingOne)
{
    TempDir dir;
    const std::string path = dir.file("Kuvra.log");
    nativeFileSystem().appendAll(path, "2024020309050\r\n");
    EXPECT_EQ(readFile(path), "2024020309050\r\n");
    writeFile(path, "202402030905");  // a last line without its line end is continued
    nativeFileSystem().appendAll(path, "2024020309101\r\n");
    EXPECT_EQ(readFile(path), "2024020309052024020309101\r\n");
}

TEST(NativeFiles, AppendThatRunsOutOfSpaceTakesBackItsPartialBytes)
{
    TempDir dir;
    const std::string path = dir.file("Kuvra.log");
    const std::string before(100, '7');
    writeFile(path, before);
    // Room for 7 of the 15 bytes: the first write is short, the next one fails.
    const int code = runWithFileSizeLimit(107, [&] {
        try {
            nativeFileSystem().appendAll(path, "2024020309050\r\n");
            return 1;
        } catch (const FileError& error) {
            return error.path() == path && error.reason().find("too large") != std::string::npos
                       ? 0
                       : 2;
        }
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(readFile(path), before);
}

TEST(NativeFiles, ReplaceDurablyCopiesOverTheTargetAndLeavesTheSource)
{
    TempDir dir;
    const std::string swap = dir.file("Kuvra.swp");
    const std::string log = dir.file("Kuvra.log");
    writeFile(swap, "2024020309050\r\n");
    writeFile(log, "old old old old old\r\n");
    nativeFileSystem().replaceDurably(swap, log);
    EXPECT_EQ(readFile(log), "2024020309050\r\n");
    EXPECT_EQ(readFile(swap), "2024020309050\r\n");
    EXPECT_FALSE(exists(temporaryFor(log)));

    const std::string fresh = dir.file("new.log");  // a missing target is created
    nativeFileSystem().replaceDurably(swap, fresh);
    EXPECT_EQ(readFile(fresh), "2024020309050\r\n");
}

TEST(NativeFiles, ReplaceThatRunsOutOfSpaceLeavesTheTargetAndNoTemporary)
{
    TempDir dir;
    const std::string swap = dir.file("Kuvra.swp");
    const std::string log = dir.file("Kuvra.log");
    writeFile(swap, std::string(5000, 's'));
    writeFile(log, "the old log\r\n");
    const int code = runWithFileSizeLimit(1000, [&] {
        try {
            nativeFileSystem().replaceDurably(swap, log);
            return 1;
        } catch (const FileError&) {
            return 0;
        }
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(readFile(log), "the old log\r\n");
    EXPECT_FALSE(exists(temporaryFor(log)));
}

TEST(NativeFiles, ReplaceWithAMissingSourceLeavesTheTarget)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "kept\r\n");
    EXPECT_THROW(nativeFileSystem().replaceDurably(dir.file("absent.swp"), log), FileError);
    EXPECT_EQ(readFile(log), "kept\r\n");
    EXPECT_FALSE(exists(temporaryFor(log)));
}

TEST(NativeFiles, RemoveIfExistsToleratesAMissingFile)
{
    TempDir dir;
    const std::string path = dir.file("Kuvra.log.tmp");
    writeFile(path, "x");
    nativeFileSystem().removeIfExists(path);
    EXPECT_FALSE(exists(path));
    EXPECT_NO_THROW(nativeFileSystem().removeIfExists(path));
}

TEST(NativeFiles, UnwritableFolderIsReportedWithTheSystemsReason)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "kept\r\n");
    writeFile(dir.file("Kuvra.swp"), "new\r\n");
    const int code = test::runUnprivileged([&] {
        int failures = 0;
        try {
            nativeFileSystem().createOrTruncate(dir.file("Kuvra.html"));
            failures |= 1;
        } catch (const FileError& error) {
            if (error.reason().find("Permission denied") == std::string::npos)
                failures |= 2;
        }
        try {
            nativeFileSystem().appendAll(log, "2024020309050\r\n");
            failures |= 4;
        } catch (const FileError&) {
        }
        try {
            nativeFileSystem().replaceDurably(dir.file("Kuvra.swp"), log);
            failures |= 8;
        } catch (const FileError&) {
        }
        return failures;
    });
    if (code == -1)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(log), "kept\r\n");
}

}  // namespace
}  // namespace kuvra
