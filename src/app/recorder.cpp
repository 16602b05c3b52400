/*
 * Connects a tick scheduler, a sampler and a refresh job over one application folder. The
 * scheduler decides when a slot is due and calls record(), which hands it to the sampler once
 * openFolder() has created one. The refresh job is given a pointer to that same sampler, so both
 * work on one set of waiting records. After yieldFolder() sets yielded_, the sampler and the job
 * still exist, but recording, refreshing and the final flush turn away at that flag.
 */
#include "app/recorder.h"

#include <utility>

#include "app/app_files.h"

namespace kuvra {

namespace {

TickScheduler::Clocks tickClocks(const Clock& clock, const MachineClocks* machine)
{
    TickScheduler::Clocks clocks{
        .wallMs = [&clock] { return clock.millisecondsSinceEpoch(); },
        .local = [&clock] { return clock.now(); },
    };
    // Both machine clocks are set together or left unset together.
    if (machine != nullptr) {
        clocks.awakeMs = [machine] { return machine->awakeMs(); };
        clocks.bootMs = [machine] { return machine->sinceBootMs(); };
    }
    return clocks;
}

}  // namespace

// The scheduler is built from clock_ and hooks_, so both must stay declared before scheduler_. Its
// callbacks capture `this`, which ties them to this object's address.
Recorder::Recorder(const Clock& clock, ScreenSaver& screenSaver, FileSystem& files, Hooks hooks)
    : clock_(clock), screenSaver_(screenSaver), files_(files), hooks_(std::move(hooks)),
      scheduler_(tickClocks(clock_, hooks_.machineClocks),
                 TickScheduler::Timers{
                     .armAfter =
                         [this](int delayMs) {
                             if (hooks_.armTimer)
                                 hooks_.armTimer(delayMs);
                         },
                     .armAt = hooks_.armAlarm,
                 },
                 [this](const LocalDateTime& slot) { record(slot); })
{
}

void Recorder::startTicking()
{
    scheduler_.start();
}

void Recorder::timerFired()
{
    scheduler_.onTimeout();
}

void Recorder::clockChanged()
{
    scheduler_.clockChanged();
}

void Recorder::openFolder(const std::string& folder, std::function<bool()> ready)
{
    folderReady_ = std::move(ready);
    // The refresh job holds a pointer to the sampler, so it is destroyed before the sampler and
    // created again after it.
    refresh_.reset();
    sampler_.reset();
    paths_ = appFilePaths(folder);
    sampler_.emplace(screenSaver_, files_, paths_.log, [this] { tellRecordsChanged(); });
    refresh_.emplace(clock_, files_, paths_, &*sampler_, hooks_.refresh);
}

void Recorder::record(const LocalDateTime& slot)
{
    // Nothing is recorded before the folder is open (nor by a copy that never opens it).
    if (!sampler_ || yielded_)
        return;
    // Once `ready` returns true it is dropped and not asked again. While it returns false the slot
    // still goes to the sampler.
    if (folderReady_ && folderReady_())
        folderReady_ = {};
    // Checked a second time because `ready` may have called yieldFolder() just above; this slot
    // must then not reach the sampler.
    if (!yielded_)
        sampler_->record(slot);
}

void Recorder::tellRecordsChanged() const
{
    if (hooks_.recordsChanged)
        hooks_.recordsChanged(sampler_->pendingCount(), sampler_->lastError());
}

std::size_t Recorder::yieldFolder()
{
    // A second call finds the flag set and returns 0, so the dropped records are counted once.
    if (!sampler_ || yielded_)
        return 0;
    yielded_ = true;
    folderReady_ = {};
    // Dropped first: the cancelled refresh would let what it held go to the log.
    const std::size_t dropped = sampler_->discard();
    refresh_->cancel();
    return dropped;
}

RefreshResult Recorder::refresh()
{
    // Asked before refresh_, which still holds a job after a yield and would otherwise run.
    if (yielded_) {
        RefreshResult result;
        result.status = RefreshResult::Status::Failed;
        result.error = "the application folder is another copy's";
        return result;
    }
    if (!refresh_) {
        RefreshResult result;
        result.status = RefreshResult::Status::Failed;
        result.error = "no application folder is open";
        return result;
    }
    return refresh_->run();
}

bool Recorder::refreshing() const
{
    return refresh_ && refresh_->running();
}

void Recorder::cancelRefresh(std::function<void()> whenEnded)
{
    if (refresh_)
        refresh_->cancel(std::move(whenEnded));
    else if (whenEnded)
        whenEnded();
}

bool Recorder::finish()
{
    // After a yield nothing waits, since the records were discarded, so this counts as success.
    if (!sampler_ || yielded_)
        return true;
    cancelRefresh();
    return sampler_->flushPending();
}

std::size_t Recorder::waitingRecords() const
{
    return sampler_ ? sampler_->pendingCount() : 0;
}

std::optional<std::string> Recorder::lastAppendError() const
{
    return sampler_ ? sampler_->lastError() : std::nullopt;
}

}  // namespace kuvra
