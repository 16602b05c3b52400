/*
 * Turns a resolution into a scale, then divides by it: 100 twips at 96 dpi give 7 pixels.
 */
#include "platform/twips.h"

#include <cmath>

namespace kuvra {

double twipsPerPixel(int logicalDpi)
{
    return 1440.0 / (logicalDpi > 0 ? logicalDpi : 96);
}

int twipsToPixels(double twips, double twipsPerPixel)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

}  // namespace kuvra
