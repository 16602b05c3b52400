#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording/sampler.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::FakeScreenSaver;
using test::FaultyFileSystem;
using test::FileOp;
using test::readFile;
using test::TempDir;

struct TickCase {
    const char* timeText;
    bool due;
};

class DueTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(DueTick, FirstSecondOfEveryFifthMinute)
{
    EXPECT_EQ(isDueTick(GetParam().timeText), GetParam().due);
}

// A tick is due when the minute is a multiple of five and the seconds are 00. 14:35:10 is in the
// table because a final digit of 0 is not enough: both second digits count.
INSTANTIATE_TEST_SUITE_P(
    Clock, DueTick,
    ::testing::Values(TickCase{"20240203143500", true}, TickCase{"20240203143400", false},
                      TickCase{"20240203143501", false}, TickCase{"20240203000000", true},
                      TickCase{"20240203235500", true}, TickCase{"20240203235900", false},
                      TickCase{"20240203141000", true}, TickCase{"20240203140100", false},
                      TickCase{"20240203143510", false}, TickCase{"20240203143559", false}));

struct RecordCase {
    std::int32_t flag;
    const char* record;
};

class Record : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Record, SlotKeyThenLow16BitsOfTheFlagAsSignedDecimal)
{
    EXPECT_EQ(makeRecord("20240203143500", GetParam().flag), GetParam().record);
}

// The flag is cut to 16 bits and read as signed: 0xFFFF gives -1, 0x10001 loses its high bit and
// gives 1, and 0x8000 gives -32768. The minus sign directly follows the 12-digit slot key, with no
// separator.
INSTANTIATE_TEST_SUITE_P(Flags, Record,
                         ::testing::Values(RecordCase{0, "2024020314350\r\n"},
                                           RecordCase{1, "2024020314351\r\n"},
                                           RecordCase{-1, "202402031435-1\r\n"},
                                           RecordCase{0xFFFF, "202402031435-1\r\n"},
                                           RecordCase{0x10001, "2024020314351\r\n"},
                                           RecordCase{0x8000, "202402031435-32768\r\n"},
                                           RecordCase{0x7FFF, "20240203143532767\r\n"}));

// The sampler records the slots it is handed (which of them are due is the tick scheduler's
// decision, on its one reading of the clock): the slot's key, never the time of the recording.
class SamplerTest : public ::testing::Test {
protected:
    void tickAt(int hour, int minute, int second)
    {
        sampler.record({2024, 2, 3, hour, minute, second});
    }
    std::string log() const { return test::exists(logPath) ? readFile(logPath) : "<missing>"; }

    TempDir dir;
    std::string logPath = dir.file("Kuvra.log");
    FakeScreenSaver screenSaver;
    FaultyFileSystem files{nativeFileSystem()};
    // Each change of the waiting records or of the latest error, as the owner is told it.
    std::vector<std::pair<std::size_t, std::optional<std::string>>> changes;
    Sampler sampler{screenSaver, files, logPath,
                    [this] { changes.emplace_back(sampler.pendingCount(), sampler.lastError()); }};
};

TEST_F(SamplerTest, ASlotAppendsOneRecordAndCreatesTheLog)
{
    tickAt(14, 35, 0);
    EXPECT_EQ(log(), "2024020314350\r\n");
    EXPECT_EQ(screenSaver.queries, 1);
    screenSaver.answer = 1;
    tickAt(0, 0, 0);
    EXPECT_EQ(log(), "2024020314350\r\n2024020300001\r\n");
    EXPECT_TRUE(changes.empty());  // nothing waited, nothing failed
}

// The sampler does not drop a repeated slot key, so keeping to one tick a second is up to its
// caller.
TEST_F(SamplerTest, TwoTicksInTheSameSecondWriteTwoRecords)
{
    tickAt(14, 35, 0);
    screenSaver.answer = 1;
    tickAt(14, 35, 0);
    EXPECT_EQ(log(), "2024020314350\r\n2024020314351\r\n");
}

TEST_F(SamplerTest, HeldRecordsWaitInOrderAndLandOnRelease)
{
    test::writeFile(logPath, "2024020314300\r\n");
    sampler.hold();
    tickAt(14, 35, 0);
    screenSaver.answer = 1;
    tickAt(14, 40, 0);
    EXPECT_EQ(log(), "2024020314300\r\n");
    EXPECT_EQ(sampler.pendingCount(), 2u);
    EXPECT_EQ(files.count(FileOp::Append), 0);  // the log is not touched while held
    sampler.release();
    EXPECT_EQ(log(), "2024020314300\r\n2024020314350\r\n2024020314401\r\n");
    EXPECT_EQ(sampler.pendingCount(), 0u);
    using Change = std::pair<std::size_t, std::optional<std::string>>;
    EXPECT_EQ(changes,
              (std::vector<Change>{{1, std::nullopt}, {2, std::nullopt}, {0, std::nullopt}}));
}

TEST_F(SamplerTest, FailedAppendsAreRetriedOldestFirstWithoutDuplicates)
{
    files.fail(FileOp::Append, 1);
    files.fail(FileOp::Append, 2);
    tickAt(14, 35, 0);
    ASSERT_TRUE(sampler.lastError().has_value());
    EXPECT_NE(sampler.lastError()->find("No space left on device"), std::string::npos);
    EXPECT_NE(sampler.lastError()->find(logPath), std::string::npos);
    screenSaver.answer = 1;
    tickAt(14, 40, 0);
    EXPECT_EQ(sampler.pendingCount(), 2u);
    EXPECT_EQ(log(), "<missing>");
    // Told at once, at each change: the first failure, one more record waiting.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].first, 1u);
    EXPECT_EQ(changes[1].first, 2u);
    EXPECT_TRUE(changes[1].second.has_value());

    tickAt(14, 45, 0);
    EXPECT_EQ(log(), "2024020314350\r\n2024020314401\r\n2024020314451\r\n");
    EXPECT_EQ(sampler.pendingCount(), 0u);
    EXPECT_FALSE(sampler.lastError().has_value());
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2], (std::pair<std::size_t, std::optional<std::string>>{0, std::nullopt}));
    tickAt(14, 50, 0);
    EXPECT_EQ(log(), "2024020314350\r\n2024020314401\r\n2024020314451\r\n2024020314501\r\n");
}

TEST_F(SamplerTest, FlushPendingIsTheLastTryAtTheEnd)
{
    files.fail(FileOp::Append, 1);
    tickAt(14, 35, 0);
    EXPECT_EQ(sampler.pendingCount(), 1u);
    EXPECT_TRUE(sampler.flushPending());
    EXPECT_TRUE(sampler.flushPending());  // nothing left: no second copy
    EXPECT_EQ(log(), "2024020314350\r\n");

    // With 0 in place of a call number, both the tick's own append and the flush after it fail.
    files.fail(FileOp::Append, 0);
    tickAt(14, 40, 0);
    EXPECT_FALSE(sampler.flushPending());
    EXPECT_EQ(sampler.pendingCount(), 1u);
}

// The last try at the program's end never writes under a holder: the holder (a refresh that
// will replace the log) releases the records when it is done with the log.
TEST_F(SamplerTest, FlushPendingWhileHeldLeavesTheLogToTheHolder)
{
    sampler.hold();
    tickAt(14, 35, 0);
    EXPECT_FALSE(sampler.flushPending());
    EXPECT_EQ(files.count(FileOp::Append), 0);
    EXPECT_EQ(sampler.pendingCount(), 1u);
    sampler.release();
    EXPECT_EQ(log(), "2024020314350\r\n");
}

TEST_F(SamplerTest, ReleaseAfterAFailedAppendKeepsTheRecordForTheNextTick)
{
    sampler.hold();
    tickAt(14, 35, 0);
    // Set only now because the held tick made no append, so the first one is the attempt made by
    // release.
    files.fail(FileOp::Append, 1);
    sampler.release();
    EXPECT_EQ(sampler.pendingCount(), 1u);
    tickAt(14, 40, 0);
    EXPECT_EQ(log(), "2024020314350\r\n2024020314400\r\n");
}

}  // namespace
}  // namespace kuvra
