#include "panes/host/pane_host_server.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include "panes/host/chart_slimming.h"
#include "panes/pane_host_protocol.h"

namespace kuvra {
namespace {

const QByteArray kChartScheme = QByteArrayLiteral("kuvra-chart");

// The strip's page: web addresses only, no local files, no new windows.
class StripPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool /*isMainFrame*/) override
    {
        const QString scheme = url.scheme();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
               scheme == QLatin1String("about");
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

bool isPage(const QString& path)
{
    return path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

}  // namespace

// Serves the chart's folder under the chart scheme: the page slimmed (see slimChartPage), the
// pictures and anything else as they are on disk, read afresh for every request. Nothing
// outside the folder of the page last shown is served.
class ChartSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setFolder(const QString& folder) { folder_ = folder; }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        QUrl asFile = job->requestUrl();
        asFile.setScheme(QStringLiteral("file"));
        const QString path = asFile.toLocalFile();
        const QFileInfo info(path);
        if (folder_.isEmpty() || info.absolutePath() != folder_) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        if (isPage(path)) {
            body->setData(slimChartPage(file.readAll()));
            job->reply(QByteArrayLiteral("text/html"), body);
            return;
        }
        body->setData(file.readAll());
        job->reply(
            QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name().toLatin1(),
            body);
    }

private:
    QString folder_;
};

QUrl chartSchemeUrl(const QUrl& fileUrl)
{
    QUrl url = fileUrl;
    url.setScheme(QString::fromLatin1(kChartScheme));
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

PaneHostServer::PaneHostServer(Announce announce, QObject* parent)
    : QObject(parent), announce_(std::move(announce))
{
    profile_ = new QWebEngineProfile(this);  // no storage name: off the record
    chartScheme_ = new ChartSchemeHandler(this);
    profile_->installUrlSchemeHandler(kChartScheme, chartScheme_);
}

PaneHostServer::~PaneHostServer()
{
    // The pages must go before the profile they use.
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
    QWebEnginePage* page = role == PaneRole::Strip ? new StripPage(profile_, view)
                                                   : new QWebEnginePage(profile_, view);
    if (role == PaneRole::Strip)
        restrictForStrip(page->settings());
    view->setPage(page);
    view->setFocusPolicy(Qt::StrongFocus);
    view->move(-32000, -32000);
    if (initialSize.isValid())
        view->resize(initialSize);
    views_[role] = view;
    view->show();
    announce_(windowLine(role, static_cast<quint64>(view->winId())));
    return view;
}

void PaneHostServer::navigate(PaneRole role, const QString& address)
{
    QUrl url = paneUrl(address, ++generation_);
    if (role == PaneRole::Chart && url.isLocalFile()) {
        chartScheme_->setFolder(QFileInfo(url.toLocalFile()).absolutePath());
        url = chartSchemeUrl(url);
    }
    view(role)->setUrl(url);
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
