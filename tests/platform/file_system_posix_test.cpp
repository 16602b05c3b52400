// The POSIX file system's own cases: the system's reasons, a file-size limit in place of a full
// disk, links, FIFOs and modes, and a folder the process may not write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/log_replacement.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"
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

TEST(NativeFiles, MissingFileGivesTheSystemsReason)
{
    TempDir dir;
    try {
        nativeFileSystem().openForReading(dir.file("absent.log"));
        FAIL() << "opening a missing file succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.reason(), "No such file or directory");
    }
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

TEST(NativeFiles, ReplaceThatRunsOutOfSpaceLeavesTheTargetAndNoTemporary)
{
    TempDir dir;
    const std::string swap = dir.file("Kuvra.swp");
    const std::string log = dir.file("Kuvra.log");
    writeFile(swap, std::string(5000, 's'));
    writeFile(log, "the old log\r\n");
    const int code = runWithFileSizeLimit(1000, [&] {
        try {
            replaceDurably(nativeFilePrimitives(), swap, log);
            return 1;
        } catch (const FileError&) {
            return 0;
        }
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(readFile(log), "the old log\r\n");
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});
}

// What can stand in place of one of the program's files in a folder that others could write.
enum class Impostor {
    LinkToAFile,
    LinkToNowhere,
    Fifo,
    Folder
};

const char* nameOf(Impostor impostor)
{
    switch (impostor) {
    case Impostor::LinkToAFile:
        return "LinkToAFile";
    case Impostor::LinkToNowhere:
        return "LinkToNowhere";
    case Impostor::Fifo:
        return "Fifo";
    case Impostor::Folder:
        return "Folder";
    }
    return "?";
}

// Puts `impostor` at `path`; a link points at `victim`, a file of someone else's.
void plant(Impostor impostor, const std::string& path, const std::string& victim)
{
    switch (impostor) {
    case Impostor::LinkToAFile:
        ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        break;
    case Impostor::LinkToNowhere:
        ASSERT_EQ(::symlink((victim + ".absent").c_str(), path.c_str()), 0);
        break;
    case Impostor::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Impostor::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
    }
}

// The kind of file at `path` itself, links not followed.
mode_t kindAt(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

using Operation = std::function<void(FileSystem&, const std::string& path, const TempDir&)>;

struct ImpostorCase {
    const char* operation;
    Operation run;
};

const ImpostorCase kOperations[] = {
    {"Read", [](FileSystem& files, const std::string& path,
                const TempDir&) { files.openForReading(path); }},
    {"Create", [](FileSystem& files, const std::string& path,
                  const TempDir&) { files.createOrTruncate(path)->write("overwritten\r\n"); }},
    {"Append", [](FileSystem& files, const std::string& path,
                  const TempDir&) { files.appendAll(path, "2024020309050\r\n"); }},
    {"ReplaceFrom",
     [](FileSystem& files, const std::string& path, const TempDir& dir) {
         replaceDurably(files.primitives(), path, dir.file("Kuvra.log"));
     }},
    {"ReplaceOver", [](FileSystem& files, const std::string& path, const TempDir& dir) {
         writeFile(dir.file("Kuvra.swp"), "2024020309050\r\n");
         replaceDurably(files.primitives(), dir.file("Kuvra.swp"), path);
     }}};

class ImpostorFiles : public testing::TestWithParam<std::tuple<std::size_t, Impostor>> {};

// A symbolic link, FIFO or folder in place of a file is refused at once, reported with the path,
// and left as it was; the file a link points at is neither read into nor changed.
TEST_P(ImpostorFiles, AreRefusedAndLeftAlone)
{
    const ImpostorCase& c = kOperations[std::get<0>(GetParam())];
    const Impostor impostor = std::get<1>(GetParam());
    TempDir dir;
    TempDir elsewhere;
    const std::string victim = elsewhere.file("bashrc");
    writeFile(victim, "export PATH=/usr/bin\n");
    const std::string path = dir.file("Kuvra.target");
    plant(impostor, path, victim);
    const mode_t before = kindAt(path);

    // A FIFO that blocked would hang here: the child is killed after 10 seconds.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        try {
            c.run(nativeFileSystem(), path, dir);
            ::_exit(1);
        } catch (const FileError& error) {
            const bool clear = error.path() == path &&
                               (error.reason() == kNotARegularFile ||
                                (impostor == Impostor::Folder &&
                                 error.reason().find("Is a directory") != std::string::npos));
            ::_exit(clear ? 0 : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the operation hung or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: refused without naming the file";
    EXPECT_EQ(kindAt(path), before);
    EXPECT_EQ(readFile(victim), "export PATH=/usr/bin\n");
    EXPECT_FALSE(exists(victim + ".absent"));
    EXPECT_EQ(test::temporariesOf(dir.file("Kuvra.log")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpostorFiles,
    testing::Combine(testing::Range<std::size_t>(0, std::size(kOperations)),
                     testing::Values(Impostor::LinkToAFile, Impostor::LinkToNowhere, Impostor::Fifo,
                                     Impostor::Folder)),
    [](const testing::TestParamInfo<std::tuple<std::size_t, Impostor>>& testCase) {
        return std::string(kOperations[std::get<0>(testCase.param)].operation) +
               nameOf(std::get<1>(testCase.param));
    });

TEST(NativeFiles, NewFilesAreForTheUserAlone)
{
    TempDir dir;
    const mode_t old = ::umask(0);  // the mode asked for, not what a umask leaves of it
    nativeFileSystem().createOrTruncate(dir.file("Kuvra.html"))->close();
    nativeFileSystem().appendAll(dir.file("Kuvra.log"), "2024020309050\r\n");
    replaceDurably(nativeFilePrimitives(), dir.file("Kuvra.log"), dir.file("Kuvra.swp"));
    ::umask(old);
    for (const char* name : {"Kuvra.html", "Kuvra.log", "Kuvra.swp"}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

// Each replacement writes a temporary file of a new name, created exclusively: links planted at
// the names an attacker can guess are not followed, and the replacement still succeeds.
TEST(NativeFiles, ReplaceNeverWritesThroughALinkAtATemporaryName)
{
    TempDir dir;
    TempDir elsewhere;
    const std::string victim = elsewhere.file("bashrc");
    writeFile(victim, "export PATH=/usr/bin\n");
    const std::string log = dir.file("Kuvra.log");
    writeFile(dir.file("Kuvra.swp"), "2024020309050\r\n");
    const std::vector<std::string> guesses = {log + ".tmp", test::leftoverTemporaryOf(log)};
    for (const std::string& guess : guesses)
        ASSERT_EQ(::symlink(victim.c_str(), guess.c_str()), 0);

    replaceDurably(nativeFilePrimitives(), dir.file("Kuvra.swp"), log);
    replaceDurably(nativeFilePrimitives(), dir.file("Kuvra.swp"), log);

    EXPECT_EQ(readFile(log), "2024020309050\r\n");
    EXPECT_EQ(readFile(victim), "export PATH=/usr/bin\n");
    for (const std::string& guess : guesses)
        EXPECT_EQ(kindAt(guess), S_IFLNK) << guess;  // not ours: left as it is
}

// Leftovers of a crash are the program's own files and go; what only looks like one stays.
TEST(NativeFiles, ReplaceRemovesOnlyOwnLeftoverTemporaries)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    writeFile(dir.file("Kuvra.swp"), "2024020309050\r\n");
    const std::string ours = test::leftoverTemporaryOf(log);
    const std::string older = log + ".tmp";  // the fixed name of earlier versions
    writeFile(ours, "half a co");
    writeFile(older, "half a co");
    const std::string folder = temporaryPrefixFor(log) + "abcdefghijkl";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::vector<std::string> unrelated = {log + ".tmp-short", log + ".tmpabcdefghijklm",
                                                dir.file("Kuvra.swp.tmp-abcdefghijkl")};
    for (const std::string& name : unrelated)
        writeFile(name, "someone else's");

    replaceDurably(nativeFilePrimitives(), dir.file("Kuvra.swp"), log);

    EXPECT_FALSE(exists(ours));
    EXPECT_FALSE(exists(older));
    EXPECT_EQ(kindAt(folder), S_IFDIR);
    for (const std::string& name : unrelated)
        EXPECT_EQ(readFile(name), "someone else's") << name;
}

TEST(NativeFiles, UnwritableFolderIsReportedWithTheSystemsReason)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "kept\r\n");
    writeFile(dir.file("Kuvra.swp"), "new\r\n");
    ::chmod(log.c_str(), 0444);
    ::chmod(dir.path().c_str(), 0555);  // not writable, not even for its owner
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
            replaceDurably(nativeFilePrimitives(), dir.file("Kuvra.swp"), log);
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
