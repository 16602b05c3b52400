/*
 * Reads the wall clock as a millisecond count.
 */
#include "platform/clock.h"

#include <chrono>

namespace kuvra {

std::int64_t SystemClock::millisecondsSinceEpoch() const
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // The cast truncates: 1,999,600 microseconds become 1999.
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

}  // namespace kuvra
