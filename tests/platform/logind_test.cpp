// logind's side of the Linux services against a stand-in on a real system bus of the test's own:
// the screen-saver query counts a locked session (LockedHint) as "1", asks the session the
// environment names, starts nothing, and keeps its deadline when logind does not answer; the
// wall-clock alarm hears PrepareForSleep and says the clock changed when the machine woke.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_screen_saver.h"
#include "platform/wall_clock_alarm.h"
#include "support/private_system_bus.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

// One bus for the whole executable, every suite in it: the program's system-bus connection is
// made once.
class SystemBusEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        folder = std::make_unique<test::TempDir>();
        bus = std::make_unique<test::PrivateSystemBus>(QString::fromStdString(folder->path()));
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toLocal8Bit().constData(), 1);
        // Only logind answers: no session bus, no X server.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kuvra-test-bus", 1);
        ::unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        bus.reset();
        folder.reset();
    }

    std::unique_ptr<test::TempDir> folder;
    std::unique_ptr<test::PrivateSystemBus> bus;
};
[[maybe_unused]] testing::Environment* const systemBusEnvironment =
    testing::AddGlobalTestEnvironment(new SystemBusEnvironment);

class Logind : public testing::Test {
protected:
    void TearDown() override
    {
        if (standIn_.state() != QProcess::NotRunning) {
            standIn_.kill();
            standIn_.waitForFinished(5000);
        }
        ::unsetenv("XDG_SESSION_ID");
    }

    void startStandIn(const QStringList& options)
    {
        standIn_.start(QStringLiteral(KUVRA_LOGIND_STAND_IN), options);
        ASSERT_TRUE(standIn_.waitForStarted(5000));
        ASSERT_TRUE(standIn_.waitForReadyRead(10000));
        ASSERT_EQ(standIn_.readLine().trimmed(), "ready");
    }
    // The lines the stand-in printed for the calls it took, once `count` have come.
    std::vector<std::string> calls(std::size_t count)
    {
        std::vector<std::string> lines;
        do {
            while (standIn_.canReadLine())
                lines.push_back(standIn_.readLine().trimmed().toStdString());
        } while (lines.size() < count && standIn_.waitForReadyRead(5000));
        return lines;
    }
    static void control(const QString& member, bool on)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/control"),
            QStringLiteral("org.kuvra.LogindStandIn"), member);
        call << on;
        QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    }

    QProcess standIn_;
};

struct SessionCase {
    const char* name;
    const char* sessionId;  // nullptr: XDG_SESSION_ID unset
    bool locked;
    std::int32_t expected;
    const char* askedPath;
};

class LockedHint : public Logind, public testing::WithParamInterface<SessionCase> {};

TEST_P(LockedHint, OfTheCallersSessionIsTheAnswer)
{
    const SessionCase& c = GetParam();
    if (c.sessionId != nullptr)
        ::setenv("XDG_SESSION_ID", c.sessionId, 1);
    startStandIn(c.locked ? QStringList{QStringLiteral("--locked")} : QStringList{});
    const auto saver = makeSystemScreenSaver();
    EXPECT_EQ(saver->running(), c.expected);
    EXPECT_EQ(calls(1), std::vector<std::string>{std::string(c.askedPath) +
                                                 " org.freedesktop.DBus.Properties.Get"});
    // The session is asked again at every sample: a lock is seen as it comes and goes.
    control(QStringLiteral("SetLocked"), !c.locked);
    EXPECT_EQ(saver->running(), c.expected == 1 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, LockedHint,
    testing::Values(
        SessionCase{"LockedNoIdGiven", nullptr, true, 1, "/org/freedesktop/login1/session/auto"},
        SessionCase{"UnlockedNoIdGiven", nullptr, false, 0, "/org/freedesktop/login1/session/auto"},
        SessionCase{"LockedNumericId", "2", true, 1, "/org/freedesktop/login1/session/_32"},
        SessionCase{"UnlockedNamedId", "c7", false, 0, "/org/freedesktop/login1/session/c7"},
        SessionCase{"LockedIdWithAnUnderscore", "s_1", true, 1,
                    "/org/freedesktop/login1/session/s_5f1"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(Logind, AbsentItCountsAsNotLocked)
{
    const auto saver = makeSystemScreenSaver();
    EXPECT_EQ(saver->running(), 0);
}

TEST_F(Logind, StalledItCostsTheOneDeadlineAndCountsAsNotLocked)
{
    startStandIn({QStringLiteral("--locked"), QStringLiteral("--stalled")});
    const auto saver = makeSystemScreenSaver();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(saver->running(), 0);
    // Unanswered, a D-Bus call would wait its default 25 s.
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(calls(1).size(), 1u);
}

// The alarm of the wall clock: it fires at its instant, and says the clock changed when logind
// says the machine woke (PrepareForSleep false), not when it goes to sleep.
TEST_F(Logind, TheAlarmHearsTheMachineWakeUp)
{
    startStandIn({});
    int fired = 0;
    int changed = 0;
    QEventLoop loop;
    const auto alarm = makeWallClockAlarm({
        .fired =
            [&] {
                ++fired;
                loop.quit();
            },
        .clockChanged =
            [&] {
                ++changed;
                loop.quit();
            },
    });
    ASSERT_NE(alarm, nullptr);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);

    control(QStringLiteral("PrepareForSleep"), true);
    control(QStringLiteral("PrepareForSleep"), false);
    loop.exec();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(fired, 0);

    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    alarm->armAt(nowMs + 100);
    loop.exec();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(changed, 1);
}

}  // namespace
}  // namespace kuvra
