#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "panes/protocol/pane_address.h"
#include "panes/protocol/pane_role.h"
#include "platform/timer_source.h"

class QWebEngineProfile;
class QWebEngineView;

namespace kuvra {

class ChartSchemeHandler;

// The pane host's side (kuvra-pane), its views: one web view per pane role, each frameless
// top-level window announced once it is on the screen, so that the window program can embed it. The
// two panes have off-the-record profiles of their own: the chart scheme exists only in the chart's,
// and the strip's page cannot reach it, open dialogs, choose files, download or be granted
// anything. After each drawing of the chart (and once a resize of its view has rested) the engine's
// own rendering of the chart view goes to the window program as the pane's still, so that it holds
// the chart alone, whatever lies above the window on the screen. Where the strip's page cannot
// be loaded, the strip shows the window's colour. The pages' rules are in pane_pages, the
// chart's scheme in chart_scheme, the tips' following in tip_follower; every wait is on a timer
// from the TimerSource.
class PaneHostServer final : public QObject {
public:
    using Announce = std::function<void(const QByteArray& line)>;

    // How long after its load the chart page is taken as painted.
    static constexpr std::chrono::milliseconds kDrawnAfterLoad{60};
    // When the still is taken after the chart was drawn, and after its view was last resized.
    static constexpr std::chrono::milliseconds kStillAfterDrawn{400};
    static constexpr std::chrono::milliseconds kStillAfterResize{1000};

    // `announce` receives the messages to the window program ("ROLE WINDOW-ID", ...). Without
    // `remoteStrip` (an engine whose sandbox is off) the strip pane stays blank, which is said once
    // on standard error. `said`: where this helper's own lines go. Its timers come from `timers`.
    PaneHostServer(Announce announce, TimerSource& timers, bool remoteStrip,
                   std::FILE* said = stderr, QObject* parent = nullptr);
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
    TimerSource& timers_;
    bool remoteStrip_;
    std::FILE* said_;
    bool stripBlankSaid_ = false;
    QWebEngineProfile* chartProfile_ = nullptr;
    QWebEngineProfile* stripProfile_ = nullptr;
    ChartSchemeHandler* chartScheme_ = nullptr;
    std::map<PaneRole, QWebEngineView*> views_;
    int generation_ = 0;
    std::unique_ptr<Timer> drawnTimer_;
    std::unique_ptr<Timer> stillTimer_;
    bool chartDrawn_ = false;
    QColor stripBackground_{Qt::white};
    bool stripLoaded_ = false;
};

}  // namespace kuvra
