#include "platform/web_engine_pane.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kuvra {
namespace {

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

}  // namespace

WebEnginePane::WebEnginePane(PaneRole role, QWidget* parent) : BrowserPane(parent), role_(role)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ensureView();
}

WebEnginePane::~WebEnginePane()
{
    // The page must go before the profile it uses.
    delete view_;
    view_ = nullptr;
}

void WebEnginePane::ensureView()
{
    if (view_ != nullptr)
        return;
    if (profile_ == nullptr)
        profile_ = new QWebEngineProfile(this);  // no storage name: off the record
    view_ = new QWebEngineView(this);
    QWebEnginePage* page = role_ == PaneRole::Strip ? new StripPage(profile_, view_)
                                                    : new QWebEnginePage(profile_, view_);
    if (role_ == PaneRole::Strip)
        restrictForStrip(page->settings());
    view_->setPage(page);
    view_->setFocusPolicy(Qt::StrongFocus);
    layout()->addWidget(view_);
    setFocusProxy(view_);
}

void WebEnginePane::load(const QString& address)
{
    ensureView();
    view_->setUrl(paneUrl(address, ++generation_));
}

BrowserPane* WebEnginePaneFactory::createPane(PaneRole role, QWidget* parent)
{
    return new WebEnginePane(role, parent);
}

}  // namespace kuvra
