#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kuvra {

// What the strip pane may load, in its main frame or any other: a web page over http or https,
// or the blank page. Local files, the chart scheme, data and script addresses are refused.
bool stripMayLoad(const QUrl& url);

// Whether the strip shows a document the engine has loaded, by its type (document.contentType):
// only a web page, HTML or XHTML. A text file, a picture or anything else shown bare is no
// strip's page; an unknown type neither.
bool stripMayShowDocument(const QString& contentType);

// What the chart pane may load: a page under the chart scheme, or the blank page.
bool chartMayLoad(const QUrl& url);

struct ChartFile {
    enum class Kind {
        Page,
        Picture
    };
    Kind kind = Kind::Page;
    QString path;  // local path, as the system names it
};

// The file that `request` (an address under the chart scheme) reads while the chart pane shows
// the page at the local path `pagePath`: that page itself, or "0.gif" or "1.gif" beside it,
// named exactly. Nothing for any other name (the log and the lock among them), a folder above,
// below or beside, or an address in any other form.
std::optional<ChartFile> chartFileFor(const QUrl& request, const QString& pagePath);

}  // namespace kuvra
