#include <QApplication>
#include <QWidget>

#include "platform/window_activation.h"

namespace kuvra {

bool QtWindowActivation::activateByTitle(const QString& title)
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->isWindow() && widget->windowTitle() == title) {
            widget->raise();
            widget->activateWindow();
            return true;
        }
    }
    return false;
}

}  // namespace kuvra
