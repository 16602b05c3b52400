// When the user is told that the log takes no records, and what they are told.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/recording_trouble.h"

namespace kuvra {
namespace {

using Change = RecordingWatch::Change;

// One step of a case: the first two fields are the arguments of a single RecordingWatch::look
// call, and the third is what that call must return.
struct Look {
    std::size_t waiting;
    // Empty when the log refused nothing at this look. Records may wait all the same, as they do
    // while a refresh holds them.
    std::optional<std::string> error;
    Change change;
};

// The looks go in order to one watch, so what a look should return depends on those before it.
struct WatchCase {
    const char* what;
    std::vector<Look> looks;
};

TEST(RecordingWatch, TellsTheStartAndTheEndOfATroubleOnceEach)
{
    const std::string denied = "cannot open for appending: /k/Kuvra.log: Permission denied";
    const std::string full = "cannot append: /k/Kuvra.log: No space left on device";
    // Only an error makes a trouble: 2 waiting without one gives None. In the third case, 1
    // waiting with an error gives Began, the same pair again None, 2 waiting Changed, and the
    // first look without an error Recovered. After that the watch is quiet, and a later error
    // gives Began anew.
    const WatchCase cases[] = {
        {"every record lands", {{0, {}, Change::None}, {0, {}, Change::None}}},
        {"records held by a refresh, then written", {{2, {}, Change::None}, {0, {}, Change::None}}},
        {"refused, refused again with more waiting, then taken",
         {{1, denied, Change::Began},
          {1, denied, Change::None},
          {2, denied, Change::Changed},
          {0, {}, Change::Recovered},
          {0, {}, Change::None}}},
        {"refused for another reason", {{1, denied, Change::Began}, {2, full, Change::Changed}}},
        {"refused twice over",
         {{1, full, Change::Began}, {0, {}, Change::Recovered}, {1, full, Change::Began}}},
    };
    for (const WatchCase& c : cases) {
        // A new watch for each case, since a trouble left open by one would turn the next case's
        // Began into Changed or None.
        RecordingWatch watch;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            const Look& look = c.looks[i];
            EXPECT_EQ(watch.look(look.waiting, look.error), look.change)
                << c.what << ", look " << i;
            // Asked after look(), because the trouble held must already be that of the present
            // look, and gone once the error is.
            EXPECT_EQ(watch.trouble().has_value(), look.error.has_value())
                << c.what << ", look " << i;
            if (look.error) {
                // Checked after every look with an error, so the count and reason must also be
                // right when the look returned None.
                EXPECT_EQ(watch.trouble()->waiting, look.waiting);
                EXPECT_EQ(watch.trouble()->reason, *look.error);
            }
        }
    }
}

TEST(RecordingTrouble, TheLinesSayHowManyAndWhy)
{
    // One and three, because the count changes the verb as well as the noun: "1 record waits" but
    // "3 records wait".
    const RecordingTrouble one{1, "cannot append: /k/Kuvra.log: Permission denied"};
    const RecordingTrouble three{3, "cannot append: /k/Kuvra.log: Permission denied"};
    EXPECT_EQ(troubleBeganLine(one),
              "the log takes no records (cannot append: /k/Kuvra.log: Permission denied); "
              "1 record waits in memory until it does");
    EXPECT_EQ(troubleBeganLine(three),
              "the log takes no records (cannot append: /k/Kuvra.log: Permission denied); "
              "3 records wait in memory until it does");
    EXPECT_EQ(troubleRecoveredLine(), "the log takes records again; those that waited are in it");
    EXPECT_EQ(recordsLostLine(one), "1 record could not be written to the log and is lost "
                                    "(cannot append: /k/Kuvra.log: Permission denied)");
    EXPECT_EQ(recordsLostLine(three), "3 records could not be written to the log and are lost "
                                      "(cannot append: /k/Kuvra.log: Permission denied)");
    // Inside Japanese text the program's own words are Japanese; the path and the system's
    // message follow as they are.
    EXPECT_EQ(troubleToolTipLine(three),
              "記録を書き込めません: 3 件が待っています (追記できません: /k/Kuvra.log: Permission "
              "denied)");
    // Only the absence of the English head is checked here; the system's "Permission denied" may
    // stay.
    EXPECT_EQ(troubleBeganText(one).find("cannot"), std::string::npos) << troubleBeganText(one);
    EXPECT_EQ(recordsLostText(three),
              "3 件の記録を書き込めず、失われました (追記できません: /k/Kuvra.log: Permission "
              "denied)。");
}

// The file system's own words at the head of a reason, each in Japanese; what is not the
// program's own is left as it is.
TEST(RecordingTrouble, ReasonsInJapaneseKeepThePathAndTheSystemsMessage)
{
    // A head is replaced only as a whole: "cannot appendix" starts with the letters of "cannot
    // append" but comes back unchanged, as do a reason with no known head and an empty one.
    const struct {
        const char* reason;
        const char* japanese;
    } cases[] = {
        {"cannot open for appending: /k/Kuvra.log: Read-only file system",
         "追記のために開けません: /k/Kuvra.log: Read-only file system"},
        {"cannot append: C:\\k\\Kuvra.log: Access is denied.",
         "追記できません: C:\\k\\Kuvra.log: Access is denied."},
        {"cannot create: /k/Kuvra.log: No space left on device",
         "作れません: /k/Kuvra.log: No space left on device"},
        {"cannot appendix: /k", "cannot appendix: /k"},
        {"/k/Kuvra.log is a folder", "/k/Kuvra.log is a folder"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(japaneseReason(c.reason), c.japanese) << c.reason;
}

}  // namespace
}  // namespace kuvra
