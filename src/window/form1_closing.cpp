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
    if (unloaded_)
        return;
    unloaded_ = true;
    TrayResult = services_.tray.remove(TrayIconData);
    recorder_->finish();
    Timer1->stop();
    QCoreApplication::quit();
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (!closeConfirmed_) {
        std::int16_t cancel = 0;
        Form_QueryUnload(cancel, 0);
        if (cancel != 0) {
            event->ignore();
            return;
        }
        closeConfirmed_ = true;
    }
    if (recorder_->refreshing()) {
        // Closed inside one of the refresh's yields: the refresh stops at its next yield and
        // leaves the log as it was; when it has returned, the window closes without asking again.
        recorder_->abandonRefresh();
        event->ignore();
        return;
    }
    std::int16_t cancel = 0;
    Form_Unload(cancel);
    event->accept();
}

void Form1::onCommitData(QSessionManager& manager)
{
    // The session is ending: ask, as for any other close, when the session lets us.
    if (!closeConfirmed_ && manager.allowsInteraction()) {
        std::int16_t cancel = 0;
        Form_QueryUnload(cancel, 0);
        manager.release();
        if (cancel != 0) {
            manager.cancel();
            return;
        }
        closeConfirmed_ = true;
    }
    recorder_->finish();
}

void Form1::onAboutToQuit()
{
    // However the program ends, the icon goes and waiting samples get their last chance.
    std::int16_t cancel = 0;
    Form_Unload(cancel);
}

}  // namespace kuvra
