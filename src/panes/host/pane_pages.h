#pragma once

#include <QWebEnginePage>

class QWebEngineProfile;

namespace kuvra {

// The strip's page: web addresses only (stripMayLoad), no new windows, and every other way out
// of the page (dialogs, the file chooser, permissions, certificates, logins, full screen)
// answered no without asking. Its settings let it reach no local file and open no window, and
// an unreachable page leaves the strip blank instead of squeezing an error page in.
class StripPage final : public QWebEnginePage {
public:
    StripPage(QWebEngineProfile* profile, QObject* parent);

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
