#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "panes/browser_pane.h"

class QLabel;
class QProcess;

namespace kuvra {

class HostedPane;

// Runs the pane host, the helper program that renders both panes of the window in a process of
// its own, and embeds the host's windows into the panes. The host runs only while a pane is on
// the screen: hiding the window ends it, so that the web engine costs nothing while the program
// sits in the tray, and showing the window starts a fresh one, which loads each pane's
// remembered address and size. A host that is missing, fails or crashes leaves the panes empty
// and takes nothing else down; the next showing of the window tries again.
class PaneHost final : public QObject {
public:
    explicit PaneHost(QString program, QStringList arguments = {}, QObject* parent = nullptr);
    ~PaneHost() override;

    void attach(HostedPane* pane);
    void detach(HostedPane* pane);
    // Called by the panes on their changes; the host follows at the next turn of the event loop.
    void paneVisibilityChanged();
    void paneNavigated(const HostedPane& pane);
    void paneResized(const HostedPane& pane);

    // True while a host process is started or running.
    bool running() const;

private:
    struct Session;

    void update();
    void start();
    // Tells the host to quit; `wait`: until it has ended (else it is killed after a grace time).
    void stop(bool wait);
    void accept(Session& session);
    void readWindows(Session& session);
    void ended(Session* session);
    void send(const QByteArray& line);

    QString program_;
    QStringList arguments_;
    std::map<PaneRole, HostedPane*> panes_;
    Session* current_ = nullptr;
    bool updateQueued_ = false;
};

// A pane whose page is rendered by the pane host and embedded here as a foreign window.
class HostedPane final : public BrowserPane {
public:
    HostedPane(PaneRole role, PaneHost& host, QWidget* parent);
    ~HostedPane() override;

    PaneRole role() const { return role_; }
    // Puts the host's window `windowId` into this pane; the widget returned belongs to the pane.
    // While the pane shows a still of its last drawn page, the host's window lies beneath it
    // until drawn() (or at most 3 s), so that the pane never shows less than that page.
    QWidget* embed(quint64 windowId);
    // The host has loaded and painted the pane's page.
    void drawn();

protected:
    void load(const QString& address) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showStill();
    // Keeps what the pane shows now as its still; false where that cannot be seen.
    bool takeStill();

    PaneRole role_;
    QPixmap stillPicture_;     // what the pane showed when its page was last drawn
    QLabel* still_ = nullptr;  // shows stillPicture_ at a showing, until the page is drawn
    int stillShowing_ = 0;
    int resizes_ = 0;
    QPointer<PaneHost> host_;
};

class HostedPaneFactory final : public PaneFactory {
public:
    // `program`: the pane host's executable, run with `arguments`.
    explicit HostedPaneFactory(const QString& program, const QStringList& arguments = {});
    BrowserPane* createPane(PaneRole role, QWidget* parent) override;
    PaneHost& host() { return host_; }

private:
    PaneHost host_;
};

// The pane host beside this program's executable.
QString paneHostProgram();

}  // namespace kuvra
