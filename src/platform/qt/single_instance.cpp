#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "platform/single_instance.h"
#include "platform/user_lines.h"

namespace kuvra {

LockFileInstance::LockFileInstance(const QString& lockPath) : path_(lockPath), lock_(lockPath)
{
    // A lock never goes stale by age: only a dead owner frees it.
    lock_.setStaleLockTime(0);
}

QString LockFileInstance::unusableLock() const
{
    // Qt would open what stands there to read its owner: a FIFO would block the start for good,
    // a folder would look like a lock held forever. Neither can be a running copy's lock, and
    // with it in the way no copy can hold one: the one-copy rule would be off.
    const QFileInfo existing(path_);
    if (existing.isSymLink())
        return path_ + QStringLiteral(" is a link, not the lock file");
    if (existing.isDir())
        return path_ + QStringLiteral(" is a folder, not the lock file");
    if (existing.exists() && !existing.isFile())
        return path_ + QStringLiteral(" is not a regular file, so it cannot be the lock file");
    return {};
}

bool LockFileInstance::anotherInstanceRunning()
{
    if (lock_.isLocked())
        return false;
    if (const QString unusable = unusableLock(); !unusable.isEmpty()) {
        standardErrorLines().tell(unusable.toStdString() + "; not starting");
        return true;
    }
    // tryLock() takes over a lock whose owner died (a crash, a kill): it checks the process
    // named in the lock file and removes the file when that process is gone.
    if (lock_.tryLock(0))
        return keepPrivate();
    // A folder that cannot hold a lock does not prove another copy: run, the refresh reports it.
    if (lock_.error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host;
    QString program;
    if (lock_.getLockInfo(&pid, &host, &program) && host == QSysInfo::machineHostName())
        return true;  // a live process of this machine named in the file: Qt checked it
    // Cut short by a crash, garbage, or written on another host: the name in it proves nothing.
    // A running copy also holds the file with a lock of the system's; removeStaleLockFile()
    // removes the file only when it can take that lock, that is when no copy holds it.
    if (lock_.removeStaleLockFile())
        return !lock_.tryLock(0) || keepPrivate();
    // A file this user can neither read nor write cannot be probed, and it is no lock of a copy
    // running as this user: such a copy made the file itself, readable and writable for itself.
    const QFileInfo file(path_);
    if (file.exists() && !file.isReadable() && !file.isWritable() && QFile::remove(path_))
        return !lock_.tryLock(0) || keepPrivate();
    return true;
}

bool LockFileInstance::keepPrivate()
{
    // The file names this process and its host: the user's alone, as the log is.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return false;
}

void LockFileInstance::release()
{
    if (lock_.isLocked())
        lock_.unlock();
}

}  // namespace kuvra
