// Tells the thread that made it, through that thread's event loop, that a handle was signalled:
// what QWinEventNotifier does, from a thread of the watch's own that sleeps in one wait until
// the handle is signalled, the watch is turned off or it goes. A watch that waits costs no
// wake-up. (QWinEventNotifier waits in the system's thread pool, which keeps a worker that
// wakes every five seconds for as long as any wait is registered, under wine at least.)
//
// Each arming is told at most once: the watch is armed by setEnabled(true) and again after each
// call of its function while it is still on. Nothing is told while it is off; a handle that is
// still signalled when the watch is armed again (an event left set, a timer that fired
// meanwhile) is told then. The function runs in the event loop of the thread that made the
// watch, never after the watch went; the watch may be deleted (deleteLater) from its function.
#pragma once

#include <windows.h>

#include <QObject>

#include <atomic>
#include <functional>

namespace kuvra {

class HandleWatch final : public QObject {
public:
    // Off until setEnabled(true). The handle stays the caller's and must outlive the watch.
    HandleWatch(HANDLE handle, std::function<void()> signalled);
    HandleWatch(const HandleWatch&) = delete;
    HandleWatch& operator=(const HandleWatch&) = delete;
    ~HandleWatch() override;

    // From the thread that made the watch. Once setEnabled(false) returns, the watch's thread
    // no longer waits for the handle, which may then be closed.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // False when the system gave no thread or event: the watch then never tells anything.
    bool isValid() const { return thread_ != nullptr; }

private:
    static DWORD WINAPI run(void* watch);
    void watch();
    void arm();
    void deliver(unsigned arming);

    HANDLE handle_;
    std::function<void()> signalled_;
    // Auto-reset events. The owner sets stop_ to end the thread and changed_ to have it read
    // the arming anew; the thread sets parked_ whenever it is about to wait without the handle.
    HANDLE stop_ = nullptr;
    HANDLE changed_ = nullptr;
    HANDLE parked_ = nullptr;
    bool enabled_ = false;
    // Which arming the thread waits for (0: none); counted up at every arming.
    std::atomic<unsigned> armed_{0};
    unsigned armings_ = 0;
    HANDLE thread_ = nullptr;
};

}  // namespace kuvra
