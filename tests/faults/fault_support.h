#pragma once
// What the fault cases share: records to start from, the checks of a log after the harm, and the
// suite's tally of runs, records checked and records lost.

#include <string>
#include <vector>

#include "platform/clock.h"

namespace kuvra::faults {

struct Record {
    std::string key;  // 12-digit slot key
    char state;       // '0' or '1'
};

// The slot key of `day` at slot 0..287.
std::string slotKey(const LocalDateTime& day, int slot);
// One CR LF record line per record, in the given order.
std::string logText(const std::vector<Record>& records);
// Every slot of the `days` days ending with `today`, states from `seed`.
std::vector<Record> fullDays(const LocalDateTime& today, int days, unsigned seed);

// What a refresh on `today` leaves of a log holding `records` (and nothing else that is a record
// of the days shown or after them): the last state of every slot of the 91 days, then of every
// slot dated after today (a clock set back), in time order.
std::string compacted(const std::vector<Record>& records, const LocalDateTime& today);

// Empty when `bytes` is made of whole records only (12 digits, a state digit, CR LF each, no
// slot twice unless `duplicatesAllowed`); otherwise the first fault found.
std::string wholeRecordsProblem(const std::string& bytes, bool duplicatesAllowed = false);

// The record lines of `expected` that `actual` lacks.
long missingLines(const std::string& expected, const std::string& actual);
long lineCount(const std::string& text);

// What the kills of a refresh left, one judge() after each kill: the log must be the old one or
// the new one, never missing and never a mix.
struct KillTally {
    // `before`: the log when the killed refresh started.
    void judge(const std::string& log, const std::string& before, const std::string& oldLog,
               const std::string& newLog);

    int kills = 0;
    int endedOld = 0;
    int endedNew = 0;
    int temporaryLeft = 0;  // kills after which a temporary copy was left beside the log
    long checked = 0;
    long lost = 0;
    std::vector<std::string> problems;
};

// Adds one case's figures to the suite's tally and prints them on one line:
// "[faults] <name>: <runs> runs, <checked> records checked, <lost> records lost".
void account(const std::string& name, long runs, long checked, long lost);

}  // namespace kuvra::faults
