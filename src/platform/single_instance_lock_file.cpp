#include "platform/single_instance.h"

namespace kuvra {

LockFileInstance::LockFileInstance(const QString& lockPath) : lock_(lockPath)
{
    // A lock never goes stale by age: only a dead owner frees it.
    lock_.setStaleLockTime(0);
}

bool LockFileInstance::anotherInstanceRunning()
{
    if (lock_.isLocked())
        return false;
    // tryLock() takes over a lock whose owner died (a crash, a kill): it checks the process
    // named in the lock file and removes the file when that process is gone.
    if (lock_.tryLock(0))
        return false;
    // A folder that cannot hold a lock does not prove another copy: run, the refresh reports it.
    return lock_.error() == QLockFile::LockFailedError;
}

}  // namespace kuvra
