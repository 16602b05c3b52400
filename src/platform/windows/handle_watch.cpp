#include "platform/windows/handle_watch.h"

#include <QMetaObject>

#include <initializer_list>
#include <utility>

namespace kuvra {

HandleWatch::HandleWatch(HANDLE handle, std::function<void()> signalled)
    : handle_(handle), signalled_(std::move(signalled))
{
    stop_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    parked_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (stop_ == nullptr || changed_ == nullptr || parked_ == nullptr)
        return;
    // A small stack: the thread only waits and posts.
    thread_ = CreateThread(nullptr, 64 * 1024, &HandleWatch::run, this,
                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

DWORD WINAPI HandleWatch::run(void* watch)
{
    static_cast<HandleWatch*>(watch)->watch();
    return 0;
}

HandleWatch::~HandleWatch()
{
    if (thread_ != nullptr) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    for (HANDLE event : {parked_, changed_, stop_}) {
        if (event != nullptr)
            CloseHandle(event);
    }
    // ~QObject drops a call that the thread posted and the event loop has not run yet.
}

void HandleWatch::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (enabled) {
        arm();
    } else {
        armed_.store(0);
        if (thread_ == nullptr)
            return;
        // Until the thread has seen it (or has ended, when its wait failed): the handle may be
        // closed as soon as this returns.
        ResetEvent(parked_);
        SetEvent(changed_);
        HANDLE waits[2] = {parked_, thread_};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
}

void HandleWatch::arm()
{
    if (++armings_ == 0)
        ++armings_;  // 0 stands for "not armed"
    armed_.store(armings_);
    if (changed_ != nullptr)
        SetEvent(changed_);
}

void HandleWatch::watch()
{
    for (;;) {
        const unsigned arming = armed_.load();
        if (arming == 0)
            SetEvent(parked_);
        HANDLE waits[3] = {stop_, changed_, handle_};
        const DWORD count = arming != 0 ? 3 : 2;
        const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
            return;
        if (woken != WAIT_OBJECT_0 + 2)
            continue;  // the arming changed: read it again
        // Told once per arming: the thread waits again only when its owner arms it anew.
        unsigned expected = arming;
        if (!armed_.compare_exchange_strong(expected, 0))
            continue;
        QMetaObject::invokeMethod(
            this, [this, arming] { deliver(arming); }, Qt::QueuedConnection);
    }
}

void HandleWatch::deliver(unsigned arming)
{
    // A signal of an arming that setEnabled has replaced since is not told.
    if (!enabled_ || arming != armings_)
        return;
    signalled_();
    // The function may have turned the watch off, or on again (a new arming).
    if (enabled_ && arming == armings_)
        arm();
}

}  // namespace kuvra
