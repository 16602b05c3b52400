// The channel for later starts on POSIX systems: a socket file in this user's private runtime
// folder. The running copy accepts its connections itself, so that it decides what happens
// when the process has no descriptor left for one: the connection is taken with a descriptor
// kept in reserve and closed at once, and the socket goes on listening (Qt's server closes for
// good there, and removes its file).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/instance_channel.h"
#include "platform/qt/instance_channel_name.h"
#include "platform/qt/instance_channel_requests.h"
#include "platform/runtime_folder.h"

namespace kuvra {
namespace {

// Connections the system queues while the event loop is busy.
constexpr int kBacklog = 16;

// The socket's path, or empty when there is no private folder for it (or the path would not
// fit into a socket address).
std::string channelPath(const QString& folder)
{
    const RuntimeFolder runtime = privateRuntimeFolder();
    if (runtime.path.empty())
        return {};
    const std::string path =
        runtime.path + "/kuvra-instance-" + instanceChannelDigest(folder).toStdString();
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

int openReserve()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

class PosixInstanceChannel final : public InstanceChannel {
public:
    PosixInstanceChannel(const QString& folder, TimerSource& timers)
        : path_(channelPath(folder)), timers_(timers)
    {
    }
    ~PosixInstanceChannel() override;

    bool listen(std::function<void()> onShow) override;
    bool askToShow() override;

private:
    void acceptPending();

    std::string path_;
    TimerSource& timers_;
    int listener_ = -1;
    int reserve_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<InstanceRequests> requests_;
};

PosixInstanceChannel::~PosixInstanceChannel()
{
    notifier_.reset();
    requests_.reset();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    if (reserve_ >= 0)
        ::close(reserve_);
}

bool PosixInstanceChannel::listen(std::function<void()> onShow)
{
    if (path_.empty() || listener_ >= 0)
        return listener_ >= 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // Called only by the copy that holds the folder's lock, in a folder only this user can
    // create things in: a socket left at the name is a dead copy's, never a live one's.
    ::unlink(path_.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path_.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = fd;
    reserve_ = openReserve();
    requests_ = std::make_unique<InstanceRequests>(timers_, std::move(onShow));
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { acceptPending(); });
    return true;
}

void PosixInstanceChannel::acceptPending()
{
    // What the queue holds now; more wait for the next round of the event loop.
    for (int round = 0; round < kBacklog; ++round) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && reserve_ >= 0) {
                // No descriptor left: the reserve takes the connection off the queue, which
                // would otherwise wake the loop for good, and closes it.
                ::close(reserve_);
                const int dropped = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (dropped >= 0)
                    ::close(dropped);
                reserve_ = openReserve();
                continue;
            }
            return;  // EAGAIN: the queue is empty
        }
        if (!requests_->hasRoom()) {
            ::close(connection);
            continue;
        }
        auto* socket = new QLocalSocket;
        if (!socket->setSocketDescriptor(connection)) {
            ::close(connection);
            delete socket;
            continue;
        }
        requests_->take(socket);
    }
}

bool PosixInstanceChannel::askToShow()
{
    if (path_.empty())
        return false;
    return askRunningCopyToShow(QString::fromStdString(path_));
}

}  // namespace

std::unique_ptr<InstanceChannel> makeInstanceChannel(const QString& folder, TimerSource& timers)
{
    return std::make_unique<PosixInstanceChannel>(folder, timers);
}

}  // namespace kuvra
