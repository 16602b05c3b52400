#pragma once

#include <QString>
#include <QUrl>

namespace kuvra {

// Where a pane is sent: a location (a URL, or a local file's path) and, for a local file, the
// fragment it is shown at ("" for none). The two stay apart up to the URL the pane loads.
struct PaneAddress {
    QString location;
    QString fragment;
    bool isEmpty() const { return location.isEmpty(); }
    bool operator==(const PaneAddress&) const = default;
};

// True when `location` is a local file's path rather than a URL. A scheme of one letter is a
// drive letter ("C:\..."), so that is a local path too.
bool isLocalPath(const QString& location);

// The URL a pane loads for `address`. A local path becomes a file URL with the address's
// fragment and a query "n=<generation>", so that a page rewritten on disk is loaded again even
// when the pane already shows that path (file URLs ignore the query). Anything with a scheme
// ("about:blank", "http://...") is taken as it stands.
QUrl paneUrl(const PaneAddress& address, int generation);

}  // namespace kuvra
