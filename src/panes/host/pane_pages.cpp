#include "panes/host/pane_pages.h"

#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "panes/host/pane_rules.h"

namespace kuvra {

namespace {

const QUrl& blankPage()
{
    static const QUrl blank(QStringLiteral("about:blank"));
    return blank;
}

}  // namespace

StripPage::StripPage(QWebEngineProfile* profile, QObject* parent, std::FILE* said)
    : QWebEnginePage(profile, parent), said_(said)
{
    connect(this, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& loading) { onLoadingChanged(loading); });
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
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* login, const QString&) { *login = QAuthenticator(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });

    QWebEngineSettings* rules = settings();
    rules->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    rules->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    rules->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    rules->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

StripPage::~StripPage()
{
    *alive_ = false;
}

void StripPage::onLoadingChanged(const QWebEngineLoadingInfo& loading)
{
    const QUrl loaded = loading.url();
    if (loaded == blankPage())
        return;
    // A load cut short by the next navigation ends with no status of its own here (the engine
    // reports only the next one), so every failure is the server's or the network's answer.
    const bool http = loading.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if (loading.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        // With the engine's error pages off, what is drawn of a failed load is the server's own
        // body: a 404 page, a proxy's notice. Nothing of it belongs in the strip.
        leavePage(loaded, http
                              ? QStringLiteral("answered HTTP %1").arg(loading.errorCode())
                              : QStringLiteral("cannot be loaded (%1)").arg(loading.errorString()));
        return;
    }
    if (loading.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
        return;
    // The document's type as the engine took it, asked in a world of our own that the page's
    // scripts cannot reach or redefine.
    runJavaScript(QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld,
                  [this, alive = alive_, loaded](const QVariant& type) {
                      if (!*alive || url() != loaded || stripMayShowDocument(type.toString()))
                          return;
                      leavePage(loaded, QStringLiteral("is no web page (%1)")
                                            .arg(type.toString().isEmpty()
                                                     ? QStringLiteral("of no known type")
                                                     : type.toString()));
                  });
}

void StripPage::leavePage(const QUrl& url, const QString& why)
{
    const QString line =
        QStringLiteral("kuvra-pane: the strip's page %1 %2; the strip shows no page")
            .arg(url.toDisplayString(), why);
    if (line != lastSaid_ && said_ != nullptr)
        std::fprintf(said_, "%s\n", line.toUtf8().constData());
    lastSaid_ = line;
    setUrl(blankPage());
}

bool StripPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                        bool /*isMainFrame*/)
{
    return stripMayLoad(url);
}

QWebEnginePage* StripPage::createWindow(WebWindowType /*type*/)
{
    return nullptr;
}

void StripPage::javaScriptAlert(const QUrl& /*origin*/, const QString& /*text*/) {}

bool StripPage::javaScriptConfirm(const QUrl& /*origin*/, const QString& /*text*/)
{
    return false;
}

bool StripPage::javaScriptPrompt(const QUrl& /*origin*/, const QString& /*text*/,
                                 const QString& /*value*/, QString* /*result*/)
{
    return false;
}

QStringList StripPage::chooseFiles(FileSelectionMode /*mode*/, const QStringList& /*old*/,
                                   const QStringList& /*types*/)
{
    return {};
}

bool ChartPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                        bool /*isMainFrame*/)
{
    return chartMayLoad(url);
}

QWebEnginePage* ChartPage::createWindow(WebWindowType /*type*/)
{
    return nullptr;
}

QWebEngineProfile* offTheRecordProfile(QObject* parent)
{
    auto* profile = new QWebEngineProfile(parent);  // no storage name: off the record
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return profile;
}

}  // namespace kuvra
