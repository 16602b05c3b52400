#pragma once

#include "panes/window/browser_pane.h"

namespace kuvra {

// Panes that keep their address and size but draw nothing: for a window system on which the
// pane host's windows cannot be embedded, so that they do not float beside the window.
class EmptyPaneFactory final : public PaneFactory {
public:
    BrowserPane* createPane(PaneRole role, QWidget* parent) override;
};

}  // namespace kuvra
