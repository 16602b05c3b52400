// A system whose sleep the program cannot tell: both clocks are the steady clock. Where that
// stops during a sleep, the wall clock runs ahead of it and the sleep counts as a setting of the
// clock; where it does not, a sleep looks like a thread that was held up.
#include <chrono>

#include "platform/machine_clocks.h"

namespace kuvra {
namespace {

class SteadyMachineClocks final : public MachineClocks {
public:
    std::int64_t awakeMs() const override { return now(); }
    std::int64_t sinceBootMs() const override { return now(); }

private:
    static std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

const MachineClocks& systemMachineClocks()
{
    static const SteadyMachineClocks clocks;
    return clocks;
}

}  // namespace kuvra
