#include <QDir>

#include <iostream>
#include <string>

#include "panes/window/empty_pane.h"
#include "panes/window/hosted_pane.h"
#include "panes/window/window_panes.h"
#include "platform/folder_access.h"

namespace kuvra {

std::unique_ptr<PaneFactory> makeWindowPanes(const DisplayChoice& display, TimerSource& timers)
{
    // The panes are drawn by kuvra-pane, which runs only while the window is on the screen.
    if (!display.panesEmbeddable)
        return std::make_unique<EmptyPaneFactory>();
    // A helper that another user could have put there, or could replace, would run as this user:
    // it is never started, and the panes stay empty as without a helper.
    const QString program = paneHostProgram();
    const std::string refused =
        othersCanChangeReason(QDir::toNativeSeparators(program).toStdString(), PathTarget::File);
    if (!refused.empty()) {
        std::cerr << "Kuvra: not running the pane helper "
                  << QDir::toNativeSeparators(program).toStdString() << ": " << refused
                  << "; the panes stay empty" << std::endl;
        return std::make_unique<EmptyPaneFactory>();
    }
    return std::make_unique<HostedPaneFactory>(program, timers);
}

}  // namespace kuvra
