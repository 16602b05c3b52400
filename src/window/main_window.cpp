#include "window/main_window.h"

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

#include "platform/twips.h"
#include "window/window_rules.h"

#ifndef KUVRA_STRIP_URL
#error "KUVRA_STRIP_URL must be defined by the build"
#endif

// The icon is compiled into this library; its initialiser must be named to be linked in.
static void initWindowResources()
{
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
constexpr double kStripPaneLeft = 1560, kStripPaneTop = 0;
constexpr double kStripPaneWidth = 6015, kStripPaneHeight = 375;

const char* const kFailureText = "グラフを更新できませんでした。";

}  // namespace

MainWindow::MainWindow(DesktopServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    initWindowResources();
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/kuvra/kuvra.png")));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(background);
    setAutoFillBackground(true);

    layOutControls();
    startTickTimer();

    QObject::connect(refreshButton_, &QPushButton::clicked, this, [this] { runRefresh(); });
    services_.tray.setActivationHandler(
        [this](TrayActivation activation) { onTrayActivated(activation); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, this,
                         [this](QSessionManager& manager) { onCommitData(manager); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { onAboutToQuit(); });
        app->installEventFilter(this);
    }
}

MainWindow::~MainWindow()
{
    services_.tray.setActivationHandler({});
}

QString MainWindow::stripUrl()
{
    return QStringLiteral(KUVRA_STRIP_URL);
}

double MainWindow::twipsPerPixel() const
{
    return kuvra::twipsPerPixel(logicalDpiX());
}

void MainWindow::layOutControls()
{
    const double tpp = twipsPerPixel();
    const auto px = [tpp](double twips) { return twipsToPixels(twips, tpp); };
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

    setTabOrder(chartPane_, refreshButton_);
    setTabOrder(refreshButton_, stripPane_);
}

void MainWindow::startTickTimer()
{
    tickTimer_ = new QTimer(this);
    tickTimer_->setSingleShot(true);
    if (services_.makeAlarm) {
        alarm_ = services_.makeAlarm(WallClockAlarm::Handlers{
            .fired = [this] { recorder_->timerFired(); },
            .clockChanged = [this] { recorder_->clockChanged(); },
        });
    }
    // The one-second tick must land in its second; the check of the clock may come late.
    tickTimer_->setTimerType(alarm_ ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
    Recorder::Hooks hooks{
        .armTimer = [this](int delayMs) { tickTimer_->start(delayMs); },
        .tick = [this] { onTick(); },
        .refresh =
            RefreshJob::Hooks{
                .runEvents = [] { QCoreApplication::processEvents(); },
                .monotonicNow = [this] { return services_.timers.monotonicNow(); },
                .show =
                    [this](const PageAddress& page) {
                        chartPane_->navigate(PaneAddress{QString::fromStdString(page.path),
                                                         QString::fromStdString(page.fragment),
                                                         QString::fromStdString(page.chartDay)});
                    },
                .ended = [this](const RefreshResult& result) { onRefreshEnded(result); },
            },
        .machineClocks = services_.machineClocks,
    };
    if (alarm_)
        hooks.armAlarm = [this](std::int64_t wallMs) { alarm_->armAt(wallMs); };
    recorder_ = std::make_unique<Recorder>(services_.clock, services_.screenSaver, services_.files,
                                           std::move(hooks));
    QObject::connect(tickTimer_, &QTimer::timeout, this, [this] { recorder_->timerFired(); });
    recorder_->startTicking();
}

bool MainWindow::start()
{
    const QString folder = services_.applicationFolder();
    if (services_.singleInstance.anotherInstanceRunning()) {
        const bool shown =
            services_.instanceChannel != nullptr && services_.instanceChannel->askToShow();
        tell(
            "Kuvra: already running on " + folder.toStdString() +
            (shown ? "; its window is brought to the front" : "; the running copy did not answer"));
        services_.messages.information(QString::fromUtf8(kAppTitle),
                                       QString::fromUtf8("既に起動されています"));
        return false;
    }

    services_.tray.show(windowIcon(), trayToolTip());

    std::function<bool()> ready;
    if (services_.applicationFolderReady && !services_.applicationFolderReady()) {
        // A folder that takes files only later (a full home had no room for it) gets its chart
        // as soon as it does; the start-up refresh could not write it.
        ready = [this] {
            if (!services_.applicationFolderReady())
                return false;
            QTimer::singleShot(0, this, [this] { runRefresh(); });
            return true;
        };
    }
    recorder_->openFolder(folder.toStdString(), std::move(ready));
    state_ = Lifecycle::Running;
    // Later starts on this folder bring this window back instead of a second copy.
    if (services_.instanceChannel != nullptr &&
        !services_.instanceChannel->listen([this] { restoreWindow(); }))
        tell("Kuvra: a later start cannot bring this window to the front (no channel for it)");

    chartPane_->navigate(QStringLiteral("about:blank"));
    stripPane_->navigate(stripUrl());
    runRefresh();
    return state_ != Lifecycle::Unloaded;
}

void MainWindow::runRefresh()
{
    // The job owns the refresh to its end (a click during one only makes it go round once more)
    // and reports its end to onRefreshEnded.
    if (state_ != Lifecycle::Created && state_ != Lifecycle::Unloaded)
        recorder_->refresh();
}

void MainWindow::onRefreshEnded(const RefreshResult& result)
{
    if (const std::string notice = setAsideNotice(result); !notice.empty())
        std::fprintf(stderr, "Kuvra: %s\n", notice.c_str());
    if (result.status == RefreshResult::Status::Failed && state_ == Lifecycle::Running) {
        services_.messages.warning(QString::fromUtf8(kAppTitle),
                                   QString::fromUtf8(kFailureText) + QLatin1Char('\n') +
                                       QString::fromStdString(result.error));
    }
}

void MainWindow::onTick()
{
    // Nothing is recorded before start-up has opened the folder (nor by a second copy).
    recorder_->sample();
    // Once a second: a refresh's end, which appends the held records, is seen at the next tick.
    watchRecording();
}

QString MainWindow::trayToolTip() const
{
    QString tip = windowTitle();
    if (const auto& trouble = recordingWatch_.trouble())
        tip += QLatin1Char('\n') + QString::fromStdString(troubleToolTipLine(*trouble));
    return tip;
}

void MainWindow::watchRecording()
{
    const RecordingWatch::Change change =
        recordingWatch_.look(recorder_->waitingRecords(), recorder_->lastAppendError());
    switch (change) {
    case RecordingWatch::Change::None:
        return;
    case RecordingWatch::Change::Began:
        tell(troubleBeganLine(*recordingWatch_.trouble()));
        break;
    case RecordingWatch::Change::Recovered:
        tell(troubleRecoveredLine());
        break;
    case RecordingWatch::Change::Changed:
        break;
    }
    services_.tray.setToolTip(trayToolTip());
}

void MainWindow::tell(const std::string& line) const
{
    if (services_.tell)
        services_.tell(line);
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
    if (event->type() == QEvent::WindowStateChange)
        applyResizeRule();
}

void MainWindow::applyResizeRule()
{
    if (windowState() & Qt::WindowMinimized) {
        // Only hide into the tray when the icon is there; otherwise the window would be lost.
        if (services_.tray.shown())
            hide();
        return;
    }
    const double tpp = twipsPerPixel();
    const QRect outer = frameGeometry();
    sizedForOuter_ = outer.size();
    const PaneSize size = chartPaneSize(outer.width() * tpp, outer.height() * tpp);
    chartPane_->setWidthTwips(size.width);
    chartPane_->setHeightTwips(size.height);
}

}  // namespace kuvra
