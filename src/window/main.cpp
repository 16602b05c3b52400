#include <QApplication>
#include <QDir>

#include "platform/application_folder.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/qt_tray_icon.h"
#include "platform/single_instance.h"
#include "platform/superuser.h"
#include "platform/system_screen_saver.h"
#include "platform/web_engine_pane.h"
#include "platform/window_activation.h"
#include "window/desktop_services.h"
#include "window/form1.h"

int main(int argc, char* argv[])
{
    // Chromium refuses to start its sandbox as root; an ordinary user keeps it.
    if (kuvra::runningAsSuperuser())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The window hides into the tray; only Form_Unload ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    kuvra::SystemClock clock;
    const auto screenSaver = kuvra::makeSystemScreenSaver();
    kuvra::LockFileInstance instance(kuvra::applicationFolder() + QDir::separator() +
                                     QStringLiteral("Kuvra.lock"));
    kuvra::QtTrayIcon tray;
    kuvra::QtMessageBoxService messages;
    kuvra::QtWindowActivation activation;
    kuvra::WebEnginePaneFactory panes;
    kuvra::DesktopServices services{clock,    kuvra::nativeFileSystem(), *screenSaver, instance,
                                    tray,     messages,                  activation,   panes,
                                    &kuvra::applicationFolder};

    kuvra::Form1 form(services);
    if (!form.Form_Load())
        return 0;
    form.show();
    return QApplication::exec();
}
