#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "app/recorder.h"
#include "app/recording_trouble.h"
#include "app/refresh_job.h"
#include "panes/window/browser_pane.h"
#include "platform/tray_icon.h"
#include "window/desktop_services.h"

class QPushButton;
class QSessionManager;
class QTimer;

namespace kuvra {

// The program's one window: the refresh button, the chart pane, the strip pane and the tick's
// timers, with the handlers that start, run and end the program.
class MainWindow final : public QWidget {
public:
    static constexpr const char* kCaption = "Kuvra 1.0";
    static constexpr const char* kAppTitle = "Kuvra";

    // Where the program is in its life. Every request to end it goes through requestClose(),
    // which alone moves it on from Running.
    enum class Lifecycle {
        Created,    // before start-up has opened the folder; a second copy stays here
        Running,    // recording; a request to close asks the exit question
        Confirmed,  // the exit was confirmed and is not asked again; the end comes when the
                    // cancelled refresh job reports it ended, or when the session ends us
        Unloaded,   // the icon is gone and the held records had their last try
    };

    explicit MainWindow(DesktopServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up. False when the program is to end without showing the window (another copy runs,
    // or the program was closed while the first refresh ran).
    bool start();
    // The refresh button's handler, also run once by start().
    void runRefresh();
    // The tick timer's handler, once a second.
    void onTick();
    // The system asks the program to end (a termination signal, the console's close): it ends
    // through the same path as a confirmed exit, without the question, leaving any box open.
    void endOnRequest(const std::string& request);
    // The process is ending by exit() from inside the event loop, as Qt ends it when the
    // connection to the X server breaks: the held records get their last try and the folder is
    // let go. Nothing of the window system is touched, as it is gone.
    void endAtProcessExit();

    // The strip pane's address, a build setting.
    static QString stripUrl();
    Lifecycle lifecycle() const { return state_; }
    // True once the window has unloaded: the icon is gone and the held samples are written.
    bool unloaded() const { return state_ == Lifecycle::Unloaded; }
    // The icon's tooltip: the title, and below it, while the log takes no records, how many
    // wait and why.
    QString trayToolTip() const;

    // The controls, as the tests press and measure them.
    QPushButton* refreshButton() const { return refreshButton_; }
    BrowserPane* chartPane() const { return chartPane_; }
    BrowserPane* stripPane() const { return stripPane_; }
    // The one-second tick where the system has no wall-clock alarm; with one, the check of the
    // wall clock against the awake time. A test stops it to decide itself when a tick happens.
    QTimer* tickTimer() const { return tickTimer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class CloseRequest {
        Window,      // the close box, the system menu, another program: ask, then end
        SessionEnd,  // the desktop session is ending: ask when it lets us; it ends us
        Quit,        // the application quits or is told to (the session's die): no question
    };
    enum class CloseOutcome {
        Refused,  // the user answered No
        Waiting,  // confirmed or not asked; the end comes later (the refresh job, the session)
        Ended,    // the window has unloaded
    };
    CloseOutcome requestClose(CloseRequest request, QSessionManager* session = nullptr);
    // False when an ending session does not let the program show the question.
    static bool mayAsk(CloseRequest request, QSessionManager* session);
    // The exit question; true when the user answers Yes.
    bool confirmExit();
    void unload();
    // Tells the user when the log stops taking records and when it takes them again.
    void watchRecording();
    // One line for the user on the terminal.
    void tell(const std::string& line) const;
    // The window's reaction to the end of a refresh job.
    void onRefreshEnded(const RefreshResult& result);

    // A press on the icon: the left and the right button bring the window back.
    void onTrayActivated(TrayActivation activation);
    // A minimised window hides into the tray; otherwise the chart pane follows the outer size.
    void applyResizeRule();
    // The screen's twips per pixel as this window sees it.
    double twipsPerPixel() const;
    void layOutControls();
    void startTickTimer();
    void restoreWindow();
    void onCommitData(QSessionManager& manager);
    void onAboutToQuit();

    DesktopServices& services_;
    QPushButton* refreshButton_ = nullptr;
    BrowserPane* chartPane_ = nullptr;
    BrowserPane* stripPane_ = nullptr;
    QTimer* tickTimer_ = nullptr;
    std::unique_ptr<WallClockAlarm> alarm_;  // the due second's alarm, where the system has one
    std::unique_ptr<Recorder> recorder_;
    RecordingWatch recordingWatch_;
    QSize sizedForOuter_;  // the outer size the chart pane was last sized for
    Lifecycle state_ = Lifecycle::Created;
};

}  // namespace kuvra
