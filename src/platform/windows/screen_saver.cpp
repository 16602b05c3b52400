/*
 * Answers whether the machine stands unused by combining two direct queries with state that window
 * messages leave behind. The constructor makes a hidden window and registers it for session and
 * power notices; windowProcedure finds the object through the window's user data and handle stores
 * the lock and display flags. running() then asks the system first and falls back on those flags.
 * They change only while the creating thread dispatches messages, so without a message loop they
 * go stale.
 */
#include "platform/windows/screen_saver.h"

#include <wtsapi32.h>

#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

constexpr wchar_t kWindowClass[] = L"KuvraSessionWatch";

// GUID_CONSOLE_DISPLAY_STATE: the console display's power state, 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr DWORD kDisplayOff = 0;

// WTSSessionInfoEx and its record (wtsapi32.h of Windows 7 and later; not in every SDK).
constexpr int kSessionInfoEx = 25;
constexpr LONG kSessionStateLock = 0;
constexpr LONG kSessionStateUnlock = 1;
// The system's buffer is read through this layout by a cast, so the order and size of the fields
// must stay as they are.
struct SessionInfoExLevel1 {
    ULONG SessionId;
    WTS_CONNECTSTATE_CLASS SessionState;
    LONG SessionFlags;
    WCHAR WinStationName[33];
    WCHAR UserName[21];
    WCHAR DomainName[18];
    LARGE_INTEGER LogonTime, ConnectTime, DisconnectTime, LastInputTime, CurrentTime;
    DWORD IncomingBytes, OutgoingBytes, IncomingFrames, OutgoingFrames, IncomingCompressedBytes,
        OutgoingCompressedBytes;
};
struct SessionInfoEx {
    DWORD Level;
    union {
        SessionInfoExLevel1 level1;
    } data;
};

// Registers once per process: later calls get the first result back, even a failed 0, and their
// procedure argument is ignored.
ATOM registerWindowClass(WNDPROC procedure)
{
    static const ATOM atom = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass);
    }();
    return atom;
}

}  // namespace

WindowsScreenSaver::WindowsScreenSaver()
{
    if (!registerWindowClass(&WindowsScreenSaver::windowProcedure))
        return;
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!window_)
        return;
    // Set before the registrations, so that a notice they bring finds the object; messages sent
    // during creation see null and get default handling.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    sessionNotifications_ =
        WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION) != FALSE;
    displayNotification_ = RegisterPowerSettingNotification(window_, &kConsoleDisplayState,
                                                            DEVICE_NOTIFY_WINDOW_HANDLE);
}

WindowsScreenSaver::~WindowsScreenSaver()
{
    if (!window_)
        return;
    if (displayNotification_)
        UnregisterPowerSettingNotification(displayNotification_);
    if (sessionNotifications_)
        WTSUnRegisterSessionNotification(window_);
    // Destroying the window still sends it messages; with the pointer cleared they go to
    // DefWindowProcW instead of an object that is being torn down.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

std::int32_t WindowsScreenSaver::running()
{
    if (screenSaverRunning() == 1)
        return 1;
    const int locked = sessionLockedAsked();
    // A definite answer outranks the notification: 0 means unlocked even if lockedByNotification_
    // is still true, and only -1 lets that flag decide.
    if (locked == 1 || (locked < 0 && lockedByNotification_))
        return 1;
    return displayOff_ ? 1 : 0;
}

int WindowsScreenSaver::screenSaverRunning()
{
    // The system stores a 32-bit BOOL; a failed call leaves it FALSE.
    BOOL active = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &active, 0))
        return -1;
    return active ? 1 : 0;
}

int WindowsScreenSaver::sessionLockedAsked()
{
    LPWSTR buffer = nullptr;
    DWORD size = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION,
                                     static_cast<WTS_INFO_CLASS>(kSessionInfoEx), &buffer, &size) ||
        !buffer)
        return -1;
    int locked = -1;
    // A short buffer, another level or a flag that is neither constant leaves -1, which sends
    // running() to the notification.
    if (size >= sizeof(SessionInfoEx)) {
        const auto* info = reinterpret_cast<const SessionInfoEx*>(buffer);
        if (info->Level == 1 && info->data.level1.SessionFlags == kSessionStateLock)
            locked = 1;
        else if (info->Level == 1 && info->data.level1.SessionFlags == kSessionStateUnlock)
            locked = 0;
    }
    WTSFreeMemory(buffer);
    return locked;
}

LRESULT CALLBACK WindowsScreenSaver::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam)
{
    auto* self = reinterpret_cast<WindowsScreenSaver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && (message == WM_WTSSESSION_CHANGE || message == WM_POWERBROADCAST)) {
        self->handle(message, wParam, lParam);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WindowsScreenSaver::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WTSSESSION_CHANGE) {
        if (wParam == WTS_SESSION_LOCK)
            lockedByNotification_ = true;
        else if (wParam == WTS_SESSION_UNLOCK || wParam == WTS_SESSION_LOGON)
            lockedByNotification_ = false;
        return;
    }
    // Other power events, such as suspend, carry no setting record to read.
    if (wParam != PBT_POWERSETTINGCHANGE || lParam == 0)
        return;
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
    if (!IsEqualGUID(setting->PowerSetting, kConsoleDisplayState) ||
        setting->DataLength < sizeof(DWORD))
        return;
    DWORD state = 0;
    // Data is a byte array, so the value is copied out rather than read through a cast pointer.
    // State 0 sets displayOff_; 1 and 2 (dimmed) clear it.
    CopyMemory(&state, setting->Data, sizeof state);
    displayOff_ = state == kDisplayOff;
    // Tells a display reported as on from one not reported yet, since displayOff_ is false in both
    // cases.
    displayNotificationSeen_ = true;
}

std::unique_ptr<ScreenSaver> makeSystemScreenSaver(std::string* /*notice*/)
{
    return std::make_unique<WindowsScreenSaver>();
}

}  // namespace kuvra
