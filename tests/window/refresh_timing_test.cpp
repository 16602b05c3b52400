// The refresh of a full 91-day log inside the window, as the refresh button runs it, on time the
// test moves: each yield point of the job takes one millisecond, so the window's events are due
// at every second one. The tests check that the events ran all through the refresh, in the
// loading and in the page phase, and that every record was kept. (How long a real refresh takes
// is measured by bench/bench_refresh.cpp.)
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/desktop_fakes.h"
#include "support/fake_timers.h"
#include "support/fakes.h"
#include "support/full_log.h"
#include "support/temp_dir.h"
#include "window/main_window.h"

namespace kuvra {
namespace {

using namespace std::chrono;

using kuvra::test::writeFullLog;

constexpr int kFullLogReads = 6;  // 393,120 bytes in reads of 64 KiB
constexpr int kSlots = 91 * 288;

// Time that moves by one millisecond at each reading: the job reads it once at every yield
// point, so the readings count the yield points too.
class MillisecondPerYieldPoint final : public TimerSource {
public:
    std::chrono::milliseconds monotonicNow() const override
    {
        ++readings;
        moved.advance(milliseconds(1));
        return moved.monotonicNow();
    }
    std::unique_ptr<Timer> makeTimer(std::function<void()> fired) override
    {
        return moved.makeTimer(std::move(fired));
    }
    mutable int readings = 0;

private:
    mutable test::FakeTimerSource moved;
};

// The window on fakes of the system's services, started on a folder of its own. The one-second
// timer runs on the moved time, a millisecond a yield point; the clock stands in a second that is
// not due, so nothing is recorded until a test sets it to one that is.
class RefreshInTheWindow : public testing::Test, protected test::FakeDesktop {
protected:
    void SetUp() override
    {
        program = std::make_unique<DesktopProgram>(services);
        ASSERT_TRUE(program->controller().start());
    }

    // Runs one refresh with `atTurn` called at every turn of the window's events, given the
    // yield point it came at; returns those yield points.
    std::vector<int> refreshCountingTurns(const std::function<void(int yieldPoint)>& atTurn = {})
    {
        std::vector<int> turns;
        QTimer probe;  // a stand-in for the window's own events, due at every turn
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const int point = timers.readings - startedAt;
            turns.push_back(point);
            if (atTurn)
                atTurn(point);
        });
        probe.start(0);
        startedAt = timers.readings;
        program->controller().refresh();
        probe.stop();
        return turns;
    }
    int yieldPoints() const { return timers.readings - startedAt; }

    test::TempDir dir;
    test::FakeClock clock{{2024, 2, 3, 9, 7, 30}};
    MillisecondPerYieldPoint timers;
    test::FakeScreenSaver screenSaver;
    DesktopServices services{clock,
                             timers,
                             nativeFileSystem(),
                             screenSaver,
                             instance,
                             tray,
                             messages,
                             activation,
                             panes,
                             [this] { return QString::fromStdString(dir.path()); }};
    std::unique_ptr<DesktopProgram> program;
    int startedAt = 0;
};

TEST_F(RefreshInTheWindow, AFullChartRefreshLetsTheWindowsEventsRunThroughout)
{
    writeFullLog(dir.file("Kuvra.log"));
    const std::vector<int> turns = refreshCountingTurns();

    ASSERT_EQ(yieldPoints(), kFullLogReads + kSlots);
    ASSERT_FALSE(turns.empty()) << "the window's events did not run during the refresh";
    // At the first yield point, then at every second one (2 ms of refresh) up to the last slot.
    EXPECT_EQ(turns.front(), 1);
    int longestGap = 0;
    for (std::size_t i = 1; i < turns.size(); ++i)
        longestGap = std::max(longestGap, turns[i] - turns[i - 1]);
    EXPECT_LE(longestGap, 2) << "yield points without the window's events";
    EXPECT_GE(turns.back(), yieldPoints() - 1);
    std::ifstream log(dir.file("Kuvra.log"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(log.tellg()), 26208L * 15) << "records lost or added";
    EXPECT_TRUE(messages.shown.empty());
}

// A large log is read while the window's events run, as the page is written: the loading used to
// hold the window for as long as reading took.
TEST_F(RefreshInTheWindow, TheWindowsEventsRunWhileALargeLogIsRead)
{
    {
        std::ofstream out(dir.file("Kuvra.log"), std::ios::binary);
        const std::string old = "2020010112001\r\n";
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += old;
        for (std::size_t size = 0; size < 2u * 1024 * 1024; size += block.size())
            out << block;
        out << "2024020309051\r\n";
    }
    constexpr int kReads = 33;  // 2 MiB and one record in reads of 64 KiB
    const std::vector<int> turns = refreshCountingTurns();

    ASSERT_EQ(yieldPoints(), kReads + kSlots);
    const auto whileLoading =
        std::count_if(turns.begin(), turns.end(), [](int point) { return point <= kReads; });
    EXPECT_EQ(whileLoading, (kReads + 1) / 2) << "the window's events did not run while the log "
                                                 "was read";
    EXPECT_EQ(test::readFile(dir.file("Kuvra.log")), "2024020309051\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

// The window's events keep running in the second half of the page phase too, and a tick that
// falls due there records its sample, appended once the log has been replaced.
TEST_F(RefreshInTheWindow, ASampleDueInTheSecondHalfOfTheRefreshIsRecorded)
{
    screenSaver.answer = 1;
    writeFullLog(dir.file("Kuvra.log"));
    constexpr int kSecondHalf = kFullLogReads + kSlots / 2;
    int turnsInSecondHalf = 0;
    bool ticked = false;
    refreshCountingTurns([&](int point) {
        if (point <= kSecondHalf)
            return;
        ++turnsInSecondHalf;
        if (!ticked) {
            ticked = true;
            // The tick timer fires within a second of the moved time, in the second half still.
            clock.set({2024, 2, 3, 9, 10, 0});
        }
    });

    EXPECT_GE(turnsInSecondHalf, kSlots / 4) << "the window's events stopped before the end";
    ASSERT_TRUE(ticked) << "no tick ran in the second half of the refresh";
    EXPECT_EQ(screenSaver.queries, 1);
    std::ifstream in(dir.file("Kuvra.log"), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(log.size(), 26209u * 15) << "the compacted log plus the one sample";
    EXPECT_EQ(log.substr(log.size() - 15), "2024020309101\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace kuvra
