#include "panes/window/hosted_pane.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "panes/protocol/pane_host_protocol.h"
#include "platform/notices.h"
#include "platform/user_lines.h"

namespace kuvra {
namespace {

// How long a host told to quit may take before it is killed.
constexpr int kQuitGraceMs = 3000;

// Why a host process ended, in words.
QString endedHow(const QProcess& process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("it crashed or was killed");
    return QStringLiteral("it ended with status %1").arg(process.exitCode());
}

}  // namespace

// One run of the host process, its channel and the windows it has put into the panes.
struct PaneHost::Session {
    QProcess* process = nullptr;
    QLocalServer* server = nullptr;
    QLocalSocket* channel = nullptr;  // the host's connection, a child of `server`
    PaneMessageReader reader;
    std::set<PaneRole> announced;
    std::vector<QPointer<QWidget>> embedded;
    std::chrono::milliseconds startedAt{0};
};

PaneHost::PaneHost(QString program, TimerSource& timers, QStringList arguments, QObject* parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments)),
      timers_(timers), restart_(timers.makeTimer([this] {
          if (current_ == nullptr && anyShown())
              start();
      })),
      firstStill_(timers.makeTimer([this] {
          if (!anyShown())
              stop(false);
      }))
{
}

PaneHost::~PaneHost()
{
    stop(true);
    // Hosts told to quit earlier may still be on their way out. Their end is seen here, without
    // an event loop, and ends their sessions (`finished` calls ended()).
    for (QProcess* ending : findChildren<QProcess*>()) {
        if (!ending->waitForFinished(kQuitGraceMs)) {
            ending->kill();
            ending->waitForFinished(kQuitGraceMs);
        }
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

bool PaneHost::anyShown() const
{
    for (const auto& [role, pane] : panes_) {
        if (pane->isVisible())
            return true;
    }
    return false;
}

void PaneHost::update()
{
    const bool shown = anyShown();
    if (!shown) {
        // The next showing is a fresh try, with every restart again.
        restart_->stop();
        lostInARow_ = 0;
    }
    // Once the restarts are spent, the panes stay empty until the window is shown again.
    if (shown && current_ == nullptr && !restart_->active() && lostInARow_ <= kHostRestarts) {
        start();
    } else if (!shown && current_ != nullptr) {
        if (awaitingFirstStill()) {
            if (!firstStill_->active())
                firstStill_->start(kFirstStillAtMost);
            return;
        }
        stop(false);
    }
    if (shown || current_ == nullptr)
        firstStill_->stop();
}

bool PaneHost::awaitingFirstStill() const
{
    // A host that has only just been started (the window hidden at once) is waited for too; the
    // wait ends at its bound however far the host got.
    if (current_ == nullptr)
        return false;
    const auto chart = panes_.find(PaneRole::Chart);
    if (chart == panes_.end() || chart->second->hasStill() || chart->second->address().isEmpty())
        return false;
    return true;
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
    session->startedAt = timers_.monotonicNow();
    current_ = session;
    connect(session->process, &QProcess::started, this, [this] {
        cannotStartSaid_ = false;
        processNotices().forget(NoticeCause::PaneHelperCannotStart);
        for (const auto& [role, pane] : panes_)
            pane->sayInLine({});
    });
    connect(session->process, &QProcess::finished, this, [this, session] {
        if (session == current_)
            lost(session, endedHow(*session->process));
        ended(session);
    });
    connect(session->process, &QProcess::errorOccurred, this,
            [this, session](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                // Missing, not executable, or refused: trying again cannot help until the
                // next showing, and that is said once, not at every showing.
                if (session == current_ && !std::exchange(cannotStartSaid_, true)) {
                    const std::string program = QDir::toNativeSeparators(program_).toStdString();
                    const std::string why = session->process->errorString().toStdString();
                    processNotices().tell({NoticeCause::PaneHelperCannotStart, program,
                                           "cannot start the pane helper " + program + " (" + why +
                                               "); the chart and strip panes stay empty",
                                           "グラフを表示するプログラム " + program +
                                               " を起動できません (" + why +
                                               ")。グラフは表示されませんが、記録は続きます。"});
                }
                if (session == current_)
                    for (const auto& [role, pane] : panes_)
                        pane->sayInLine(QString::fromUtf8(
                            role == PaneRole::Chart
                                ? "グラフを表示するプログラム (kuvra-pane) を起動できません。"
                                  "記録は続いています。"
                                : ""));
                if (session == current_)
                    current_ = nullptr;
                ended(session);
            });
    session->process->start(program_, arguments_);
}

void PaneHost::lost(Session* session, const QString& why)
{
    current_ = nullptr;
    if (!anyShown())
        return;
    // A host that ran a good while before it ended is not the same failure again.
    if (timers_.monotonicNow() - session->startedAt >= kHostSteady)
        lostInARow_ = 0;
    if (++lostInARow_ <= kHostRestarts) {
        restart_->start(kHostRestartAfter);
        return;
    }
    standardErrorLines().tell("the pane helper " +
                              QDir::toNativeSeparators(program_).toStdString() + " ended " +
                              std::to_string(lostInARow_) +
                              " times in a row, the last time because " + why.toStdString() +
                              "; the chart and strip panes stay empty until the window is shown "
                              "again");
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
        send(backgroundLine(role, pane->palette().color(QPalette::Window).rgb()));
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
    for (const PaneMessage& message : session.reader.take(session.channel->readAll())) {
        const QByteArray& line = message.line;
        if (message.still) {
            const auto pane = panes_.find(message.still->role);
            if (&session == current_ && pane != panes_.end()) {
                pane->second->keepStill(*message.still);
                // The still the hidden window waited for: the host may end now.
                if (firstStill_->active())
                    paneVisibilityChanged();
            }
            continue;
        }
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
        current_ = nullptr;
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
    : BrowserPane(parent), role_(role), host_(&host),
      stillAtMost_(host.timers().makeTimer([this] { hideStill(); })),
      stillSettle_(host.timers().makeTimer([this] { hideStill(); }))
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
    if (stillShowing())
        still_->raise();
    return container;
}

bool HostedPane::stillShowing() const
{
    return still_ != nullptr && !still_->isHidden();
}

bool HostedPane::stillFits() const
{
    return !stillPicture_.isNull() && stillPicture_.deviceIndependentSize().toSize() == size();
}

void HostedPane::showStill()
{
    if (still_ == nullptr || !stillFits())
        return;
    still_->setPixmap(QPixmap::fromImage(stillPicture_));
    still_->setGeometry(0, 0, width(), height());
    still_->show();
    still_->raise();
    stillSettle_->stop();
    stillAtMost_->start(kStillAtMost);
}

void HostedPane::hideStill()
{
    stillAtMost_->stop();
    stillSettle_->stop();
    if (still_ != nullptr) {
        still_->hide();
        still_->clear();  // the picture is kept once, in stillPicture_
    }
}

void HostedPane::drawn()
{
    // The page beneath has been drawn: a moment later it takes the still's place.
    if (stillShowing() && !stillSettle_->active())
        stillSettle_->start(kStillSettle);
}

void HostedPane::keepStill(const PaneStill& still)
{
    QImage picture(still.width, still.height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull() || picture.sizeInBytes() != still.pixels.size())
        return;
    std::memcpy(picture.bits(), still.pixels.constData(),
                static_cast<std::size_t>(still.pixels.size()));
    // The host's pixels are device pixels, as the window's.
    picture.setDevicePixelRatio(devicePixelRatioF());
    stillPicture_ = std::move(picture);
}

std::optional<QImage> HostedPane::shownStill() const
{
    if (!stillShowing())
        return std::nullopt;
    return stillPicture_;
}

void HostedPane::load(const PaneAddress& /*address*/)
{
    // A new page while one is shown: the page drawn last stays until the new one is drawn.
    if (host_ && host_->running() && isVisible() && !stillShowing())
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
    hideStill();
    if (host_)
        host_->paneVisibilityChanged();
}

void HostedPane::resizeEvent(QResizeEvent* event)
{
    BrowserPane::resizeEvent(event);
    if (host_)
        host_->paneResized(*this);
    // A still of another size is of no use; the host sends a new one once the resizing rests.
    if (stillShowing() && !stillFits())
        hideStill();
}

HostedPaneFactory::HostedPaneFactory(const QString& program, TimerSource& timers,
                                     const QStringList& arguments)
    : host_(program, timers, arguments)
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
