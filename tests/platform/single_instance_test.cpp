// The lock file that keeps a second copy from running in the same folder.
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <optional>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

QString lockPath(const test::TempDir& dir)
{
    return QString::fromStdString(dir.file("Kuvra.lock"));
}

TEST(LockFileInstance, TheFirstCopyRunsAndASecondOneIsTurnedAway)
{
    test::TempDir dir;
    std::optional<LockFileInstance> first(std::in_place, lockPath(dir));
    EXPECT_FALSE(first->anotherInstanceRunning());
    EXPECT_FALSE(first->anotherInstanceRunning());  // asking again does not find itself

    LockFileInstance second(lockPath(dir));
    EXPECT_TRUE(second.anotherInstanceRunning());

    first.reset();  // the first copy ends
    LockFileInstance third(lockPath(dir));
    EXPECT_FALSE(third.anotherInstanceRunning());
}

TEST(LockFileInstance, TakesOverTheLockOfACopyThatDied)
{
    test::TempDir dir;
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // What a killed owner leaves behind: its process id, program name and host.
    QFile lock(lockPath(dir));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nkuvra\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();

    LockFileInstance next(lockPath(dir));
    EXPECT_FALSE(next.anotherInstanceRunning());
    LockFileInstance after(lockPath(dir));
    EXPECT_TRUE(after.anotherInstanceRunning());
}

TEST(LockFileInstance, AFolderThatCannotHoldALockIsNoProofOfAnotherCopy)
{
    test::TempDir dir;
    LockFileInstance instance(QString::fromStdString(dir.file("missing-folder/Kuvra.lock")));
    EXPECT_FALSE(instance.anotherInstanceRunning());
}

}  // namespace
}  // namespace kuvra
