#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

// A system with no known way to ask: every sample records "not running".
class UnknownScreenSaver final : public ScreenSaver {
public:
    std::int32_t running() override { return 0; }
};

}  // namespace

std::unique_ptr<ScreenSaver> makeSystemScreenSaver(std::string* /*notice*/)
{
    return std::make_unique<UnknownScreenSaver>();
}

}  // namespace kuvra
