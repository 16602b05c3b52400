#pragma once

#include <QString>

#include <functional>
#include <memory>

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
// may open: a local socket where Qt's network module is built (Unix: in the user's runtime
// folder, or the temporary folder; Windows: a named pipe); without it, on Windows, a named pipe
// of the program's own; elsewhere none, and a later start only says that a copy runs.
std::unique_ptr<InstanceChannel> makeInstanceChannel(const QString& folder);

}  // namespace kuvra
