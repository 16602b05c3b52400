#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/timer_source.h"

class QLocalSocket;

namespace kuvra {

// The one line a later start sends, and the running copy's answer.
inline constexpr char kInstanceShowRequest[] = "show\n";
inline constexpr char kInstanceShownAnswer[] = "ok\n";

// A later start's side: connects to the running copy's channel `name`, sends the request and
// waits for the answer. True when the request was delivered (answered, or read once the running
// copy gets to it).
bool askRunningCopyToShow(const QString& name);

// The connections of later starts that the running copy has taken, each until it has read the
// one request line and answered it. A connection that says nothing is dropped at its deadline,
// and a connection beyond the few held at once is closed as it comes: a flood of silent
// connections neither holds the program's descriptors nor keeps a later start from being heard
// once its connection has gone.
class InstanceRequests final : public QObject {
public:
    // A later start writes its line at once; a second is ample on a loaded machine.
    static constexpr std::chrono::milliseconds kDeadline{2000};
    static constexpr int kMaxOpen = 8;

    InstanceRequests(TimerSource& timers, std::function<void()> onShow);
    ~InstanceRequests() override;

    // Takes a connected socket (made a child of this object); closes it at once when kMaxOpen
    // connections are open already.
    void take(QLocalSocket* socket);
    // True when one more connection would be taken.
    bool hasRoom() const { return static_cast<int>(open_.size()) < kMaxOpen; }
    int openCount() const { return static_cast<int>(open_.size()); }

private:
    void drop(QLocalSocket* socket);

    TimerSource& timers_;
    std::function<void()> onShow_;
    std::map<QLocalSocket*, std::unique_ptr<Timer>> open_;
};

}  // namespace kuvra
