#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

#include "panes/protocol/pane_address.h"
#include "platform/clock.h"

class QWebEngineUrlRequestJob;

namespace kuvra {

// The name of the scheme under which the chart pane reads its page and pictures.
QString chartScheme();

// The address the chart pane's engine loads for the local page `fileUrl`: the same with the
// chart scheme.
QUrl chartSchemeUrl(const QUrl& fileUrl);

// Registers the chart scheme with the engine (call before QApplication).
void registerChartScheme();

// Serves the chart pane's page and its two pictures under the chart scheme, read afresh for
// every request, and nothing else: no other name, no link, no FIFO or device in their place,
// nothing over its size cap, nothing asked for by another page.
//
// The page is made from the chart's own data (see chartCanvasPage): the slots that the refresh
// wrote beside the page to the swap file (kChartSlotsFileName), for the 91 days ending with the
// refresh's day, which the window sends with the address. The swap file holds every charted slot
// as the page shows it, in the format of the log, so it is read by the chart's own loading. Where
// the page has no day, or its swap file cannot be read, the page goes to the engine as written.
class ChartSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Serves the chart page at `address` (a local path, with the day it charts) from now on, and
    // returns the address the engine loads for it: its path under the chart scheme, with the
    // fragment and the query "n=<generation>" (see paneUrl).
    QUrl show(const PaneAddress& address, int generation);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QString pagePath_;
    std::optional<LocalDateTime> day_;
};

}  // namespace kuvra
