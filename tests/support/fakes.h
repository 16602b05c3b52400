#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/screen_saver.h"
#include "platform/user_lines.h"

namespace kuvra::test {

// The milliseconds since 1970 of `t` read as UTC: the wall clock of the fake clocks.
inline std::int64_t millisecondsAt(const LocalDateTime& t)
{
    const std::int64_t seconds =
        daysSinceEpoch(t) * 24 * 3600 + t.hour * 3600 + t.minute * 60 + t.second;
    return seconds * 1000;
}

// A clock that stands still until the test moves it. Its wall clock reads its local time as if
// it were UTC, plus the milliseconds into the second.
class FakeClock final : public Clock {
public:
    explicit FakeClock(LocalDateTime start = {2024, 2, 3, 9, 5, 0}) : now_(start) {}
    LocalDateTime now() const override
    {
        ++reads_;
        return now_;
    }
    std::int64_t millisecondsSinceEpoch() const override
    {
        return millisecondsAt(now_) + milliseconds_;
    }
    void set(const LocalDateTime& t, int milliseconds = 0)
    {
        now_ = t;
        milliseconds_ = milliseconds;
    }
    // Moves the clock to `ms` milliseconds since 1970 (local time read as UTC).
    void setMillisecondsSinceEpoch(std::int64_t ms)
    {
        constexpr std::int64_t dayMs = 24LL * 3600 * 1000;
        const std::int64_t days = ms >= 0 ? ms / dayMs : -((-ms + dayMs - 1) / dayMs);
        const std::int64_t inDay = ms - days * dayMs;
        LocalDateTime t = addDays({1970, 1, 1, 0, 0, 0}, static_cast<int>(days));
        t.hour = static_cast<int>(inDay / 3600000);
        t.minute = static_cast<int>(inDay / 60000 % 60);
        t.second = static_cast<int>(inDay / 1000 % 60);
        set(t, static_cast<int>(inDay % 1000));
    }
    int reads() const { return reads_; }

private:
    LocalDateTime now_;
    int milliseconds_ = 0;
    mutable int reads_ = 0;
};

// Answers with the value the test sets and counts the queries.
class FakeScreenSaver final : public ScreenSaver {
public:
    std::int32_t running() override
    {
        ++queries;
        return answer;
    }
    std::int32_t answer = 0;
    int queries = 0;
};

// The lines told to the user, as the sink was handed them (without the prefix).
class ToldLines final : public UserLines {
public:
    void tell(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

}  // namespace kuvra::test
