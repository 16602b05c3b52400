/*
 * Judges addresses and content types by their text alone, and maps a chart address to a local
 * file. Both load checks share the blank-page test. chartFileFor builds the addresses it would
 * accept from the page's own path and compares the request with them, so the path returned never
 * comes from the request; whether the file exists is not checked.
 */
#include "panes/host/pane_rules.h"

#include <QFileInfo>

#include "panes/host/chart_scheme.h"

namespace kuvra {
namespace {

bool isBlank(const QUrl& url)
{
    // Only scheme and path count, so "about:blank#top" is blank too.
    return url.scheme() == QLatin1String("about") &&
           (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
}

}  // namespace

bool stripMayLoad(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (isBlank(url))
        return true;
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool stripMayShowDocument(const QString& contentType)
{
    const QString type = contentType.trimmed().toLower();
    return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
}

bool chartMayLoad(const QUrl& url)
{
    return url.isValid() && (isBlank(url) || url.scheme() == chartScheme());
}

std::optional<ChartFile> chartFileFor(const QUrl& request, const QString& pagePath)
{
    // Query and fragment are not looked at: a page address ending in "?n=3" still finds its page.
    if (!request.isValid() || request.scheme() != chartScheme() || !request.host().isEmpty() ||
        !request.userInfo().isEmpty() || request.port() != -1 || pagePath.isEmpty())
        return std::nullopt;
    const QFileInfo page(pagePath);
    if (!page.isAbsolute())
        return std::nullopt;
    // Compared as decoded text, never cleaned: "..", "." or an encoded "/" cannot match.
    const QString asked = request.path(QUrl::FullyDecoded);
    const auto addressOf = [](const QString& path) {
        return QUrl::fromLocalFile(path).path(QUrl::FullyDecoded);
    };
    const QString pageFile = page.absoluteFilePath();
    if (asked == addressOf(pageFile))
        return ChartFile{ChartFile::Kind::Page, pageFile};
    // For the page "/d/p.html" these are "/d/0.gif" and "/d/1.gif".
    for (const QLatin1String name : {QLatin1String("0.gif"), QLatin1String("1.gif")}) {
        const QString picture = page.absolutePath() + QLatin1Char('/') + name;
        if (asked == addressOf(picture))
            return ChartFile{ChartFile::Kind::Picture, picture};
    }
    return std::nullopt;
}

}  // namespace kuvra
