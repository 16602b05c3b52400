#pragma once

#include <QString>

#include <functional>

#include "panes/browser_pane.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/screen_saver.h"
#include "platform/single_instance.h"
#include "platform/tray_icon.h"
#include "platform/window_activation.h"

namespace kuvra {

// Everything the window needs from the system, handed in so that tests can replace it.
struct DesktopServices {
    const Clock& clock;
    FileSystem& files;
    ScreenSaver& screenSaver;
    SingleInstance& singleInstance;
    TrayIcon& tray;
    MessageBoxService& messages;
    WindowActivation& activation;
    PaneFactory& panes;
    std::function<QString()> applicationFolder;
};

}  // namespace kuvra
