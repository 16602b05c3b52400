/*
 * Routes timer and clock events through the scheduler to the sampler, and keeps the refresh job
 * beside it. Each tick runs the caller's tick hook if one is set, otherwise sample(). The sampler
 * and the refresh job exist only after openFolder(); until then sample() does nothing and
 * refresh() reports failure.
 */
#include "app/recorder.h"

#include <utility>

#include "app/app_files.h"

namespace kuvra {

namespace {

TickScheduler::Clocks tickClocks(const Clock& clock, const MachineClocks* machine)
{
    // The lambdas keep a reference to the clock and the bare machine pointer, so both must outlive
    // the scheduler.
    TickScheduler::Clocks clocks{
        .wallMs = [&clock] { return clock.millisecondsSinceEpoch(); },
        .local = [&clock] { return clock.now(); },
    };
    if (machine != nullptr) {
        clocks.awakeMs = [machine] { return machine->awakeMs(); };
        clocks.bootMs = [machine] { return machine->sinceBootMs(); };
    }
    return clocks;
}

}  // namespace

// The scheduler is built from clock_ and hooks_, so both must stay declared before it. Its
// callbacks capture this, so the object must not move.
Recorder::Recorder(const Clock& clock, ScreenSaver& screenSaver, FileSystem& files, Hooks hooks)
    : clock_(clock), screenSaver_(screenSaver), files_(files), hooks_(std::move(hooks)),
      scheduler_(
          tickClocks(clock_, hooks_.machineClocks),
          TickScheduler::Timers{
              .armAfter =
                  [this](int delayMs) {
                      if (hooks_.armTimer)
                          hooks_.armTimer(delayMs);
                  },
              .armAt = hooks_.armAlarm,
          },
          [this] {
              if (hooks_.tick)
                  hooks_.tick();
              else
                  sample();
          },
          [this](const LocalDateTime& slot) {
              if (sampler_)
                  sampler_->recordLate(slot);
          })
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
    // The refresh job holds a pointer to the sampler, so it is destroyed first and created last.
    refresh_.reset();
    sampler_.reset();
    paths_ = appFilePaths(folder);
    sampler_.emplace(clock_, screenSaver_, files_, paths_.log);
    refresh_.emplace(clock_, files_, paths_, &*sampler_, hooks_.refresh);
}

void Recorder::sample()
{
    if (!sampler_)
        return;
    // The order of the tests matters: folderReady_ is called only at a due tick, and is dropped
    // once it returns true. This runs before tick(), so a folder made here can already take this
    // tick's record.
    if (folderReady_ && isDueTick(formatTimeText(clock_.now())) && folderReady_())
        folderReady_ = {};
    sampler_->tick();
}

RefreshResult Recorder::refresh()
{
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
    // Without a sampler nothing was ever recorded, so nothing can be waiting.
    if (!sampler_)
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
