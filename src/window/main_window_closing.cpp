// The tray icon's way back to the window, the exit question and the end of the program.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSessionManager>
#include <QTimer>

#include <memory>

#include "window/main_window.h"

namespace kuvra {
namespace {

const char* const kExitQuestion =
    "Kuvraを終了すると、PCの状態が記録されません。Kuvraを終了してもよろしいですか？";

}  // namespace

void MainWindow::onTrayActivated(TrayActivation activation)
{
    switch (activation) {
    case TrayActivation::LeftPress:
    case TrayActivation::RightPress:
        restoreWindow();
        return;
    case TrayActivation::MiddlePress:
    case TrayActivation::DoubleClick:  // the press before it has brought the window back
    case TrayActivation::Other:
        return;
    }
}

void MainWindow::restoreWindow()
{
    setWindowState(Qt::WindowNoState);
    show();
    services_.activation.activateByTitle(windowTitle());
}

bool MainWindow::confirmExit()
{
    return services_.messages.askYesNo(QString::fromUtf8(kAppTitle),
                                       QString::fromUtf8(kExitQuestion));
}

MainWindow::CloseOutcome MainWindow::requestClose(CloseRequest request, QSessionManager* session)
{
    if (state_ == Lifecycle::Unloaded)
        return CloseOutcome::Ended;
    const bool asks = request == CloseRequest::Window || request == CloseRequest::SessionEnd;
    if (asks && state_ != Lifecycle::Confirmed && mayAsk(request, session)) {
        const bool confirmed = confirmExit();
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
        // The close only cancels the refresh job; the window ends when the job reports it ended,
        // which is at once when none runs. Ending later, it takes the window away itself.
        const auto inThisClose = std::make_shared<bool>(true);
        recorder_->cancelRefresh([this, inThisClose] {
            unload();
            if (!*inThisClose)
                close();  // its close event finds the program unloaded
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

bool MainWindow::mayAsk(CloseRequest request, QSessionManager* session)
{
    // A session that is ending may not let the program show a box; it then goes unasked.
    return request != CloseRequest::SessionEnd || (session && session->allowsInteraction());
}

void MainWindow::unload()
{
    if (state_ == Lifecycle::Unloaded)
        return;
    state_ = Lifecycle::Unloaded;
    services_.tray.hide();
    // A running refresh job is cancelled and the held records get their last try. What still
    // cannot be written is told: the exit has been confirmed, so a line, not a box.
    if (!recorder_->finish()) {
        recordingWatch_.look(recorder_->waitingRecords(), recorder_->lastAppendError());
        if (const auto& trouble = recordingWatch_.trouble())
            tell(recordsLostLine(*trouble));
    }
    tickTimer_->stop();
    alarm_.reset();
    QCoreApplication::quit();
}

void MainWindow::endOnRequest(const std::string& request)
{
    if (state_ == Lifecycle::Unloaded)
        return;
    tell("Kuvra: ending on " + request);
    requestClose(CloseRequest::Quit);
    // A box that is open (the exit question, a second copy's message, a failure) has an event
    // loop of its own, and start-up may still be running before the program's loop: leave
    // every loop, so that the end is not kept waiting for an answer.
    QCoreApplication::exit(0);
}

void MainWindow::endAtProcessExit()
{
    if (state_ == Lifecycle::Unloaded || state_ == Lifecycle::Created)
        return;
    state_ = Lifecycle::Unloaded;
    const std::size_t waiting = recorder_->waitingRecords();
    const bool written = recorder_->finish();
    services_.singleInstance.release();
    tell(std::string("Kuvra: ending as the display is gone") +
         (waiting == 0 ? ""
          : written    ? "; the held records are written"
                       : "; held records could not be written"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (requestClose(CloseRequest::Window) == CloseOutcome::Ended)
        event->accept();
    else
        event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Told to quit from outside (a session manager's die comes as this): the end is decided and
    // comes without the question, before Qt closes the windows.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        requestClose(CloseRequest::Quit);
    return QWidget::eventFilter(watched, event);
}

void MainWindow::onCommitData(QSessionManager& manager)
{
    requestClose(CloseRequest::SessionEnd, &manager);
}

void MainWindow::onAboutToQuit()
{
    // However the program ends, the icon goes and waiting samples get their last chance.
    requestClose(CloseRequest::Quit);
}

}  // namespace kuvra
