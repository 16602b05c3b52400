// Logs and folders that a refresh and the sampler must survive: no permission, a folder where the
// log should be, random bytes, a huge log, endless repeats, future records, a repeated hour.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/recorder.h"
#include "app/refresh_job.h"
#include "chart/chart_page.h"
#include "chart/later_records.h"
#include "chart/line_reader.h"
#include "chart/log_loading.h"
#include "chart/page_lines.h"
#include "chart/slot_map.h"
#include "fault_support.h"
#include "hostile_app.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/page_lines.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"

namespace kuvra::faults {
namespace {

using Status = RefreshResult::Status;
using test::exists;
using test::FakeClock;
using test::FakeScreenSaver;
using test::readFile;
using test::StringOutputFile;
using test::TempDir;
using test::writeFile;

TEST(HostileFolder, AFolderInPlaceOfTheLogIsLeftAlone)
{
    App app;
    ASSERT_TRUE(std::filesystem::create_directory(app.paths.log));
    writeFile(app.paths.log + "/inside", "kept");
    const RefreshResult result = app.refresh();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.logReplaced);
    EXPECT_NE(result.error.find(app.paths.log), std::string::npos) << result.error;
    EXPECT_TRUE(std::filesystem::is_directory(app.paths.log));
    EXPECT_EQ(readFile(app.paths.log + "/inside"), "kept");
    EXPECT_EQ(test::temporariesOf(app.paths.log), std::vector<std::string>{});

    app.tickAt({2024, 2, 3, 14, 40, 0});
    EXPECT_EQ(app.recorder.waitingRecords(), 1u);
    ASSERT_TRUE(app.recorder.lastAppendError().has_value());
    EXPECT_NE(app.recorder.lastAppendError()->find(app.paths.log), std::string::npos);
    // Once the folder is moved away, the waiting sample lands.
    std::filesystem::rename(app.paths.log, app.dir.file("moved"));
    EXPECT_TRUE(app.recorder.finish());
    EXPECT_EQ(readFile(app.paths.log), "2024020314400\r\n");
    account("a folder in place of the log", 1, 1,
            missingLines("2024020314400\r\n", readFile(app.paths.log)));
}

// The log's lines by the plain rule, one character at a time: CR LF, a lone CR or a lone LF ends
// a line, the last line counts without a line end.
std::vector<std::string> plainLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += bytes[i];
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// The page and the swap file a refresh on `today` makes of `log`, by the plain rules and no
// shortcut, as the reference: every line's key (its first 12 characters) holds its last
// character, the last line of a key wins; the 91 days ending today are charted slot by slot, a
// state as its picture and its record, nothing as an empty cell, anything else as no line; then
// the records of real slot keys dated after today, states only, in time order.
std::string referenceSwap(const std::string& log, const LocalDateTime& today,
                          std::string* page = nullptr)
{
    std::map<std::string, std::string> last;
    for (const std::string& line : plainLines(log))
        last[line.substr(0, 12)] = line.empty() ? "" : line.substr(line.size() - 1);
    std::string pageText;
    std::string swapText;
    const auto pageLine = [&pageText](std::string_view line) {
        pageText += line;
        pageText += "\r\n";
    };
    pageLine(page_lines::kPageHead);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const LocalDateTime day = addDays(today, offset);
        pageLine(page_lines::kRowStart);
        pageLine(page_lines::labelCell(formatDateLabel(day), weekday(day) % 6 == 0));
        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            char time[6];
            std::snprintf(time, sizeof time, "%02d:%02d", slot / 12, slot % 12 * 5);
            const std::string key = formatDateKey(day) + time[0] + time[1] + time[3] + time[4];
            const auto found = last.find(key);
            // A value that is no state is an empty cell, as no value is.
            if (found != last.end() && (found->second == "0" || found->second == "1")) {
                pageLine(page_lines::imageCell(found->second[0], time));
                swapText += key + found->second + "\r\n";
            } else {
                pageLine(page_lines::emptyCell());
            }
        }
        pageLine(page_lines::kRowEnd);
    }
    pageLine(page_lines::kPageEnd);
    for (const auto& [key, value] : last) {  // in key order, which is time order
        if (slotKeyAfter(key, today) && (value == "0" || value == "1"))
            swapText += key + value + "\r\n";
    }
    if (page)
        *page = pageText;
    return swapText;
}

// Random bytes, with records of the days shown mixed in: every line end, NUL, short and long lines.
std::string randomLog(unsigned seed, std::size_t size)
{
    std::mt19937 random(seed);
    const std::vector<Record> records = fullDays(kToday, 93, seed);
    // Keys that are almost slot keys of the days shown: no such date, hour or minute.
    const std::vector<std::string> nearMisses = {"202402300000", "202402290000", "202311310000",
                                                 "202400010000", "202413010000", "202402032400",
                                                 "202402031207", "202402031260", "20240203120 ",
                                                 "2024020312-5", "202311040000", "202402060000"};
    std::string log;
    while (log.size() < size) {
        switch (random() % 5) {
        case 4:
            log += nearMisses[random() % nearMisses.size()];
            log += static_cast<char>("01\0"[random() % 3]);
            break;
        case 0: {
            const Record& r = records[random() % records.size()];
            log += r.key;
            log += static_cast<char>("01 2x"[random() % 5]);
            break;
        }
        case 1:
            log += "\r\n";
            break;
        default:
            for (auto n = random() % 20; n > 0; --n)
                log += static_cast<char>(random() % 256);
        }
    }
    return log;
}

TEST(HostileLog, RandomBytesSplitIntoTheLinesOfThePlainRuleWhereverTheReadsEnd)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        // Short lines between records too: a CR inside the 13 characters before a CR LF.
        std::mt19937 random(seed);
        std::string log = randomLog(seed, 64 * 1024);
        for (int i = 0; i < 2000; ++i) {
            const std::size_t cut = random() % 13;
            log += std::string("2024020309051").substr(0, cut) + "\r" + std::string(12 - cut, '7') +
                   "\r\n";
        }
        // Long lines, so that most of them run across reads.
        for (int i = 0; i < 200; ++i) {
            for (std::size_t n = 14 + random() % 9000; n > 0; --n)
                log += static_cast<char>('0' + random() % 75);
            log += i % 3 == 0 ? "\r" : "\r\n";
        }
        std::vector<std::string> lines;
        LineReader reader;
        auto collect = [&lines](std::string_view line) { lines.emplace_back(line); };
        for (std::size_t pos = 0; pos < log.size();) {
            const std::size_t chunk = 1 + random() % 4096;
            reader.feed(std::string_view(log).substr(pos, chunk), collect);
            pos += chunk;
        }
        reader.finish(collect);
        // Each line as the rules read it: its first 12 characters and its last one.
        std::vector<std::string> expected = plainLines(log);
        for (std::string& line : expected) {
            if (line.size() > 13)
                line = line.substr(0, 12) + line.back();
        }
        EXPECT_EQ(lines, expected) << "seed " << seed;
    }
}

TEST(HostileLog, RandomBytesGiveWhatAMapOfEveryKeyGives)
{
    long runs = 0, checked = 0, lost = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        App app;
        const std::string log = randomLog(seed, 512 * 1024);
        writeFile(app.paths.log, log);
        std::string page;
        const std::string expected = referenceSwap(log, kToday, &page);
        ASSERT_EQ(app.refresh().status, Status::Done);
        const std::string after = readFile(app.paths.log);
        EXPECT_EQ(after, expected) << "seed " << seed;
        EXPECT_EQ(readFile(app.paths.chart), page) << "seed " << seed;
        EXPECT_EQ(wholeRecordsProblem(after), "") << "seed " << seed;
        ++runs;
        checked += lineCount(expected);
        lost += missingLines(expected, after);
    }
    account("log of random bytes", runs, checked, lost);
}

TEST(HostileLog, AHundredMegabyteLogIsCompacted)
{
    App app;
    // Ten years of old records over and over, then the 91 days shown.
    const std::string oldYears = logText(fullDays(addDays(kToday, -92), 3650, 4));
    std::string log;
    log.reserve(100 * 1024 * 1024 + oldYears.size());
    while (log.size() < 100u * 1024 * 1024)
        log += oldYears;
    const std::vector<Record> shown = fullDays(kToday, 91, 6);
    log += logText(shown);
    writeFile(app.paths.log, log);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(app.refresh().status, Status::Done);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    const std::string expected = compacted(shown, kToday);
    const std::string after = readFile(app.paths.log);
    EXPECT_EQ(after, expected);
    std::printf("[faults] %zu MB log compacted in %lld ms\n", log.size() >> 20,
                static_cast<long long>(ms));
    account("log of 100 MB", 1, lineCount(expected), missingLines(expected, after));
}

TEST(HostileLog, AMillionRepeatedKeysLeaveOneLineEach)
{
    App app;
    std::vector<Record> records = fullDays(kToday, 91, 8);
    std::mt19937 random(8);
    for (int i = 0; i < 1000000; ++i) {
        const Record& r = records[26208 - 1 - random() % 100];  // the last 100 slots, over and over
        records.push_back({r.key, static_cast<char>('0' + random() % 2)});
    }
    writeFile(app.paths.log, logText(records));
    ASSERT_EQ(app.refresh().status, Status::Done);
    const std::string expected = compacted(records, kToday);
    const std::string after = readFile(app.paths.log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(lineCount(after), 26208);
    EXPECT_EQ(wholeRecordsProblem(after), "");
    account("a million repeated keys", 1, lineCount(expected), missingLines(expected, after));
}

TEST(HostileLog, FutureRecordsFromAClockSetBackStayAndRepeatedSlotsKeepTheLast)
{
    App app;
    // The clock ran a month ahead, then was set back to today: the log holds the future, and
    // the sampler now writes slots of today that the log already has.
    std::vector<Record> records = fullDays(kToday, 91, 3);
    const std::vector<Record> future = fullDays(addDays(kToday, 30), 30, 4);
    records.insert(records.end(), future.begin(), future.end());
    writeFile(app.paths.log, logText(records));
    app.screenSaver.answer = 1;
    for (int minute = 5; minute <= 55; minute += 5) {
        app.tickAt({2024, 2, 3, 9, minute, 0});
        records.push_back(
            {formatDateKey(kToday) + "09" + (minute < 10 ? "0" : "") + std::to_string(minute),
             '1'});
    }
    ASSERT_EQ(app.refresh().status, Status::Done);
    const std::string expected = compacted(records, kToday);
    const std::string after = readFile(app.paths.log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(lineCount(after), 91 * 288 + 30 * 288);
    // The future is kept, after the days shown and in time order, but not charted.
    const std::string futureText = logText(future);
    EXPECT_EQ(after.substr(after.size() - futureText.size()), futureText);
    EXPECT_NE(after.find(formatDateKey(kToday) + "09351\r\n"), std::string::npos);
    EXPECT_EQ(readFile(app.paths.chart).find(formatDateLabel(addDays(kToday, 1))),
              std::string::npos);
    account("records dated in the future", 1, lineCount(expected), missingLines(expected, after));
}

// A clock that restarts at a date long past (a dead battery, a wrong time zone at boot) used to
// compact the log to the 91 days before that date and so destroy every real record. They are
// kept, uncharted, and the first refresh after the clock is right charts and compacts them.
TEST(HostileLog, AClockRestartingYearsBackKeepsTheHistoryForWhenItIsRight)
{
    App app;
    const std::vector<Record> history = fullDays(kToday, 91, 21);
    const std::string log = logText(history);
    writeFile(app.paths.log, log);
    const LocalDateTime wrong{2001, 1, 1, 0, 3, 0};
    ASSERT_EQ(app.refresh(wrong).status, Status::Done);
    EXPECT_EQ(readFile(app.paths.log), log);
    EXPECT_EQ(readFile(app.paths.chart).find("<img"), std::string::npos);  // nothing charted

    // Samples of the wrong days, and a second refresh on them: still nothing lost.
    app.screenSaver.answer = 0;
    app.tickAt({2001, 1, 1, 0, 5, 0});
    app.tickAt({2001, 1, 1, 0, 10, 0});
    ASSERT_EQ(app.refresh({2001, 1, 1, 0, 12, 0}).status, Status::Done);
    const std::string wrongDays = "2001010100050\r\n2001010100100\r\n";
    EXPECT_EQ(readFile(app.paths.log), wrongDays + log);

    // The clock is right again: the history is charted, the wrong days go as old records.
    ASSERT_EQ(app.refresh(kToday).status, Status::Done);
    const std::string after = readFile(app.paths.log);
    EXPECT_EQ(after, compacted(history, kToday));
    EXPECT_EQ(after, log);
    const std::vector<std::string> page = test::pageLines(readFile(app.paths.chart));
    EXPECT_EQ(page.size(), 26483u);
    EXPECT_EQ(std::count_if(page.begin(), page.end(),
                            [](const std::string& line) {
                                return line.find("<img") == 0 || line.find("<td><img") == 0;
                            }),
              26208);
    account("a clock restarting years back", 3, lineCount(log), missingLines(log, after));
}

TEST(HostileLog, TheRepeatedHourOfADaylightSavingChangeKeepsOneLinePerSlot)
{
    App app;
    const LocalDateTime changeDay = addDays(kToday, -3);
    std::vector<Record> records;
    for (int slot = 0; slot < 288; ++slot) {
        records.push_back({slotKey(changeDay, slot), '0'});
        if (slot == 35) {  // 02:55: the clock falls back to 02:00, the hour is sampled again
            for (int again = 24; again <= 35; ++again)
                records.push_back({slotKey(changeDay, again), '1'});
        }
    }
    writeFile(app.paths.log, logText(records));
    ASSERT_EQ(app.refresh().status, Status::Done);
    const std::string after = readFile(app.paths.log);
    EXPECT_EQ(after, compacted(records, kToday));
    EXPECT_EQ(lineCount(after), 288);
    EXPECT_NE(after.find(slotKey(changeDay, 24) + "1\r\n"), std::string::npos);
    EXPECT_EQ(after.find(slotKey(changeDay, 24) + "0\r\n"), std::string::npos);
    EXPECT_EQ(wholeRecordsProblem(after), "");
    account("repeated hour of a daylight-saving change", 1, 288,
            missingLines(compacted(records, kToday), after));
}

// Answers `first` once and `then` afterwards: a clock set back right after the log was read.
class SetBackClock final : public Clock {
public:
    SetBackClock(LocalDateTime first, LocalDateTime then) : first_(first), then_(then) {}
    LocalDateTime now() const override { return reads_++ == 0 ? first_ : then_; }
    std::int64_t millisecondsSinceEpoch() const override
    {
        return test::millisecondsAt(reads_ == 0 ? first_ : then_);
    }

private:
    LocalDateTime first_;
    LocalDateTime then_;
    mutable int reads_ = 0;
};

TEST(HostileLog, AClockSetBackDaysBetweenLoadingAndPageStillChartsTheDaysOfItsToday)
{
    App app;
    const LocalDateTime setBack = addDays(kToday, -5);
    std::vector<Record> records = fullDays(setBack, 91, 13);
    const std::vector<Record> later = fullDays(kToday, 5, 14);
    records.insert(records.end(), later.begin(), later.end());
    writeFile(app.paths.log, logText(records));
    SetBackClock clock(kToday, setBack);
    FakeScreenSaver screenSaver;
    Recorder recorder(clock, screenSaver, nativeFileSystem(), Recorder::Hooks{});
    recorder.openFolder(app.dir.path());
    ASSERT_EQ(recorder.refresh().status, Status::Done);
    const std::string expected = compacted(records, setBack);
    const std::string after = readFile(app.paths.log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(lineCount(after), 26208 + 5 * 288);  // the five days after its today stay, uncharted
    account("clock set back days between loading and page", 1, lineCount(expected),
            missingLines(expected, after));
}

}  // namespace
}  // namespace kuvra::faults
