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

// The pane host's side (kuvra-pane): one web view per pane role, each frameless top-level window
// announced once it is on the screen, so that the window program can embed it. The two panes
// have off-the-record profiles of their own: the chart scheme exists only in the chart's, and
// the strip's page cannot reach it, open dialogs, choose files, download or be granted anything.
class PaneHostServer final : public QObject {
public:
    using Announce = std::function<void(const QByteArray& line)>;

    // `announce` receives the "ROLE WINDOW-ID" lines. Without `remoteStrip` (an engine whose
    // sandbox is off) the strip pane stays blank, which is said once on standard error.
    PaneHostServer(Announce announce, bool remoteStrip, QObject* parent = nullptr);
    ~PaneHostServer() override;

    // One command line from the window program; "quit" ends the event loop.
    void handle(const QByteArray& line);

    // The scheme under which the chart pane reads local pages (call before QApplication).
    static void registerSchemes();

private:
    QWebEngineView* view(PaneRole role, QSize initialSize = {});
    void navigate(PaneRole role, const QString& address);

    Announce announce_;
    bool remoteStrip_;
    bool stripBlankSaid_ = false;
    QWebEngineProfile* chartProfile_ = nullptr;
    QWebEngineProfile* stripProfile_ = nullptr;
    ChartSchemeHandler* chartScheme_ = nullptr;
    std::map<PaneRole, QWebEngineView*> views_;
    int generation_ = 0;
};

// The name of the scheme under which the chart pane reads its page and pictures.
QString chartScheme();

// The address the chart pane's engine loads for a local page: `fileUrl` with the chart scheme.
QUrl chartSchemeUrl(const QUrl& fileUrl);

}  // namespace kuvra
