#pragma once

#include <QWebEnginePage>

#include <cstdio>
#include <memory>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace kuvra {

// The strip's page: web addresses only (stripMayLoad), no new windows, and every other way out
// of the page (dialogs, the file chooser, permissions, certificates, logins, full screen)
// answered no without asking. Its settings let it reach no local file and open no window, and
// an unreachable page leaves the strip blank instead of squeezing an error page in. A page that
// answers with an HTTP error (its body is the server's error page) or is no web page (a text
// file, a picture) is left for the blank page as soon as its load ends, said once on `said`.
class StripPage final : public QWebEnginePage {
public:
    StripPage(QWebEngineProfile* profile, QObject* parent, std::FILE* said = stderr);
    ~StripPage() override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    // A dialog would stop the page and float over the desktop; a looping prompt never ends.
    void javaScriptAlert(const QUrl& origin, const QString& text) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old,
                            const QStringList& types) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& loading);
    // Goes to the blank page instead of `url`, and says why once for that address and reason.
    void leavePage(const QUrl& url, const QString& why);

    std::FILE* said_;
    QString lastSaid_;
    // Cleared when the page goes: the engine may answer a pending script during its destruction.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The chart's page: our own page under the chart scheme (chartMayLoad), and nothing it links to.
class ChartPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// A profile that keeps nothing (off the record) and downloads nothing.
QWebEngineProfile* offTheRecordProfile(QObject* parent);

}  // namespace kuvra
