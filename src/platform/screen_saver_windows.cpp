#include <windows.h>

#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

class WindowsScreenSaver final : public ScreenSaver {
public:
    std::int32_t running() override
    {
        // The system stores a 32-bit BOOL; a failed call leaves it 0.
        BOOL active = FALSE;
        SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &active, 0);
        return static_cast<std::int32_t>(active);
    }
};

}  // namespace

std::unique_ptr<ScreenSaver> makeSystemScreenSaver()
{
    return std::make_unique<WindowsScreenSaver>();
}

}  // namespace kuvra
