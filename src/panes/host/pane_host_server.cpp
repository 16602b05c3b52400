#include "panes/host/pane_host_server.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <utility>

#include "panes/host/chart_scheme.h"
#include "panes/host/pane_pages.h"
#include "panes/host/tip_follower.h"
#include "panes/protocol/pane_host_protocol.h"

namespace kuvra {

void PaneHostServer::registerSchemes()
{
    registerChartScheme();
}

PaneHostServer::PaneHostServer(Announce announce, TimerSource& timers, bool remoteStrip,
                               std::FILE* said, QObject* parent)
    : QObject(parent), announce_(std::move(announce)), timers_(timers), remoteStrip_(remoteStrip),
      said_(said)
{
    // The window shows the chart's last still until the chart is drawn; a frame's time after
    // the load (which waits for the canvases' pictures) the page has been drawn and painted.
    drawnTimer_ = timers_.makeTimer([this] {
        announce_(drawnLine(PaneRole::Chart));
        chartDrawn_ = true;
        stillTimer_->start(kStillAfterDrawn);
    });
    stillTimer_ = timers_.makeTimer([this] { sendStill(); });
    chartProfile_ = offTheRecordProfile(this);
    stripProfile_ = offTheRecordProfile(this);
    chartScheme_ = new ChartSchemeHandler(this);
    chartProfile_->installUrlSchemeHandler(chartScheme().toLatin1(), chartScheme_);
}

PaneHostServer::~PaneHostServer()
{
    // The pages must go before the profiles they use.
    for (auto& [role, view] : views_)
        delete view;
    views_.clear();
}

QWebEngineView* PaneHostServer::view(PaneRole role, QSize initialSize)
{
    if (const auto it = views_.find(role); it != views_.end())
        return it->second;
    auto* view = new QWebEngineView;
    // Unmanaged, so that the window manager leaves it to be embedded into the program's window.
    view->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // Embedded into the program's window, the view's own window is never the active one in
    // this process, and Qt shows tips only over an active window: the page's tips (a cell's
    // time, a day's totals) would never appear.
    view->setAttribute(Qt::WA_AlwaysShowToolTips);
    new TipFollower(view, timers_);
    QWebEnginePage* page = nullptr;
    if (role == PaneRole::Strip) {
        page = new StripPage(stripProfile_, view, said_);
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
            showStripBackground(ok && view->url() != QUrl(QStringLiteral("about:blank")));
        });
    } else {
        page = new ChartPage(chartProfile_, view);
        connect(view, &QWebEngineView::loadFinished, this,
                [this](bool) { drawnTimer_->start(kDrawnAfterLoad); });
        view->installEventFilter(this);
    }
    view->setPage(page);
    view->setFocusPolicy(Qt::StrongFocus);
    view->move(-32000, -32000);
    if (initialSize.isValid())
        view->resize(initialSize);
    views_[role] = view;
    if (role == PaneRole::Strip)
        showStripBackground(false);
    view->show();
    announce_(windowLine(role, static_cast<quint64>(view->winId())));
    return view;
}

void PaneHostServer::navigate(PaneRole role, const PaneAddress& address)
{
    if (role == PaneRole::Chart && isLocalPath(address.location)) {
        view(role)->setUrl(chartScheme_->show(address, ++generation_));
        return;
    }
    QUrl url = paneUrl(address, ++generation_);
    if (role == PaneRole::Strip && !remoteStrip_ && url != QUrl(QStringLiteral("about:blank"))) {
        if (!stripBlankSaid_)
            std::fprintf(said_,
                         "kuvra-pane: the web engine runs without its sandbox (as root), so the "
                         "strip pane stays blank instead of loading %s\n",
                         url.toDisplayString().toUtf8().constData());
        stripBlankSaid_ = true;
        url = QUrl(QStringLiteral("about:blank"));
    }
    view(role)->setUrl(url);
}

bool PaneHostServer::eventFilter(QObject* watched, QEvent* event)
{
    // The program's window sizes the embedded view; a still of the old size is of no use.
    const auto chart = views_.find(PaneRole::Chart);
    if (event->type() == QEvent::Resize && chart != views_.end() && watched == chart->second &&
        chartDrawn_)
        stillTimer_->start(kStillAfterResize);
    return QObject::eventFilter(watched, event);
}

void PaneHostServer::sendStill()
{
    const auto chart = views_.find(PaneRole::Chart);
    if (chart == views_.end() || !chartDrawn_)
        return;
    // The engine's own drawing of the view, not the screen: nothing that covers the window
    // on the screen is in it.
    const QImage picture =
        chart->second->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray pixels(reinterpret_cast<const char*>(picture.constBits()),
                            static_cast<qsizetype>(picture.sizeInBytes()));
    const QByteArray message =
        stillMessage(PaneRole::Chart, picture.width(), picture.height(), pixels);
    if (!message.isEmpty())
        announce_(message);
}

void PaneHostServer::showStripBackground(bool pageLoaded)
{
    // An empty strip (no page, or one that cannot be loaded) is the window's own colour, not a
    // white box; a page that loaded draws on the web's white as everywhere.
    stripLoaded_ = pageLoaded;
    const auto strip = views_.find(PaneRole::Strip);
    if (strip != views_.end())
        strip->second->page()->setBackgroundColor(pageLoaded ? QColor(Qt::white)
                                                             : stripBackground_);
}

void PaneHostServer::handle(const QByteArray& line)
{
    const auto command = parsePaneCommand(line);
    if (!command)
        return;
    switch (command->kind) {
    case PaneCommand::Kind::Quit:
        QApplication::quit();
        break;
    case PaneCommand::Kind::Navigate:
        navigate(command->role, command->address);
        break;
    case PaneCommand::Kind::Background:
        if (command->role == PaneRole::Strip) {
            stripBackground_ = QColor::fromRgb(command->rgb);
            showStripBackground(stripLoaded_);
        }
        break;
    case PaneCommand::Kind::Size:
        // Only a view not yet shown takes the size from here. Once the program's window has
        // embedded it, that window sizes it: a resize from this side would also move it back
        // to where this process last placed it, out of sight in the pane.
        if (views_.count(command->role) == 0)
            view(command->role, QSize(command->width, command->height));
        break;
    }
}

}  // namespace kuvra
