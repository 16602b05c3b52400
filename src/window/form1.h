#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/recorder.h"
#include "chart/refresh.h"
#include "panes/browser_pane.h"
#include "platform/notify_icon_data.h"
#include "window/desktop_services.h"

class QPushButton;
class QSessionManager;
class QTimer;

namespace kuvra {

// The program's one window: the refresh button, the chart pane, the strip pane and the
// one-second timer, with the handlers that start, run and end the program.
class Form1 final : public QWidget {
public:
    static constexpr const char* kCaption = "Kuvra 1.0";
    static constexpr const char* kAppTitle = "Kuvra";

    // Where the program is in its life. Every request to end it goes through requestClose(),
    // which alone moves it on from Running.
    enum class Lifecycle {
        Created,    // before start-up has opened the folder; a second copy stays here
        Running,    // recording; a request to close asks the exit question
        Confirmed,  // the exit was confirmed; the end waits for the refresh to stop, or for the
                    // session to end the program
        Unloaded,   // the icon is gone and the held records had their last try
    };

    explicit Form1(DesktopServices& services, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up. False when the program is to end without showing the window (another copy runs,
    // or the program was closed while the first refresh ran).
    bool Form_Load();
    void Form_Resize();
    void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y);
    void Form_QueryUnload(std::int16_t& cancel, std::int16_t unloadMode);
    void Form_Unload(std::int16_t& cancel);
    void Command1_Click();
    void Timer1_Timer();

    // The strip pane's address, a build setting.
    static QString stripUrl();
    // The screen's twips per pixel as this window sees it.
    double twipsPerPixel() const;
    Lifecycle lifecycle() const { return state_; }
    // True once the window has unloaded: the icon is gone and the held samples are written.
    bool unloaded() const { return state_ == Lifecycle::Unloaded; }

    QPushButton* Command1 = nullptr;
    BrowserPane* WebBrowser1 = nullptr;
    BrowserPane* WebBrowser2 = nullptr;
    QTimer* Timer1 = nullptr;

    NotifyIconData TrayIconData;
    std::int32_t TrayResult = 0;
    QString LogPath;
    QString ChartPath;
    QString SwapPath;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class CloseRequest {
        Window,          // the close box, the system menu, another program: ask, then end
        SessionEnd,      // the desktop session is ending: ask when it lets us; it ends us
        RefreshStopped,  // the refresh that a confirmed close waited for has returned
        Quit,            // the application quits or is told to (the session's die): no question
    };
    enum class CloseOutcome {
        Refused,  // the user answered No
        Waiting,  // confirmed or not asked; the end comes later (the refresh, the session)
        Ended,    // the window has unloaded
    };
    CloseOutcome requestClose(CloseRequest request, QSessionManager* session = nullptr);
    // False when an ending session does not let the program show the question.
    static bool mayAsk(CloseRequest request, QSessionManager* session);
    void unload();

    void layOutControls();
    void startTimer1();
    void yieldToEvents();
    void restoreWindow();
    void onCommitData(QSessionManager& manager);
    void onAboutToQuit();

    DesktopServices& services_;
    std::unique_ptr<Recorder> recorder_;
    QSize sizedForOuter_;  // the outer size the chart pane was last sized for
    std::chrono::steady_clock::time_point lastYield_{};
    Lifecycle state_ = Lifecycle::Created;
};

}  // namespace kuvra
