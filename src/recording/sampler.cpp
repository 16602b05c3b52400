#include "recording/sampler.h"

#include <utility>

namespace kuvra {

bool isDueTick(const std::string& timeText)
{
    if (timeText.size() != 14)
        return false;
    if (timeText.compare(12, 2, "00") != 0)
        return false;
    const char tens = timeText[10];
    const char ones = timeText[11];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
        return false;
    // Minutes "35" give 35 and are due; "37" leaves remainder 2 and is not.
    const int minutes = (tens - '0') * 10 + (ones - '0');
    return minutes % 5 == 0;
}

// A flag of 65535 is written as -1, and 65536 as 0.
std::string makeRecord(const std::string& timeText, std::int32_t screenSaverFlag)
{
    // The flag is held as a signed 16-bit number: the low half of the BOOL the query stored.
    const auto flag =
        static_cast<std::int16_t>(static_cast<std::uint32_t>(screenSaverFlag) & 0xFFFFu);
    std::string record = timeText.substr(0, 12);
    record += std::to_string(flag);
    record += "\r\n";
    return record;
}

Sampler::Sampler(ScreenSaver& screenSaver, FileSystem& files, std::string logPath, Changed changed)
    : screenSaver_(screenSaver), files_(files), logPath_(std::move(logPath)),
      changed_(std::move(changed))
{
}

void Sampler::tellIfChanged(const State& before) const
{
    if (changed_ && (before.waiting != pending_.size() || before.error != lastError_))
        changed_();
}

void Sampler::record(const LocalDateTime& slot)
{
    const State before = state();
    const std::int32_t flag = screenSaver_.running();
    pending_.push_back(makeRecord(formatTimeText(slot), flag));
    if (!held_)
        append();
    tellIfChanged(before);
}

void Sampler::hold()
{
    held_ = true;
}

void Sampler::release()
{
    const State before = state();
    held_ = false;
    append();
    tellIfChanged(before);
}

bool Sampler::flushPending()
{
    const State before = state();
    const bool none = append();
    tellIfChanged(before);
    return none;
}

std::size_t Sampler::discard()
{
    const State before = state();
    pending_.clear();
    lastError_.reset();
    tellIfChanged(before);
    return before.waiting;
}

bool Sampler::append()
{
    if (pending_.empty())
        return true;
    if (held_)
        return false;
    std::string waiting;
    for (const std::string& record : pending_)
        waiting += record;
    try {
        // All or nothing, so a record is either in the log or still waiting, never both.
        files_.appendAll(logPath_, waiting);
    } catch (const std::exception& error) {
        lastError_ = error.what();
        return false;
    }
    pending_.clear();
    lastError_.reset();
    return true;
}

}  // namespace kuvra
