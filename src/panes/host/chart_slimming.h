#pragma once

#include <QByteArray>

namespace kuvra {

// The chart page as the pane host gives it to the web engine. Each run of the page writer's
// slot cell lines (chart/page_lines.h) becomes one cell holding a canvas as wide as the run
// and as high as a picture, which the engine places where the pictures were. A script at the
// end loads each picture once and writes every canvas's pixels in one go from the pictures'
// own pixels; the slot label is the tip under the pointer. Each day's label gets the tip of
// that day's time in use and its first and last slot in use, from the cells of its row. A laid-out
// image cell costs the renderer about 8 KB, and drawing 26,208 pictures one by one takes this
// engine seconds; the canvases cost next to nothing and are drawn in a few milliseconds. The page
// stays unpainted until its canvases are drawn, so that no row shows without its cells. Everything
// else, and any line that is not the writer's, stays as it is; a page without any of the writer's
// slot cells is returned unchanged. The file on disk is not touched.
QByteArray slimChartPage(const QByteArray& page);

}  // namespace kuvra
