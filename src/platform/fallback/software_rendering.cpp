#include "platform/software_rendering.h"

namespace kuvra {

void useSoftwareRendering()
{
    // A system the program does not know keeps the engine's own choice.
}

}  // namespace kuvra
