// The channel for later starts through Qt's local server, where the system has no channel of
// the program's own (a Qt with its network module on a system other than POSIX's).
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <utility>

#include "platform/instance_channel.h"
#include "platform/qt/instance_channel_name.h"
#include "platform/qt/instance_channel_requests.h"

namespace kuvra {
namespace {

QString channelName(const QString& folder)
{
    const QString digest = instanceChannelDigest(folder);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is the user's own; a name alone lands in the temporary folder (a
    // named pipe on Windows). Either stays short of the socket address's limit.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && runtime.toUtf8().size() + 48 < 100)
        return runtime + QStringLiteral("/kuvra-instance-") + digest;
    return QStringLiteral("kuvra-instance-") + digest;
}

class LocalSocketInstanceChannel final : public InstanceChannel {
public:
    LocalSocketInstanceChannel(const QString& folder, TimerSource& timers)
        : name_(channelName(folder)), timers_(timers)
    {
    }

    bool listen(std::function<void()> onShow) override;
    bool askToShow() override;

private:
    QString name_;
    TimerSource& timers_;
    std::unique_ptr<InstanceRequests> requests_;
    std::unique_ptr<QLocalServer> server_;
};

bool LocalSocketInstanceChannel::listen(std::function<void()> onShow)
{
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Called only by the copy that holds the folder's lock: a socket left at the name is a dead
    // copy's, never a live one's.
    if (!server_->listen(name_)) {
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            server_.reset();
            return false;
        }
    }
    requests_ = std::make_unique<InstanceRequests>(timers_, std::move(onShow));
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            requests_->take(socket);
    });
    return true;
}

bool LocalSocketInstanceChannel::askToShow()
{
    return askRunningCopyToShow(name_);
}

}  // namespace

std::unique_ptr<InstanceChannel> makeInstanceChannel(const QString& folder, TimerSource& timers)
{
    return std::make_unique<LocalSocketInstanceChannel>(folder, timers);
}

}  // namespace kuvra
