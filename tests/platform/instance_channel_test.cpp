// The running copy's channel for later starts (POSIX): the deadline and the bound of its
// connections, on moved time, and a channel that goes on listening when the process has no
// descriptor left for a connection.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_channel.h"
#include "support/fake_timers.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using std::chrono::milliseconds;

// XDG_RUNTIME_DIR names a private folder of the test's for the life of the object.
class RuntimeFolderScope {
public:
    RuntimeFolderScope()
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    ~RuntimeFolderScope()
    {
        if (had_)
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // The channel's socket in it.
    std::string socketPath() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            if (entry.path().filename().string().starts_with("kuvra-instance-"))
                return entry.path().string();
        return {};
    }

private:
    test::TempDir dir_;
    bool had_ = false;
    std::string old_;
};

// A client's end of one connection; -1 when it could not connect.
int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the other end has closed `fd` (what it sent before is read and dropped).
bool closedByServer(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char bytes[64];
    const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN);
}

// Lets the event loop run for a while of real time, so that the channel takes what the system
// has queued for it.
void runEvents(int ms = 100)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A later start's request on `fd`: the answer read, or empty.
std::string requestShow(int fd)
{
    if (::send(fd, "show\n", 5, MSG_NOSIGNAL) != 5)
        return {};
    std::string answer;
    for (int round = 0; round < 50 && answer.find('\n') == std::string::npos; ++round) {
        runEvents(20);
        char bytes[16];
        const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got > 0)
            answer.append(bytes, static_cast<std::size_t>(got));
        else if (got == 0)
            break;
    }
    return answer;
}

int countClosed(const std::vector<int>& fds)
{
    int closed = 0;
    for (const int fd : fds)
        closed += closedByServer(fd) ? 1 : 0;
    return closed;
}

// The channel of a folder of the test's, listening, on timers the test moves; the path of its
// socket; how many times a later start had the window shown.
class ListeningInstanceChannel : public testing::Test {
protected:
    void SetUp() override
    {
        channel = makeInstanceChannel(QString::fromStdString(folder.path()), timers);
        ASSERT_TRUE(channel->listen([this] { ++shown; }));
        path = runtime.socketPath();
        ASSERT_FALSE(path.empty());
    }

    RuntimeFolderScope runtime;
    test::TempDir folder;
    test::FakeTimerSource timers;
    int shown = 0;
    std::unique_ptr<InstanceChannel> channel;
    std::string path;
};

TEST_F(ListeningInstanceChannel, SilentConnectionsAreBoundedAndDroppedAtTheirDeadline)
{
    constexpr int kHeld = 8;  // the connections held at once
    std::vector<int> silent;
    for (int i = 0; i < kHeld + 5; ++i) {
        silent.push_back(connectTo(path));
        ASSERT_GE(silent.back(), 0);
    }
    runEvents();
    EXPECT_EQ(countClosed(silent), 5) << "the connections beyond the bound are closed at once";

    timers.advance(milliseconds(1999));
    runEvents();
    EXPECT_EQ(countClosed(silent), 5) << "dropped before the deadline";
    timers.advance(milliseconds(1));
    runEvents();
    EXPECT_EQ(countClosed(silent), kHeld + 5) << "kept past the deadline";
    EXPECT_EQ(timers.activeTimers(), 0);

    // The flood has left room: a later start is heard.
    const int later = connectTo(path);
    ASSERT_GE(later, 0);
    EXPECT_EQ(requestShow(later), "ok\n");
    EXPECT_EQ(shown, 1);
    // Anything but the request is no later start; a long line without an end is cut off.
    const int garbage = connectTo(path);
    ASSERT_GE(garbage, 0);
    const std::string junk(200, 'x');
    ASSERT_EQ(::send(garbage, junk.data(), junk.size(), MSG_NOSIGNAL), 200);
    runEvents();
    EXPECT_TRUE(closedByServer(garbage));
    EXPECT_EQ(shown, 1);
    for (const int fd : silent)
        ::close(fd);
    ::close(later);
    ::close(garbage);
}

TEST_F(ListeningInstanceChannel, KeepsListeningWhenNoDescriptorIsLeftForAConnection)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(connectTo(path));
        ASSERT_GE(waiting.back(), 0);
    }
    // Not one descriptor more for this process while the channel takes the queued connections.
    int inUse = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++inUse;
    }
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(inUse - 1);  // less the iterator's own, closed again
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;  // whatever the count missed
    for (int fd = ::dup(waiting[0]); fd >= 0; fd = ::dup(waiting[0]))
        fillers.push_back(fd);
    runEvents();
    for (const int fd : fillers)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(countClosed(waiting), 4) << "connections with no descriptor for them are dropped";
    EXPECT_TRUE(std::filesystem::exists(path)) << "the socket is gone";

    const int later = connectTo(path);
    ASSERT_GE(later, 0) << "the channel no longer listens";
    EXPECT_EQ(requestShow(later), "ok\n");
    EXPECT_EQ(shown, 1);
    for (const int fd : waiting)
        ::close(fd);
    ::close(later);
}

}  // namespace
}  // namespace kuvra
