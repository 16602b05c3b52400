// The tray icon's way back to the window, and the desktop's requests to end the program, handed
// to the controller: the close event, the session's end, the application's quit.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSessionManager>

#include "window/main_window.h"

namespace kuvra {
namespace {

const char* const kExitQuestion =
    "Kuvraを終了すると、PCの状態が記録されません。Kuvraを終了してもよろしいですか？";

// The session manager's say over the exit question, as the controller asks it.
class QtEndingSession final : public EndingSession {
public:
    explicit QtEndingSession(QSessionManager& manager) : manager_(manager) {}
    bool allowsInteraction() override { return manager_.allowsInteraction(); }
    void release() override { manager_.release(); }
    void cancel() override { manager_.cancel(); }

private:
    QSessionManager& manager_;
};

}  // namespace

void MainWindow::onTrayActivated(TrayActivation activation)
{
    switch (activation) {
    case TrayActivation::LeftPress:
    case TrayActivation::RightPress:
        restore();
        return;
    case TrayActivation::MiddlePress:
    case TrayActivation::DoubleClick:  // the press before it has brought the window back
    case TrayActivation::Other:
        return;
    }
}

void MainWindow::restore()
{
    setWindowState(Qt::WindowNoState);
    show();
    services_.activation.activateByTitle(windowTitle());
}

bool MainWindow::askToExit()
{
    return services_.messages.askYesNo(QString::fromUtf8(kAppTitle),
                                       QString::fromUtf8(kExitQuestion));
}

void MainWindow::closeWindow()
{
    QWidget::close();
}

Controller::CloseOutcome MainWindow::requestClose(Controller::CloseRequest request,
                                                  EndingSession* session)
{
    // Before a controller is attached there is no program to end: the window just goes.
    if (controller_ == nullptr)
        return Controller::CloseOutcome::Ended;
    return controller_->requestClose(request, session);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (requestClose(Controller::CloseRequest::Window) == Controller::CloseOutcome::Ended)
        event->accept();
    else
        event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Told to quit from outside (a session manager's die comes as this): the end is decided and
    // comes without the question, before Qt closes the windows.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        requestClose(Controller::CloseRequest::Quit);
    return QWidget::eventFilter(watched, event);
}

void MainWindow::onCommitData(QSessionManager& manager)
{
    QtEndingSession session(manager);
    requestClose(Controller::CloseRequest::SessionEnd, &session);
}

ControllerServices controllerServices(DesktopServices& services)
{
    InstanceHandshake instance{
        .anotherRunning = [&single =
                               services.singleInstance] { return single.anotherInstanceRunning(); },
        .release = [&single = services.singleInstance] { single.release(); },
    };
    if (InstanceChannel* channel = services.instanceChannel) {
        instance.askToShow = [channel] { return channel->askToShow(); };
        instance.listen = [channel](std::function<void()> onShow) {
            return channel->listen(std::move(onShow));
        };
    }
    return ControllerServices{
        .clock = services.clock,
        .timers = services.timers,
        .files = services.files,
        .screenSaver = services.screenSaver,
        .lines = services.lines != nullptr ? *services.lines : standardErrorLines(),
        .instance = std::move(instance),
        .notices = services.notices,
        .applicationFolder = [folder =
                                  services.applicationFolder] { return folder().toStdString(); },
        .applicationFolderReady = services.applicationFolderReady,
        .makeAlarm = services.makeAlarm,
        .machineClocks = services.machineClocks,
    };
}

DesktopProgram::DesktopProgram(DesktopServices& services)
    : window_(services), controller_(controllerServices(services), window_)
{
    window_.attach(controller_);
}

}  // namespace kuvra
