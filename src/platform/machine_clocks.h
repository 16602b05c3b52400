#pragma once

#include <cstdint>

namespace kuvra {

// The machine's two clocks that never go back and that nobody sets: the time it has been awake,
// which stands still while it sleeps (suspend, hibernation), and the time since it started,
// which runs on. The second runs ahead of the first only by a sleep, so the two tell a thread
// that was held up from a machine that slept.
class MachineClocks {
public:
    virtual ~MachineClocks() = default;
    virtual std::int64_t awakeMs() const = 0;
    virtual std::int64_t sinceBootMs() const = 0;
};

// This system's clocks. Where a sleep cannot be seen, both read the same clock.
const MachineClocks& systemMachineClocks();

}  // namespace kuvra
