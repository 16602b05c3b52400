#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/recorder.h"
#include "app/recording_trouble.h"
#include "app/refresh_job.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/machine_clocks.h"
#include "platform/notices.h"
#include "platform/screen_saver.h"
#include "platform/timer_source.h"
#include "platform/user_lines.h"
#include "platform/wall_clock_alarm.h"

namespace kuvra {

// What the controller asks of the window: its boxes, its icon, its panes and its event loop.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    // The exit question; true when the user answers Yes.
    virtual bool askToExit() = 0;
    // The box of a copy that finds the folder taken by another.
    virtual void tellAlreadyRunning() = 0;
    // The box of a refresh that failed, with its reason.
    virtual void tellRefreshFailed(const std::string& reason) = 0;
    virtual void showTrayIcon() = 0;
    virtual void hideTrayIcon() = 0;
    // The line the icon's tip carries below the title while the log takes no records (UTF-8);
    // empty: none.
    virtual void setTrayTrouble(const std::string& line) = 0;
    // The line of today's time in use the icon's tip carries, as the latest refresh counted it
    // (UTF-8).
    virtual void setTrayUsage(const std::string& line) = 0;
    // Brings the window back from the tray, to the front.
    virtual void restore() = 0;
    // The panes' first pages: the chart pane empty, the strip pane its page.
    virtual void openPanes() = 0;
    virtual void showChart(const PageAddress& page) = 0;
    // Runs the events that wait (a refresh's yield point).
    virtual void runEvents() = 0;
    // Runs `step` from the event loop, once what runs now has returned.
    virtual void runLater(std::function<void()> step) = 0;
    // The end came after the close that asked for it had returned: the window closes now.
    virtual void closeWindow() = 0;
    // Leaves the program's event loop; `everyLoop`: every loop that runs, a box's too.
    virtual void quit(bool everyLoop) = 0;
};

// The one copy per application folder, as the controller sees it.
struct InstanceHandshake {
    // Takes the folder for this copy; true when another copy holds it already.
    std::function<bool()> anotherRunning;
    // A copy that found the folder taken asks the running copy to show its window; true once
    // it took the request. Unset: there is no channel to ask.
    std::function<bool()> askToShow = {};
    // The running copy answers later starts with `onShow`; false when it cannot. Unset: no
    // channel.
    std::function<bool(std::function<void()> onShow)> listen = {};
    // Lets the folder go before an end that runs no destructors.
    std::function<void()> release = {};
};

// An ending desktop session's say over the exit question.
class EndingSession {
public:
    virtual ~EndingSession() = default;
    // False when the session does not let the program show a box.
    virtual bool allowsInteraction() = 0;
    // The question was answered: the session goes on with its end.
    virtual void release() = 0;
    // The user answered No: the session's end is cancelled.
    virtual void cancel() = 0;
};

// Everything the controller takes from the system, handed in so that tests can replace it.
struct ControllerServices {
    const Clock& clock;
    TimerSource& timers;  // the tick timer; monotonic time for the refresh's yield rule
    FileSystem& files;
    ScreenSaver& screenSaver;
    UserLines& lines;
    InstanceHandshake instance;
    // Where the notices go (their lines included), each once per cause; unset: their lines go
    // to `lines`, every time they are told.
    NoticeBoard* notices = nullptr;
    std::function<std::string()> applicationFolder;
    // True once the application folder takes files; asked at each slot until it does. Unset:
    // the folder is ready from the start.
    std::function<bool()> applicationFolderReady = {};
    // The system's wall-clock alarm; unset, or giving none, the tick timer ticks once a second.
    std::function<std::unique_ptr<WallClockAlarm>(WallClockAlarm::Handlers)> makeAlarm = {};
    // Tells a program held up across a due second (recorded late) from a machine that slept.
    const MachineClocks* machineClocks = nullptr;
};

// The program apart from its window: it owns the recorder, the alarm and the tick timer, the
// watch on recording trouble, the one copy per folder, and the program's life from start-up to
// its end. The window forwards what the user and the desktop ask (a refresh, a close, the
// session's end, a quit) and does what the controller asks of it through WindowPort.
class Controller {
public:
    // Where the program is in its life. Every request to end it goes through requestClose(),
    // which alone moves it on from Running.
    enum class Lifecycle {
        Created,    // before start-up has opened the folder; a second copy stays here
        Running,    // recording; a request to close asks the exit question
        Confirmed,  // the exit was confirmed and is not asked again; the end comes when the
                    // cancelled refresh job reports it ended, or when the session ends us
        Unloaded,   // the icon is gone and the held records had their last try
    };
    enum class CloseRequest {
        Window,      // the close box, the system menu, another program: ask, then end
        SessionEnd,  // the desktop session is ending: ask when it lets us; it ends us
        Quit,        // the application quits or is told to (the session's die): no question
    };
    enum class CloseOutcome {
        Refused,  // the user answered No
        Waiting,  // confirmed or not asked; the end comes later (the refresh job, the session)
        Ended,    // the program has unloaded
    };

    // The tick timer runs from here: nothing is recorded before start() has opened the folder.
    Controller(ControllerServices services, WindowPort& window);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Start-up. False when the program is to end without showing the window (another copy runs,
    // or the program was closed while the first refresh ran).
    bool start();
    // The refresh button's handler, also run once by start().
    void refresh();
    // Every request to end the program. `session`: the ending session's, for SessionEnd.
    CloseOutcome requestClose(CloseRequest request, EndingSession* session = nullptr);
    // The system asks the program to end (a termination signal, the console's close): it ends
    // through the same path as a confirmed exit, without the question, leaving any box open,
    // and lets the folder go before it returns.
    void endOnRequest(const std::string& request);
    // The process is ending by exit() from inside the event loop, as Qt ends it when the
    // connection to the X server breaks: the held records get their last try and the folder is
    // let go. Nothing of the window is touched, as it is gone.
    void endAtProcessExit();

    Lifecycle lifecycle() const { return state_; }
    bool unloaded() const { return state_ == Lifecycle::Unloaded; }
    // While the log takes no records: how many wait and why.
    const std::optional<RecordingTrouble>& trouble() const { return watch_.trouble(); }
    // The one-second tick (where the system has no wall-clock alarm) is armed.
    bool tickTimerActive() const { return tickTimer_->active(); }

private:
    // Tells the user when the log stops taking records and when it takes them again.
    void watchRecording(std::size_t waiting, const std::optional<std::string>& lastError);
    void onRefreshEnded(const RefreshResult& result);
    // A notice to the board, or its line to the lines where there is none.
    void notify(const Notice& notice);
    // Asked at each slot while the folder takes no files; once it does, the folder is taken
    // for this copy, or found taken by another.
    bool folderReadyNow();
    // The folder that became ready belongs to another copy: this one records nothing more.
    void yieldTheFolder();
    void unload();

    ControllerServices services_;
    WindowPort& window_;
    std::unique_ptr<Timer> tickTimer_;
    std::unique_ptr<WallClockAlarm> alarm_;  // the due second's alarm, where the system has one
    std::unique_ptr<Recorder> recorder_;
    RecordingWatch watch_;
    std::string folder_;
    bool folderLost_ = false;  // another copy took the folder while this one waited for it
    // The system asked the program to end (a signal, the session's end): nothing may hold the
    // end up, so what is lost is said in a line, not shown where the user must answer it.
    bool endingOnRequest_ = false;
    Lifecycle state_ = Lifecycle::Created;
};

}  // namespace kuvra
