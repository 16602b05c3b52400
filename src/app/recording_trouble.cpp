/*
 * Turns the recorder's waiting count and latest append error into one-time changes, and puts them
 * into words. RecordingWatch::look() compares each report with the trouble it stored at the last
 * one and updates it. The other functions keep no state: they build their text from the values
 * passed in, in English for the lines and in Japanese for the tooltip and notices. Japanese texts
 * that give a reason pass it through japaneseReason() first.
 */
#include "app/recording_trouble.h"

#include <cstdio>
#include <utility>

namespace kuvra {
namespace {

std::string countOf(std::size_t records)
{
    return std::to_string(records) + (records == 1 ? " record" : " records");
}

}  // namespace

RecordingWatch::Change RecordingWatch::look(std::size_t waiting,
                                            const std::optional<std::string>& lastAppendError)
{
    // The error alone decides, not the count: 3 records waiting without an error are no trouble,
    // and end one that was stored.
    if (!lastAppendError) {
        if (!trouble_)
            return Change::None;
        trouble_.reset();
        return Change::Recovered;
    }
    const RecordingTrouble now{waiting, *lastAppendError};
    if (!trouble_) {
        trouble_ = now;
        return Change::Began;
    }
    // Both fields are compared, so going from 2 to 3 waiting records with the same reason is
    // reported as Changed.
    if (*trouble_ == now)
        return Change::None;
    trouble_ = now;
    return Change::Changed;
}

std::string troubleBeganLine(const RecordingTrouble& trouble)
{
    return "the log takes no records (" + trouble.reason + "); " + countOf(trouble.waiting) +
           (trouble.waiting == 1 ? " waits" : " wait") + " in memory until it does";
}

std::string troubleRecoveredLine()
{
    return "the log takes records again; those that waited are in it";
}

std::string recordsLostLine(const RecordingTrouble& trouble)
{
    return countOf(trouble.waiting) + " could not be written to the log and " +
           (trouble.waiting == 1 ? "is" : "are") + " lost (" + trouble.reason + ")";
}

std::string troubleToolTipLine(const RecordingTrouble& trouble)
{
    return "記録を書き込めません: " + std::to_string(trouble.waiting) + " 件が待っています (" +
           japaneseReason(trouble.reason) + ")";
}

std::string todayUsageToolTipLine(int usedSlots, int hour, int minute)
{
    // A slot counts as five minutes: 29 used slots are 145 minutes, shown as 2時間25分.
    const int minutes = usedSlots * 5;
    char at[8];
    // The remainders keep each number to two digits, so the text fits the buffer; an hour of 24 is
    // shown as 00.
    std::snprintf(at, sizeof at, "%02d:%02d", hour % 24, minute % 60);
    return "今日の使用: " + std::to_string(minutes / 60) + "時間" + std::to_string(minutes % 60) +
           "分 (" + at + " の更新まで)";
}

std::string troubleBeganText(const RecordingTrouble& trouble)
{
    return "記録を書き込めません (" + japaneseReason(trouble.reason) + ")。" +
           std::to_string(trouble.waiting) +
           " 件はメモリで待ち、書き込めるようになると書き込まれます。";
}

std::string troubleRecoveredText()
{
    return "記録をまた書き込めるようになりました。待っていた記録も書き込まれました。";
}

std::string recordsLostText(const RecordingTrouble& trouble)
{
    return std::to_string(trouble.waiting) + " 件の記録を書き込めず、失われました (" +
           japaneseReason(trouble.reason) + ")。";
}

std::string japaneseReason(const std::string& reason)
{
    // The file system's own words before the first ": ", longest first where one begins another.
    static constexpr std::pair<const char*, const char*> kWords[] = {
        {"cannot open for appending", "追記のために開けません"},
        {"cannot open for reading", "読むために開けません"},
        {"cannot flush to disk", "ディスクに書き出せません"},
        {"cannot append", "追記できません"},
        {"cannot create", "作れません"},
        {"cannot write", "書き込めません"},
        {"cannot close", "閉じられません"},
    };
    for (const auto& [english, japanese] : kWords) {
        // The colon and space belong to the match, so a longer phrase that merely begins with the
        // same words is not cut in the middle. "cannot append: PATH: full" becomes "追記できません: PATH:
        // full".
        const std::string words = std::string(english) + ": ";
        if (reason.starts_with(words))
            return japanese + (": " + reason.substr(words.size()));
    }
    // A reason that begins with none of the known phrases is shown untranslated rather than lost.
    return reason;
}

}  // namespace kuvra
