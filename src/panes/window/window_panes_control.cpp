/*
 * Chooses between two pane factories by what the display can embed; the caller owns the result,
 * and neither takes timers.
 */
#include "panes/window/control_pane.h"
#include "panes/window/empty_pane.h"
#include "panes/window/window_panes.h"

namespace kuvra {

std::unique_ptr<PaneFactory> makeWindowPanes(const DisplayChoice& display, TimerSource& /*timers*/)
{
    if (display.panesEmbeddable)
        return std::make_unique<ControlPaneFactory>();
    return std::make_unique<EmptyPaneFactory>();
}

}  // namespace kuvra
