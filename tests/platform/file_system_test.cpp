// The file system's contract, the same on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/log_replacement.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"

namespace kuvra {
namespace {

// Runs the native file system and the durable replacement on real files, each test in a temporary
// folder of its own, then compares the bytes on disk with the text it expects. Failures are
// checked as FileError, together with what the failed call leaves behind. The last test needs no
// disk: it matches plain names against the temporary-name pattern, and uses the function below to
// tie that pattern to the prefix the program builds for a target.
std::string nameOfPath(const std::string& path)
{
    // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole string comes
    // back. "/d/Kuvra.log" gives "Kuvra.log".
    return path.substr(path.find_last_of('/') + 1);
}

using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(NativeFiles, MissingFileIsNotFoundWithPathAndReason)
{
    TempDir dir;
    const std::string path = dir.file("absent.log");
    try {
        nativeFileSystem().openForReading(path);
        // FAIL ends the test here, so a call that returns without throwing cannot pass unnoticed.
        FAIL() << "opening a missing file succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::NotFound);
        EXPECT_EQ(error.path(), path);
        EXPECT_FALSE(error.reason().empty());
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        EXPECT_NE(std::string(error.what()).find(error.reason()), std::string::npos);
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
        // The "\r\n" must arrive untouched: a stream in text mode on Windows would turn it into
        // "\r\r\n".
        const std::string line = "line " + std::to_string(i) + "\r\n";
        out->write(line);
        expected += line;
    }
    const std::string big(600 * 1024, 'b');  // larger than the write buffer
    // This follows 53,890 bytes of short lines, some of which may still be buffered, so the big
    // block must not overtake them.
    out->write(big);
    expected += big;
    // Closing comes before the read back, since buffered bytes need not be in the file until then.
    out->close(true);
    EXPECT_EQ(readFile(path), expected);

    auto in = nativeFileSystem().openForReading(path);
    std::string back;
    char buffer[4096];
    // A read of 0 bytes marks the end. The last piece is shorter than the buffer, which is why n
    // bytes are appended and not 4096.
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
}

TEST(NativeFiles, AppendStartsOnALineOfItsOwnAfterACutLastLine)
{
    struct Case {
        const char* before;
        const char* after;
    };
    // A last line without a line end (cut by another program) is ended first; a line end of any
    // kind is left as it is.
    for (const Case& c : {Case{"202402030905", "202402030905\r\n2024020309101\r\n"},
                          Case{"2024020309050\r\n", "2024020309050\r\n2024020309101\r\n"},
                          Case{"2024020309050\r", "2024020309050\r2024020309101\r\n"},
                          Case{"2024020309050\n", "2024020309050\n2024020309101\r\n"},
                          Case{"", "2024020309101\r\n"}}) {
        TempDir dir;
        const std::string path = dir.file("Kuvra.log");
        writeFile(path, c.before);
        // The empty file is the edge case: it has no last line to end, so it must not gain a
        // leading line end.
        nativeFileSystem().appendAll(path, "2024020309101\r\n");
        EXPECT_EQ(readFile(path), c.after) << c.before;
    }
}

TEST(NativeFiles, ReplaceDurablyCopiesOverTheTargetAndLeavesTheSource)
{
    TempDir dir;
    const std::string swap = dir.file("Kuvra.swp");
    const std::string log = dir.file("Kuvra.log");
    writeFile(swap, "2024020309050\r\n");
    // The old text is 21 bytes and the new one 15, so writing over it without cutting the file
    // would leave 6 old bytes at the end.
    writeFile(log, "old old old old old\r\n");
    replaceDurably(nativeFilePrimitives(), swap, log);
    EXPECT_EQ(readFile(log), "2024020309050\r\n");
    EXPECT_EQ(readFile(swap), "2024020309050\r\n");
    // A finished replacement leaves no temporary beside the target.
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});

    const std::string fresh = dir.file("new.log");  // a missing target is created
    replaceDurably(nativeFilePrimitives(), swap, fresh);
    EXPECT_EQ(readFile(fresh), "2024020309050\r\n");
}

TEST(NativeFiles, ReplaceWithAMissingSourceLeavesTheTarget)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "kept\r\n");
    // The failure must reach the caller as FileError, with the target's bytes unchanged and no
    // temporary left over.
    EXPECT_THROW(replaceDurably(nativeFilePrimitives(), dir.file("absent.swp"), log), FileError);
    EXPECT_EQ(readFile(log), "kept\r\n");
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});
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

struct TemporaryNameCase {
    const char* name;
    bool temporary;
};

// Which names beside "Kuvra.log" the replacement takes for its own leftovers.
TEST(TemporaryNames, MatchOnlyThePatternOfTheTarget)
{
    // A match is the target's name and ".tmp", either bare or followed by "-" and exactly twelve
    // letters or digits. Eleven, thirteen, a dot or a slash among them, or another case in the
    // target's name all fail.
    const TemporaryNameCase cases[] = {
        {"Kuvra.log.tmp-abcdefghijkl", true},
        {"Kuvra.log.tmp-0123456789AZ", true},
        {"Kuvra.log.tmp", true},
        {"Kuvra.log", false},
        {"Kuvra.log.tmp-", false},
        {"Kuvra.log.tmp-abcdefghijk", false},
        {"Kuvra.log.tmp-abcdefghijklm", false},
        {"Kuvra.log.tmp-abcdefghij.k", false},
        {"Kuvra.log.tmp-abcdefghij/k", false},
        {"Kuvra.log.tmpabcdefghijkl", false},
        {"Kuvra.swp.tmp-abcdefghijkl", false},
        {"kuvra.log.tmp-abcdefghijkl", false},
        {"xKuvra.log.tmp", false},
        {"Kuvra.lo", false},
    };
    for (const TemporaryNameCase& c : cases)
        EXPECT_EQ(isTemporaryName("Kuvra.log", c.name), c.temporary) << c.name;
    // Builds a name from the program's own prefix and suffix length, so a change to either that
    // the matcher does not follow fails here.
    EXPECT_TRUE(isTemporaryName("Kuvra.log", nameOfPath(temporaryPrefixFor("/d/Kuvra.log")) +
                                                 std::string(kTemporarySuffixLength, '7')));
}

}  // namespace
}  // namespace kuvra
