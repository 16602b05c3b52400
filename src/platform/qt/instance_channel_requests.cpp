#include "platform/qt/instance_channel_requests.h"

#include <QLocalSocket>

#include <utility>

namespace kuvra {

namespace {
// A running copy answers at once; a loaded machine may keep its event loop a few seconds.
constexpr int kAnswerWaitMs = 5000;
}  // namespace

bool askRunningCopyToShow(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kAnswerWaitMs))
        return false;
    socket.write(kInstanceShowRequest);
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    // Taken once the running copy answers; a copy whose event loop is held up longer (a loaded
    // machine) still reads the request when it gets to it.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerWaitMs))
            return socket.state() == QLocalSocket::ConnectedState;
    }
    return socket.readLine(64) == kInstanceShownAnswer;
}
namespace {

constexpr qint64 kLineLimit = 64;

}  // namespace

InstanceRequests::InstanceRequests(TimerSource& timers, std::function<void()> onShow)
    : timers_(timers), onShow_(std::move(onShow))
{
}

InstanceRequests::~InstanceRequests()
{
    // The sockets are children of this object; their signals must not reach a half-gone one.
    for (auto& [socket, deadline] : open_)
        socket->disconnect(this);
}

void InstanceRequests::take(QLocalSocket* socket)
{
    socket->setParent(this);
    if (!hasRoom()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The deadline only aborts: the socket's own "disconnected" then drops it, outside the
    // timer's call.
    auto deadline = timers_.makeTimer([socket] { socket->abort(); });
    deadline->start(kDeadline);
    open_.emplace(socket, std::move(deadline));
    QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    QObject::connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        if (socket->state() == QLocalSocket::UnconnectedState)
            drop(socket);
    });
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // One short line; anything else is not a later start.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kLineLimit)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kLineLimit);
        if (line == kInstanceShowRequest) {
            socket->write(kInstanceShownAnswer);
            socket->flush();
            onShow_();
        }
        socket->disconnectFromServer();
    });
    // Bytes that came with the connection were there before the signal was connected.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket, &QLocalSocket::readyRead, Qt::QueuedConnection);
}

void InstanceRequests::drop(QLocalSocket* socket)
{
    const auto found = open_.find(socket);
    if (found == open_.end())
        return;
    socket->disconnect(this);
    // The timer may be the one whose call led here: it goes with the socket, later.
    Timer* timer = found->second.release();
    open_.erase(found);
    timer->stop();
    QObject::connect(socket, &QObject::destroyed, [timer] { delete timer; });
    socket->deleteLater();
}

}  // namespace kuvra
