#pragma once

#include <memory>

#include "panes/window/browser_pane.h"
#include "platform/display_platform.h"
#include "platform/timer_source.h"

namespace kuvra {

// The panes of the program's window, drawn by the engine this build was made with; empty panes
// where the window system cannot hold them (`display`). Their timers come from `timers`.
std::unique_ptr<PaneFactory> makeWindowPanes(const DisplayChoice& display, TimerSource& timers);

}  // namespace kuvra
