#include "app/refresh_job.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/log_backups.h"
#include "app/log_replacement.h"
#include "chart/chart_page.h"
#include "chart/day_totals.h"
#include "chart/log_loading.h"
#include "chart/page_lines.h"
#include "chart/slot_map.h"
#include "recording/sampler.h"

namespace kuvra {

namespace {

RefreshResult failed(std::string error)
{
    RefreshResult result;
    result.status = RefreshResult::Status::Failed;
    result.error = std::move(error);
    return result;
}

RefreshResult cancelled()
{
    RefreshResult result;
    result.status = RefreshResult::Status::Cancelled;
    return result;
}

// The page or the swap file of a refresh, written under a temporary name of its own beside it
// (created exclusively) while the file itself stays as it was: a reader sees the old file or the
// new one, and a refresh that fails or is cancelled leaves it alone. The log's replacement puts
// it in place; otherwise it is removed.
class FileBeside {
public:
    FileBeside(FileSystem& files, const std::string& target) : files_(files)
    {
        for (int attempt = 0; attempt <= 100 && !output_; ++attempt) {
            path_ = temporaryNameFor(target);
            output_ = files.createNew(path_);
        }
        if (!output_)
            throw FileError(FileError::Kind::Other, "cannot create", path_,
                            "every temporary name tried was taken");
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;
    ~FileBeside()
    {
        if (placed_)
            return;
        output_.reset();
        try {
            files_.removeIfExists(path_);
        } catch (const std::exception&) {
            // Removed by the next refresh, as any leftover of an interrupted one.
        }
    }
    OutputFile& output() { return *output_; }
    const std::string& path() const { return path_; }
    // Complete and on the disk, so that a crash after its rename never leaves it empty.
    void close() { output_->close(true); }
    // Its rename was handed on: it is no longer this one's to remove.
    void handedOn() { placed_ = true; }

private:
    FileSystem& files_;
    std::string path_;
    std::unique_ptr<OutputFile> output_;
    bool placed_ = false;
};

// Reads the log into a map made for `day`, calling `afterRead` as loadSlotMap() does. A missing
// log leaves the map empty and is no error; any other failure is put into `error`, and the map
// keeps what was read before it. `stopped` tells whether `afterRead` stopped the loading.
SlotMap load(FileSystem& files, const std::string& path, const LocalDateTime& day,
             const std::function<bool()>& afterRead, std::optional<std::string>& error,
             bool& stopped, LogReading& reading)
{
    SlotMap map(day);
    stopped = false;
    reading = LogReading{};
    try {
        stopped = !loadSlotMap(files, path, map, afterRead, &reading);
    } catch (const FileError& failure) {
        if (failure.kind() != FileError::Kind::NotFound)
            error = failure.what();
    }
    return map;
}

}  // namespace

RefreshJob::RefreshJob(const Clock& clock, FileSystem& files, RefreshPaths paths, Sampler* sampler,
                       Hooks hooks)
    : clock_(clock), files_(files), paths_(std::move(paths)), sampler_(sampler),
      hooks_(std::move(hooks))
{
}

RefreshResult RefreshJob::run()
{
    if (state_ != State::Idle) {
        if (state_ == State::Running)
            requestedAgain_ = true;
        RefreshResult queued;
        queued.status = RefreshResult::Status::Queued;
        return queued;
    }
    state_ = State::Running;
    RefreshResult result;
    do {
        requestedAgain_ = false;
        try {
            result = runRound();
        } catch (const std::exception& error) {
            result = failed(error.what());
        } catch (...) {
            result = failed("refresh failed: unknown error");
        }
        // Replaced or not, the log is the sampler's again.
        releaseSamples();
    } while (requestedAgain_ && state_ == State::Running);
    requestedAgain_ = false;
    state_ = State::Idle;

    std::function<void()> whenEnded = std::move(whenEnded_);
    whenEnded_ = {};
    if (hooks_.ended) {
        try {
            hooks_.ended(result);
        } catch (...) {
            // The reaction to the outcome must not undo the job's own guarantees.
        }
    }
    if (whenEnded)
        whenEnded();
    return result;
}

void RefreshJob::cancel(std::function<void()> whenEnded)
{
    if (state_ == State::Idle) {
        if (whenEnded)
            whenEnded();
        return;
    }
    state_ = State::Cancelled;
    // The job can no longer replace the log, so what it held may land now.
    releaseSamples();
    if (whenEnded) {
        whenEnded_ = whenEnded_ ? [first = std::move(whenEnded_), then = std::move(whenEnded)] {
            first();
            then();
        }
                                : std::move(whenEnded);
    }
}

bool RefreshJob::yieldPoint()
{
    if (hooks_.runEvents) {
        if (!hooks_.monotonicNow) {
            hooks_.runEvents();
        } else {
            const std::chrono::milliseconds now = hooks_.monotonicNow();
            if (!eventsRan_ || now - lastEvents_ >= kYieldInterval) {
                eventsRan_ = true;
                lastEvents_ = now;
                hooks_.runEvents();
            }
        }
    }
    return state_ == State::Running;
}

void RefreshJob::holdSamples()
{
    if (sampler_ && !holding_) {
        sampler_->hold();
        holding_ = true;
    }
}

void RefreshJob::releaseSamples()
{
    if (sampler_ && holding_) {
        holding_ = false;
        sampler_->release();
    }
}

RefreshResult RefreshJob::runRound()
{
    eventsRan_ = false;
    // From here the log is read and then replaced: samples wait in memory.
    holdSamples();

    // Both phases let pending events run between pieces of work (a large log would freeze the
    // window otherwise), and both stop at once when the job is cancelled.
    const std::function<bool()> yield = [this] { return yieldPoint(); };

    // Loading: a missing log is the first run; any other failure keeps the log as it is. The map
    // keeps the slots of the days around the day it is loaded on.
    std::optional<std::string> loadError;
    bool stopped = false;
    LogReading reading;
    SlotMap map = load(files_, paths_.log, clock_.now(), yield, loadError, stopped, reading);
    if (stopped)
        return cancelled();

    // Page phase: today is read once, here. Only a clock moved by more than a day during the
    // loading can leave the window; the log is then read again for today.
    const LocalDateTime today = clock_.now();
    if (!map.covers(today)) {
        loadError.reset();
        map = load(files_, paths_.log, today, yield, loadError, stopped, reading);
        if (stopped)
            return cancelled();
    }
    // A log that could not be read whole leaves the page and the swap file as they were: the
    // page shown is the last one drawn, of records the log still holds.
    RefreshResult result;
    if (loadError) {
        result = failed(*loadError);
    } else {
        FileBeside page(files_, paths_.chart);
        FileBeside swap(files_, paths_.swap);
        if (!writeChartPage(map, today, page.output(), swap.output(), yield))
            return cancelled();
        page.close();
        swap.close();
        replaceLog(reading, swap.path(), page.path(), result);
        swap.handedOn();
        page.handedOn();
    }
    result.todayUsedSlots = dayTotals(map, today).usedSlots;
    result.chartedAt = today;
    if (hooks_.show) {
        try {
            hooks_.show(PageAddress{paths_.chart, std::string(page_lines::kLatestFragment),
                                    formatDateKey(today)});
        } catch (const std::exception& error) {
            result.status = RefreshResult::Status::Failed;
            result.error = std::string("cannot show the chart: ") + error.what();
        }
    }
    return result;
}

void RefreshJob::replaceLog(const LogReading& reading, const std::string& newSwap,
                            const std::string& newPage, RefreshResult& result)
{
    // No yield point lies between the last one and here, so a job that reaches this step has not
    // been cancelled; the samples are still held, so none can land in the log being replaced.
    // What other programs appended after the reading is carried over into the new log; when
    // lines that were not records are dropped, the old log is kept aside.
    LogReplacement how;
    how.readMark = reading.mark;
    how.backup = paths_.logBackup.empty() ? paths_.log + ".bak" : paths_.logBackup;
    how.keepOld = reading.notRecords > 0;
    // An earlier copy at the backup's name moves aside first; should it fail, the log stays.
    std::vector<std::string> earlier;
    if (how.keepOld)
        earlier = makeRoomForLogBackup(files_.primitives(), how.backup);
    // The swap file before the page, which the pane draws from it.
    how.companions = {{newSwap, paths_.swap}, {newPage, paths_.chart}};
    const LogReplaced done = kuvra::replaceLog(files_.primitives(), newSwap, paths_.log, how);
    result.logReplaced = true;
    if (!done.companionFailure.empty()) {
        result.status = RefreshResult::Status::Failed;
        result.error = done.companionFailure;
    }
    result.carriedOverBytes = done.carriedOverBytes;
    if (!done.keptAs.empty()) {
        result.linesSetAside = reading.notRecords;
        result.setAsideIn = done.keptAs;
        result.earlierSetAside = std::move(earlier);
    }
}

std::string setAsideNotice(const RefreshResult& result)
{
    if (result.linesSetAside == 0)
        return {};
    const std::string lines = result.linesSetAside == 1 ? "1 line that was not a record"
                                                        : std::to_string(result.linesSetAside) +
                                                              " lines that were not records";
    std::string notice =
        lines + " left the log; the log as it was before is kept in " + result.setAsideIn;
    const std::size_t earlier = result.earlierSetAside.size();
    if (earlier == 0)
        return notice;
    notice += earlier == 1
                  ? "; the one kept before is now " + result.earlierSetAside[0]
                  : "; the " + std::to_string(earlier) + " kept before are now " +
                        result.earlierSetAside.front() + " to " + result.earlierSetAside.back();
    return notice + " (the " + std::to_string(kKeptLogBackups) + " latest are kept)";
}

std::string setAsideText(const RefreshResult& result)
{
    if (result.linesSetAside == 0)
        return {};
    return "記録でない " + std::to_string(result.linesSetAside) +
           " 行を記録から取り除きました。取り除く前の記録は " + result.setAsideIn + " にあります。";
}

}  // namespace kuvra
