#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "chart/refresh.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/screen_saver.h"
#include "recording/sampler.h"
#include "recording/tick_scheduler.h"

namespace kuvra {

// The one owner of recording and refresh in an application folder: the one-second tick on the
// injected clock, the sampler, and the refresh, with every sample that falls due from the
// reading of the log until the refresh has ended held back and appended after it, so that the
// refresh's replacement of the log can never lose one.
class Recorder {
public:
    struct Hooks {
        std::function<void(int delayMs)> armTimer = {};  // (re)starts the single-shot tick timer
        std::function<void()> tick =
            {};  // the handler of every tick; unset, the tick samples itself
        std::function<void()> yield = {};  // during a refresh: run pending events
        std::function<void(const std::string& url)> show =
            {};  // the chart page, ChartPath + "#latest"
    };

    Recorder(const Clock& clock, ScreenSaver& screenSaver, FileSystem& files, Hooks hooks);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Arms the timer for the first tick, just after the next second boundary.
    void startTicking();
    // The timer fired: at most one tick per wall-clock second, then the timer is armed again.
    void timerFired();

    // Fixes the application folder, once, before the first refresh; from now on due ticks
    // record and refreshes run. Before it, ticks record nothing.
    void openFolder(const std::string& folder);
    bool folderOpen() const { return sampler_.has_value(); }
    // The log, the chart page and the swap file; empty before openFolder.
    const RefreshPaths& paths() const { return paths_; }

    // One tick of the sampler: at a due second, one record (held while a refresh runs).
    void sample();

    // One refresh. Asked again from inside one of its yields, it returns Queued and the running
    // refresh goes round once more. Fails without touching a file before openFolder.
    RefreshResult refresh();
    bool refreshing() const;
    // A running refresh stops at its next yield and leaves the log as it was.
    void abandonRefresh();

    // The program ends, or may be about to: a running refresh is abandoned, so that it can no
    // longer replace the log, and the held records get their last try. True when none is left
    // waiting. Later ticks still record.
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
    std::optional<Refresh> refresh_;
};

}  // namespace kuvra
