#pragma once

#include <QString>
#include <QWidget>

class QLabel;

#include "panes/protocol/pane_address.h"
#include "panes/protocol/pane_role.h"

namespace kuvra {

class BrowserPane;

// Creates the panes of the window.
class PaneFactory {
public:
    virtual ~PaneFactory() = default;
    // A new pane owned by `parent`; never null.
    virtual BrowserPane* createPane(PaneRole role, QWidget* parent) = 0;
};

// A browser pane of the window. It remembers the address it was last sent to and its size in
// twips, so that the page behind it can be rebuilt from these alone.
class BrowserPane : public QWidget {
public:
    explicit BrowserPane(QWidget* parent);

    // Shows `address`; returns at once.
    void navigate(const PaneAddress& address);
    // Shows the URL or local file `location`, without a fragment.
    void navigate(const QString& location) { navigate(PaneAddress{location, {}}); }
    // The pane's size in twips; left and top never change.
    void setWidthTwips(double twips);
    void setHeightTwips(double twips);
    double widthTwips() const { return width_; }
    double heightTwips() const { return height_; }
    const PaneAddress& address() const { return address_; }

    // One line across the top of the pane, in place of a page that cannot be shown (the pane
    // helper cannot start, the system has no browser engine); empty: none. UTF-8 in a QString.
    void sayInLine(const QString& line);
    QString saidLine() const;

protected:
    // Starts loading `address`; the pane does not wait for the page.
    virtual void load(const PaneAddress& address) = 0;

private:
    double twipsPerPixel() const;

    PaneAddress address_;
    QLabel* line_ = nullptr;
    double width_ = 0;
    double height_ = 0;
};

}  // namespace kuvra
