#pragma once

#include <QByteArray>

namespace kuvra {

// The chart page as the pane host gives it to the web engine. Each run of slot cells
// ("<td><img src=S width=W height=H alt=L></td>" and "<td width=W></td>", one a line) becomes
// one cell holding a canvas as wide as the run and as high as the row, and a script at the end
// draws the same pictures S into it, W x H each in the middle of the row, where the cells were,
// with L as the tip under the pointer. A laid-out image cell costs the renderer about 8 KB, and
// the full chart has 26,208 of them; 91 canvases cost next to nothing. Everything else, and any
// cell in another form, stays as it is. The file on disk is not touched.
QByteArray slimChartPage(const QByteArray& page);

}  // namespace kuvra
