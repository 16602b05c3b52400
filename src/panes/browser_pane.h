#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

namespace kuvra {

class BrowserPane;

// What a pane is for: the chart pane shows the program's local page; the strip pane shows a
// web page and may neither read local files nor open windows.
enum class PaneRole {
    Chart,
    Strip
};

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

    // Shows `address` (a URL, or a local path with an optional "#fragment"); returns at once.
    void Navigate(const QString& address);
    // The pane's size in twips; left and top never change.
    void setWidth(double twips);
    void setHeight(double twips);
    double Width() const { return width_; }
    double Height() const { return height_; }
    const QString& address() const { return address_; }

protected:
    // Starts loading `address`; the pane does not wait for the page.
    virtual void load(const QString& address) = 0;

private:
    double twipsPerPixel() const;

    QString address_;
    double width_ = 0;
    double height_ = 0;
};

// The URL a pane loads for `address`. A local path becomes a file URL; its "#fragment" stays
// the fragment and a query "n=<generation>" is added, so that a page rewritten on disk is
// loaded again even when the pane already shows that path (file URLs ignore the query).
// Anything with a scheme ("about:blank", "http://...") is taken as it stands.
QUrl paneUrl(const QString& address, int generation);

}  // namespace kuvra
