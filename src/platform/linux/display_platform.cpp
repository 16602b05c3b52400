#include "platform/linux/display_platform.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace kuvra {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool xServerAnswers()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

// Qt takes the first platform of a ";" list that loads.
bool isX11(const std::string& platforms)
{
    return platforms.compare(0, 3, "xcb") == 0;
}

}  // namespace

DisplayPlan planDisplay(const DisplaySession& session)
{
    DisplayPlan plan;
    if (!session.chosenPlatform.empty()) {
        if (!isX11(session.chosenPlatform)) {
            plan.choice.panesEmbeddable = false;
            plan.choice.notice = "QT_QPA_PLATFORM=" + session.chosenPlatform +
                                 " cannot hold the panes' windows, which need X11: the chart "
                                 "and strip panes stay empty; recording goes on";
        }
        return plan;
    }
    if (session.xServerReachable) {
        plan.platform = "xcb";
        return plan;
    }
    // Recording needs no screen: a Wayland window without panes, or none at all.
    plan.platform = session.waylandSession ? "wayland;offscreen" : "offscreen";
    plan.choice.panesEmbeddable = false;
    plan.choice.notice = "no X server is reachable (" +
                         (session.display.empty() ? std::string("DISPLAY is not set")
                                                  : "DISPLAY=" + session.display) +
                         "): the chart and strip panes stay empty; recording goes on";
    return plan;
}

DisplayChoice chooseDisplayPlatform()
{
    DisplaySession session;
    session.chosenPlatform = environment("QT_QPA_PLATFORM");
    session.display = environment("DISPLAY");
    session.waylandSession =
        !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
    if (session.chosenPlatform.empty())
        session.xServerReachable = xServerAnswers();
    const DisplayPlan plan = planDisplay(session);
    if (!plan.platform.empty())
        ::setenv("QT_QPA_PLATFORM", plan.platform.c_str(), 1);
    return plan.choice;
}

}  // namespace kuvra
