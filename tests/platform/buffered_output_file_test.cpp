// The output buffering both OSes share, over a primitive that records what reaches the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/buffered_output_file.h"

namespace kuvra {
namespace {

// Replaces the three system primitives with entries in one list, so the tests can check both which
// bytes leave the buffer and in what order they, the sync and the close happen.
class RecordingFile final : public BufferedOutputFile {
public:
    // failingWrite is the zero-based index of the writeThrough call that throws; the default of -1
    // never matches the counter, so nothing fails.
    explicit RecordingFile(std::size_t bufferSize, int failingWrite = -1)
        : BufferedOutputFile("out.txt", bufferSize), failingWrite_(failingWrite)
    {
    }
    std::vector<std::string> events;  // "write:<bytes>", "sync", "close"

private:
    void writeThrough(std::string_view bytes) override
    {
        // The counter also advances on the failing call, so only that one throws and later ones
        // succeed. Throwing before the push keeps failed bytes out of events.
        if (writes_++ == failingWrite_)
            throw FileError(FileError::Kind::Other, "cannot write", path(), "disk full");
        events.push_back("write:" + std::string(bytes));
    }
    void forceToDisk() override { events.push_back("sync"); }
    void closeHandle() override { events.push_back("close"); }

    int failingWrite_;
    int writes_ = 0;
};

TEST(BufferedOutputFile, GathersSmallWritesIntoPiecesOfTheBuffersSize)
{
    RecordingFile file(16);
    // Five writes of 8 bytes make 40: two full pieces of 16 go out, and the last 8 wait for close.
    for (int i = 0; i < 5; ++i)
        file.write("abcdefgh");
    EXPECT_EQ(file.events,
              (std::vector<std::string>{"write:abcdefghabcdefgh", "write:abcdefghabcdefgh"}));
    file.close(false);
    EXPECT_EQ(file.events,
              (std::vector<std::string>{"write:abcdefghabcdefgh", "write:abcdefghabcdefgh",
                                        "write:abcdefgh", "close"}));
}

TEST(BufferedOutputFile, ALargeWriteGoesStraightThroughAfterWhatWasBuffered)
{
    RecordingFile file(16);
    file.write("abc");
    // A write of exactly the buffer's size already counts as large. The waiting "abc" must go
    // first, or the file's bytes would change order.
    const std::string large(16, 'x');
    file.write(large);
    file.write("de");
    file.close(false);
    EXPECT_EQ(file.events,
              (std::vector<std::string>{"write:abc", "write:" + large, "write:de", "close"}));
}

TEST(BufferedOutputFile, DurableCloseForcesTheLastBytesToDiskBeforeClosing)
{
    // The sync has to follow the write, since bytes still in the buffer would not be covered by
    // it.
    RecordingFile durable(16);
    durable.write("abc");
    durable.close(true);
    EXPECT_EQ(durable.events, (std::vector<std::string>{"write:abc", "sync", "close"}));

    RecordingFile plain(16);
    plain.close(false);
    EXPECT_EQ(plain.events, (std::vector<std::string>{"close"}));  // nothing to write, no sync
}

TEST(BufferedOutputFile, AClosedFileRefusesWritesAndClosesOnlyOnce)
{
    RecordingFile file(16);
    file.write("abc");
    file.close(false);
    // The exception is caught by hand because its path and reason are checked too.
    try {
        file.write("d");
        FAIL() << "a write after close was accepted";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), "out.txt");
        EXPECT_EQ(error.reason(), "file is closed");
    }
    // Even a durable second close adds neither a sync nor a close event.
    file.close(true);
    EXPECT_EQ(file.events, (std::vector<std::string>{"write:abc", "close"}));
}

TEST(BufferedOutputFile, AFailedWriteIsReportedOnceAndItsBytesAreNotSentAgain)
{
    // Six waiting bytes and six more exceed the buffer of 8, so the second write has to send the
    // first, which is the call set to fail.
    RecordingFile file(8, /*failingWrite=*/0);
    file.write("abcdef");
    // The buffered "abcdef" cannot be written: the write that found it so fails, its own bytes
    // with it, and a later close does not send them again.
    EXPECT_THROW(file.write("ghijkl"), FileError);
    // The file stays usable after the failure.
    file.write("mn");
    file.close(false);
    EXPECT_EQ(file.events, (std::vector<std::string>{"write:mn", "close"}));
}

}  // namespace
}  // namespace kuvra
