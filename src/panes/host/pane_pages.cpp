#include "panes/host/pane_pages.h"

#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "panes/host/pane_rules.h"

namespace kuvra {

StripPage::StripPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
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
