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
};

// One copy per folder: the copy that holds the lock file owns the folder's log. A lock left by
// a copy that died is taken over. The lock is held until this object is destroyed.
class LockFileInstance final : public SingleInstance {
public:
    explicit LockFileInstance(const QString& lockPath);

    bool anotherInstanceRunning() override;

private:
    QLockFile lock_;
};

}  // namespace kuvra
