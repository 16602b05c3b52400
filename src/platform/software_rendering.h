#pragma once

namespace kuvra {

// Sets up the process, before QApplication exists, to draw its web views without the GPU
// where the system's GL stack costs more memory than the chart is worth to draw (Linux: Mesa's
// software GL alone maps a compiler of 25 MB into every process). Settings the user has made
// in the environment are kept.
void useSoftwareRendering();

}  // namespace kuvra
