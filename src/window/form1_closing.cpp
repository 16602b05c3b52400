// The tray icon's way back to the window, the exit question and the end of the program.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSessionManager>
#include <QTimer>

#include "window/form1.h"
#include "window/form_rules.h"

namespace kuvra {
namespace {

const char* const kExitQuestion =
    "Kuvraを終了すると、PCの状態が記録されません。Kuvraを終了してもよろしいですか？";

// The cause handed to Form_QueryUnload: the window's own close, or the session ending.
constexpr std::int16_t kUnloadByWindow = 0;
constexpr std::int16_t kUnloadBySession = 2;

}  // namespace

void Form1::Form_MouseMove(std::int16_t /*button*/, std::int16_t /*shift*/, float x, float /*y*/)
{
    if (isRestoreMessage(decodeMouseMessage(x, static_cast<float>(twipsPerPixel()))))
        restoreWindow();
}

void Form1::restoreWindow()
{
    setWindowState(Qt::WindowNoState);
    show();
    services_.activation.activateByTitle(windowTitle());
}

void Form1::Form_QueryUnload(std::int16_t& cancel, std::int16_t /*unloadMode*/)
{
    if (!services_.messages.askYesNo(QString::fromUtf8(kAppTitle),
                                     QString::fromUtf8(kExitQuestion)))
        cancel = 1;
}

void Form1::Form_Unload(std::int16_t& /*cancel*/)
{
    TrayResult = services_.tray.remove(TrayIconData);
}

Form1::CloseOutcome Form1::requestClose(CloseRequest request, QSessionManager* session)
{
    if (state_ == Lifecycle::Unloaded)
        return CloseOutcome::Ended;
    const bool asks = request == CloseRequest::Window || request == CloseRequest::SessionEnd;
    if (asks && state_ != Lifecycle::Confirmed && mayAsk(request, session)) {
        std::int16_t cancel = 0;
        Form_QueryUnload(cancel,
                         request == CloseRequest::SessionEnd ? kUnloadBySession : kUnloadByWindow);
        if (session)
            session->release();
        if (cancel != 0) {
            if (session)
                session->cancel();
            return CloseOutcome::Refused;
        }
        state_ = Lifecycle::Confirmed;
    }

    switch (request) {
    case CloseRequest::SessionEnd:
        // The session ends the program when it ends, which another program can still cancel:
        // only the held records get their last try now, and a running refresh stops.
        recorder_->finish();
        return CloseOutcome::Waiting;
    case CloseRequest::Window:
        if (recorder_->refreshing()) {
            // Inside one of the refresh's yields: it stops at its next yield, leaving the log as
            // it was, and returns into Command1_Click, which ends the program.
            recorder_->abandonRefresh();
            return CloseOutcome::Waiting;
        }
        break;
    case CloseRequest::RefreshStopped:
    case CloseRequest::Quit:
        break;
    }
    unload();
    if (request == CloseRequest::RefreshStopped)
        close();  // takes the window away; its close event finds the program unloaded
    return CloseOutcome::Ended;
}

bool Form1::mayAsk(CloseRequest request, QSessionManager* session)
{
    // A session that is ending may not let the program show a box; it then goes unasked.
    return request != CloseRequest::SessionEnd || (session && session->allowsInteraction());
}

void Form1::unload()
{
    state_ = Lifecycle::Unloaded;
    std::int16_t cancel = 0;
    Form_Unload(cancel);
    // The last try of the held records; a running refresh can no longer replace the log.
    recorder_->finish();
    Timer1->stop();
    QCoreApplication::quit();
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (requestClose(CloseRequest::Window) == CloseOutcome::Ended)
        event->accept();
    else
        event->ignore();
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // Told to quit from outside (a session manager's die comes as this): the end is decided and
    // comes without the question, before Qt closes the windows.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        requestClose(CloseRequest::Quit);
    return QWidget::eventFilter(watched, event);
}

void Form1::onCommitData(QSessionManager& manager)
{
    requestClose(CloseRequest::SessionEnd, &manager);
}

void Form1::onAboutToQuit()
{
    // However the program ends, the icon goes and waiting samples get their last chance.
    requestClose(CloseRequest::Quit);
}

}  // namespace kuvra
