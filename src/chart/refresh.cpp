#include "chart/refresh.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "chart/chart_page.h"
#include "chart/log_loading.h"
#include "chart/page_lines.h"
#include "chart/slot_map.h"

namespace kuvra {

namespace {

// Clears a flag when the scope ends, however it ends.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
    ~FlagGuard() { flag_ = false; }

private:
    bool& flag_;
};

RefreshResult failed(std::string error)
{
    RefreshResult result;
    result.status = RefreshResult::Status::Failed;
    result.error = std::move(error);
    return result;
}

void closeQuietly(OutputFile& file)
{
    try {
        file.close();
    } catch (const std::exception&) {
        // Abandoned output is rewritten by the next refresh; nothing depends on it.
    }
}

// Reads the log into a map made for `day`, calling `afterRead` as loadSlotMap() does. A missing
// log leaves the map empty and is no error; any other failure is put into `error`, and the map
// keeps what was read before it. `stopped` tells whether `afterRead` stopped the loading.
SlotMap load(FileSystem& files, const std::string& path, const LocalDateTime& day,
             const std::function<bool()>& afterRead, std::optional<std::string>& error,
             bool& stopped)
{
    SlotMap map(day);
    stopped = false;
    try {
        stopped = !loadSlotMap(files, path, map, afterRead);
    } catch (const FileError& failure) {
        if (failure.kind() != FileError::Kind::NotFound)
            error = failure.what();
    }
    return map;
}

RefreshResult abandoned()
{
    RefreshResult result;
    result.status = RefreshResult::Status::Abandoned;
    return result;
}

}  // namespace

Refresh::Refresh(const Clock& clock, FileSystem& files, RefreshPaths paths, Hooks hooks)
    : clock_(clock), files_(files), paths_(std::move(paths)), hooks_(std::move(hooks))
{
}

RefreshResult Refresh::run()
{
    if (running_) {
        requestedAgain_ = true;
        RefreshResult queued;
        queued.status = RefreshResult::Status::Queued;
        return queued;
    }
    FlagGuard running(running_);
    abandonRequested_ = false;
    RefreshResult result;
    do {
        requestedAgain_ = false;
        try {
            result = runOnce();
        } catch (const std::exception& error) {
            result = failed(error.what());
        } catch (...) {
            result = failed("refresh failed: unknown error");
        }
        if (hooks_.finished) {
            try {
                hooks_.finished(result);
            } catch (...) {
                // The caller's reaction to the outcome must not undo the refresh's own guarantees.
            }
        }
    } while (requestedAgain_ && result.status != RefreshResult::Status::Abandoned);
    requestedAgain_ = false;
    return result;
}

void Refresh::abandon()
{
    if (running_)
        abandonRequested_ = true;
}

RefreshResult Refresh::runOnce()
{
    if (hooks_.started)
        hooks_.started();

    // Both phases let pending events run between pieces of work (a large log would freeze the
    // window otherwise), and both stop at once when the refresh is abandoned.
    const std::function<bool()> yield = [this] {
        if (hooks_.yield)
            hooks_.yield();
        return !abandonRequested_;
    };

    // Loading: a missing log is the first run; any other failure keeps the log as it is. The map
    // keeps the slots of the days around the day it is loaded on.
    std::optional<std::string> loadError;
    bool stopped = false;
    SlotMap map = load(files_, paths_.log, clock_.now(), yield, loadError, stopped);
    if (stopped)
        return abandoned();

    // Page phase: today is read once, here. Only a clock moved by more than a day during the
    // loading can leave the window; the log is then read again for today.
    const LocalDateTime today = clock_.now();
    if (!map.covers(today)) {
        loadError.reset();
        map = load(files_, paths_.log, today, yield, loadError, stopped);
        if (stopped)
            return abandoned();
    }
    const std::unique_ptr<OutputFile> page = files_.createOrTruncate(paths_.chart);
    const std::unique_ptr<OutputFile> swap = files_.createOrTruncate(paths_.swap);
    if (!writeChartPage(map, today, *page, *swap, yield)) {
        closeQuietly(*page);
        closeQuietly(*swap);
        return abandoned();
    }
    page->close();
    swap->close(true);

    RefreshResult result;
    if (loadError) {
        result = failed(*loadError);
    } else {
        files_.replaceDurably(paths_.swap, paths_.log);
        result.logReplaced = true;
    }
    if (hooks_.show) {
        try {
            hooks_.show(paths_.chart + std::string(page_lines::kLatestAnchor));
        } catch (const std::exception& error) {
            result.status = RefreshResult::Status::Failed;
            result.error = std::string("cannot show the chart: ") + error.what();
        }
    }
    return result;
}

}  // namespace kuvra
