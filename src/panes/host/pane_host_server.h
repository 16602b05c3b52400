#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>

#include "panes/protocol/pane_address.h"
#include "panes/protocol/pane_role.h"

class QTimer;
class QWebEngineProfile;
class QWebEngineView;

namespace kuvra {

class ChartSchemeHandler;

// The pane host's side (kuvra-pane): one web view per pane role, each frameless top-level window
// announced once it is on the screen, so that the window program can embed it. The two panes
// have off-the-record profiles of their own: the chart scheme exists only in the chart's, and
// the strip's page cannot reach it, open dialogs, choose files, download or be granted anything.
// After each drawing of the chart (and once a resize of its view has rested) the engine's own
// rendering of the chart view goes to the window program as the pane's still, so that it holds
// the chart alone, whatever lies above the window on the screen. Where the strip's page cannot
// be loaded, the strip shows the window's colour.
class PaneHostServer final : public QObject {
public:
    using Announce = std::function<void(const QByteArray& line)>;

    // When the still is taken after the chart was drawn, and after its view was last resized.
    static constexpr int kStillAfterDrawnMs = 400;
    static constexpr int kStillAfterResizeMs = 1000;

    // `announce` receives the messages to the window program ("ROLE WINDOW-ID", ...). Without
    // `remoteStrip` (an engine whose sandbox is off) the strip pane stays blank, which is said once
    // on standard error. `said`: where this helper's own lines go.
    PaneHostServer(Announce announce, bool remoteStrip, std::FILE* said = stderr,
                   QObject* parent = nullptr);
    ~PaneHostServer() override;

    // One command line from the window program; "quit" ends the event loop.
    void handle(const QByteArray& line);

    // The scheme under which the chart pane reads local pages (call before QApplication).
    static void registerSchemes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWebEngineView* view(PaneRole role, QSize initialSize = {});
    void navigate(PaneRole role, const PaneAddress& address);
    void sendStill();
    void showStripBackground(bool pageLoaded);

    Announce announce_;
    bool remoteStrip_;
    std::FILE* said_;
    bool stripBlankSaid_ = false;
    QWebEngineProfile* chartProfile_ = nullptr;
    QWebEngineProfile* stripProfile_ = nullptr;
    ChartSchemeHandler* chartScheme_ = nullptr;
    std::map<PaneRole, QWebEngineView*> views_;
    int generation_ = 0;
    QTimer* stillTimer_ = nullptr;
    bool chartDrawn_ = false;
    QColor stripBackground_{Qt::white};
    bool stripLoaded_ = false;
};

// The name of the scheme under which the chart pane reads its page and pictures.
QString chartScheme();

// The address the chart pane's engine loads for a local page: `fileUrl` with the chart scheme.
QUrl chartSchemeUrl(const QUrl& fileUrl);

}  // namespace kuvra
