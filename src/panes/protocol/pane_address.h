#pragma once

#include <QString>
#include <QUrl>

namespace kuvra {

// Where a pane is sent, one form on both sides of the channel: a location (a URL, or a local
// file's path) and, for a local file, the fragment it is shown at ("" for none) and, for the
// chart page, the last day it charts (the refresh's date as "yyyymmdd"; "" for none). They stay
// apart up to the URL the pane loads.
struct PaneAddress {
    QString location;
    QString fragment;
    QString chartDay = {};
    bool isEmpty() const { return location.isEmpty(); }
    bool operator==(const PaneAddress&) const = default;
};

// True when `location` is a local file's path rather than a URL. A scheme of one letter is a
// drive letter ("C:\..."), so that is a local path too.
bool isLocalPath(const QString& location);

// The file beside the chart page in which the refresh that wrote the page left every slot the
// page charts (its swap file, in the log's format): the helper draws the chart from it.
inline constexpr char kChartSlotsFileName[] = "Kuvra.swp";

// The URL a pane loads for `address`. A local path becomes a file URL with the address's
// fragment and a query "n=<generation>", so that a page rewritten on disk is loaded again even
// when the pane already shows that path (file URLs ignore the query). Anything with a scheme
// ("about:blank", "http://...") is taken as it stands.
QUrl paneUrl(const PaneAddress& address, int generation);

}  // namespace kuvra
