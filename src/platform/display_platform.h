#pragma once

#include <string>

namespace kuvra {

// What the desktop programs can show on the window system they run on.
struct DisplayChoice {
    // The panes' windows, drawn by kuvra-pane, can be put into the main window.
    bool panesEmbeddable = true;
    // One line for the user when something the program needs is missing; empty otherwise.
    std::string notice;
};

// Chooses the window system, before QApplication exists. The panes are embedded foreign windows
// and hiding on minimise needs the window's state: both need X11, so in a Wayland session the
// programs run on X11 through XWayland. A platform that the user chose himself
// (QT_QPA_PLATFORM) is kept. With no X server reachable the program still starts, with empty
// panes, so that recording goes on; the notice says why.
DisplayChoice chooseDisplayPlatform();

}  // namespace kuvra
