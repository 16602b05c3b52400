#include "app/controller.h"

#include <chrono>
#include <utility>

namespace kuvra {

Controller::Controller(ControllerServices services, WindowPort& window)
    : services_(std::move(services)), window_(window)
{
    tickTimer_ = services_.timers.makeTimer([this] { recorder_->timerFired(); });
    if (services_.makeAlarm) {
        alarm_ = services_.makeAlarm(WallClockAlarm::Handlers{
            .fired = [this] { recorder_->timerFired(); },
            .clockChanged = [this] { recorder_->clockChanged(); },
        });
    }
    Recorder::Hooks hooks{
        .armTimer = [this](int delayMs) { tickTimer_->start(std::chrono::milliseconds(delayMs)); },
        .refresh =
            RefreshJob::Hooks{
                .runEvents = [this] { window_.runEvents(); },
                .monotonicNow = [this] { return services_.timers.monotonicNow(); },
                .show = [this](const PageAddress& page) { window_.showChart(page); },
                .ended = [this](const RefreshResult& result) { onRefreshEnded(result); },
            },
        .recordsChanged =
            [this](std::size_t waiting, const std::optional<std::string>& lastError) {
                watchRecording(waiting, lastError);
            },
        .machineClocks = services_.machineClocks,
    };
    if (alarm_)
        hooks.armAlarm = [this](std::int64_t wallMs) { alarm_->armAt(wallMs); };
    recorder_ = std::make_unique<Recorder>(services_.clock, services_.screenSaver, services_.files,
                                           std::move(hooks));
    recorder_->startTicking();
}

Controller::~Controller() = default;

bool Controller::start()
{
    folder_ = services_.applicationFolder();
    if (services_.instance.anotherRunning()) {
        const bool shown = services_.instance.askToShow && services_.instance.askToShow();
        services_.lines.tell(
            "already running on " + folder_ +
            (shown ? "; its window is brought to the front" : "; the running copy did not answer"));
        window_.tellAlreadyRunning();
        return false;
    }

    window_.showTrayIcon();

    std::function<bool()> ready;
    if (services_.applicationFolderReady && !services_.applicationFolderReady())
        ready = [this] { return folderReadyNow(); };
    recorder_->openFolder(folder_, std::move(ready));
    state_ = Lifecycle::Running;
    // Later starts on this folder bring this window back instead of a second copy.
    if (!services_.instance.listen || !services_.instance.listen([this] { window_.restore(); }))
        services_.lines.tell("a later start cannot bring this window to the front (no channel "
                             "for it)");

    window_.openPanes();
    refresh();
    return state_ != Lifecycle::Unloaded;
}

bool Controller::folderReadyNow()
{
    if (!services_.applicationFolderReady())
        return false;
    // A folder that could not be made at the start had no lock to take: it is taken now, unless
    // another copy made the folder and took it meanwhile. Two copies never write one log.
    if (services_.instance.anotherRunning()) {
        yieldTheFolder();
        return true;
    }
    // The start-up refresh could not write the chart: it gets it as soon as it can.
    window_.runLater([this] { refresh(); });
    return true;
}

void Controller::yieldTheFolder()
{
    folderLost_ = true;
    const std::size_t dropped = recorder_->yieldFolder();
    services_.lines.tell(
        "another copy took " + folder_ + " meanwhile; this copy records nothing more and ends" +
        (dropped == 0   ? std::string()
         : dropped == 1 ? std::string(" (1 record taken here is not written)")
                        : " (" + std::to_string(dropped) + " records taken here are not written)"));
    // As a copy that finds the folder taken at its start: its box, then the end. Both run from
    // the event loop, out of the slot's record that found the folder taken.
    window_.runLater([this] {
        if (state_ == Lifecycle::Unloaded)
            return;
        window_.tellAlreadyRunning();
        requestClose(CloseRequest::Quit);
    });
}

void Controller::refresh()
{
    // The job owns the refresh to its end (a click during one only makes it go round once more)
    // and reports its end to onRefreshEnded.
    if (state_ != Lifecycle::Created && state_ != Lifecycle::Unloaded)
        recorder_->refresh();
}

void Controller::onRefreshEnded(const RefreshResult& result)
{
    if (const std::string notice = setAsideNotice(result); !notice.empty())
        notify({NoticeCause::LinesSetAside,
                result.setAsideIn + "\n" + std::to_string(result.linesSetAside), notice,
                setAsideText(result)});
    if (result.todayUsedSlots >= 0)
        window_.setTrayUsage(todayUsageToolTipLine(result.todayUsedSlots, result.chartedAt.hour,
                                                   result.chartedAt.minute));
    if (result.status == RefreshResult::Status::Failed && state_ == Lifecycle::Running)
        window_.tellRefreshFailed(result.error);
}

void Controller::notify(const Notice& notice)
{
    if (services_.notices)
        services_.notices->tell(notice);
    else
        services_.lines.tell(notice.line);
}

void Controller::watchRecording(std::size_t waiting, const std::optional<std::string>& lastError)
{
    // At the end the last try is told by unload(): what is lost, or nothing. Records dropped
    // for another copy's folder were told when they were dropped.
    if (state_ == Lifecycle::Unloaded || folderLost_)
        return;
    switch (watch_.look(waiting, lastError)) {
    case RecordingWatch::Change::None:
        return;
    case RecordingWatch::Change::Began:
        // A failure after a recovery is a cause of its own again, and so is its recovery.
        if (services_.notices)
            services_.notices->forget(NoticeCause::AppendsRecovered);
        notify({NoticeCause::AppendsFailing,
                {},
                troubleBeganLine(*watch_.trouble()),
                troubleBeganText(*watch_.trouble())});
        break;
    case RecordingWatch::Change::Recovered:
        if (services_.notices)
            services_.notices->forget(NoticeCause::AppendsFailing);
        notify({NoticeCause::AppendsRecovered, {}, troubleRecoveredLine(), troubleRecoveredText()});
        break;
    case RecordingWatch::Change::Changed:
        break;
    }
    window_.setTrayTrouble(watch_.trouble() ? troubleToolTipLine(*watch_.trouble())
                                            : std::string());
}

Controller::CloseOutcome Controller::requestClose(CloseRequest request, EndingSession* session)
{
    if (state_ == Lifecycle::Unloaded)
        return CloseOutcome::Ended;
    const bool asks = request == CloseRequest::Window || request == CloseRequest::SessionEnd;
    // A session that is ending may not let the program show a box; it then goes unasked.
    const bool mayAsk =
        request != CloseRequest::SessionEnd || (session && session->allowsInteraction());
    if (asks && state_ != Lifecycle::Confirmed && mayAsk) {
        const bool confirmed = window_.askToExit();
        if (session)
            session->release();
        if (!confirmed) {
            if (session)
                session->cancel();
            return CloseOutcome::Refused;
        }
        state_ = Lifecycle::Confirmed;
    }

    switch (request) {
    case CloseRequest::SessionEnd:
        // The session ends the program when it ends, which another program can still cancel:
        // only the held records get their last try now, and a running refresh job is cancelled.
        recorder_->finish();
        return CloseOutcome::Waiting;
    case CloseRequest::Window: {
        // The close only cancels the refresh job; the program ends when the job reports it
        // ended, which is at once when none runs. Ending later, it closes the window itself.
        const auto inThisClose = std::make_shared<bool>(true);
        recorder_->cancelRefresh([this, inThisClose] {
            unload();
            if (!*inThisClose)
                window_.closeWindow();  // its close event finds the program unloaded
        });
        *inThisClose = false;
        return state_ == Lifecycle::Unloaded ? CloseOutcome::Ended : CloseOutcome::Waiting;
    }
    case CloseRequest::Quit:
        break;
    }
    unload();
    return CloseOutcome::Ended;
}

void Controller::unload()
{
    if (state_ == Lifecycle::Unloaded)
        return;
    state_ = Lifecycle::Unloaded;
    window_.hideTrayIcon();
    // A running refresh job is cancelled and the held records get their last try. What still
    // cannot be written is told: the exit has been confirmed, so a line, not a box.
    if (!recorder_->finish()) {
        watch_.look(recorder_->waitingRecords(), recorder_->lastAppendError());
        if (const auto& trouble = watch_.trouble()) {
            if (endingOnRequest_)
                services_.lines.tell(recordsLostLine(*trouble));
            else
                notify({NoticeCause::RecordsLost,
                        {},
                        recordsLostLine(*trouble),
                        recordsLostText(*trouble)});
        }
    }
    tickTimer_->stop();
    alarm_.reset();
    window_.quit(false);
}

void Controller::endOnRequest(const std::string& request)
{
    if (state_ == Lifecycle::Unloaded)
        return;
    services_.lines.tell("ending on " + request);
    endingOnRequest_ = true;
    requestClose(CloseRequest::Quit);
    // The system may end the process as soon as this returns (the session's end on Windows, the
    // console's close): the folder is let go now, not by the destructors after the loop.
    if (services_.instance.release)
        services_.instance.release();
    // A box that is open (the exit question, a second copy's message, a failure) has an event
    // loop of its own, and start-up may still be running before the program's loop: leave
    // every loop, so that the end is not kept waiting for an answer.
    window_.quit(true);
}

void Controller::endAtProcessExit()
{
    if (state_ == Lifecycle::Unloaded || state_ == Lifecycle::Created)
        return;
    state_ = Lifecycle::Unloaded;
    const std::size_t waiting = recorder_->waitingRecords();
    const bool written = recorder_->finish();
    if (services_.instance.release)
        services_.instance.release();
    services_.lines.tell(std::string("ending as the display is gone") +
                         (waiting == 0 ? ""
                          : written    ? "; the held records are written"
                                       : "; held records could not be written"));
}

}  // namespace kuvra
