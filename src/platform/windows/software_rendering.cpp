#include "platform/software_rendering.h"

namespace kuvra {

void useSoftwareRendering()
{
    // The widgets draw with Qt's raster engine on Windows, and no OpenGL is opened: nothing
    // to change.
}

}  // namespace kuvra
