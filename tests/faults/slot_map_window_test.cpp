// The slot map a refresh makes: a table of the days around the load day, and nothing else kept.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
        {"202403030000", "1"},   // the day after: dropped
        {"202402300000", "1"},   // no such date: dropped
        {"202402291207", "1"},   // not a slot minute: dropped
        {"20240229", "9"},       // short key: dropped
        {"202402291200", " "},   // a blank: kept, it is what the key holds
        {"202402291205", "xy"},  // a longer value under a slot key: kept as it is
    };
    for (const auto& [key, value] : stored)
        map.store(key, value);
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.lookup("202312010000"), "1");
    EXPECT_EQ(map.lookup("202403022355"), "0");
    EXPECT_EQ(map.lookup("202311302355"), "");
    EXPECT_FALSE(map.contains("202403030000"));
    EXPECT_FALSE(map.contains("202402300000"));
    EXPECT_EQ(map.lookup("202402291200"), " ");
    EXPECT_EQ(test::valueAt(map, "202402291205"), "xy");
    EXPECT_THROW(test::valueAt(map, "202402291210"), std::out_of_range);

    // A later value replaces an earlier one of either kind, without a second entry.
    map.store("202402291205", "1");
    map.store("202402291200", "");
    map.store("202312010000", "0");
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.lookup("202402291205"), "1");
    EXPECT_TRUE(map.contains("202402291200"));
    EXPECT_EQ(map.lookup("202402291200"), "");
    const std::vector<std::pair<std::string, std::string>> entries = test::entries(map);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"202312010000", "0"},
                                                                         {"202402291205", "1"},
                                                                         {"202403022355", "0"},
                                                                         {"202402291200", ""}}));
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
