// The slot map a refresh makes: a table of the days around the load day, the slot keys after it
// apart, and nothing else kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/later_records.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"

namespace kuvra {
namespace {

const LocalDateTime kLoadDay{2024, 3,  1,
                             23,   59, 59};  // the window runs from 2023-12-01 to 2024-03-02

constexpr int slot(int hour, int minute)
{
    return hour * 12 + minute / 5;
}

TEST(SlotMapWindow, KeepsTheSlotsOfItsDaysAndDropsWhatIsNeverLookedUp)
{
    SlotMap map(kLoadDay);
    const std::vector<std::pair<std::string, std::string>> stored = {
        {"202312010000", "1"},   // first day of the window
        {"202403022355", "0"},   // last day of the window
        {"202311302355", "1"},   // the day before: dropped
        {"202403030000", "1"},   // the day after: kept apart, for the compaction
        {"202402300000", "1"},   // no such date: dropped
        {"202402291207", "1"},   // not a slot minute: dropped
        {"20240229", "9"},       // short key: dropped
        {"202402291200", " "},   // a blank: kept, it is what the key holds
        {"202402291205", "xy"},  // a longer value under a slot key: kept as not a state
    };
    for (const auto& [key, value] : stored)
        map.store(key, value);
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map.valueAt({2023, 12, 1, 0, 0, 0}, slot(0, 0)), "1");
    EXPECT_EQ(map.valueAt({2024, 3, 2, 0, 0, 0}, slot(23, 55)), "0");
    EXPECT_EQ(map.valueAt({2023, 11, 30, 0, 0, 0}, slot(23, 55)), "");  // outside the window
    EXPECT_EQ(map.valueAt({2024, 3, 3, 0, 0, 0}, slot(0, 0)), "");      // the page never shows it
    EXPECT_EQ(map.valueAt({2024, 2, 29, 0, 0, 0}, slot(12, 0)), " ");
    const std::string_view longer = map.valueAt({2024, 2, 29, 0, 0, 0}, slot(12, 5));
    ASSERT_EQ(longer.size(), 1u);
    EXPECT_NE(longer[0], '0');
    EXPECT_NE(longer[0], '1');
    EXPECT_EQ(map.valueAt({2024, 2, 29, 0, 0, 0}, slot(12, 10)), "");
    EXPECT_EQ(map.valueAt({2024, 2, 29, 0, 0, 0}, 288), "");  // not a slot of a day

    // A later value replaces an earlier one of either kind, without a second entry.
    map.store("202402291205", "1");
    map.store("202402291200", "");
    map.store("202312010000", "0");
    map.store("202403030000", "0");
    EXPECT_EQ(map.size(), 4u);  // the emptied slot holds nothing
    EXPECT_EQ(map.valueAt({2024, 2, 29, 0, 0, 0}, slot(12, 5)), "1");
    EXPECT_EQ(map.valueAt({2024, 2, 29, 0, 0, 0}, slot(12, 0)), "");
    EXPECT_EQ(map.valueAt({2023, 12, 1, 0, 0, 0}, slot(0, 0)), "0");
    std::vector<std::string> after;
    map.forEachAfter({2024, 3, 1, 0, 0, 0}, [&after](std::string_view key, char value) {
        after.push_back(std::string(key) + value);
    });
    EXPECT_EQ(after, (std::vector<std::string>{"2024030223550", "2024030300000"}));
}

// The page phase looks slots up by day and slot number: across month and year ends, leap days
// and the window's edges, the same slot as the log line's key text placed.
TEST(SlotMapWindow, ADayAndSlotFindWhatTheLogKeyStored)
{
    SlotMap map(kLoadDay);
    int stored = 0;
    for (int offset = -91; offset <= 1; ++offset) {
        const LocalDateTime day = addDays(kLoadDay, offset);
        const int s = (offset * 37 % 288 + 288) % 288;
        char key[13];
        std::snprintf(key, sizeof key, "%s%02d%02d", formatDateKey(day).c_str(), s / 12,
                      s % 12 * 5);
        map.store(key, offset % 2 == 0 ? "0" : "1");
        ++stored;
        EXPECT_EQ(map.valueAt(day, s), offset % 2 == 0 ? "0" : "1") << key;
        EXPECT_EQ(map.valueAt(day, (s + 1) % 288), "") << key;
    }
    EXPECT_EQ(map.size(), static_cast<std::size_t>(stored));
    EXPECT_EQ(map.valueAt(addDays(kLoadDay, -92), 0), "");
    EXPECT_EQ(map.valueAt(addDays(kLoadDay, 2), 0), "");
}

// What the compaction keeps after the days it charts: on the load day, the window's last day
// too; after midnight, only the keys beyond it. Time order, the last value of each key.
TEST(SlotMapWindow, HandsOutTheRecordsAfterTodayInTimeOrder)
{
    SlotMap map(kLoadDay);
    for (const char* line : {"20991231235", "2099123123551", "2024030300000", "2024030222001",
                             "2024030300001", "2025022900001", "2024030100001", "2028022900000"})
        storeLine(map, line);
    const auto after = [&map](const LocalDateTime& today) {
        std::vector<std::string> records;
        map.forEachAfter(today, [&records](std::string_view key, char value) {
            records.push_back(std::string(key) + value);
        });
        return records;
    };
    EXPECT_EQ(after(kLoadDay), (std::vector<std::string>{"2024030222001", "2024030300001",
                                                         "2028022900000", "2099123123551"}));
    EXPECT_EQ(after({2024, 3, 2, 0, 0, 0}),
              (std::vector<std::string>{"2024030300001", "2028022900000", "2099123123551"}));
}

struct LaterKeyCase {
    const char* key;
    bool after;  // a slot key of a real date after 2024-03-01
};

TEST(SlotKeyAfter, NamesOnlyRealSlotsOfLaterDates)
{
    const LaterKeyCase cases[] = {
        {"202403020000", true},  {"202403012355", false}, {"202402291200", false},
        {"299912312355", true},  {"999912312355", true},  {"202502290000", false},
        {"202802290000", true},  {"210002290000", false}, {"240002290000", true},
        {"202404310000", false}, {"202404300000", true},  {"202413010000", false},
        {"202400010000", false}, {"202405000000", false}, {"202405322355", false},
        {"202405012400", false}, {"202405012360", false}, {"202405012307", false},
        {"202405012356", false}, {"20240501235", false},  {"2024050123550", false},
        {"2024-5012355", false}, {"20240501 355", false}, {"", false},
    };
    for (const LaterKeyCase& c : cases)
        EXPECT_EQ(slotKeyAfter(c.key, kLoadDay).has_value(), c.after) << c.key;
    EXPECT_EQ(slotKeyAfter("202802291255", kLoadDay), std::optional<std::uint64_t>{202802291255});
    EXPECT_EQ(slotKeyText(202802291255), "202802291255");
    EXPECT_EQ(slotKeyText(100000000), "000100000000");
}

TEST(SlotMapWindow, CoversTheTodaysWhoseNinetyOneDaysLieInTheWindow)
{
    const SlotMap map(kLoadDay);
    EXPECT_TRUE(map.covers({2024, 3, 1, 0, 0, 0}));
    EXPECT_TRUE(map.covers({2024, 3, 2, 0, 0, 0}));   // a page phase after midnight
    EXPECT_TRUE(map.covers({2024, 2, 29, 0, 0, 0}));  // a clock set back by a day
    EXPECT_FALSE(map.covers({2024, 3, 3, 0, 0, 0}));
    EXPECT_FALSE(map.covers({2024, 2, 28, 0, 0, 0}));
}

}  // namespace
}  // namespace kuvra
