#include "panes/host/chart_slimming.h"

#include <string_view>
#include <vector>

namespace kuvra {
namespace {

constexpr std::string_view kPictureStart = "<td><img src=";
constexpr std::string_view kEmptyStart = "<td width=";
constexpr std::string_view kCellEnd = "></td>";
constexpr std::string_view kLineEnd = "\r\n";

// Draws every slot canvas from its cell list: each picture is loaded once (from the page's
// folder, as the cells would have loaded it) and drawn where its cell was, in the middle of
// the row's height; the cell's label is the canvas's tip under the pointer.
constexpr std::string_view kDrawScript =
    "<script>(function(){var p={};"
    "function pic(s){if(!p[s]){var i=new Image();p[s]={i:i,w:[]};i.onload=function(){"
    "p[s].w.forEach(function(f){f();});p[s].w=null;};i.src=s;}return p[s];}"
    "document.querySelectorAll('canvas[data-cells]').forEach(function(c){"
    "var g=c.getContext('2d'),x=0,spans=[];"
    "c.dataset.cells.split(' ').forEach(function(t){var f=t.split('|'),w=+f[1];"
    "if(f[0]){var h=+f[2],at=x,q=pic(f[0]),d=function(){"
    "g.drawImage(q.i,at,Math.floor((c.height-h)/2),w,h);};q.w?q.w.push(d):d();"
    "spans.push([at,at+w,f[3]]);}x+=w;});"
    "c.onmousemove=function(e){var r=c.getBoundingClientRect(),m=e.clientX-r.left,t='';"
    "spans.forEach(function(s){if(m>=s[0]&&m<s[1])t=s[2];});c.title=t;};});})();"
    "</script>";

struct Cell {
    std::string_view source, width, height, label;  // no source: an empty cell
    std::size_t length = 0;                         // of the whole cell in the page
};

bool isDigits(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A value may hold nothing that would end the attribute or the cell list early.
bool isPlainValue(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c == ' ' || c == '>' || c == '<' || c == '"' || c == '\'' || c == '|' || c == '&' ||
            c == '\\' || c == '\r' || c == '\n' || c == '\t')
            return false;
    }
    return true;
}

// Reads "name=value" at `at`, the value running to the next `end`; `at` lands after a blank
// end or on any other end.
bool readAttribute(std::string_view text, std::size_t& at, std::string_view name,
                   std::string_view& value, char end)
{
    if (text.substr(at, name.size()) != name || text.substr(at + name.size(), 1) != "=")
        return false;
    const std::size_t start = at + name.size() + 1;
    const std::size_t stop = text.find(end, start);
    if (stop == std::string_view::npos)
        return false;
    value = text.substr(start, stop - start);
    at = end == ' ' ? stop + 1 : stop;
    return true;
}

// The slot cell at the start of `text`, if it is one in the chart's own form:
// "<td><img src=S width=W height=H alt=L></td>" or "<td width=W></td>".
bool readCell(std::string_view text, Cell& cell)
{
    std::size_t at = 0;
    if (text.substr(0, kPictureStart.size()) == kPictureStart) {
        at = kPictureStart.size() - 4;  // at "src="
        if (!readAttribute(text, at, "src", cell.source, ' ') ||
            !readAttribute(text, at, "width", cell.width, ' ') ||
            !readAttribute(text, at, "height", cell.height, ' ') ||
            !readAttribute(text, at, "alt", cell.label, '>'))
            return false;
        if (!isPlainValue(cell.source) || !isDigits(cell.height) || !isPlainValue(cell.label))
            return false;
    } else if (text.substr(0, kEmptyStart.size()) == kEmptyStart) {
        at = 4;  // at "width="
        if (!readAttribute(text, at, "width", cell.width, '>'))
            return false;
    } else {
        return false;
    }
    if (!isDigits(cell.width) || text.substr(at, kCellEnd.size()) != kCellEnd)
        return false;
    cell.length = at + kCellEnd.size();
    return true;
}

void append(QByteArray& out, std::string_view text)
{
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

int number(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// One canvas cell in place of a run of slot cells: as wide as they were together, as high as
// the row, the cells listed as "S|W|H|L" (a picture) or "|W" (empty), blank-separated.
void appendCanvas(QByteArray& out, const std::vector<Cell>& run)
{
    int width = 0;
    int height = 0;
    for (const Cell& cell : run) {
        width += number(cell.width);
        if (!cell.source.empty() && number(cell.height) > height)
            height = number(cell.height);
    }
    append(out, "<td><canvas style=\"display:block\" width=");
    append(out, std::to_string(width));
    append(out, " height=19 data-cells=\"");
    for (std::size_t i = 0; i < run.size(); ++i) {
        const Cell& cell = run[i];
        if (i > 0)
            append(out, " ");
        append(out, cell.source);
        append(out, "|");
        append(out, cell.width);
        if (!cell.source.empty()) {
            append(out, "|");
            append(out, cell.height);
            append(out, "|");
            append(out, cell.label);
        }
    }
    append(out, "\"></canvas></td>");
}

}  // namespace

QByteArray slimChartPage(const QByteArray& page)
{
    const std::string_view text(page.constData(), static_cast<std::size_t>(page.size()));
    QByteArray out;
    out.reserve(page.size() / 2);
    std::size_t done = 0;
    std::size_t at = 0;
    bool slimmed = false;
    while ((at = text.find("<td", at)) != std::string_view::npos) {
        std::vector<Cell> run;
        std::size_t end = at;
        Cell cell;
        // A run: slot cells one after the other, each on its own line.
        while (readCell(text.substr(end), cell)) {
            run.push_back(cell);
            end += cell.length;
            if (text.substr(end, kLineEnd.size()) == kLineEnd &&
                text.substr(end + kLineEnd.size(), 3) == "<td")
                end += kLineEnd.size();
            else
                break;
            cell = Cell{};
        }
        if (run.empty()) {
            at += 3;
            continue;
        }
        // A line end taken after the run's last cell is given back.
        if (text.substr(end - kLineEnd.size(), kLineEnd.size()) == kLineEnd &&
            text.substr(end, 3) == "<td")
            end -= kLineEnd.size();
        append(out, text.substr(done, at - done));
        appendCanvas(out, run);
        slimmed = true;
        at = end;
        done = end;
    }
    const std::string_view rest = text.substr(done);
    const std::size_t bodyEnd = rest.rfind("</body>");
    if (!slimmed) {
        append(out, rest);
    } else if (bodyEnd == std::string_view::npos) {
        append(out, rest);
        append(out, kDrawScript);
    } else {
        append(out, rest.substr(0, bodyEnd));
        append(out, kDrawScript);
        append(out, rest.substr(bodyEnd));
    }
    return out;
}

}  // namespace kuvra
