// The lock file that keeps a second copy from running in the same folder.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/single_instance.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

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

void writeLock(const QString& path, const QByteArray& bytes)
{
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(lock.write(bytes), bytes.size());
    lock.close();
}

struct LeftLock {
    const char* name;
    QByteArray bytes;
};

// What a crash at the wrong moment, or a planted file, leaves: nothing names a live process of
// this machine, and no running copy holds the file, so the next start takes it over.
TEST(LockFileInstance, TakesOverALockWhoseOwnerCannotBeRead)
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const LeftLock cases[] = {
        {"empty", ""},
        {"cut short", "12"},
        {"garbage", "\x01\xff garbage \r\n\r\n\r\n"},
        {"not a number", "kuvra\nkuvra\nhost\n"},
        {"a live process of another host", self + "\nkuvra_tests\nanother-host.example\n"},
    };
    for (const LeftLock& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeLock(lockPath(dir), c.bytes);
        LockFileInstance next(lockPath(dir));
        EXPECT_FALSE(next.anotherInstanceRunning());
        LockFileInstance after(lockPath(dir));
        EXPECT_TRUE(after.anotherInstanceRunning());  // and it is held again
    }
}

// A lock file that this user may not open at all, as a crash of another account's copy or a
// planted file leaves it: it cannot be probed, proves nothing, and is taken over.
TEST(LockFileInstance, TakesOverALockFileItMayNotOpen)
{
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the unprivileged child works in it
    const int result = test::runUnprivileged([&] {
        writeLock(lockPath(dir), "12345\nkuvra\nhost\n");
        if (::chmod(dir.file("Kuvra.lock").c_str(), 0) != 0)
            return 1;
        if (::access(dir.file("Kuvra.lock").c_str(), R_OK) == 0)
            return 2;  // this account can read it after all: the case shows nothing
        LockFileInstance next(lockPath(dir));
        if (next.anotherInstanceRunning())
            return 3;
        LockFileInstance after(lockPath(dir));
        return after.anotherInstanceRunning() ? 0 : 4;
    });
    EXPECT_EQ(result, 0) << "1: chmod failed, 2: still readable, 3: turned away, 4: not held";
}

// A copy that runs in another process, holding the lock until `release` is closed.
class RunningCopy {
public:
    explicit RunningCopy(const QString& path)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::alarm(60);  // never outlives a broken test
            ::close(ready[0]);
            ::close(release[1]);
            LockFileInstance instance(path);
            const char held = instance.anotherInstanceRunning() ? 'n' : 'y';
            [[maybe_unused]] const auto written = ::write(ready[1], &held, 1);
            char ignored;
            [[maybe_unused]] const auto read = ::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~RunningCopy() { end(); }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool holdsTheLock() const { return held_; }
    void end()
    {
        if (pid_ <= 0)
            return;
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The name in the file is not what keeps a second copy out: the running copy's hold on the file
// is. Garbage written over its lock file does not let a second copy in.
TEST(LockFileInstance, AHeldLockTurnsAwayASecondCopyWhateverItsFileSays)
{
    test::TempDir dir;
    RunningCopy running(lockPath(dir));
    ASSERT_TRUE(running.holdsTheLock());
    for (const QByteArray& bytes :
         {QByteArray("garbage"), QByteArray("1\nkuvra\nanother-host.example\n"), QByteArray()}) {
        writeLock(lockPath(dir), bytes);
        LockFileInstance second(lockPath(dir));
        EXPECT_TRUE(second.anotherInstanceRunning()) << bytes.constData();
        EXPECT_TRUE(QFile::exists(lockPath(dir)));
    }
    running.end();
    LockFileInstance next(lockPath(dir));
    EXPECT_FALSE(next.anotherInstanceRunning());
}

// What else can stand at the lock's name. None is a running copy's lock, and with it there no
// copy can hold one: the start is refused at once (a FIFO used to block it for good; a folder
// let every copy run beside the others), says what stands at which name, and leaves it as is.
TEST(LockFileInstance, SomethingElseAtTheLocksNameIsLeftAloneAndRefusesTheStart)
{
    enum Kind {
        Fifo,
        Folder,
        LinkToAFile,
        LinkToNowhere
    };
    const char* const said[] = {"is not a regular file", "is a folder", "is a link", "is a link"};
    for (const Kind kind : {Fifo, Folder, LinkToAFile, LinkToNowhere}) {
        SCOPED_TRACE(kind);
        test::TempDir dir;
        const std::string path = dir.file("Kuvra.lock");
        const std::string victim = dir.file("victim");
        test::writeFile(victim, "kept");
        switch (kind) {
        case Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Folder:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        case LinkToAFile:
            ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
            break;
        case LinkToNowhere:
            ASSERT_EQ(::symlink(dir.file("absent").c_str(), path.c_str()), 0);
            break;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10);  // a start that blocks is killed and fails the case
            LockFileInstance instance(lockPath(dir));
            if (!instance.unusableLock().contains(lockPath(dir) + QLatin1Char(' ') +
                                                  QLatin1String(said[kind])))
                ::_exit(2);
            ::_exit(instance.anotherInstanceRunning() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the start blocked";
        EXPECT_EQ(WEXITSTATUS(status), 1)
            << (WEXITSTATUS(status) == 2 ? "not said what is wrong" : "let the start run");
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(test::readFile(victim), "kept");
        EXPECT_FALSE(test::exists(dir.file("absent")));
    }
    // A plain lock file is no fault.
    test::TempDir dir;
    test::writeFile(dir.file("Kuvra.lock"), "");
    EXPECT_EQ(LockFileInstance(lockPath(dir)).unusableLock(), QString());
}

TEST(LockFileInstance, AFolderThatCannotHoldALockIsNoProofOfAnotherCopy)
{
    test::TempDir dir;
    LockFileInstance instance(QString::fromStdString(dir.file("missing-folder/Kuvra.lock")));
    EXPECT_FALSE(instance.anotherInstanceRunning());
}

}  // namespace
}  // namespace kuvra
