#pragma once

#include <cstdint>

namespace kuvra {

// Asks the system whether a screen saver is running now.
class ScreenSaver {
public:
    virtual ~ScreenSaver() = default;
    // The system's BOOL answer: 1 while a screen saver runs, 0 when none does or the query fails.
    virtual std::int32_t running() = 0;
};

}  // namespace kuvra
