/*
 * Tells local paths from URLs by the length of the parsed scheme, and builds the URL to load,
 * adding query and fragment to local files only.
 */
#include "panes/protocol/pane_address.h"

#include <QDir>

namespace kuvra {

bool isLocalPath(const QString& location)
{
    return QUrl(location).scheme().size() <= 1;
}

QUrl paneUrl(const PaneAddress& address, int generation)
{
    if (!isLocalPath(address.location))
        return QUrl(address.location);
    QUrl url = QUrl::fromLocalFile(QDir::fromNativeSeparators(address.location));
    url.setQuery(QStringLiteral("n=%1").arg(generation));
    if (!address.fragment.isEmpty())
        url.setFragment(address.fragment);
    return url;
}

}  // namespace kuvra
