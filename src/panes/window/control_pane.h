#pragma once

#include <memory>

#include "panes/window/browser_pane.h"

namespace kuvra {

class WebBrowserControl;

// A pane that holds the system's own web browser control in a native window of its own, in the
// program's process, while the pane is shown: hiding the pane ends the control and its page,
// and showing it makes them again at the remembered address. Where the control cannot be
// created the pane stays empty, keeps its address and size, and one line on the standard error
// says why.
class ControlPane final : public BrowserPane {
public:
    explicit ControlPane(QWidget* parent);
    ~ControlPane() override;

    // True when the system's control is in the pane.
    bool hasControl() const { return control_ != nullptr; }

protected:
    void load(const PaneAddress& address) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Creates the control on first use; false when it cannot be created.
    bool makeControl();

    std::unique_ptr<WebBrowserControl> control_;
    bool tried_ = false;
    int generation_ = 0;
};

class ControlPaneFactory final : public PaneFactory {
public:
    BrowserPane* createPane(PaneRole role, QWidget* parent) override;
};

}  // namespace kuvra
