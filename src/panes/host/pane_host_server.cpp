#include "panes/host/pane_host_server.h"

#include <QApplication>
#include <QAuthenticator>
#include <QBuffer>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "panes/host/chart_slimming.h"
#include "panes/host/pane_rules.h"
#include "panes/protocol/pane_address.h"
#include "panes/protocol/pane_host_protocol.h"
#include "platform/served_file.h"

namespace kuvra {
namespace {

// How long after its load the chart page is taken as painted.
constexpr int kDrawnAfterMs = 60;

const QByteArray kChartScheme = QByteArrayLiteral("kuvra-chart");

// A full chart page is about 1.4 MB and a picture a few dozen bytes; anything far larger is
// not the program's file and would only fill the helper's memory.
constexpr std::uint64_t kMaxPageBytes = 16 * 1024 * 1024;
constexpr std::uint64_t kMaxPictureBytes = 1024 * 1024;

// The strip's page: web addresses only, no new windows, and every other way out of the page
// (dialogs, the file chooser, permissions, certificates, logins) answered no without asking.
class StripPage final : public QWebEnginePage {
public:
    StripPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::certificateError, this,
                [](const QWebEngineCertificateError& error) {
                    QWebEngineCertificateError refused = error;  // shares the pending answer
                    refused.rejectCertificate();
                });
        connect(this, &QWebEnginePage::selectClientCertificate, this,
                [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
        connect(this, &QWebEnginePage::authenticationRequired, this,
                [](const QUrl&, QAuthenticator* login) { *login = QAuthenticator(); });
        connect(
            this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* login, const QString&) { *login = QAuthenticator(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool /*isMainFrame*/) override
    {
        return stripMayLoad(url);
    }
    QWebEnginePage* createWindow(WebWindowType /*type*/) override { return nullptr; }
    // A dialog would stop the page and float over the desktop; a looping prompt never ends.
    void javaScriptAlert(const QUrl& /*origin*/, const QString& /*text*/) override {}
    bool javaScriptConfirm(const QUrl& /*origin*/, const QString& /*text*/) override
    {
        return false;
    }
    bool javaScriptPrompt(const QUrl& /*origin*/, const QString& /*text*/, const QString& /*value*/,
                          QString* /*result*/) override
    {
        return false;
    }
    QStringList chooseFiles(FileSelectionMode /*mode*/, const QStringList& /*old*/,
                            const QStringList& /*types*/) override
    {
        return {};
    }
};

// The chart's page: our own page under the chart scheme, and nothing it links to.
class ChartPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool /*isMainFrame*/) override
    {
        return chartMayLoad(url);
    }
    QWebEnginePage* createWindow(WebWindowType /*type*/) override { return nullptr; }
};

void restrictForStrip(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // An unreachable page leaves the 25 px strip blank instead of squeezing an error page in.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

// The engine hands the view the tip under the pointer a moment after the pointer has moved,
// while Qt shows a tip from what the view holds when it asks: right after a tip has gone, Qt
// asks again within milliseconds, before the engine's answer, and would show nothing or the
// previous cell's tip. So the view's tip is followed here: a tip on the screen changes with it
// at once, and a new one shows after the usual delay while the pointer rests on the view.
class TipFollower final : public QObject {
public:
    explicit TipFollower(QWidget* view) : QObject(view), view_(view)
    {
        wakeUp_.setSingleShot(true);
        wakeUp_.setInterval(view->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
        connect(&wakeUp_, &QTimer::timeout, this, [this] { show(); });
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            if (QToolTip::isVisible())
                show();
            else if (!view_->toolTip().isEmpty())
                wakeUp_.start();
        } else if (event->type() == QEvent::Leave) {
            wakeUp_.stop();
        }
        return false;
    }

private:
    void show()
    {
        const QPoint pointer = QCursor::pos();
        if (view_->toolTip().isEmpty() || !view_->rect().contains(view_->mapFromGlobal(pointer)))
            QToolTip::hideText();
        else
            QToolTip::showText(pointer, view_->toolTip(), view_);
    }

    QWidget* view_;
    QTimer wakeUp_;
};

QWebEngineProfile* offTheRecordProfile(QObject* parent)
{
    auto* profile = new QWebEngineProfile(parent);  // no storage name: off the record
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return profile;
}

// Hands a served file to the engine as it asks for it, front to back and never more than its
// size when opened. Random access in name only, so that the engine sees its size and end.
class ServedFileDevice final : public QIODevice {
public:
    ServedFileDevice(std::unique_ptr<ServedFile> file, QObject* parent)
        : QIODevice(parent), file_(std::move(file)), size_(static_cast<qint64>(file_->size()))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override { return pos == offset_ && QIODevice::seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 wanted = std::min(size_ - offset_, maxSize);
        if (wanted <= 0)
            return 0;
        const std::ptrdiff_t got = file_->read(data, static_cast<std::size_t>(wanted));
        if (got <= 0) {
            size_ = offset_;  // it shrank, or failed: it ends here
            return got < 0 ? -1 : 0;
        }
        offset_ += got;
        return got;
    }
    qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

private:
    std::unique_ptr<ServedFile> file_;
    qint64 size_;
    qint64 offset_ = 0;
};

// The whole of `file` (the page is rewritten as a whole before it is loaded).
std::optional<QByteArray> readWhole(ServedFile& file)
{
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const std::ptrdiff_t got =
            file.read(bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

QUrl chartOriginUrl()
{
    return QUrl(QString::fromLatin1(kChartScheme + ':'));
}

}  // namespace

// Serves the chart pane's page (slimmed, see slimChartPage) and its two pictures under the
// chart scheme, read afresh for every request, and nothing else: no other name, no link, no
// FIFO or device in their place, nothing over its size cap, nothing asked for by another page.
class ChartSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setPage(const QString& pagePath) { pagePath_ = pagePath; }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto file = chartFileFor(job->requestUrl(), pagePath_);
        if (!file || job->requestMethod() != "GET" || !fromChartPage(*job, *file)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const bool page = file->kind == ChartFile::Kind::Page;
        ServedFileOpening opening = openServedFile(file->path.toUtf8().toStdString(),
                                                   page ? kMaxPageBytes : kMaxPictureBytes);
        if (!opening.file) {
            job->fail(opening.refusal == ServedFileRefusal::Missing
                          ? QWebEngineUrlRequestJob::UrlNotFound
                          : QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (!page) {
            job->reply(QByteArrayLiteral("image/gif"),
                       new ServedFileDevice(std::move(opening.file), job));
            return;
        }
        const auto text = readWhole(*opening.file);
        if (!text) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(slimChartPage(*text));
        job->reply(QByteArrayLiteral("text/html"), body);
    }

private:
    // The page is loaded by this host itself (no initiator), its pictures by the page (whose
    // origin is the bare scheme); a request from any other origin is not the chart's.
    static bool fromChartPage(const QWebEngineUrlRequestJob& job, const ChartFile& file)
    {
        const QUrl initiator = job.initiator();
        const bool chartOrigin = initiator == chartOriginUrl();
        return file.kind == ChartFile::Kind::Page ? initiator.isEmpty() || chartOrigin
                                                  : chartOrigin;
    }

    QString pagePath_;
};

QString chartScheme()
{
    return QString::fromLatin1(kChartScheme);
}

QUrl chartSchemeUrl(const QUrl& fileUrl)
{
    QUrl url = fileUrl;
    url.setScheme(chartScheme());
    return url;
}

void PaneHostServer::registerSchemes()
{
    QWebEngineUrlScheme scheme(kChartScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Like file: web pages may not load from it; the chart's page may load its own pictures.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PaneHostServer::PaneHostServer(Announce announce, bool remoteStrip, std::FILE* said,
                               QObject* parent)
    : QObject(parent), announce_(std::move(announce)), remoteStrip_(remoteStrip), said_(said)
{
    stillTimer_ = new QTimer(this);
    stillTimer_->setSingleShot(true);
    connect(stillTimer_, &QTimer::timeout, this, [this] { sendStill(); });
    chartProfile_ = offTheRecordProfile(this);
    stripProfile_ = offTheRecordProfile(this);
    chartScheme_ = new ChartSchemeHandler(this);
    chartProfile_->installUrlSchemeHandler(kChartScheme, chartScheme_);
}

PaneHostServer::~PaneHostServer()
{
    // The pages must go before the profiles they use.
    for (auto& [role, view] : views_)
        delete view;
    views_.clear();
}

QWebEngineView* PaneHostServer::view(PaneRole role, QSize initialSize)
{
    if (const auto it = views_.find(role); it != views_.end())
        return it->second;
    auto* view = new QWebEngineView;
    // Unmanaged, so that the window manager leaves it to be embedded into the program's window.
    view->setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // Embedded into the program's window, the view's own window is never the active one in
    // this process, and Qt shows tips only over an active window: the page's tips (a cell's
    // time, a day's totals) would never appear.
    view->setAttribute(Qt::WA_AlwaysShowToolTips);
    new TipFollower(view);
    QWebEnginePage* page = nullptr;
    if (role == PaneRole::Strip) {
        page = new StripPage(stripProfile_, view);
        restrictForStrip(page->settings());
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
            showStripBackground(ok && view->url() != QUrl(QStringLiteral("about:blank")));
        });
    } else {
        page = new ChartPage(chartProfile_, view);
        // The window shows the chart's last still until then; a frame's time after the load
        // (which waits for the canvases' pictures) the page has been drawn and painted.
        connect(view, &QWebEngineView::loadFinished, this, [this, view](bool) {
            QTimer::singleShot(kDrawnAfterMs, view, [this] {
                announce_(drawnLine(PaneRole::Chart));
                chartDrawn_ = true;
                stillTimer_->start(kStillAfterDrawnMs);
            });
        });
        view->installEventFilter(this);
    }
    view->setPage(page);
    view->setFocusPolicy(Qt::StrongFocus);
    view->move(-32000, -32000);
    if (initialSize.isValid())
        view->resize(initialSize);
    views_[role] = view;
    if (role == PaneRole::Strip)
        showStripBackground(false);
    view->show();
    announce_(windowLine(role, static_cast<quint64>(view->winId())));
    return view;
}

void PaneHostServer::navigate(PaneRole role, const PaneAddress& address)
{
    QUrl url = paneUrl(address, ++generation_);
    if (role == PaneRole::Strip && !remoteStrip_ && url != QUrl(QStringLiteral("about:blank"))) {
        if (!stripBlankSaid_)
            std::fprintf(said_,
                         "kuvra-pane: the web engine runs without its sandbox (as root), so the "
                         "strip pane stays blank instead of loading %s\n",
                         url.toDisplayString().toUtf8().constData());
        stripBlankSaid_ = true;
        url = QUrl(QStringLiteral("about:blank"));
    }
    if (role == PaneRole::Chart && url.isLocalFile()) {
        chartScheme_->setPage(QFileInfo(url.toLocalFile()).absoluteFilePath());
        url = chartSchemeUrl(url);
    }
    view(role)->setUrl(url);
}

bool PaneHostServer::eventFilter(QObject* watched, QEvent* event)
{
    // The program's window sizes the embedded view; a still of the old size is of no use.
    const auto chart = views_.find(PaneRole::Chart);
    if (event->type() == QEvent::Resize && chart != views_.end() && watched == chart->second &&
        chartDrawn_)
        stillTimer_->start(kStillAfterResizeMs);
    return QObject::eventFilter(watched, event);
}

void PaneHostServer::sendStill()
{
    const auto chart = views_.find(PaneRole::Chart);
    if (chart == views_.end() || !chartDrawn_)
        return;
    // The engine's own drawing of the view, not the screen: nothing that covers the window
    // on the screen is in it.
    const QImage picture =
        chart->second->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray pixels(reinterpret_cast<const char*>(picture.constBits()),
                            static_cast<qsizetype>(picture.sizeInBytes()));
    const QByteArray message =
        stillMessage(PaneRole::Chart, picture.width(), picture.height(), pixels);
    if (!message.isEmpty())
        announce_(message);
}

void PaneHostServer::showStripBackground(bool pageLoaded)
{
    // An empty strip (no page, or one that cannot be loaded) is the window's own colour, not a
    // white box; a page that loaded draws on the web's white as everywhere.
    stripLoaded_ = pageLoaded;
    const auto strip = views_.find(PaneRole::Strip);
    if (strip != views_.end())
        strip->second->page()->setBackgroundColor(pageLoaded ? QColor(Qt::white)
                                                             : stripBackground_);
}

void PaneHostServer::handle(const QByteArray& line)
{
    const auto command = parsePaneCommand(line);
    if (!command)
        return;
    switch (command->kind) {
    case PaneCommand::Kind::Quit:
        QApplication::quit();
        break;
    case PaneCommand::Kind::Navigate:
        navigate(command->role, command->address);
        break;
    case PaneCommand::Kind::Background:
        if (command->role == PaneRole::Strip) {
            stripBackground_ = QColor::fromRgb(command->rgb);
            showStripBackground(stripLoaded_);
        }
        break;
    case PaneCommand::Kind::Size:
        // Only a view not yet shown takes the size from here. Once the program's window has
        // embedded it, that window sizes it: a resize from this side would also move it back
        // to where this process last placed it, out of sight in the pane.
        if (views_.count(command->role) == 0)
            view(command->role, QSize(command->width, command->height));
        break;
    }
}

}  // namespace kuvra
