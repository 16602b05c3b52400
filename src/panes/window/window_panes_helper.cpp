#include "panes/window/empty_pane.h"
#include "panes/window/hosted_pane.h"
#include "panes/window/window_panes.h"

namespace kuvra {

std::unique_ptr<PaneFactory> makeWindowPanes(const DisplayChoice& display, TimerSource& timers)
{
    // The panes are drawn by kuvra-pane, which runs only while the window is on the screen.
    if (display.panesEmbeddable)
        return std::make_unique<HostedPaneFactory>(paneHostProgram(), timers);
    return std::make_unique<EmptyPaneFactory>();
}

}  // namespace kuvra
