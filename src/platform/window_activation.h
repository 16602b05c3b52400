#pragma once

#include <QString>

namespace kuvra {

// Activation by title.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    // Brings the program's top-level window titled `title` to the front and gives it the focus.
    // False when no such window exists. Does not wait until the window has the focus.
    virtual bool activateByTitle(const QString& title) = 0;
};

// Looks the window up among the program's own top-level widgets.
class QtWindowActivation final : public WindowActivation {
public:
    bool activateByTitle(const QString& title) override;
};

}  // namespace kuvra
