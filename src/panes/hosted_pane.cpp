#include "panes/hosted_pane.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include <set>
#include <vector>

#include "panes/pane_host_protocol.h"

namespace kuvra {
namespace {

// How long the still of the last drawn chart may stand in for a page not yet drawn, and when
// after the host's page was drawn the still is taken.
constexpr int kStillAtMostMs = 3000;
constexpr int kStillAfterMs = 400;
// How long after the last resize the pane is taken as its new still.
constexpr int kStillAfterResizeMs = 1000;
// How long the still stays above the host's window after the page was drawn beneath it.
constexpr int kLiveSettleMs = 40;

// How long a host told to quit may take before it is killed.
constexpr int kQuitGraceMs = 3000;

}  // namespace

// One run of the host process, its channel and the windows it has put into the panes.
struct PaneHost::Session {
    QProcess* process = nullptr;
    QLocalServer* server = nullptr;
    QLocalSocket* channel = nullptr;  // the host's connection, a child of `server`
    PaneLineReader reader;
    std::set<PaneRole> announced;
    std::vector<QPointer<QWidget>> embedded;
};

PaneHost::PaneHost(QString program, QStringList arguments, QObject* parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments))
{
}

PaneHost::~PaneHost()
{
    stop(true);
    // Hosts told to quit earlier may still be on their way out.
    for (QProcess* ending : findChildren<QProcess*>()) {
        ending->disconnect(this);
        if (!ending->waitForFinished(kQuitGraceMs))
            ending->kill();
    }
}

void PaneHost::attach(HostedPane* pane)
{
    panes_[pane->role()] = pane;
}

void PaneHost::detach(HostedPane* pane)
{
    const auto it = panes_.find(pane->role());
    if (it != panes_.end() && it->second == pane)
        panes_.erase(it);
    paneVisibilityChanged();
}

bool PaneHost::running() const
{
    return current_ != nullptr;
}

void PaneHost::paneVisibilityChanged()
{
    // Hiding a window hides its panes one by one; decide once they all have changed.
    if (updateQueued_)
        return;
    updateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        updateQueued_ = false;
        update();
    });
}

void PaneHost::update()
{
    bool anyShown = false;
    for (const auto& [role, pane] : panes_)
        anyShown = anyShown || pane->isVisible();
    if (anyShown && current_ == nullptr)
        start();
    else if (!anyShown && current_ != nullptr)
        stop(false);
}

void PaneHost::paneNavigated(const HostedPane& pane)
{
    if (current_ != nullptr)
        send(navigateLine(pane.role(), pane.address()));
}

void PaneHost::paneResized(const HostedPane& pane)
{
    if (current_ != nullptr)
        send(sizeLine(pane.role(), pane.width(), pane.height()));
}

void PaneHost::start()
{
    auto* session = new Session;
    // The channel: a socket only this user may open, under a name no one can guess, that
    // takes one connection, the host's, and then no other.
    session->server = new QLocalServer(this);
    session->server->setSocketOptions(QLocalServer::UserAccessOption);
    session->server->setMaxPendingConnections(1);
    if (!session->server->listen(QStringLiteral("kuvra-pane-") +
                                 QUuid::createUuid().toString(QUuid::Id128))) {
        qWarning("kuvra: no channel for the pane host: %s",
                 qPrintable(session->server->errorString()));
        delete session->server;
        delete session;
        return;  // the panes stay empty until the next showing
    }
    connect(session->server, &QLocalServer::newConnection, this,
            [this, session] { accept(*session); });

    session->process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPaneChannelVariable),
                       session->server->fullServerName());
    session->process->setProcessEnvironment(environment);
    // The host's standard streams carry only its diagnostics, and they go where ours go.
    session->process->setProcessChannelMode(QProcess::ForwardedChannels);
    current_ = session;
    connect(session->process, &QProcess::finished, this, [this, session] { ended(session); });
    connect(session->process, &QProcess::errorOccurred, this,
            [this, session](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    ended(session);
            });
    session->process->start(program_, arguments_);
}

void PaneHost::accept(Session& session)
{
    QLocalSocket* socket = session.server->nextPendingConnection();
    if (socket == nullptr)
        return;
    if (session.channel != nullptr || &session != current_) {
        socket->abort();
        return;
    }
    session.channel = socket;
    session.server->close();
    socket->setReadBufferSize(4 * kMaxPaneLineBytes);
    connect(socket, &QLocalSocket::readyRead, this, [this, &session] { readWindows(session); });
    // The new host knows nothing yet: give it every pane's remembered size and address.
    for (const auto& [role, pane] : panes_) {
        send(sizeLine(role, pane->width(), pane->height()));
        if (!pane->address().isEmpty())
            send(navigateLine(role, pane->address()));
    }
    readWindows(session);
}

void PaneHost::stop(bool wait)
{
    Session* session = current_;
    if (session == nullptr)
        return;
    current_ = nullptr;
    // Unmapped first, so that nothing of the host's windows flashes up while it ends.
    for (const auto& widget : session->embedded) {
        if (widget)
            widget->hide();
    }
    QProcess* process = session->process;
    if (process->state() == QProcess::NotRunning) {
        ended(session);
        return;
    }
    if (session->channel != nullptr) {
        session->channel->write(quitLine());
        session->channel->flush();
        session->channel->disconnectFromServer();
    }
    process->closeWriteChannel();
    if (!wait) {
        QTimer::singleShot(kQuitGraceMs, process, [process] { process->kill(); });
        return;
    }
    // No event loop will see the end: wait for it here.
    process->disconnect(this);
    if (!process->waitForFinished(kQuitGraceMs)) {
        process->kill();
        process->waitForFinished(kQuitGraceMs);
    }
    ended(session);
}

void PaneHost::readWindows(Session& session)
{
    if (session.channel == nullptr)
        return;
    for (const QByteArray& line : session.reader.take(session.channel->readAll())) {
        if (const auto drawn = parsePaneDrawn(line)) {
            const auto pane = panes_.find(*drawn);
            if (&session == current_ && pane != panes_.end())
                pane->second->drawn();
            continue;
        }
        const auto window = parsePaneWindow(line);
        if (!window || &session != current_)
            continue;
        // One window per role and run: a second one would be a stranger's.
        if (!session.announced.insert(window->role).second)
            continue;
        const auto pane = panes_.find(window->role);
        if (pane != panes_.end())
            session.embedded.emplace_back(pane->second->embed(window->windowId));
    }
}

void PaneHost::ended(Session* session)
{
    if (session == current_)
        current_ = nullptr;  // crashed or failed: the panes stay empty until the next showing
    for (const auto& widget : session->embedded)
        delete widget.data();
    session->embedded.clear();
    if (session->process != nullptr) {
        session->process->disconnect(this);
        session->process->deleteLater();
        session->process = nullptr;
    }
    if (session->server != nullptr) {
        session->server->disconnect(this);
        if (session->channel != nullptr)
            session->channel->disconnect(this);
        session->server->close();
        session->server->deleteLater();  // with the channel; a signal of either may be on the way
    }
    delete session;
}

void PaneHost::send(const QByteArray& line)
{
    // Before the host has connected nothing is lost: it is given the whole state then.
    if (current_ != nullptr && current_->channel != nullptr &&
        current_->channel->state() == QLocalSocket::ConnectedState)
        current_->channel->write(line);
}

HostedPane::HostedPane(PaneRole role, PaneHost& host, QWidget* parent)
    : BrowserPane(parent), role_(role), host_(&host)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host.attach(this);
}

HostedPane::~HostedPane()
{
    if (host_)
        host_->detach(this);
}

QWidget* HostedPane::embed(quint64 windowId)
{
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(windowId));
    QWidget* container = QWidget::createWindowContainer(foreign, this);
    container->setFocusPolicy(Qt::StrongFocus);
    layout()->addWidget(container);
    setFocusProxy(container);
    container->show();
    // The host's window draws beneath the still until its page has been drawn.
    if (still_ && still_->isVisible())
        still_->raise();
    return container;
}

void HostedPane::showStill()
{
    if (still_ == nullptr || stillPicture_.isNull() || stillPicture_.size() != size())
        return;
    still_->setPixmap(stillPicture_);
    still_->setGeometry(0, 0, width(), height());
    still_->show();
    still_->raise();
    const int showing = ++stillShowing_;
    QTimer::singleShot(kStillAtMostMs, still_, [this, showing] {
        if (showing == stillShowing_)
            still_->hide();
    });
}

void HostedPane::drawn()
{
    if (still_ && still_->isVisible()) {
        const int showing = stillShowing_;
        QTimer::singleShot(kLiveSettleMs, still_, [this, showing] {
            if (showing == stillShowing_)
                still_->hide();
        });
    }
    // What the pane shows once the host has painted: the still of the next showing.
    QTimer::singleShot(kStillAfterMs, this, [this] {
        if (!(still_ && still_->isVisible()))
            takeStill();
    });
}

bool HostedPane::takeStill()
{
    // Only while the window is the active one, so that no other window's pixels are kept.
    if (!isVisible() || !window()->isActiveWindow())
        return false;
    const QPoint at = mapTo(window(), QPoint(0, 0));
    const QPixmap picture =
        screen()->grabWindow(window()->winId(), at.x(), at.y(), width(), height());
    if (picture.size() != size())
        return false;
    stillPicture_ = picture;
    return true;
}

void HostedPane::load(const QString& /*address*/)
{
    // A new page while one is shown: the shown one stays until the new one has been drawn.
    if (host_ && host_->running() && isVisible() && !(still_ && still_->isVisible()) && takeStill())
        showStill();
    if (host_)
        host_->paneNavigated(*this);
}

void HostedPane::showEvent(QShowEvent* event)
{
    BrowserPane::showEvent(event);
    if (still_ == nullptr && role_ == PaneRole::Chart) {
        // A window of its own, so that it can lie above the host's embedded window; made
        // before any window is embedded, since a native child made later remakes the windows
        // around it and loses the embedded one.
        still_ = new QLabel(this);
        still_->setAttribute(Qt::WA_DontCreateNativeAncestors);
        still_->setAttribute(Qt::WA_NativeWindow);
        still_->hide();
    }
    showStill();
    if (host_)
        host_->paneVisibilityChanged();
}

void HostedPane::hideEvent(QHideEvent* event)
{
    BrowserPane::hideEvent(event);
    if (host_)
        host_->paneVisibilityChanged();
}

void HostedPane::resizeEvent(QResizeEvent* event)
{
    BrowserPane::resizeEvent(event);
    if (host_)
        host_->paneResized(*this);
    // A still of another size is of no use: a new one once the resizing has rested a while.
    if (stillPicture_.isNull() || stillPicture_.size() == size())
        return;
    if (still_ && still_->isVisible())
        still_->hide();
    const int resize = ++resizes_;
    QTimer::singleShot(kStillAfterResizeMs, this, [this, resize] {
        if (resize == resizes_ && host_ && host_->running() && !(still_ && still_->isVisible()))
            takeStill();
    });
}

HostedPaneFactory::HostedPaneFactory(const QString& program, const QStringList& arguments)
    : host_(program, arguments)
{
}

BrowserPane* HostedPaneFactory::createPane(PaneRole role, QWidget* parent)
{
    return new HostedPane(role, host_, parent);
}

QString paneHostProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kuvra-pane");
}

}  // namespace kuvra
