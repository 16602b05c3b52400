// The unbiased interrupt time leaves out the time the machine slept; the tick count keeps it.
#include <windows.h>

#include "platform/machine_clocks.h"

namespace kuvra {
namespace {

class WindowsMachineClocks final : public MachineClocks {
public:
    std::int64_t awakeMs() const override
    {
        ULONGLONG hundredNs = 0;  // 100-nanosecond units
        QueryUnbiasedInterruptTime(&hundredNs);
        return static_cast<std::int64_t>(hundredNs / 10'000);
    }
    std::int64_t sinceBootMs() const override
    {
        return static_cast<std::int64_t>(GetTickCount64());
    }
};

}  // namespace

const MachineClocks& systemMachineClocks()
{
    static const WindowsMachineClocks clocks;
    return clocks;
}

}  // namespace kuvra
