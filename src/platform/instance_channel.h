#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/timer_source.h"

namespace kuvra {

// The running copy's channel for the later starts on its folder: a later start, which finds the
// folder taken, asks the running copy to show its window there.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
    // The running copy: answers later starts; `onShow` runs on the event loop's thread for each
    // request. False when the channel cannot be opened (later starts then only say so).
    virtual bool listen(std::function<void()> onShow) = 0;
    // A later start: asks the running copy to show its window. True once the running copy has
    // taken the request, or holds it unread after a few seconds (its event loop is held up);
    // false when no copy listens or it refuses the request.
    virtual bool askToShow() = 0;
};

// The channel of the application folder `folder`, named after the folder, that only this user
// may open: on POSIX systems a socket in the user's private runtime folder (runtime_folder.h;
// none when there is no such folder); on Windows a named pipe; elsewhere Qt's local socket
// where Qt's network module is built, or none, and a later start only says that a copy runs.
// The running copy takes a few connections at a time and drops one that has not sent its
// request within a short deadline, on `timers`.
std::unique_ptr<InstanceChannel> makeInstanceChannel(const QString& folder, TimerSource& timers);

}  // namespace kuvra
