/*
 * Builds logs of known records, works out what a refresh should leave of them, and measures how
 * far a real log departs from that. Records come from fullDays, logText turns them into a log and
 * compacted gives the expected result; missingLines then compares two texts, while
 * wholeRecordsProblem checks the form of one alone. Splitting rests on linesOf, whose views borrow
 * the caller's text. Figures passed to account gather in one process-wide tally, printed after the
 * last test.
 */
#include "fault_support.h"

#include "support/temp_dir.h"
#include "support/temporaries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string_view>

namespace kuvra::faults {

namespace {

struct Tally {
    long cases = 0;
    long runs = 0;
    long checked = 0;
    long lost = 0;
};

Tally& tally()
{
    static Tally figures;
    return figures;
}

// Prints the figures of every case this process ran, once all tests have run.
class TallyPrinter final : public ::testing::Environment {
public:
    void TearDown() override
    {
        const Tally& t = tally();
        std::printf("[faults] total: %ld cases, %ld runs, %ld records checked, %ld records lost\n",
                    t.cases, t.runs, t.checked, t.lost);
    }
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const auto* const kPrinter = ::testing::AddGlobalTestEnvironment(new TallyPrinter);

// Splits at CR LF only; a lone CR or LF stays inside its line. A tail without CR LF still counts
// as a line, and a final CR LF adds no empty one. The views point into `text`, which must outlive
// them.
std::vector<std::string_view> linesOf(const std::string& text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.emplace_back(text.data() + pos, text.size() - pos);
            break;
        }
        lines.emplace_back(text.data() + pos, end - pos);
        pos = end + 2;
    }
    return lines;
}

}  // namespace

std::string slotKey(const LocalDateTime& day, int slot)
{
    // Twelve five-minute slots make an hour: slot 35 gives hour 2 and minute 11 * 5 = 55, so the
    // key ends in "0255".
    const int hour = slot / 12;
    const int minute = slot % 12 * 5;
    std::string key = formatDateKey(day);
    key += static_cast<char>('0' + hour / 10);
    key += static_cast<char>('0' + hour % 10);
    key += static_cast<char>('0' + minute / 10);
    key += static_cast<char>('0' + minute % 10);
    return key;
}

std::string logText(const std::vector<Record>& records)
{
    std::string text;
    // 15 bytes a record: 12 key digits, the state, CR and LF.
    text.reserve(records.size() * 15);
    for (const Record& r : records) {
        text += r.key;
        text += r.state;
        text += "\r\n";
    }
    return text;
}

std::vector<Record> fullDays(const LocalDateTime& today, int days, unsigned seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same states on every platform.
    std::mt19937 random(seed);
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(days) * 288);
    for (int d = -(days - 1); d <= 0; ++d) {
        const LocalDateTime day = addDays(today, d);
        for (int slot = 0; slot < 288; ++slot)
            records.push_back({slotKey(day, slot), static_cast<char>('0' + random() % 2)});
    }
    return records;
}

std::string compacted(const std::vector<Record>& records, const LocalDateTime& today)
{
    // Slot keys sort in time order: the 91 days, then the records dated after today.
    const std::string first = formatDateKey(addDays(today, -90)) + "0000";
    // Later records overwrite earlier ones, so the last state wins, and the map's order gives the
    // time order.
    std::map<std::string, char> kept;
    for (const Record& r : records)
        if (r.key >= first)
            kept[r.key] = r.state;
    std::string text;
    for (const auto& [key, state] : kept) {
        text += key;
        text += state;
        text += "\r\n";
    }
    return text;
}

std::string wholeRecordsProblem(const std::string& bytes, bool duplicatesAllowed)
{
    // Checked first because linesOf would accept a cut-off tail as an ordinary line.
    if (!bytes.empty() && (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0))
        return "the last line has no CR LF";
    std::set<std::string_view> seen;
    long number = 0;
    for (const std::string_view line : linesOf(bytes)) {
        ++number;
        // A wrong length clears `digits` at once, which also keeps line[12] below from being read
        // on a short line.
        bool digits = line.size() == 13;
        for (std::size_t i = 0; digits && i < 12; ++i)
            digits = line[i] >= '0' && line[i] <= '9';
        if (!digits || (line[12] != '0' && line[12] != '1'))
            return "line " + std::to_string(number) + " is not a whole record: \"" +
                   std::string(line) + "\"";
        // Only the key is compared, so a slot repeated with another state is a repeat too.
        if (!duplicatesAllowed && !seen.insert(line.substr(0, 12)).second)
            return "line " + std::to_string(number) + " repeats slot " +
                   std::string(line.substr(0, 12));
    }
    return "";
}

long missingLines(const std::string& expected, const std::string& actual)
{
    const std::vector<std::string_view> have = linesOf(actual);
    const std::multiset<std::string_view> present(have.begin(), have.end());
    long missing = 0;
    for (const std::string_view line : linesOf(expected))
        if (present.count(line) == 0)
            ++missing;
    return missing;
}

long lineCount(const std::string& text)
{
    return static_cast<long>(linesOf(text).size());
}

// A case that leaves at a failed ASSERT before this call is absent from the total.
void account(const std::string& name, long runs, long checked, long lost)
{
    Tally& t = tally();
    ++t.cases;
    t.runs += runs;
    t.checked += checked;
    t.lost += lost;
    std::printf("[faults] %s: %ld runs, %ld records checked, %ld records lost\n", name.c_str(),
                runs, checked, lost);
}

void KillTally::judge(const std::string& log, const std::string& before, const std::string& oldLog,
                      const std::string& newLog)
{
    ++kills;
    if (!test::exists(log)) {
        problems.push_back("kill " + std::to_string(kills) + ": the log is missing");
        lost += lineCount(newLog);
        return;
    }
    const std::string after = test::readFile(log);
    checked += lineCount(newLog);
    // The old log counts only if this refresh also started from it: going back from new to old is
    // a problem.
    if (after == before && after == oldLog) {
        ++endedOld;
    } else if (after == newLog) {
        ++endedNew;
    } else {
        problems.push_back("kill " + std::to_string(kills) + ": the log is neither old nor new (" +
                           std::to_string(after.size()) + " bytes)");
        lost += missingLines(newLog, after);
    }
    // A leftover temporary copy is counted but is no problem in itself.
    if (!test::temporariesOf(log).empty())
        ++temporaryLeft;
}

}  // namespace kuvra::faults
