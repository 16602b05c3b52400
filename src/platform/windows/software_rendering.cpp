#include "platform/software_rendering.h"

namespace kuvra {

void useSoftwareRendering()
{
    // Windows draws through Direct3D (ANGLE) at a small, shared cost; nothing to change.
}

}  // namespace kuvra
