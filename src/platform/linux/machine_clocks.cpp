// CLOCK_MONOTONIC stops while the machine is suspended; CLOCK_BOOTTIME counts that time too.
#include <ctime>

#include "platform/machine_clocks.h"

namespace kuvra {
namespace {

std::int64_t readMs(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

class LinuxMachineClocks final : public MachineClocks {
public:
    std::int64_t awakeMs() const override { return readMs(CLOCK_MONOTONIC); }
    std::int64_t sinceBootMs() const override { return readMs(CLOCK_BOOTTIME); }
};

}  // namespace

const MachineClocks& systemMachineClocks()
{
    static const LinuxMachineClocks clocks;
    return clocks;
}

}  // namespace kuvra
