#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "chart/day_totals.h"
#include "chart/slot_map.h"
#include "platform/clock.h"

namespace kuvra {

// The chart page as the chart pane's engine is given it, made from the chart's own data: the
// slots of the 91 days ending with `today` and their day totals (chart/day_totals), laid out
// with the page writer's own lines (chart/page_lines.h) so that it draws as the page as written.
// Each day's row has its label, titled with that day's use tip, and one cell holding a canvas as
// wide as the row's slot cells and as high as a picture, which the engine places where the
// pictures were; today's canvas is marked. `script` (chartCanvasScript) comes first and hides
// the page until the call at the end has drawn every canvas from the pictures' own pixels, with
// the hour ruler and the legend above the rows, each cell's date, time and state being the tip
// under the pointer. A laid-out image cell costs the renderer about 8 KB, and drawing 26,208
// pictures one by one takes this engine seconds; the canvases cost next to nothing and are drawn
// in a few milliseconds.
std::string chartCanvasPage(const SlotMap& slots, const LocalDateTime& today,
                            std::string_view script);

// A day's use tip in the window's language: "使用 7時間25分 (09:05〜18:45)", the first use from
// the start of its slot and the last to the end of its own, or "使用なし".
QString dayUseTip(const DayTotals& day);

// The script of the canvas page, from the helper's resources (chart_canvas.js).
QByteArray chartCanvasScript();

// The day of a date key "yyyymmdd" (its time zero); nothing for anything else or a date that
// does not exist.
std::optional<LocalDateTime> dayOfDateKey(const QString& key);

}  // namespace kuvra
