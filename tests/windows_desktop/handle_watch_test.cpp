#include "platform/windows/handle_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kuvra {
namespace {

// Runs the event loop until `done` holds or 10 s pass (a thread of the system that never
// comes); true when it holds.
template <typename Done>
bool runEventsUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // deleteLater outside a running loop: its deletion is due now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Everything the watch has posted so far runs.
void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Event {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset
    ~Event() { CloseHandle(handle); }
};

TEST(WindowsHandleWatch, TellsEachArmingOnceInTheThreadThatMadeIt)
{
    Event event;
    std::vector<DWORD> threads;
    HandleWatch watch(event.handle, [&] {
        threads.push_back(GetCurrentThreadId());
        ResetEvent(event.handle);  // as the pipe's next operation does
    });
    ASSERT_TRUE(watch.isValid());
    watch.setEnabled(true);
    SetEvent(event.handle);
    ASSERT_TRUE(runEventsUntil([&] { return threads.size() == 1; }));
    EXPECT_EQ(threads.front(), GetCurrentThreadId());

    // Armed again after the call: the next signal is told too, once.
    SetEvent(event.handle);
    ASSERT_TRUE(runEventsUntil([&] { return threads.size() == 2; }));
    drainEvents();
    EXPECT_EQ(threads.size(), 2U);
}

TEST(WindowsHandleWatch, AnEventLeftSignalledIsToldAgainAfterEachCall)
{
    // A manual-reset event that stays set: told again at each arming, as QWinEventNotifier does,
    // until the owner turns the watch off.
    Event event;
    int calls = 0;
    HandleWatch watch(event.handle, [&] { ++calls; });
    watch.setEnabled(true);
    SetEvent(event.handle);
    ASSERT_TRUE(runEventsUntil([&] { return calls >= 3; }));
    // Off: what the thread posted before is dropped, and it posts nothing more.
    watch.setEnabled(false);
    const int seen = calls;
    drainEvents();
    EXPECT_EQ(calls, seen);
}

TEST(WindowsHandleWatch, NothingIsToldWhileOffAndASignalThatCameMeanwhileIsToldWhenOn)
{
    Event event;
    int calls = 0;
    HandleWatch watch(event.handle, [&] {
        ++calls;
        ResetEvent(event.handle);
    });
    watch.setEnabled(true);
    watch.setEnabled(false);
    // Once setEnabled(false) has returned the thread no longer waits for the handle.
    SetEvent(event.handle);
    drainEvents();
    EXPECT_EQ(calls, 0);

    watch.setEnabled(true);
    ASSERT_TRUE(runEventsUntil([&] { return calls == 1; }));
}

TEST(WindowsHandleWatch, ATimerThatFiresIsTold)
{
    // The alarm's kind of handle: an auto-reset waitable timer, signalled once per arming.
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    ASSERT_NE(timer, nullptr);
    int calls = 0;
    {
        HandleWatch watch(timer, [&] { ++calls; });
        watch.setEnabled(true);
        LARGE_INTEGER due{};
        due.QuadPart = -10 * 10'000;  // 10 ms from now
        ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
        ASSERT_TRUE(runEventsUntil([&] { return calls == 1; }));
        ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
        ASSERT_TRUE(runEventsUntil([&] { return calls == 2; }));
    }
    CloseHandle(timer);
}

TEST(WindowsHandleWatch, TurnedOffAndLetGoFromItsOwnCallThenItsHandleClosed)
{
    // What the pipe does when it closes from within the watch's call: off, deleteLater, and the
    // event closed at once.
    HANDLE handle = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // already set
    int calls = 0;
    bool destroyed = false;
    HandleWatch* watch = nullptr;
    watch = new HandleWatch(handle, [&] {
        ++calls;
        watch->setEnabled(false);
        watch->deleteLater();
        CloseHandle(handle);
    });
    QObject::connect(watch, &QObject::destroyed, [&] { destroyed = true; });
    watch->setEnabled(true);
    ASSERT_TRUE(runEventsUntil([&] { return destroyed; }));
    drainEvents();
    EXPECT_EQ(calls, 1);
}

TEST(WindowsHandleWatch, TurningOffReturnsWhenTheThreadsWaitFailed)
{
    // A handle the system refuses ends the watch's thread; turning the watch off must not wait
    // for a thread that is gone.
    HandleWatch watch(reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7ff0)), [] {});
    ASSERT_TRUE(watch.isValid());
    watch.setEnabled(true);
    // Time for the thread to reach its wait, fail and end: turning off finds it gone (without
    // the pause it may not have got there, and the case would not show anything).
    Sleep(200);
    watch.setEnabled(false);
    watch.setEnabled(true);
    watch.setEnabled(false);
    EXPECT_FALSE(watch.isEnabled());
}

}  // namespace
}  // namespace kuvra
