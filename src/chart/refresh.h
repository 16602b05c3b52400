#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace kuvra {

struct RefreshPaths {
    std::string log;    // LogPath
    std::string chart;  // ChartPath
    std::string swap;   // SwapPath
};

struct RefreshResult {
    enum class Status {
        Done,       // page and swap written, log replaced, chart shown
        Failed,     // stopped; `error` says what failed, on which path, and the system's reason
        Queued,     // a refresh was running: this request runs once right after it
        Abandoned,  // abandon() was called: stopped at a yield, the log left as it was
    };
    Status status = Status::Done;
    std::string error;
    bool logReplaced = false;
};

// The refresh of the chart: loads the activity log into SlotMap, writes the chart page and
// the compacted swap file in one pass, replaces the log with the swap file, shows the page.
class Refresh {
public:
    struct Hooks {
        std::function<void()> yield =
            {};  // after every read of the log and every slot: run pending events
        std::function<void(const std::string& url)> show = {};    // ChartPath + "#latest"
        std::function<void()> started = {};                       // the log is about to be read
        std::function<void(const RefreshResult&)> finished = {};  // every run, after it has ended
    };

    Refresh(const Clock& clock, FileSystem& files, RefreshPaths paths, Hooks hooks);

    // Runs the refresh. Called again while one runs (from inside a yield), it only remembers the
    // request and returns Queued; the running refresh then runs once more when it ends, however
    // many requests came. Returns the outcome of the last run it performed.
    RefreshResult run();

    // Asks a running refresh to stop at its next yield without replacing the log.
    void abandon();
    bool running() const { return running_; }

private:
    RefreshResult runOnce();

    const Clock& clock_;
    FileSystem& files_;
    RefreshPaths paths_;
    Hooks hooks_;
    bool running_ = false;
    bool requestedAgain_ = false;
    bool abandonRequested_ = false;
};

}  // namespace kuvra
