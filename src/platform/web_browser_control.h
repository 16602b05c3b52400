#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kuvra {

// The system's own web browser control, hosted in a native window of the program.
class WebBrowserControl {
public:
    virtual ~WebBrowserControl() = default;
    // Starts loading `url` (UTF-8) and returns at once; a failure shows only inside the control.
    virtual void navigate(const std::string& url) = 0;
    // Fills the host window with the control: the host's client area as the window system
    // measures it, in device pixels, whatever scaling the program's toolkit applies. Called
    // when the host changed size, also when only its DPI changed.
    virtual void fitToHost() = 0;
};

// A control made in the native window `hostWindow`, or the reason it could not be made.
struct WebBrowserControlCreation {
    std::unique_ptr<WebBrowserControl> control;  // null when the control cannot be created
    std::string failure;                         // one line, empty when it was created
};

// Creates the control inside `hostWindow` (the window system's handle of a native window),
// filling its client area. The host window's text names the address the control was last
// sent to, so that assistive tools (and tests) can read it.
WebBrowserControlCreation createWebBrowserControl(std::uintptr_t hostWindow);

}  // namespace kuvra
