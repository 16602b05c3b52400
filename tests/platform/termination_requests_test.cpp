// The system's requests to end the program, as signals raised in the test's own process: each is
// handed to the handler on the event loop's thread, after the signal's own context has returned.
#include <signal.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/termination_requests.h"

namespace kuvra {
namespace {

constexpr std::array<int, 3> kWatched = {SIGTERM, SIGINT, SIGHUP};

// What the handler saw at one call.
struct Handed {
    std::string name;
    bool onLoopThread = false;
    // Set by the test once raise() has returned: false when the handler ran inside the signal's
    // context, which raise() runs before it returns.
    bool afterRaiseReturned = false;
};

class TerminationRequestsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < kWatched.size(); ++i)
            ::sigaction(kWatched[i], nullptr, &before_[i]);
        requests_ = watchTerminationRequests();
        ASSERT_NE(requests_, nullptr);
    }

    // Ends the watching, so a signal no one asked for ends the test binary as it would have.
    void TearDown() override { requests_.reset(); }

    void setHandler()
    {
        requests_->setHandler([this](const std::string& name) {
            handed_.push_back({name,
                               QThread::currentThread() == QCoreApplication::instance()->thread(),
                               raiseReturned_});
            if (loop_ && handed_.size() >= wanted_)
                loop_->quit();
        });
    }

    void raiseOnThisThread(int number)
    {
        raiseReturned_ = false;
        ASSERT_EQ(::raise(number), 0);
        raiseReturned_ = true;
    }

    // Runs the event loop until `count` requests were handed over or 5 s passed, then lets it
    // handle whatever else is pending, so that a request handed over twice shows.
    void runUntilHanded(std::size_t count)
    {
        if (handed_.size() < count) {
            QEventLoop loop;
            loop_ = &loop;
            wanted_ = count;
            QTimer::singleShot(5'000, &loop, &QEventLoop::quit);
            loop.exec();
            loop_ = nullptr;
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    std::array<struct sigaction, kWatched.size()> before_{};
    std::unique_ptr<TerminationRequests> requests_;
    std::vector<Handed> handed_;
    bool raiseReturned_ = false;
    QEventLoop* loop_ = nullptr;
    std::size_t wanted_ = 0;
};

struct Request {
    int number;
    const char* name;
};

class EachRequest : public TerminationRequestsTest, public testing::WithParamInterface<Request> {
protected:
    // The one request raised is handed over once, by its name, on the event loop's thread and
    // after raise() returned.
    void expectHandedOnceOnTheLoop()
    {
        runUntilHanded(1);
        ASSERT_EQ(handed_.size(), 1u);
        EXPECT_EQ(handed_[0].name, GetParam().name);
        EXPECT_TRUE(handed_[0].onLoopThread);
        EXPECT_TRUE(handed_[0].afterRaiseReturned);
    }
};

TEST_P(EachRequest, IsHandedOnceOnTheEventLoopThreadAfterTheSignalReturned)
{
    setHandler();
    raiseOnThisThread(GetParam().number);
    // Nothing runs before the event loop does.
    EXPECT_TRUE(handed_.empty());
    expectHandedOnceOnTheLoop();
}

TEST_P(EachRequest, RaisedOnAnotherThreadIsHandedOnTheEventLoopThread)
{
    setHandler();
    // The signal's handler runs on the thread that raised it.
    std::thread raiser([number = GetParam().number] { ::raise(number); });
    raiser.join();
    raiseReturned_ = true;
    expectHandedOnceOnTheLoop();
}

TEST_P(EachRequest, RaisedBeforeAHandlerIsHandedOnceWhenOneIsSet)
{
    raiseOnThisThread(GetParam().number);
    // The event loop runs with no handler yet: the request waits.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(handed_.empty());
    setHandler();
    expectHandedOnceOnTheLoop();
}

// Stands for an action the program had before it watched: one no watcher would set by itself.
extern "C" void actionBefore(int) {}

TEST_P(EachRequest, WhileWatchedTheSignalIsCaughtAndAfterwardsItsActionIsBackAsBefore)
{
    const int number = GetParam().number;
    requests_.reset();
    struct sigaction marked {};
    marked.sa_handler = actionBefore;
    sigemptyset(&marked.sa_mask);
    marked.sa_flags = SA_NODEFER;
    ASSERT_EQ(::sigaction(number, &marked, nullptr), 0);

    requests_ = watchTerminationRequests();
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    EXPECT_NE(now.sa_handler, actionBefore);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    requests_.reset();
    ::sigaction(number, nullptr, &now);
    EXPECT_EQ(now.sa_handler, actionBefore);
    EXPECT_EQ(now.sa_flags & SA_NODEFER, SA_NODEFER);

    // The action the test binary started with, for the tests after this one.
    const auto i = static_cast<std::size_t>(std::find(kWatched.begin(), kWatched.end(), number) -
                                            kWatched.begin());
    ASSERT_LT(i, kWatched.size());
    ::sigaction(number, &before_[i], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, EachRequest,
                         testing::Values(Request{SIGTERM, "SIGTERM"}, Request{SIGINT, "SIGINT"},
                                         Request{SIGHUP, "SIGHUP"}),
                         [](const testing::TestParamInfo<Request>& testCase) {
                             return std::string(testCase.param.name);
                         });

TEST_F(TerminationRequestsTest, RequestsRaisedBackToBackAreEachHandedInTheirOrder)
{
    setHandler();
    raiseOnThisThread(SIGTERM);
    raiseOnThisThread(SIGTERM);
    raiseOnThisThread(SIGHUP);
    raiseOnThisThread(SIGINT);
    EXPECT_TRUE(handed_.empty());
    runUntilHanded(4);
    ASSERT_EQ(handed_.size(), 4u);
    const std::vector<std::string> expected = {"SIGTERM", "SIGTERM", "SIGHUP", "SIGINT"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(handed_[i].name, expected[i]);
        EXPECT_TRUE(handed_[i].onLoopThread);
        EXPECT_TRUE(handed_[i].afterRaiseReturned);
    }
}

// A second watcher, made after the first one ended, gets its own requests and none of the
// first one's.
TEST_F(TerminationRequestsTest, AWatcherMadeAgainHearsTheRequestsAgain)
{
    raiseOnThisThread(SIGHUP);  // left unhanded in the first watcher
    requests_.reset();
    requests_ = watchTerminationRequests();
    setHandler();
    raiseOnThisThread(SIGINT);
    runUntilHanded(1);
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].name, "SIGINT");
}

}  // namespace
}  // namespace kuvra
