#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The lines of the chart page, defined once: the page writer writes them, and the pane host lays
// out its canvas page with the same ones, so both change together. Each text here is one line
// without its line end.
namespace kuvra::page_lines {

// Every line of the page ends so.
inline constexpr std::string_view kLineEnd = "\r\n";

inline constexpr std::string_view kPageHead =
    "<html><body topmargin=0 leftmargin=0><table border=0 cellspacing=0 cellpadding=0>";
inline constexpr std::string_view kRowStart = "<tr bgcolor=#D5E6FF height=19>";
// After the row's last slot cell, with the one-pixel spacer row that parts the days.
inline constexpr std::string_view kRowEnd = "</tr><tr><td height=1></td></tr>";
// The anchor after the table scrolls a page shown at the fragment "latest" to its last row,
// today.
inline constexpr std::string_view kPageEnd = "</table><a name=latest></body></html>";
inline constexpr std::string_view kLatestFragment = "latest";

// The label cell: an opening, the day label "yyyy/mm/dd", kLabelEnd.
inline constexpr std::string_view kWeekendLabelStart =
    "<td><font style=\"color:#888888; font-size:13px; margin:2px;\">";
inline constexpr std::string_view kWeekdayLabelStart =
    "<td><font style=\"color:#2D394A; font-size:13px; margin:2px;\">";
inline constexpr std::string_view kLabelEnd = "</font></td>";
static_assert(kWeekendLabelStart.size() == 61 && kWeekdayLabelStart.size() == 61);

// Slot cells, one a line. A recorded slot is a picture:
//   kImageCellStart picture kImageWidth width kImageHeight height kImageLabel label kCellEnd
// ("<td><img src=1.gif width=2 height=12 alt=09:35></td>"); a slot without a record is
//   kEmptyCellStart width kCellEnd ("<td width=2></td>").
inline constexpr std::string_view kImageCellStart = "<td><img src=";
inline constexpr std::string_view kImageWidth = " width=";
inline constexpr std::string_view kImageHeight = " height=";
inline constexpr std::string_view kImageLabel = " alt=";
inline constexpr std::string_view kEmptyCellStart = "<td width=";
inline constexpr std::string_view kCellEnd = "></td>";

// The width of every slot cell and picture, and the height of a picture, in pixels.
inline constexpr std::string_view kBarWidth = "2";
inline constexpr std::string_view kBarHeight = "12";
// A state's picture is its digit followed by this, beside the page: "0.gif" and "1.gif".
inline constexpr std::string_view kPictureSuffix = ".gif";
// The slot label "hh:mm".
inline constexpr std::size_t kSlotLabelLength = 5;

// Where the variable characters of an image cell lie, counted from the line's start.
inline constexpr std::size_t kImageStateAt = kImageCellStart.size();
inline constexpr std::size_t kImageLabelAt =
    kImageStateAt + 1 + kPictureSuffix.size() + kImageWidth.size() + kBarWidth.size() +
    kImageHeight.size() + kBarHeight.size() + kImageLabel.size();
inline constexpr std::size_t kImageCellLength = kImageLabelAt + kSlotLabelLength + kCellEnd.size();
inline constexpr std::size_t kEmptyCellLength =
    kEmptyCellStart.size() + kBarWidth.size() + kCellEnd.size();

// The lines put together, without their line end.
inline std::string labelCell(std::string_view dayLabel, bool weekend)
{
    std::string line(weekend ? kWeekendLabelStart : kWeekdayLabelStart);
    line += dayLabel;
    line += kLabelEnd;
    return line;
}

inline std::string imageCell(char state, std::string_view slotLabel)
{
    std::string line(kImageCellStart);
    line += state;
    line += kPictureSuffix;
    line += kImageWidth;
    line += kBarWidth;
    line += kImageHeight;
    line += kBarHeight;
    line += kImageLabel;
    line += slotLabel;
    line += kCellEnd;
    return line;
}

inline std::string emptyCell()
{
    std::string line(kEmptyCellStart);
    line += kBarWidth;
    line += kCellEnd;
    return line;
}

}  // namespace kuvra::page_lines
