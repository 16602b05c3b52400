#include "window/form1.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMoveEvent>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include "platform/twips.h"
#include "window/form_rules.h"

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
constexpr double kCommand1Left = 0, kCommand1Top = 0, kCommand1Width = 1575, kCommand1Height = 375;
constexpr double kWebBrowser1Left = 0, kWebBrowser1Top = 360;
constexpr double kWebBrowser1Width = 2415, kWebBrowser1Height = 975;
constexpr double kWebBrowser2Left = 1560, kWebBrowser2Top = 0;
constexpr double kWebBrowser2Width = 6015, kWebBrowser2Height = 375;

// Running pending events costs far more than a slot of the refresh; doing it at most this
// often keeps the window and the ticks serviced without slowing the refresh down.
constexpr auto kYieldInterval = std::chrono::milliseconds(2);

const char* const kFailureText = "グラフを更新できませんでした。";

}  // namespace

Form1::Form1(DesktopServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    initWindowResources();
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(QIcon(QStringLiteral(":/kuvra/kuvra.png")));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(background);
    setAutoFillBackground(true);

    layOutControls();
    startTimer1();

    QObject::connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    services_.tray.setMouseMessageHandler([this](int message) {
        // The icon's events arrive the way the window's mouse moves do: X = message in pixels.
        Form_MouseMove(0, 0, static_cast<float>(message * twipsPerPixel()), 0);
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, this,
                         [this](QSessionManager& manager) { onCommitData(manager); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { onAboutToQuit(); });
        app->installEventFilter(this);
    }
}

Form1::~Form1()
{
    services_.tray.setMouseMessageHandler({});
}

QString Form1::stripUrl()
{
    return QStringLiteral(KUVRA_STRIP_URL);
}

double Form1::twipsPerPixel() const
{
    return kuvra::twipsPerPixel(logicalDpiX());
}

void Form1::layOutControls()
{
    const double tpp = twipsPerPixel();
    const auto px = [tpp](double twips) { return twipsToPixels(twips, tpp); };
    resize(px(kClientWidth), px(kClientHeight));

    Command1 = new QPushButton(QString::fromUtf8("最新の情報に更新"), this);
    Command1->setGeometry(px(kCommand1Left), px(kCommand1Top), px(kCommand1Width),
                          px(kCommand1Height));

    WebBrowser1 = services_.panes.createPane(PaneRole::Chart, this);
    WebBrowser1->move(px(kWebBrowser1Left), px(kWebBrowser1Top));
    WebBrowser1->setWidth(kWebBrowser1Width);
    WebBrowser1->setHeight(kWebBrowser1Height);

    WebBrowser2 = services_.panes.createPane(PaneRole::Strip, this);
    WebBrowser2->move(px(kWebBrowser2Left), px(kWebBrowser2Top));
    WebBrowser2->setWidth(kWebBrowser2Width);
    WebBrowser2->setHeight(kWebBrowser2Height);

    setTabOrder(WebBrowser1, Command1);
    setTabOrder(Command1, WebBrowser2);
}

void Form1::startTimer1()
{
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    recorder_ =
        std::make_unique<Recorder>(services_.clock, services_.screenSaver, services_.files,
                                   Recorder::Hooks{
                                       .armTimer = [this](int delayMs) { Timer1->start(delayMs); },
                                       .tick = [this] { Timer1_Timer(); },
                                       .yield = [this] { yieldToEvents(); },
                                       .show =
                                           [this](const std::string& url) {
                                               WebBrowser1->Navigate(QString::fromStdString(url));
                                           },
                                   });
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { recorder_->timerFired(); });
    recorder_->startTicking();
}

bool Form1::Form_Load()
{
    if (services_.singleInstance.anotherInstanceRunning()) {
        services_.messages.information(QString::fromUtf8(kAppTitle),
                                       QString::fromUtf8("既に起動されています"));
        return false;
    }

    // The icon's "handle" is its cache key folded to 32 bits; the tray service gets the icon.
    const quint64 iconKey = windowIcon().cacheKey();
    TrayIconData =
        makeTrayIconData(static_cast<std::uint32_t>(winId()),
                         static_cast<std::uint32_t>(iconKey ^ (iconKey >> 32)), windowTitle());
    TrayResult = services_.tray.add(TrayIconData, windowIcon());

    recorder_->openFolder(services_.applicationFolder().toStdString());
    state_ = Lifecycle::Running;
    LogPath = QString::fromStdString(recorder_->paths().log);
    ChartPath = QString::fromStdString(recorder_->paths().chart);
    SwapPath = QString::fromStdString(recorder_->paths().swap);

    WebBrowser1->Navigate(QStringLiteral("about:blank"));
    WebBrowser2->Navigate(stripUrl());
    Command1_Click();
    return state_ != Lifecycle::Unloaded;
}

void Form1::yieldToEvents()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastYield_ < kYieldInterval)
        return;
    lastYield_ = now;
    QCoreApplication::processEvents();
}

void Form1::Command1_Click()
{
    if (state_ == Lifecycle::Created || state_ == Lifecycle::Unloaded)
        return;
    const RefreshResult result = recorder_->refresh();
    if (result.status == RefreshResult::Status::Queued)
        return;  // clicked during a refresh: the running one goes round once more
    if (state_ == Lifecycle::Confirmed) {
        requestClose(CloseRequest::RefreshStopped);
        return;
    }
    if (result.status == RefreshResult::Status::Failed) {
        services_.messages.warning(QString::fromUtf8(kAppTitle),
                                   QString::fromUtf8(kFailureText) + QLatin1Char('\n') +
                                       QString::fromStdString(result.error));
    }
}

void Form1::Timer1_Timer()
{
    // Nothing is recorded before start-up has opened the folder (nor by a second copy).
    recorder_->sample();
}

void Form1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Form1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // An X11 window manager adds its frame after the first showing: the outer size changes
    // with a move of the client area and no resize of it.
    if (frameGeometry().size() != sizedForOuter_)
        Form_Resize();
}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void Form1::Form_Resize()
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
    WebBrowser1->setWidth(size.width);
    WebBrowser1->setHeight(size.height);
}

}  // namespace kuvra
