#pragma once

#include <QLockFile>
#include <QString>

namespace kuvra {

// The previous-instance test.
class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when another copy already runs; false when none does or the system cannot tell.
    virtual bool anotherInstanceRunning() = 0;
    // Lets the folder go before the process ends by a way that runs no destructors (the loss of
    // the display ends it through exit()). Nothing to do where nothing is held.
    virtual void release() {}
};

// One copy per folder: the copy that holds the lock file owns the folder's log. A lock left by
// a copy that died, or one whose owner cannot be read and that no running copy holds, is taken
// over. Something other than a plain file at the lock's name (a FIFO, a link, a folder) is left
// alone: no copy could hold the lock there, so none may run (it would run beside another), and
// unusableLock() says why. The lock is held until this object is destroyed.
class LockFileInstance final : public SingleInstance {
public:
    explicit LockFileInstance(const QString& lockPath);

    // True also when something other than a plain file stands at the lock's name (said on
    // standard error): such a start must not run.
    bool anotherInstanceRunning() override;
    void release() override;
    // What is wrong with the lock's name, naming it, when something other than a plain file
    // (or nothing) stands there; empty otherwise.
    QString unusableLock() const;

private:
    // Takes the lock file from group and others; false, for "no other copy runs".
    bool keepPrivate();

    QString path_;
    QLockFile lock_;
};

}  // namespace kuvra
