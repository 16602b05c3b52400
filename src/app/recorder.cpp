#include "app/recorder.h"

#include <utility>

#include "app/app_files.h"

namespace kuvra {

Recorder::Recorder(const Clock& clock, ScreenSaver& screenSaver, FileSystem& files, Hooks hooks)
    : clock_(clock), screenSaver_(screenSaver), files_(files), hooks_(std::move(hooks)),
      scheduler_([this] { return clock_.millisecondsSinceEpoch(); },
                 [this](int delayMs) {
                     if (hooks_.armTimer)
                         hooks_.armTimer(delayMs);
                 },
                 [this] {
                     if (hooks_.tick)
                         hooks_.tick();
                     else
                         sample();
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

void Recorder::openFolder(const std::string& folder)
{
    refresh_.reset();
    sampler_.reset();
    paths_ = appFilePaths(folder);
    sampler_.emplace(clock_, screenSaver_, files_, paths_.log);
    refresh_.emplace(clock_, files_, paths_,
                     Refresh::Hooks{
                         .yield = hooks_.yield,
                         .show = hooks_.show,
                         // From here the log is read and then replaced: samples wait in memory.
                         .started = [this] { sampler_->hold(); },
                         // Replaced or not, the log is the sampler's again.
                         .finished = [this](const RefreshResult&) { sampler_->release(); },
                     });
}

void Recorder::sample()
{
    if (sampler_)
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

void Recorder::abandonRefresh()
{
    if (refresh_)
        refresh_->abandon();
}

bool Recorder::finish()
{
    if (!sampler_)
        return true;
    // Abandoned, the suspended refresh can no longer copy its swap file over what lands now.
    abandonRefresh();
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
