#include <QApplication>

#include <cstdio>
#include <memory>

#include "app/app_files.h"
#include "panes/empty_pane.h"
#include "panes/hosted_pane.h"
#include "platform/clock.h"
#include "platform/display_platform.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/qt_tray_icon.h"
#include "platform/single_instance.h"
#include "platform/system_screen_saver.h"
#include "platform/window_activation.h"
#include "window/application_folder.h"
#include "window/desktop_services.h"
#include "window/form1.h"

int main(int argc, char* argv[])
{
    const kuvra::DisplayChoice display = kuvra::chooseDisplayPlatform();
    if (!display.notice.empty())
        std::fprintf(stderr, "%s\n", display.notice.c_str());
    QApplication app(argc, argv);
    // The window hides into the tray; only Form_Unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    kuvra::SystemClock clock;
    const auto screenSaver = kuvra::makeSystemScreenSaver();
    kuvra::LockFileInstance instance(QString::fromStdString(
        kuvra::inAppFolder(kuvra::applicationFolder().toStdString(), kuvra::kLockFileName)));
    kuvra::QtTrayIcon tray;
    kuvra::QtMessageBoxService messages;
    kuvra::QtWindowActivation activation;
    // The panes are drawn by kuvra-pane, which runs only while the window is on the screen.
    std::unique_ptr<kuvra::PaneFactory> panes;
    if (display.panesEmbeddable)
        panes = std::make_unique<kuvra::HostedPaneFactory>(kuvra::paneHostProgram());
    else
        panes = std::make_unique<kuvra::EmptyPaneFactory>();
    kuvra::DesktopServices services{
        clock,  kuvra::nativeFileSystem(), *screenSaver, instance, tray, messages, activation,
        *panes, &kuvra::applicationFolder};

    kuvra::Form1 form(services);
    if (!form.Form_Load())
        return 0;
    form.show();
    return QApplication::exec();
}
