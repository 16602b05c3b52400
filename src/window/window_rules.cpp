/*
 * Gets the chart pane's size by taking fixed margins off the window's outer size.
 */
#include "window/window_rules.h"

#include <algorithm>

namespace kuvra {
namespace {

constexpr double kPaneWidthMargin = 100;
constexpr double kPaneHeightMargin = 1200;

}  // namespace

PaneSize chartPaneSize(double outerWidthTwips, double outerHeightTwips)
{
    // An outer height of 1000 gives 0, not -200.
    return {std::max(0.0, outerWidthTwips - kPaneWidthMargin),
            std::max(0.0, outerHeightTwips - kPaneHeightMargin)};
}

}  // namespace kuvra
