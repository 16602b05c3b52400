#pragma once

#include <QByteArray>

namespace kuvra {

// The chart page as the pane host gives it to the web engine: every picture cell
// "<td><img src=S width=W height=H alt=L></td>" becomes a cell that shows the same picture S,
// drawn W x H pixels in its middle, as the cell's background, with L as its tip. A laid-out
// image box costs the renderer about 8 KB, and the full chart has 26,208 of them; a background
// costs next to nothing. Everything else, and any picture cell in another form, is left as it is.
// The file on disk is not touched: the host rewrites only what it hands to the engine.
QByteArray slimChartPage(const QByteArray& page);

}  // namespace kuvra
