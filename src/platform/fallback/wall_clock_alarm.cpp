// A system the program does not know has no alarm of the wall clock: the tick keeps to the
// one-second rule there.
#include "platform/wall_clock_alarm.h"

namespace kuvra {

std::unique_ptr<WallClockAlarm> makeWallClockAlarm(WallClockAlarm::Handlers /*handlers*/)
{
    return nullptr;
}

}  // namespace kuvra
