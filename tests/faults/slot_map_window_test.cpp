// The slot map a refresh makes: a table of the days around the load day, the slot keys after it
// apart, and nothing else kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/later_records.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "support/slot_map_entries.h"

namespace kuvra {
namespace {

const LocalDateTime kLoadDay{2024, 3,  1,
                             23,   59, 59};  // the window runs from 2023-12-01 to 2024-03-02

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
        {"202402291205", "xy"},  // a longer value under a slot key: kept as it is
    };
    for (const auto& [key, value] : stored)
        map.store(key, value);
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map.lookup("202312010000"), "1");
    EXPECT_EQ(map.lookup("202403022355"), "0");
    EXPECT_EQ(map.lookup("202311302355"), "");
    EXPECT_FALSE(map.contains("202403030000"));  // never looked up: the page does not show it
    EXPECT_FALSE(map.contains("202402300000"));
    EXPECT_EQ(map.lookup("202402291200"), " ");
    EXPECT_EQ(test::valueAt(map, "202402291205"), "xy");
    EXPECT_THROW(test::valueAt(map, "202402291210"), std::out_of_range);

    // A later value replaces an earlier one of either kind, without a second entry.
    map.store("202402291205", "1");
    map.store("202402291200", "");
    map.store("202312010000", "0");
    map.store("202403030000", "0");
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map.lookup("202402291205"), "1");
    EXPECT_TRUE(map.contains("202402291200"));
    EXPECT_EQ(map.lookup("202402291200"), "");
    const std::vector<std::pair<std::string, std::string>> entries = test::entries(map);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"202312010000", "0"},
                                                                         {"202402291205", "1"},
                                                                         {"202403022355", "0"},
                                                                         {"202403030000", "0"},
                                                                         {"202402291200", ""}}));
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
    // A map of every key hands out the same, whatever it holds besides.
    SlotMap everything;
    everything.store("202403030000", "0");
    everything.store("202403030005", "1x");
    everything.store("202403030010", "1");
    everything.store("2024030300", "1");
    everything.store("202403022355", "1");
    std::vector<std::string> records;
    everything.forEachAfter(kLoadDay, [&records](std::string_view key, char value) {
        records.push_back(std::string(key) + value);
    });
    EXPECT_EQ(records,
              (std::vector<std::string>{"2024030223551", "2024030300000", "2024030300101"}));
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
    EXPECT_TRUE(SlotMap().covers({1999, 1, 1, 0, 0, 0}));  // a map of every key covers any day
}

}  // namespace
}  // namespace kuvra
