#include "panes/window/control_pane.h"

#include <QResizeEvent>

#include <windows.h>

#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

#include <cstdint>

#include "platform/user_lines.h"
#include "platform/web_browser_control.h"

namespace kuvra {

ControlPane::ControlPane(QWidget* parent) : BrowserPane(parent)
{
    // The control draws into a native window of the pane's own.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
}

bool ControlPane::makeControl()
{
    if (control_ || tried_)
        return control_ != nullptr;
    // Made at the first page shown, not in the constructor: asking for the native window creates
    // the window's own, whose first events must not reach a window still being built.
    tried_ = true;
    WebBrowserControlCreation made = createWebBrowserControl(static_cast<std::uintptr_t>(winId()));
    control_ = std::move(made.control);
    if (!control_) {
        standardErrorLines().tell("the pane stays empty: " + made.failure);
        // Said in the pane, which would otherwise stay white.
        sayInLine(QString::fromUtf8("Web ブラウザーの部品 (HTML の表示) がないため、ここには何も"
                                    "表示できません。記録は続いています。"));
    }
    return control_ != nullptr;
}

ControlPane::~ControlPane() = default;

void ControlPane::load(const PaneAddress& address)
{
    // Hidden, the pane only remembers the address; the control is made and sent there when
    // the pane is shown.
    if (!isVisible() || !makeControl())
        return;
    // A new query each time, so that a page rewritten on disk is read again at the same address.
    control_->navigate(paneUrl(address, ++generation_).toString(QUrl::FullyEncoded).toStdString());
}

void ControlPane::showEvent(QShowEvent* event)
{
    BrowserPane::showEvent(event);
    if (!control_ && !address().isEmpty())
        load(address());
}

void ControlPane::hideEvent(QHideEvent* event)
{
    BrowserPane::hideEvent(event);
    // Hidden in the tray the control and its page are let go, with what the engine holds for
    // them; the next showing makes them again at the remembered address and the pane's size.
    // A control that could not be made is not tried again: the reason was said once.
    if (control_) {
        control_.reset();
        tried_ = false;
    }
}

void ControlPane::resizeEvent(QResizeEvent* event)
{
    BrowserPane::resizeEvent(event);
    if (control_)
        control_->fitToHost();
}

bool ControlPane::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // The pane's native window in device pixels: a move to a screen of another scaling changes
    // them while Qt's logical size, and so resizeEvent, may stay the same.
    const auto* msg = static_cast<const MSG*>(message);
    if (control_ && (msg->message == WM_SIZE || msg->message == WM_DPICHANGED_AFTERPARENT))
        control_->fitToHost();
    return BrowserPane::nativeEvent(eventType, message, result);
}

BrowserPane* ControlPaneFactory::createPane(PaneRole /*role*/, QWidget* parent)
{
    return new ControlPane(parent);
}

}  // namespace kuvra
