#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/screen_saver.h"

namespace kuvra::test {

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(LocalDateTime start = {2024, 2, 3, 9, 5, 0}) : now_(start) {}
    LocalDateTime now() const override
    {
        ++reads_;
        return now_;
    }
    void set(const LocalDateTime& t) { now_ = t; }
    int reads() const { return reads_; }

private:
    LocalDateTime now_;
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

}  // namespace kuvra::test
