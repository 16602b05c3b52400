#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/log_loading.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace kuvra {

class Sampler;

// The three files lie in one folder: the page and the swap file take their places with the log.
struct RefreshPaths {
    std::string log;    // logPath
    std::string chart;  // chartPath
    std::string swap;   // swapPath
    // Where the log as it was before stays when a refresh drops lines of it that are not records;
    // empty: the log's path followed by ".bak". A copy that stands there already moves to the
    // next number first ("Kuvra.log.1.bak"; see makeRoomForLogBackup).
    std::string logBackup = {};
};

// Where a pane is sent: a local page, the fragment it is shown at ("" for none) and, for the
// chart page, the last day it charts ("yyyymmdd", the refresh's date; "" for none): the pane
// draws the chart from the swap file beside the page for the 91 days ending with it. They are
// kept apart up to the pane (see PaneAddress).
struct PageAddress {
    std::string path;
    std::string fragment;
    std::string chartDay = {};
    bool operator==(const PageAddress&) const = default;
};

struct RefreshResult {
    enum class Status {
        Done,       // page and swap written, log replaced, chart shown
        Failed,     // stopped; `error` says what failed, on which path, and the system's reason
        Queued,     // a refresh was running: this request runs once right after it
        Cancelled,  // cancel() was called: stopped at a yield point, the log left as it was
    };
    Status status = Status::Done;
    std::string error;
    bool logReplaced = false;
    // Lines of the log that were not records, dropped from the new log; the old log was kept in
    // `setAsideIn` (set only when the log was replaced).
    std::size_t linesSetAside = 0;
    std::string setAsideIn;
    // The copies that earlier such refreshes kept, moved one number up to make room (newest
    // first; see makeRoomForLogBackup).
    std::vector<std::string> earlierSetAside = {};
    // What other programs appended to the log during the refresh, carried over into the new one.
    std::uint64_t carriedOverBytes = 0;
    // Today's slots in use as the chart was written, and the time of day it was written at;
    // -1: no chart was written.
    int todayUsedSlots = -1;
    LocalDateTime chartedAt;
};

// The one line that tells of the lines a refresh set aside; empty when it set none aside.
std::string setAsideNotice(const RefreshResult& result);
// The same for the desktop's notice, in Japanese (UTF-8).
std::string setAsideText(const RefreshResult& result);

// One refresh of the chart from its start to its end: it holds the samples while it has the
// log, loads the log, writes the page and the swap file, replaces the log with the swap file,
// tells the pane, releases the samples, and reports its outcome. Between pieces of work it
// reaches yield points, where pending events may run; a cancel is safe at any of them.
//
// Its life: Idle -> Running -> (Cancelled) -> Idle. Only the job decides when the log is
// replaced: never once it has been cancelled, and never while samples could be lost.
class RefreshJob {
public:
    // How often pending events run during a refresh: at its first yield point, then whenever at
    // least this much time has passed since they last ran. Running them costs far more than a
    // slot of the refresh; doing it at most this often keeps the window and the ticks serviced
    // without slowing the refresh down.
    static constexpr std::chrono::milliseconds kYieldInterval{2};

    struct Hooks {
        // Runs pending events at a yield point (the window's events, the ticks).
        std::function<void()> runEvents = {};
        // Monotonic time for the yield rule; unset, events run at every yield point.
        std::function<std::chrono::milliseconds()> monotonicNow = {};
        // Shows the chart page once it is written.
        std::function<void(const PageAddress&)> show = {};
        // The job has ended (once for each run(), after any queued round); the result of its
        // last round. Called when the job is idle again, so it may start the next refresh.
        std::function<void(const RefreshResult&)> ended = {};
    };

    enum class State {
        Idle,
        Running,    // a round is under way; a request to run again is remembered
        Cancelled,  // it stops at its next yield point and leaves the log as it was
    };

    // `sampler`, when given, holds its samples while the job has the log.
    RefreshJob(const Clock& clock, FileSystem& files, RefreshPaths paths, Sampler* sampler,
               Hooks hooks);
    RefreshJob(const RefreshJob&) = delete;
    RefreshJob& operator=(const RefreshJob&) = delete;

    // Runs the refresh. Called again while one runs (from inside a yield point), it only
    // remembers the request and returns Queued; the running refresh then runs once more when its
    // round ends, however many requests came. Returns the outcome of the last round it ran.
    RefreshResult run();

    // Stops a running refresh at its next yield point: from now on it cannot replace the log,
    // and the samples it held go to the log at once. `whenEnded` runs once the job has ended
    // (after `ended`), or at once when no refresh runs.
    void cancel(std::function<void()> whenEnded = {});

    State state() const { return state_; }
    bool running() const { return state_ != State::Idle; }
    const RefreshPaths& paths() const { return paths_; }

private:
    RefreshResult runRound();
    // A yield point: false when the job has been cancelled.
    bool yieldPoint();
    // The log's replacement by the swap file, once the page and the swap file are complete and
    // the log was read whole: every step that touches the log at the end of a refresh goes here.
    // `newSwap` and `newPage`, written beside the swap file and the page, take their places
    // right after the log's.
    void replaceLog(const LogReading& reading, const std::string& newSwap,
                    const std::string& newPage, RefreshResult& result);
    void holdSamples();
    void releaseSamples();

    const Clock& clock_;
    FileSystem& files_;
    RefreshPaths paths_;
    Sampler* sampler_;
    Hooks hooks_;
    State state_ = State::Idle;
    bool requestedAgain_ = false;
    bool holding_ = false;
    bool eventsRan_ = false;  // in this round, at a yield point
    std::chrono::milliseconds lastEvents_{0};
    std::function<void()> whenEnded_;
};

}  // namespace kuvra
