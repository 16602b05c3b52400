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

// The one owner of recording and refresh in an application folder: the tick on the injected
// clock, the sampler, and the refresh job, which holds every sample that falls due while it has
// the log and appends them once it is done with it, so that its replacement of the log can never
// lose one.
class Recorder {
public:
    struct Hooks {
        std::function<void(int delayMs)> armTimer = {};  // (re)starts the single-shot tick timer
        std::function<void()> tick =
            {};  // the handler of every tick; unset, the tick samples itself
        RefreshJob::Hooks refresh = {};  // the refresh job's yield points, pane and end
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

    // Fixes the application folder, once, before the first refresh; from now on due ticks
    // record and refreshes run. Before it, ticks record nothing. `ready`, when given, is asked at
    // each due tick until it returns true, before the tick's record is appended: a folder that
    // could not be made yet (a full home) is made then, while the records wait in memory.
    void openFolder(const std::string& folder, std::function<bool()> ready = {});
    bool folderOpen() const { return sampler_.has_value(); }
    // The log, the chart page and the swap file; empty before openFolder.
    const RefreshPaths& paths() const { return paths_; }

    // One tick of the sampler: at a due second, one record (held while a refresh runs).
    void sample();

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

    // Records taken but not yet in the log (held for a refresh, or their append failed).
    std::size_t waitingRecords() const;
    // Why the latest append failed, while it is the latest attempt.
    std::optional<std::string> lastAppendError() const;

private:
    const Clock& clock_;
    ScreenSaver& screenSaver_;
    FileSystem& files_;
    Hooks hooks_;
    TickScheduler scheduler_;
    RefreshPaths paths_;
    std::optional<Sampler> sampler_;
    std::optional<RefreshJob> refresh_;
    std::function<bool()> folderReady_;
};

}  // namespace kuvra
