#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_files.h"
#include "app/command_line.h"
#include "panes/window/window_panes.h"
#include "platform/clock.h"
#include "platform/display_platform.h"
#include "platform/file_system.h"
#include "platform/instance_channel.h"
#include "platform/machine_clocks.h"
#include "platform/message_box.h"
#include "platform/notices.h"
#include "platform/process_environment.h"
#include "platform/qt/desktop_notices.h"
#include "platform/qt/qt_messages.h"
#include "platform/qt/timer_source.h"
#include "platform/qt/tray_icon.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "platform/standard_streams.h"
#include "platform/system_screen_saver.h"
#include "platform/termination_requests.h"
#include "platform/user_lines.h"
#include "platform/wall_clock_alarm.h"
#include "platform/window_activation.h"
#include "window/application_folder.h"
#include "window/desktop_services.h"
#include "window/main_window.h"
#include "window/translations.h"

#ifndef KUVRA_VERSION
#error "KUVRA_VERSION must be defined by the build"
#endif

namespace {

// The program while the event loop runs. Qt ends the process with exit() when its connection to
// the X server breaks, from inside the loop, where no destructor runs any more: the program's
// last work is done from the process's exit handlers instead.
kuvra::Controller* gRunningProgram = nullptr;

extern "C" void endRunningProgramAtExit()
{
    if (gRunningProgram != nullptr)
        gRunningProgram->endAtProcessExit();
}

}  // namespace

int main(int argc, char* argv[])
{
    const kuvra::CommandLineAction action =
        kuvra::readCommandLine(kuvra::commandLineArguments(argc, argv), KUVRA_VERSION);
    if (action.kind != kuvra::CommandLineAction::Kind::Run) {
        const bool answer = action.kind == kuvra::CommandLineAction::Kind::Answer;
        if (kuvra::reachStandardStreams()) {
            std::fputs(action.text.c_str(), answer ? stdout : stderr);
            return action.exitCode;
        }
        // No console to write to (a Windows program started from the desktop): a box.
        QApplication app(argc, argv);
        kuvra::QtMessageBoxService box;
        const QString text = QString::fromStdString(action.text).trimmed();
        if (answer)
            box.information(QString::fromUtf8(kuvra::MainWindow::kAppTitle), text);
        else
            box.warning(QString::fromUtf8(kuvra::MainWindow::kAppTitle), text);
        return action.exitCode;
    }

    // Descriptors for the program's own work, and a runtime folder that Qt need not complain of.
    kuvra::raiseOpenFileLimit();
    if (const std::string refusal = kuvra::settleRuntimeFolder(); !refusal.empty())
        kuvra::standardErrorLines().tell(refusal);
    kuvra::silenceQtRuntimeFolderNotices();
    const kuvra::DisplayChoice display = kuvra::chooseDisplayPlatform();
    if (!display.notice.empty())
        kuvra::standardErrorLines().tell(display.notice);
    QApplication app(argc, argv);
    // The window hides into the tray; only the window's unloading ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    kuvra::loadQtTranslations();
    // From here a termination signal no longer ends the process by itself: the window ends it.
    const std::unique_ptr<kuvra::TerminationRequests> termination =
        kuvra::watchTerminationRequests();

    kuvra::SystemClock clock;
    kuvra::QtTimerSource timers;
    std::string screenSaverNotice;
    const auto screenSaver = kuvra::makeSystemScreenSaver(&screenSaverNotice);
    if (!screenSaverNotice.empty())
        std::fprintf(stderr, "%s\n", screenSaverNotice.c_str());
    const QString folder = kuvra::applicationFolder();
    kuvra::LockFileInstance instance(
        QString::fromStdString(kuvra::inAppFolder(folder.toStdString(), kuvra::kLockFileName)));
    const std::unique_ptr<kuvra::InstanceChannel> channel =
        kuvra::makeInstanceChannel(folder, timers);
    kuvra::QtTrayIcon tray;
    kuvra::QtMessageBoxService messages;
    // Something other than a lock file at the lock's name would let a second copy run beside
    // this one: no copy starts until it is gone.
    if (const QString unusable = instance.unusableLock(); !unusable.isEmpty()) {
        kuvra::standardErrorLines().tell(unusable.toStdString() + "; not starting");
        messages.warning(QString::fromUtf8(kuvra::MainWindow::kAppTitle),
                         unusable + QStringLiteral("; not starting. Remove it and start again."));
        return 1;
    }
    kuvra::QtWindowActivation activation;
    const std::unique_ptr<kuvra::PaneFactory> panes = kuvra::makeWindowPanes(display, timers);
    kuvra::DesktopServices services{
        clock, timers, kuvra::nativeFileSystem(), *screenSaver, instance, tray, messages,
        activation, *panes, &kuvra::applicationFolder, &kuvra::standardErrorLines(),
        &kuvra::processNotices(), channel.get(),
        // A folder that could not be made at the start (a full home) had no lock to take: the
        // controller takes it once the folder is there.
        &kuvra::applicationFolderReady, &kuvra::makeWallClockAlarm, &kuvra::systemMachineClocks(),
        &kuvra::stripAddressSetting};

    kuvra::DesktopProgram program(services);
    kuvra::Controller& controller = program.controller();
    gRunningProgram = &controller;
    std::atexit(endRunningProgramAtExit);
    termination->setHandler(
        [&controller](const std::string& request) { controller.endOnRequest(request); });
    // The notices told so far (the folder's, the first refresh's) are shown once the icon is
    // there for a balloon.
    kuvra::DesktopNotices notices(tray, messages);
    int status = 0;
    if (controller.start()) {
        kuvra::processNotices().attach(&notices);
        program.window().show();
        status = QApplication::exec();
    }
    kuvra::processNotices().attach(nullptr);
    gRunningProgram = nullptr;
    return status;
}
