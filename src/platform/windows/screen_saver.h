#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/screen_saver.h"

namespace kuvra {

// Whether the machine stands unused, as Windows tells it. SPI_GETSCREENSAVERRUNNING alone says
// "not running" all day where no screen saver is chosen (the default of Windows 10 and 11), so
// a locked session and a display that the system has turned off count as well:
//   - the screen saver runs (asked at each query),
//   - the session is locked (its lock state asked at each query; where the system cannot say,
//     the last lock or unlock notification of the session),
//   - the console display is off (the system's power-setting notification, which it also sends
//     once at registration with the state of that moment).
// The notifications come to a message-only window of this object, through the message loop of
// the thread that made it.
class WindowsScreenSaver final : public ScreenSaver {
public:
    WindowsScreenSaver();
    ~WindowsScreenSaver() override;
    WindowsScreenSaver(const WindowsScreenSaver&) = delete;
    WindowsScreenSaver& operator=(const WindowsScreenSaver&) = delete;

    // 1 while the screen saver runs, the session is locked or the display is off; else 0.
    std::int32_t running() override;

    // The window that receives the session and power notifications; null where the system
    // gave none (then only the screen saver and the asked lock state count).
    HWND notificationWindow() const { return window_; }

    // Each source on its own, for the notes of what a system answers. -1: cannot be asked.
    static int screenSaverRunning();
    static int sessionLockedAsked();
    bool lockedByNotification() const { return lockedByNotification_; }
    bool displayOff() const { return displayOff_; }
    bool displayNotificationSeen() const { return displayNotificationSeen_; }
    bool sessionNotificationsRegistered() const { return sessionNotifications_; }
    bool displayNotificationsRegistered() const { return displayNotification_ != nullptr; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    HPOWERNOTIFY displayNotification_ = nullptr;
    bool sessionNotifications_ = false;
    bool lockedByNotification_ = false;
    bool displayOff_ = false;
    bool displayNotificationSeen_ = false;
};

}  // namespace kuvra
