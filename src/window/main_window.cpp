/*
 * Builds the program's window and carries out on it what the controller asks. The constructor lays
 * out the controls first and then connects the button, the shortcuts, the tray and the
 * application's events, which reach the controller only once attach has been called. Sizes are
 * held in twips and converted with the screen's own factor. Resizes, moves and state changes all
 * end in applyResizeRule, which either hides a minimised window or fits the chart pane to the
 * frame. The tray tip is put together from two remembered lines whenever one of them changes.
 */
#include "window/main_window.h"

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMoveEvent>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <functional>
#include <utility>

#include "platform/twips.h"
#include "window/window_rules.h"

// The icon is compiled into this library; its initialiser must be named to be linked in.
static void initWindowResources()
{
    // This macro declares the initialiser where it is used, so it must expand outside every
    // namespace.
    Q_INIT_RESOURCE(kuvra);
}

namespace kuvra {
namespace {

// Design sizes in twips.
constexpr double kClientWidth = 10260;
constexpr double kClientHeight = 6930;
constexpr double kRefreshButtonLeft = 0, kRefreshButtonTop = 0, kRefreshButtonWidth = 1575,
                 kRefreshButtonHeight = 375;
constexpr double kChartPaneLeft = 0, kChartPaneTop = 360;
constexpr double kChartPaneWidth = 2415, kChartPaneHeight = 975;
// The strip starts at 1560 while the button ends at 1575, and the chart starts at 360 while the
// button ends at 375: neighbours overlap by 15 twips, one pixel at 96 dpi.
constexpr double kStripPaneLeft = 1560, kStripPaneTop = 0;
constexpr double kStripPaneWidth = 6015, kStripPaneHeight = 375;

const char* const kFailureText = "グラフを更新できませんでした。";

}  // namespace

MainWindow::MainWindow(DesktopServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    // Must come before the icon is loaded, as the ":/kuvra" path exists only once the resource is
    // registered.
    initWindowResources();
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/kuvra/kuvra.png")));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(background);
    setAutoFillBackground(true);

    // Creates refreshButton_, which the connections below need.
    layOutControls();

    QObject::connect(refreshButton_, &QPushButton::clicked, this, [this] {
        if (controller_ != nullptr)
            controller_->refresh();
    });
    // F5 and Ctrl+R press the refresh button, as in a browser.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
        QObject::connect(new QShortcut(keys, this), &QShortcut::activated, refreshButton_,
                         &QPushButton::click);
    services_.tray.setActivationHandler(
        [this](TrayActivation activation) { onTrayActivated(activation); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, this,
                         [this](QSessionManager& manager) { onCommitData(manager); });
        // However the program ends, the icon goes and waiting samples get their last chance.
        QObject::connect(app, &QCoreApplication::aboutToQuit, this,
                         [this] { requestClose(Controller::CloseRequest::Quit); });
        // A filter on the application object sees the events of other objects too, which is why
        // eventFilter checks what is being watched.
        app->installEventFilter(this);
    }
}

MainWindow::~MainWindow()
{
    // The handler holds this window's pointer and the tray is not owned here, so a later press
    // would reach a destroyed window.
    services_.tray.setActivationHandler({});
}

void MainWindow::attach(Controller& controller)
{
    controller_ = &controller;
}

QString MainWindow::stripAddress() const
{
    const QString address = services_.stripAddress ? services_.stripAddress() : QString();
    return address.isEmpty() ? QStringLiteral("about:blank") : address;
}

double MainWindow::twipsPerPixel() const
{
    return kuvra::twipsPerPixel(logicalDpiX());
}

void MainWindow::layOutControls()
{
    // A twip is 1/1440 inch, so at 96 dpi a pixel is 15 twips and the client area of 10260 by 6930
    // becomes 684 by 462 pixels.
    const double tpp = twipsPerPixel();
    const auto px = [tpp](double twips) { return twipsToPixels(twips, tpp); };
    // The panes are still null here. That works because Qt holds back the resize event of a hidden
    // widget until it is shown.
    resize(px(kClientWidth), px(kClientHeight));

    refreshButton_ = new QPushButton(QString::fromUtf8("最新の情報に更新"), this);
    refreshButton_->setGeometry(px(kRefreshButtonLeft), px(kRefreshButtonTop),
                                px(kRefreshButtonWidth), px(kRefreshButtonHeight));

    chartPane_ = services_.panes.createPane(PaneRole::Chart, this);
    chartPane_->move(px(kChartPaneLeft), px(kChartPaneTop));
    chartPane_->setWidthTwips(kChartPaneWidth);
    chartPane_->setHeightTwips(kChartPaneHeight);

    stripPane_ = services_.panes.createPane(PaneRole::Strip, this);
    stripPane_->move(px(kStripPaneLeft), px(kStripPaneTop));
    stripPane_->setWidthTwips(kStripPaneWidth);
    stripPane_->setHeightTwips(kStripPaneHeight);

    // Each call puts its second widget right after its first, so the tab key goes chart, button,
    // strip rather than in order of creation.
    setTabOrder(chartPane_, refreshButton_);
    setTabOrder(refreshButton_, stripPane_);
}

QString MainWindow::trayToolTip() const
{
    QString tip = windowTitle() + QLatin1Char('\n') +
                  (troubleLine_.isEmpty() ? QString::fromUtf8("記録しています") : troubleLine_);
    if (!usageLine_.isEmpty())
        tip += QLatin1Char('\n') + usageLine_;
    return tip;
}

void MainWindow::tellAlreadyRunning()
{
    services_.messages.information(QString::fromUtf8(kAppTitle),
                                   QString::fromUtf8("既に起動されています"));
}

void MainWindow::tellRefreshFailed(const std::string& reason)
{
    services_.messages.warning(QString::fromUtf8(kAppTitle), QString::fromUtf8(kFailureText) +
                                                                 QLatin1Char('\n') +
                                                                 QString::fromStdString(reason));
}

void MainWindow::showTrayIcon()
{
    services_.tray.show(windowIcon(), trayToolTip());
}

void MainWindow::hideTrayIcon()
{
    services_.tray.hide();
}

void MainWindow::setTrayTrouble(const std::string& line)
{
    // Kept because the tip is rebuilt from both lines; an empty line brings the "recording" text
    // back.
    troubleLine_ = QString::fromStdString(line);
    services_.tray.setToolTip(trayToolTip());
}

void MainWindow::setTrayUsage(const std::string& line)
{
    usageLine_ = QString::fromStdString(line);
    services_.tray.setToolTip(trayToolTip());
}

void MainWindow::openPanes()
{
    chartPane_->navigate(QStringLiteral("about:blank"));
    stripPane_->navigate(stripAddress());
}

void MainWindow::showChart(const PageAddress& page)
{
    chartPane_->navigate(PaneAddress{QString::fromStdString(page.path),
                                     QString::fromStdString(page.fragment),
                                     QString::fromStdString(page.chartDay)});
}

void MainWindow::runEvents()
{
    // Pending clicks and close requests are handled inside this call, so the caller's state may
    // have changed when it returns.
    QCoreApplication::processEvents();
}

void MainWindow::runLater(std::function<void()> step)
{
    // Runs once control is back in the event loop, and not at all if the window is destroyed
    // first.
    QTimer::singleShot(0, this, std::move(step));
}

void MainWindow::quit(bool everyLoop)
{
    // exit ends every nested loop of the thread, such as a message box's. In Qt 6, quit is a
    // request that closes the windows first, so closeEvent can still refuse it.
    if (everyLoop)
        QCoreApplication::exit(0);
    else
        QCoreApplication::quit();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyResizeRule();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // An X11 window manager adds its frame after the first showing: the outer size changes
    // with a move of the client area and no resize of it.
    if (frameGeometry().size() != sizedForOuter_)
        applyResizeRule();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising need not resize the window, so the rule has to be reached from here as well.
    if (event->type() == QEvent::WindowStateChange)
        applyResizeRule();
}

void MainWindow::applyResizeRule()
{
    if (windowState() & Qt::WindowMinimized) {
        // Only hide into the tray when the icon is there; otherwise the window would be lost.
        if (services_.tray.shown())
            hide();
        // Leaves before measuring, so the pane keeps the size it had before the window was
        // minimised.
        return;
    }
    const double tpp = twipsPerPixel();
    const QRect outer = frameGeometry();
    // Lets moveEvent skip plain moves. It starts as an invalid size, which no real frame equals.
    sizedForOuter_ = outer.size();
    // At 15 twips a pixel, a frame of 700 by 500 pixels is 10500 by 7500 twips and gives a pane of
    // 10400 by 6300.
    const PaneSize size = chartPaneSize(outer.width() * tpp, outer.height() * tpp);
    chartPane_->setWidthTwips(size.width);
    chartPane_->setHeightTwips(size.height);
}

}  // namespace kuvra
