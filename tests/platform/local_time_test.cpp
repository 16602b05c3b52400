// Records are keyed by local time: the clock follows the system's time zone and its daylight
// saving rules, set here through TZ as a user's session sets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "recording/sampler.h"

namespace kuvra {
namespace {

class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    ~TimeZone()
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

struct Instant {
    const char* zone;
    long long utcSeconds;
    const char* localTimeText;  // "yyyymmddhhmmss"
};

class LocalTimeAt : public testing::TestWithParam<Instant> {};

TEST_P(LocalTimeAt, FollowsTheZoneAndItsDaylightSavingChanges)
{
    const TimeZone zone(GetParam().zone);
    EXPECT_EQ(formatTimeText(localDateTimeAt(GetParam().utcSeconds)), GetParam().localTimeText);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeAt,
    testing::Values(Instant{"UTC", 1797552000, "20261218000000"},
                    Instant{"Asia/Tokyo", 1797552000, "20261218090000"},
                    Instant{"Asia/Tokyo", 1782831840, "20260701000400"},  // the next day there
                    // Spring forward: 02:00 CET becomes 03:00 CEST.
                    Instant{"Europe/Berlin", 1774745999, "20260329015959"},
                    Instant{"Europe/Berlin", 1774746000, "20260329030000"},
                    // Fall back: 03:00 CEST becomes 02:00 CET; the hour 02 comes twice.
                    Instant{"Europe/Berlin", 1792889999, "20261025025959"},
                    Instant{"Europe/Berlin", 1792890000, "20261025020000"}));

// The system clock in Tokyo reads nine hours ahead of UTC, and a record made at that reading
// carries the local slot key.
TEST(SystemClockInAZone, ReadsTheZonesLocalTime)
{
    const TimeZone zone("Asia/Tokyo");
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const LocalDateTime local = SystemClock().now();
        if (std::time(nullptr) != before)
            continue;  // the second turned between the two readings
        std::tm utc{};
        gmtime_r(&before, &utc);
        EXPECT_EQ(local.hour, (utc.tm_hour + 9) % 24);
        EXPECT_EQ(local.minute, utc.tm_min);
        EXPECT_EQ(formatTimeText(local), formatTimeText(localDateTimeAt(before)));
        const std::string record = makeRecord(formatTimeText(local), 1);
        EXPECT_EQ(record.substr(0, 12), formatTimeText(localDateTimeAt(before)).substr(0, 12));
        return;
    }
    FAIL() << "the clock never held one second for two readings";
}

}  // namespace
}  // namespace kuvra
