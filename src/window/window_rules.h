#pragma once

namespace kuvra {

// The chart pane's size in twips for a window of the given outer size in twips: 100 twips
// narrower and 1200 twips lower, never below zero.
struct PaneSize {
    double width = 0;
    double height = 0;
};
PaneSize chartPaneSize(double outerWidthTwips, double outerHeightTwips);

}  // namespace kuvra
