// The refresh of a full 91-day log inside the window, as the refresh button runs it: the
// figure (wall time, and how often and how late the event loop got its turn) is printed; the
// test checks that the window's events ran all through it and that every record was kept.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "support/desktop_fakes.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "window/form1.h"

namespace kuvra {
namespace {

using namespace std::chrono;

// Every slot of the 91 days ending 3 February 2024, 26,208 records.
void writeFullLog(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const sys_days today = year{2024} / February / 3;
    for (int offset = -90; offset <= 0; ++offset) {
        const year_month_day day{today + days{offset}};
        for (int slot = 0; slot < 288; ++slot) {
            char record[32];
            std::snprintf(record, sizeof record, "%04d%02u%02u%02d%02d%d\r\n",
                          static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                          static_cast<unsigned>(day.day()), slot / 12, slot % 12 * 5,
                          (slot * 7 + offset) % 3 == 0 ? 1 : 0);
            out << record;
        }
    }
}

// A file system that writes the chart page slowly (about 100 ns a byte) and counts how much of it
// has been written, so that a refresh's progress is known exactly, whatever the machine's speed.
class SlowPageFileSystem final : public FileSystem {
public:
    explicit SlowPageFileSystem(FileSystem& inner) : inner_(inner) {}
    std::size_t pageBytes = 0;

    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        return inner_.openForReading(path);
    }
    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        auto file = inner_.createOrTruncate(path);
        if (path.size() < 10 || path.substr(path.size() - 10) != "Kuvra.html")
            return file;
        pageBytes = 0;
        return std::make_unique<SlowOutput>(std::move(file), pageBytes);
    }
    void appendAll(const std::string& path, std::string_view bytes) override
    {
        inner_.appendAll(path, bytes);
    }
    void replaceDurably(const std::string& source, const std::string& target) override
    {
        inner_.replaceDurably(source, target);
    }
    void removeIfExists(const std::string& path) override { inner_.removeIfExists(path); }

private:
    class SlowOutput final : public OutputFile {
    public:
        SlowOutput(std::unique_ptr<OutputFile> inner, std::size_t& written)
            : inner_(std::move(inner)), written_(written)
        {
        }
        void write(std::string_view bytes) override
        {
            const auto until = steady_clock::now() + nanoseconds(100 * bytes.size());
            while (steady_clock::now() < until) {
            }
            inner_->write(bytes);
            written_ += bytes.size();
        }
        void close(bool durable) override { inner_->close(durable); }

    private:
        std::unique_ptr<OutputFile> inner_;
        std::size_t& written_;
    };

    FileSystem& inner_;
};

// The window on fakes of the system's services, started on a folder of its own; the one-second
// timer is stopped, so that the test decides when a tick happens.
class RefreshInTheWindow : public testing::Test {
protected:
    Form1& load(FileSystem& files)
    {
        services_ = std::make_unique<DesktopServices>(
            DesktopServices{clock, files, screenSaver, instance, tray, messages, activation, panes,
                            [this] { return QString::fromStdString(dir.path()); }});
        form_ = std::make_unique<Form1>(*services_);
        form_->Timer1->stop();
        EXPECT_TRUE(form_->Form_Load());
        return *form_;
    }

    test::TempDir dir;
    test::Journal journal;
    test::FakeClock clock{{2024, 2, 3, 9, 7, 30}};
    test::FakeScreenSaver screenSaver;
    test::FakeInstance instance{journal};
    test::FakeTray tray{journal};
    test::FakeMessages messages{journal};
    test::FakeActivation activation{journal};
    test::FakePanes panes{journal};
    // File systems that outlive the window they are handed to.
    test::FaultyFileSystem faultyFiles{nativeFileSystem()};
    SlowPageFileSystem slowFiles{nativeFileSystem()};

private:
    std::unique_ptr<DesktopServices> services_;
    std::unique_ptr<Form1> form_;
};

TEST_F(RefreshInTheWindow, AFullChartRefreshLetsTheWindowsEventsRunThroughout)
{
    Form1& form = load(nativeFileSystem());
    writeFullLog(dir.file("Kuvra.log"));

    // A stand-in for the window's own events: a zero timer, due at every turn of the loop.
    int turns = 0;
    qint64 longestGapUs = 0;
    QElapsedTimer sinceTurn;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGapUs = std::max(longestGapUs, sinceTurn.nsecsElapsed() / 1000);
        sinceTurn.restart();
        ++turns;
    });
    probe.start(0);
    QCoreApplication::processEvents();
    turns = 0;
    longestGapUs = 0;

    // The window runs its events at most every 2 ms of refresh; let the start-up refresh's last
    // turn lie further back than that, so that the first yield of this refresh runs them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QElapsedTimer wall;
    wall.start();
    sinceTurn.start();
    form.Command1_Click();
    const double ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    longestGapUs = std::max(longestGapUs, sinceTurn.nsecsElapsed() / 1000);
    probe.stop();

    std::printf("in-app refresh of 26,208 records: %.1f ms wall, %d event-loop turns, "
                "longest time without one %.1f ms\n",
                ms, turns, static_cast<double>(longestGapUs) / 1000.0);
    RecordProperty("refresh_ms", std::to_string(ms));
    RecordProperty("event_loop_turns", turns);

    // Every turn counted ran inside the refresh: nothing else turns the loop before the count is
    // read. How many there are depends on the machine's speed (one every 2 ms of page phase).
    EXPECT_GE(turns, 1) << "the window's events did not run during the refresh";
    std::ifstream log(dir.file("Kuvra.log"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(log.tellg()), 26208L * 15) << "records lost or added";
    EXPECT_TRUE(messages.shown.empty());
}

// A large log is read while the window's events run, as the page is written: the loading used to
// hold the window for as long as reading took. 64 MB of old records take tens of milliseconds to
// read on any machine, and the window takes its turn every 2 ms of refresh.
TEST_F(RefreshInTheWindow, TheWindowsEventsRunWhileALargeLogIsRead)
{
    test::FaultyFileSystem& files = faultyFiles;
    Form1& form = load(files);
    {
        std::ofstream out(dir.file("Kuvra.log"), std::ios::binary);
        const std::string old = "2020010112001\r\n";
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += old;
        for (std::size_t size = 0; size < 64u * 1024 * 1024; size += block.size())
            out << block;
        out << "2024020309051\r\n";
    }

    const int createsBefore = files.count(test::FileOp::Create);
    int turnsWhileLoading = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (files.count(test::FileOp::Create) == createsBefore)
            ++turnsWhileLoading;  // the page phase opens the page first
    });
    probe.start(0);
    QCoreApplication::processEvents();
    turnsWhileLoading = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    form.Command1_Click();
    probe.stop();

    std::printf("loading 64 MB inside the window: %d event-loop turns before the page phase\n",
                turnsWhileLoading);
    EXPECT_GE(turnsWhileLoading, 1) << "the window's events did not run while the log was read";
    EXPECT_EQ(test::readFile(dir.file("Kuvra.log")), "2024020309051\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

// The window's events keep running in the second half of a slow page phase too, and a tick
// that falls due there records its sample, appended once the log has been replaced.
TEST_F(RefreshInTheWindow, ASampleDueInTheSecondHalfOfASlowRefreshIsRecorded)
{
    screenSaver.answer = 1;
    SlowPageFileSystem& files = slowFiles;
    Form1& form = load(files);

    // The size of the full chart page, from one refresh of the full log.
    writeFullLog(dir.file("Kuvra.log"));
    form.Command1_Click();
    const std::size_t pageSize = files.pageBytes;
    writeFullLog(dir.file("Kuvra.log"));

    // At every turn of the loop: how far the page has got; once past half of it, the clock
    // reaches 09:10:00 and the one-second timer ticks.
    int turnsInSecondHalf = 0;
    bool ticked = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (files.pageBytes < pageSize / 2 || files.pageBytes >= pageSize)
            return;
        ++turnsInSecondHalf;
        if (!ticked) {
            ticked = true;
            clock.set({2024, 2, 3, 9, 10, 0});
            form.Timer1_Timer();
        }
    });
    probe.start(0);
    form.Command1_Click();
    probe.stop();

    std::printf("event-loop turns in the second half of the page phase: %d\n", turnsInSecondHalf);
    EXPECT_GE(turnsInSecondHalf, 2) << "the window's events stopped running before the end";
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
