#pragma once

namespace kuvra {

// What a pane is for: the chart pane shows the program's local page; the strip pane shows a
// web page and may neither read local files nor open windows.
enum class PaneRole {
    Chart,
    Strip
};

}  // namespace kuvra
