#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/refresh_job.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/machine_clocks.h"
#include "platform/screen_saver.h"
#include "recording/sampler.h"
#include "recording/tick_scheduler.h"

namespace kuvra {

// The one owner of recording and refresh in an application folder: the tick scheduler on the
// injected clock, which hands each slot it decides to the sampler, the sampler, and the refresh
// job, which holds every sample that falls due while it has the log and appends them once it is
// done with it, so that its replacement of the log can never lose one.
class Recorder {
public:
    struct Hooks {
        std::function<void(int delayMs)> armTimer = {};  // (re)starts the single-shot tick timer
        RefreshJob::Hooks refresh = {};  // the refresh job's yield points, pane and end
        // Told when the records waiting or the reason of the latest failed append change: a
        // record taken or held, an append that failed, waiting records that landed.
        std::function<void(std::size_t waiting, const std::optional<std::string>& lastError)>
            recordsChanged = {};
        // (Re)arms the wall-clock alarm for that instant (ms since 1970). Unset where the system
        // has none: the tick timer then ticks once a second.
        std::function<void(std::int64_t wallMs)> armAlarm = {};
        // The machine's awake time and time since boot, which tell a held-up program (its due
        // slot recorded late) from a sleeping machine (not recorded). Unset: nothing is late.
        const MachineClocks* machineClocks = nullptr;
    };

    Recorder(const Clock& clock, ScreenSaver& screenSaver, FileSystem& files, Hooks hooks);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Arms the timers for the first tick: the alarm for the next due second, or the tick timer
    // for the next second boundary.
    void startTicking();
    // The tick timer or the alarm fired: at most one tick per wall-clock second, then the timers
    // are armed again.
    void timerFired();
    // The wall clock was set, the machine woke up, or the time zone changed: the timers are
    // armed again from the clock as it is now.
    void clockChanged();

    // Fixes the application folder, once, before the first refresh; from now on due slots are
    // recorded and refreshes run. Before it, slots record nothing. `ready`, when given, is asked
    // at each slot until it returns true, before the slot's record is appended: a folder that
    // could not be made yet (a full home) is made then, while the records wait in memory.
    void openFolder(const std::string& folder, std::function<bool()> ready = {});
    bool folderOpen() const { return sampler_.has_value() && !yielded_; }
    // The folder proved to be another copy's (it took it while this one waited for it to take
    // files): the records that wait are dropped, never written; a running refresh is cancelled
    // and leaves the log alone; from now on nothing is recorded, refreshed or written here.
    // Returns how many records were dropped. May be called from inside `ready`.
    std::size_t yieldFolder();
    // The log, the chart page and the swap file; empty before openFolder.
    const RefreshPaths& paths() const { return paths_; }

    // One refresh. Asked again from inside one of its yield points, it returns Queued and the
    // running refresh goes round once more. Fails without touching a file before openFolder.
    RefreshResult refresh();
    bool refreshing() const;
    // A running refresh stops at its next yield point and leaves the log as it was; `whenEnded`
    // runs once it has ended, or at once when none runs.
    void cancelRefresh(std::function<void()> whenEnded = {});

    // The program ends, or may be about to: a running refresh is cancelled, and the waiting
    // records get their last try. True when none is left waiting. Later ticks still record.
    bool finish();

    // Records taken but not yet in the log (held for a refresh, or their append failed); the
    // owner is told of each change by Hooks::recordsChanged.
    std::size_t waitingRecords() const;
    // Why the latest append failed, while it is the latest attempt.
    std::optional<std::string> lastAppendError() const;

private:
    // The slot the scheduler decided: one record of it, held while a refresh runs.
    void record(const LocalDateTime& slot);
    void tellRecordsChanged() const;

    const Clock& clock_;
    ScreenSaver& screenSaver_;
    FileSystem& files_;
    Hooks hooks_;
    TickScheduler scheduler_;
    RefreshPaths paths_;
    std::optional<Sampler> sampler_;
    std::optional<RefreshJob> refresh_;
    std::function<bool()> folderReady_;
    bool yielded_ = false;
};

}  // namespace kuvra
