#pragma once

#include "platform/browser_pane.h"

class QWebEngineProfile;
class QWebEngineView;

namespace kuvra {

// A pane over QWebEngineView with a private, in-memory profile: nothing is stored in the
// user's folders.
class WebEnginePane final : public BrowserPane {
public:
    WebEnginePane(PaneRole role, QWidget* parent);
    ~WebEnginePane() override;

protected:
    void load(const QString& address) override;

private:
    void ensureView();

    PaneRole role_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    int generation_ = 0;
};

class WebEnginePaneFactory final : public PaneFactory {
public:
    BrowserPane* createPane(PaneRole role, QWidget* parent) override;
};

}  // namespace kuvra
