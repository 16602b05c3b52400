#pragma once

namespace kuvra {

// Twips per pixel of a screen with `logicalDpi` dots per inch: 1440 / dpi, 15 at 96 dpi.
// A screen that reports no resolution counts as 96 dpi.
double twipsPerPixel(int logicalDpi);

// Twips to whole pixels, rounded to the nearest pixel.
int twipsToPixels(double twips, double twipsPerPixel);

}  // namespace kuvra
