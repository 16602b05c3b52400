// Whether another process holds a file's lock, with real processes, links and FIFOs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/file_lock_probe.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::TempDir;
using test::writeFile;

// A child process that takes an exclusive lock on `path` and holds it until killed.
class LockHolder {
public:
    // Returns only once the outcome is known: the parent blocks on the pipe until the child
    // reports one byte. If the pipe or the fork fails, locked() stays false, so tests assert it
    // before they rely on the lock.
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR);
            // LOCK_NB turns a lock that is already taken into '0'; a waiting flock would block the
            // child, and the parent reading the pipe with it.
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = '0';
        // A child that dies before writing gives end of file, a read of 0, and so no lock. That
        // works only because the parent has closed its own write end first.
        locked_ = ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    // A copy would kill and wait for the same child a second time.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    void release()
    {
        // kill() with 0 or -1 would signal a whole group of processes instead of one child.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Makes the destructor's release() do nothing after an explicit one.
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

TEST(FileLockProbe, SeesALockThatAnotherProcessHoldsAndNotOneThatEnded)
{
    TempDir dir;
    const std::string lock = dir.file("Kuvra.lock");
    writeFile(lock, "12345\nkuvra\nhost\n");
    // The file looks like a lock file, but its text does not count: no process holds a flock on it
    // yet.
    EXPECT_FALSE(fileLockHeldElsewhere(lock));
    LockHolder holder(lock);
    ASSERT_TRUE(holder.locked());
    EXPECT_TRUE(fileLockHeldElsewhere(lock));
    holder.release();
    // release() has waited for the child to end, so its descriptor is closed and the lock gone
    // before this question.
    EXPECT_FALSE(fileLockHeldElsewhere(lock));
}

TEST(FileLockProbe, NothingToTellWithoutAPlainFile)
{
    TempDir dir;
    EXPECT_FALSE(fileLockHeldElsewhere(dir.file("missing")));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(fileLockHeldElsewhere(dir.file("fifo")));  // answers at once, no writer needed
    writeFile(dir.file("target"), "x");
    // The target is really locked, so following the link would answer true.
    LockHolder holder(dir.file("target"));
    ASSERT_TRUE(holder.locked());
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    EXPECT_FALSE(fileLockHeldElsewhere(dir.file("link")));  // a link is nobody's lock
    EXPECT_FALSE(fileLockHeldElsewhere(dir.path()));
}

}  // namespace
}  // namespace kuvra
