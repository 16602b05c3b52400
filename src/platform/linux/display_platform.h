#pragma once

#include <string>

#include "platform/display_platform.h"

namespace kuvra {

// The session as the program finds it at start.
struct DisplaySession {
    std::string chosenPlatform;   // QT_QPA_PLATFORM as the user set it; empty when unset
    std::string display;          // DISPLAY; empty when unset
    bool waylandSession = false;  // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
    bool xServerReachable = false;
};

struct DisplayPlan {
    std::string platform;  // the value for QT_QPA_PLATFORM; empty: leave it as it is
    DisplayChoice choice;
};

DisplayPlan planDisplay(const DisplaySession& session);

}  // namespace kuvra
