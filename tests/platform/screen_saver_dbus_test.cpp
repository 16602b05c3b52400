// The Linux query against a real session bus of the test's own: services that are not running
// are never started by the question, and services that are there but never answer cost the
// query one shared deadline and count as "not running".
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_screen_saver.h"
#include "support/private_session_bus.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

const QStringList kServices{
    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
    QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("org.cinnamon.ScreenSaver")};

// One bus for the whole executable: the program's session-bus connection is made once.
class ScreenSaverDbus : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test::TempDir;
        bus_ = new test::PrivateSessionBus(QString::fromStdString(folder_->path()), kServices);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toLocal8Bit().constData(), 1);
        ::unsetenv("DISPLAY");  // only the bus answers
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kuvra-test-system-bus", 1);
    }
    static void TearDownTestSuite()
    {
        delete bus_;
        delete folder_;
    }

    static test::TempDir* folder_;
    static test::PrivateSessionBus* bus_;
};
test::TempDir* ScreenSaverDbus::folder_ = nullptr;
test::PrivateSessionBus* ScreenSaverDbus::bus_ = nullptr;

TEST_F(ScreenSaverDbus, AsksNoServiceToStartAndCountsTheirAbsenceAsNotRunning)
{
    const auto saver = makeSystemScreenSaver();
    EXPECT_EQ(saver->running(), 0);
    for (const QString& name : kServices)
        EXPECT_FALSE(bus_->started(name)) << name.toStdString() << " was started by the query";

    // The bus would have started them: asking with auto-start on does leave the marker.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("/org/mate/ScreenSaver"),
        QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("GetActive"));
    QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    EXPECT_TRUE(bus_->started(QStringLiteral("org.mate.ScreenSaver")));
}

TEST_F(ScreenSaverDbus, ServicesThatNeverAnswerAreEachAskedOnceAndCountAsNotRunning)
{
    QProcess silent;
    silent.start(QStringLiteral(KUVRA_SILENT_SCREEN_SAVER), kServices);
    ASSERT_TRUE(silent.waitForStarted(5000));
    ASSERT_TRUE(silent.waitForReadyRead(10000));
    ASSERT_EQ(silent.readLine().trimmed(), "ready");

    const auto saver = makeSystemScreenSaver();
    EXPECT_EQ(saver->running(), 0);

    // Every question reached the silent service, once, by the path that service answers on.
    std::vector<std::string> asked;
    do {
        while (silent.canReadLine())
            asked.push_back(silent.readLine().trimmed().toStdString());
    } while (asked.size() < 5 && silent.waitForReadyRead(5000));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "/ScreenSaver GetActive", "/org/cinnamon/ScreenSaver GetActive",
                         "/org/freedesktop/ScreenSaver GetActive",
                         "/org/gnome/ScreenSaver GetActive", "/org/mate/ScreenSaver GetActive"}));
    silent.kill();
    silent.waitForFinished(5000);
}

}  // namespace
}  // namespace kuvra
