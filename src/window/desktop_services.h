#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "panes/window/browser_pane.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/instance_channel.h"
#include "platform/machine_clocks.h"
#include "platform/message_box.h"
#include "platform/notices.h"
#include "platform/screen_saver.h"
#include "platform/single_instance.h"
#include "platform/timer_source.h"
#include "platform/tray_icon.h"
#include "platform/user_lines.h"
#include "platform/wall_clock_alarm.h"
#include "platform/window_activation.h"

namespace kuvra {

// Everything the window and its controller need from the system, handed in so that tests can
// replace it.
struct DesktopServices {
    const Clock& clock;
    TimerSource& timers;  // the tick timer; monotonic time for the refresh's yield rule
    FileSystem& files;
    ScreenSaver& screenSaver;
    SingleInstance& singleInstance;
    TrayIcon& tray;
    MessageBoxService& messages;
    WindowActivation& activation;
    PaneFactory& panes;
    std::function<QString()> applicationFolder;
    // The lines for the user; none: standard error.
    UserLines* lines = nullptr;
    // Where the notices go, each once per cause; none: their lines go to `lines` each time.
    NoticeBoard* notices = nullptr;
    // The running copy's channel for later starts; none: a later start only says it runs.
    InstanceChannel* instanceChannel = nullptr;
    // True once the application folder takes files; asked at each slot until it does. None:
    // the folder is ready from the start.
    std::function<bool()> applicationFolderReady = {};
    // The system's wall-clock alarm, for a tick that wakes only when a sample is due; unset, or
    // giving none, the tick timer ticks once a second.
    std::function<std::unique_ptr<WallClockAlarm>(WallClockAlarm::Handlers)> makeAlarm = {};
    // Tells a program held up across a due second (recorded late) from a machine that slept.
    const MachineClocks* machineClocks = nullptr;
    // The strip's page, read from the settings when the panes open at the start; unset or
    // empty: no page, the strip shows the window's colour.
    std::function<QString()> stripAddress = {};
};

}  // namespace kuvra
