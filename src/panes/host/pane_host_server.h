#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>

#include "panes/browser_pane.h"

class QWebEngineProfile;
class QWebEngineView;

namespace kuvra {

class ChartSchemeHandler;

// The pane host's side (kuvra-pane): one web view per pane role, all in one off-the-record
// profile so that the panes share the engine's processes. Each view is a frameless top-level
// window that the window program embeds; its id is announced once the view is on the screen.
class PaneHostServer final : public QObject {
public:
    using Announce = std::function<void(const QByteArray& line)>;

    // `announce` receives the "ROLE WINDOW-ID" lines.
    explicit PaneHostServer(Announce announce, QObject* parent = nullptr);
    ~PaneHostServer() override;

    // One command line from the window program; "quit" ends the event loop.
    void handle(const QByteArray& line);

    // The scheme under which the chart pane reads local pages (call before QApplication).
    static void registerSchemes();

private:
    QWebEngineView* view(PaneRole role, QSize initialSize = {});
    void navigate(PaneRole role, const QString& address);

    Announce announce_;
    QWebEngineProfile* profile_ = nullptr;
    ChartSchemeHandler* chartScheme_ = nullptr;
    std::map<PaneRole, QWebEngineView*> views_;
    int generation_ = 0;
};

// The address the chart pane's engine loads for a local page: `fileUrl` with the chart scheme.
QUrl chartSchemeUrl(const QUrl& fileUrl);

}  // namespace kuvra
