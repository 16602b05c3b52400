#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "app/controller.h"
#include "panes/window/browser_pane.h"
#include "platform/tray_icon.h"
#include "window/desktop_services.h"

class QPushButton;
class QSessionManager;

namespace kuvra {

// The program's one window: the refresh button, the chart pane and the strip pane, laid out in
// twips, the resize rule and the tray icon's way back. What the user and the desktop ask of the
// program (a refresh, a close, the session's end, a quit) goes to the controller, which owns the
// program's life; the window does what the controller asks of it.
class MainWindow final : public QWidget, public WindowPort {
public:
    static constexpr const char* kCaption = "Kuvra 1.0";
    static constexpr const char* kAppTitle = "Kuvra";

    explicit MainWindow(DesktopServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The controller the window forwards to, from now on.
    void attach(Controller& controller);

    // The strip pane's address as the settings give it now; about:blank when none is set.
    QString stripAddress() const;
    // The icon's tooltip: the title; below it whether recording is well (while the log takes no
    // records, how many wait and why), and today's time in use as the latest refresh counted it.
    QString trayToolTip() const;

    // The controls, as the tests press and measure them.
    QPushButton* refreshButton() const { return refreshButton_; }
    BrowserPane* chartPane() const { return chartPane_; }
    BrowserPane* stripPane() const { return stripPane_; }

    // WindowPort.
    bool askToExit() override;
    void tellAlreadyRunning() override;
    void tellRefreshFailed(const std::string& reason) override;
    void showTrayIcon() override;
    void hideTrayIcon() override;
    void setTrayTrouble(const std::string& line) override;
    void setTrayUsage(const std::string& line) override;
    void restore() override;
    void openPanes() override;
    void showChart(const PageAddress& page) override;
    void runEvents() override;
    void runLater(std::function<void()> step) override;
    void closeWindow() override;
    void quit(bool everyLoop) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press on the icon: the left and the right button bring the window back.
    void onTrayActivated(TrayActivation activation);
    // A minimised window hides into the tray; otherwise the chart pane follows the outer size.
    void applyResizeRule();
    // The screen's twips per pixel as this window sees it.
    double twipsPerPixel() const;
    void layOutControls();
    void onCommitData(QSessionManager& manager);
    // Every request to end the program, to the controller (none before one is attached).
    Controller::CloseOutcome requestClose(Controller::CloseRequest request,
                                          EndingSession* session = nullptr);

    DesktopServices& services_;
    Controller* controller_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    BrowserPane* chartPane_ = nullptr;
    BrowserPane* stripPane_ = nullptr;
    QString troubleLine_;  // below the title in the icon's tip; empty: none
    QString usageLine_;    // today's time in use, below that; empty: no refresh yet
    QSize sizedForOuter_;  // the outer size the chart pane was last sized for
};

// The program on the desktop: its window and its controller, wired to each other.
class DesktopProgram {
public:
    explicit DesktopProgram(DesktopServices& services);

    MainWindow& window() { return window_; }
    Controller& controller() { return controller_; }

private:
    MainWindow window_;
    Controller controller_;
};

// The controller's services as the desktop hands them in.
ControllerServices controllerServices(DesktopServices& services);

}  // namespace kuvra
