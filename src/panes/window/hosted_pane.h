#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "panes/window/browser_pane.h"
#include "platform/timer_source.h"

class QLabel;
class QProcess;

namespace kuvra {

class HostedPane;
struct PaneStill;

// Runs the pane host, the helper program that renders both panes of the window in a process of
// its own, and embeds the host's windows into the panes. The host runs only while a pane is on
// the screen: hiding the window ends it, so that the web engine costs nothing while the program
// sits in the tray, and showing the window starts a fresh one, which loads each pane's
// remembered address and size. A host that ends while a pane is shown is started again, at most
// kHostRestarts times in a row (a host that ran kHostSteadyMs counts as well again), and then
// said in one line; a host that cannot be started at all is said in one line. Either leaves
// the panes empty and takes nothing else down; the next showing of the window tries again.
// One wait before the end: a window hidden before the host sent the chart's first still (a
// window put into the tray at once after the start) keeps the host until that still has come,
// at most kFirstStillAtMost, so that the first showing after it is as quick as every later one.
class PaneHost final : public QObject {
public:
    static constexpr int kHostRestarts = 3;
    static constexpr std::chrono::milliseconds kFirstStillAtMost{15000};
    static constexpr std::chrono::milliseconds kHostRestartAfter{300};
    static constexpr std::chrono::milliseconds kHostSteady{30000};

    // `timers`: for the restarts and the panes' stills; it outlives the host.
    PaneHost(QString program, TimerSource& timers, QStringList arguments = {},
             QObject* parent = nullptr);
    ~PaneHost() override;

    void attach(HostedPane* pane);
    void detach(HostedPane* pane);
    // Called by the panes on their changes; the host follows at the next turn of the event loop.
    void paneVisibilityChanged();
    void paneNavigated(const HostedPane& pane);
    void paneResized(const HostedPane& pane);

    // True while a host process is started or running.
    bool running() const;
    TimerSource& timers() { return timers_; }

private:
    struct Session;

    void update();
    void start();
    bool anyShown() const;
    // The host of `session` ended without being told to, `why`.
    void lost(Session* session, const QString& why);
    // Tells the host to quit; `wait`: until it has ended (else it is killed after a grace time).
    void stop(bool wait);
    // True while the hidden window waits for the chart's first still from the current host.
    bool awaitingFirstStill() const;
    void accept(Session& session);
    void readWindows(Session& session);
    void ended(Session* session);
    void send(const QByteArray& line);

    QString program_;
    QStringList arguments_;
    TimerSource& timers_;
    std::map<PaneRole, HostedPane*> panes_;
    Session* current_ = nullptr;
    bool updateQueued_ = false;
    std::unique_ptr<Timer> restart_;
    std::unique_ptr<Timer> firstStill_;  // the bound of the wait for the chart's first still
    int lostInARow_ = 0;
    bool cannotStartSaid_ = false;
};

// A pane whose page is rendered by the pane host and embedded here as a foreign window.
class HostedPane final : public BrowserPane {
public:
    HostedPane(PaneRole role, PaneHost& host, QWidget* parent);
    ~HostedPane() override;

    // How long a still may stand in for a page not yet drawn, and how long it stays above the
    // host's window once the page has been drawn beneath it.
    static constexpr std::chrono::milliseconds kStillAtMost{3000};
    static constexpr std::chrono::milliseconds kStillSettle{40};

    PaneRole role() const { return role_; }
    // Puts the host's window `windowId` into this pane; the widget returned belongs to the pane.
    // While the pane shows a still of its last drawn page, the host's window lies beneath it
    // until drawn() (or at most kStillAtMost), so that the pane never shows less than that page.
    QWidget* embed(quint64 windowId);
    // The host has loaded and painted the pane's page.
    void drawn();
    // The host's own rendering of the pane's drawn page: shown at the next showing, and at a
    // load while shown, until the page has been drawn. Only a still of the pane's size is shown.
    void keepStill(const PaneStill& still);
    // The picture the pane shows above the host's window now, if any.
    std::optional<QImage> shownStill() const;
    // True once the host has given the pane a still.
    bool hasStill() const { return !stillPicture_.isNull(); }

protected:
    void load(const PaneAddress& address) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showStill();
    void hideStill();
    bool stillShowing() const;
    bool stillFits() const;

    PaneRole role_;
    QPointer<PaneHost> host_;
    QImage stillPicture_;      // the host's rendering of the page it last drew
    QLabel* still_ = nullptr;  // shows stillPicture_ at a showing, until the page is drawn
    std::unique_ptr<Timer> stillAtMost_;
    std::unique_ptr<Timer> stillSettle_;
};

class HostedPaneFactory final : public PaneFactory {
public:
    // `program`: the pane host's executable, run with `arguments`.
    HostedPaneFactory(const QString& program, TimerSource& timers,
                      const QStringList& arguments = {});
    BrowserPane* createPane(PaneRole role, QWidget* parent) override;
    PaneHost& host() { return host_; }

private:
    PaneHost host_;
};

// The pane host beside this program's executable.
QString paneHostProgram();

}  // namespace kuvra
