#include "panes/host/chart_slimming.h"

#include <string>
#include <string_view>

#include "chart/page_lines.h"

namespace kuvra {
namespace {

namespace lines = page_lines;

// Written before the page: nothing is painted until the script at the end has drawn the
// canvases (or has given up), so no frame shows rows without their cells.
constexpr std::string_view kHideScript =
    "<script>document.documentElement.style.visibility='hidden';"
    "setTimeout(function(){document.documentElement.style.visibility='';},3000);</script>";

// Draws every slot canvas. data-cells holds one character a cell: the state whose picture
// the cell shows, or '-' for an empty cell; data-tips the cells' labels, blank-separated.
// Each picture is loaded once from the page's folder, as the cells would have loaded it, and
// read back as pixels at the cells' size; each canvas is then written with one putImageData.
// Where the pictures' pixels cannot be read, each cell is drawn with drawImage instead.
std::string drawScript()
{
    std::string script =
        "<script>(function(){"
        "var W=@W,H=@H,cs=document.querySelectorAll('canvas[data-cells]'),pics={},waiting=0;"
        "function show(){document.documentElement.style.visibility='';}"
        "function pixels(i){var k=document.createElement('canvas');k.width=W;k.height=H;"
        "var g=k.getContext('2d');g.drawImage(i,0,0,W,H);return g.getImageData(0,0,W,H).data;}"
        "function fill(c,px){var s=c.dataset.cells,n=s.length,g=c.getContext('2d'),"
        "im=g.createImageData(n*W,H),o=im.data,r=n*W*4;"
        "for(var k=0;k<n;k++){var p=px[s[k]];if(!p)continue;"
        "for(var y=0;y<H;y++){var t=y*r+k*W*4,f=y*W*4;"
        "for(var b=0;b<W*4;b++)o[t+b]=p[f+b];}}"
        "g.putImageData(im,0,0);}"
        "function each(c){var s=c.dataset.cells,g=c.getContext('2d');"
        "for(var k=0;k<s.length;k++){var q=pics[s[k]];"
        "if(q&&q.naturalWidth)g.drawImage(q,k*W,0,W,H);}}"
        "function draw(){try{var px={};"
        "try{for(var d in pics)if(pics[d].naturalWidth)px[d]=pixels(pics[d]);"
        "cs.forEach(function(c){fill(c,px);});}"
        "catch(e){cs.forEach(each);}}finally{show();}}"
        "cs.forEach(function(c){var s=c.dataset.cells,t=c.dataset.tips.split(' ');"
        "for(var k=0;k<s.length;k++){var d=s[k];if(d==='-'||pics[d])continue;"
        "var i=new Image();pics[d]=i;waiting++;"
        "i.onload=i.onerror=function(){if(--waiting===0)draw();};i.src=d+'@SUFFIX';}"
        "c.onmousemove=function(e){var k=Math.floor((e.clientX-c.getBoundingClientRect().left)/W);"
        "c.title=s[k]&&s[k]!=='-'?t[k]:'';};});"
        "if(waiting===0)draw();"
        "})();</script>";
    const auto put = [&script](std::string_view name, std::string_view value) {
        script.replace(script.find(name), name.size(), value);
    };
    put("@W", lines::kBarWidth);
    put("@H", lines::kBarHeight);
    put("@SUFFIX", lines::kPictureSuffix);
    return script;
}

struct Cell {
    char state = '-';        // the picture's state, '-' for an empty cell
    std::string_view tip;    // the slot label of a picture
    std::size_t length = 0;  // of the line with its line end
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWith(std::string_view text, std::size_t at, std::string_view part)
{
    return text.substr(at, part.size()) == part;
}

// The slot cell line at the start of `text`, with its line end, if it is one of the page
// writer's own: an empty cell, or the picture of a state "0" or "1" labelled "hh:mm".
bool readCell(std::string_view text, Cell& cell)
{
    std::size_t at = 0;
    const auto take = [&](std::string_view part) {
        if (!startsWith(text, at, part))
            return false;
        at += part.size();
        return true;
    };
    if (take(lines::kEmptyCellStart)) {
        if (!take(lines::kBarWidth) || !take(lines::kCellEnd) || !take(lines::kLineEnd))
            return false;
        cell = Cell{'-', {}, at};
        return true;
    }
    if (!take(lines::kImageCellStart) || at >= text.size())
        return false;
    const char state = text[at++];
    if ((state != '0' && state != '1') || !take(lines::kPictureSuffix) ||
        !take(lines::kImageWidth) || !take(lines::kBarWidth) || !take(lines::kImageHeight) ||
        !take(lines::kBarHeight) || !take(lines::kImageLabel))
        return false;
    const std::string_view label = text.substr(at, lines::kSlotLabelLength);
    if (label.size() != 5 || !isDigit(label[0]) || !isDigit(label[1]) || label[2] != ':' ||
        !isDigit(label[3]) || !isDigit(label[4]))
        return false;
    at += label.size();
    if (!take(lines::kCellEnd) || !take(lines::kLineEnd))
        return false;
    cell = Cell{state, label, at};
    return true;
}

void append(QByteArray& out, std::string_view text)
{
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QByteArray slimChartPage(const QByteArray& page)
{
    const std::string_view text(page.constData(), static_cast<std::size_t>(page.size()));
    QByteArray out;
    out.reserve(page.size() / 3);
    append(out, kHideScript);
    bool slimmed = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // One line at a time; a run of slot cell lines becomes one canvas cell line.
        std::string cells;
        std::string tips;
        Cell cell;
        std::size_t end = at;
        while (readCell(text.substr(end), cell)) {
            if (!cells.empty())
                tips += ' ';
            cells += cell.state;
            tips += cell.tip;
            end += cell.length;
        }
        if (!cells.empty()) {
            const int width =
                static_cast<int>(cells.size()) * std::stoi(std::string(lines::kBarWidth));
            append(out, "<td><canvas width=");
            append(out, std::to_string(width));
            append(out, " height=");
            append(out, lines::kBarHeight);
            append(out, " data-cells=\"");
            append(out, cells);
            append(out, "\" data-tips=\"");
            append(out, tips);
            append(out, "\"></canvas></td>");
            append(out, lines::kLineEnd);
            slimmed = true;
            at = end;
            continue;
        }
        std::size_t next = text.find(lines::kLineEnd, at);
        next = next == std::string_view::npos ? text.size() : next + lines::kLineEnd.size();
        append(out, text.substr(at, next - at));
        at = next;
    }
    if (!slimmed)
        return page;
    append(out, drawScript());
    return out;
}

}  // namespace kuvra
