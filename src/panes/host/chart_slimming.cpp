#include "panes/host/chart_slimming.h"

#include <QString>

#include <optional>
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
        "cs.forEach(function(c,n){var s=c.dataset.cells,t=c.dataset.tips.split(' ');"
        "for(var k=0;k<s.length;k++){var d=s[k];if(d==='-'||pics[d])continue;"
        "var i=new Image();pics[d]=i;waiting++;"
        "i.onload=i.onerror=function(){if(--waiting===0)draw();};i.src=d+'@SUFFIX';}"
        "c.tips=t;c.onmousemove=function(){around(n);};});"
        // The tips: a transparent picture over the rows around the pointer, with an area of its
        // own for each recorded cell, titled with its label. Under the pointer there is always
        // the element whose title is the tip, as over the pictures of the page as written.
        // Made at the first hover, so that a page nobody points at has no picture at all.
        "var ov=null,mp=null,at=-1;"
        "function around(i){var rows=[],rs=[],l=1e9,r=-1e9,h='';"
        "if(!ov){ov=new Image();mp=document.createElement('map');mp.name='kuvra-tips';"
        "ov.src='data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';"
        "ov.useMap='#kuvra-tips';ov.alt='';ov.style.position='absolute';"
        "document.body.appendChild(mp);document.body.appendChild(ov);"
        "ov.onmousemove=function(e){for(var j=Math.max(at-1,0);j<=at+1&&j<cs.length;j++){"
        "var b=cs[j].getBoundingClientRect();"
        "if(e.clientY>=b.top&&e.clientY<b.bottom){if(j!==at)around(j);return;}}};}"
        "for(var j=i-1;j<=i+1;j++)if(j>=0&&j<cs.length){rows.push(cs[j]);"
        "rs.push(cs[j].getBoundingClientRect());}"
        "rs.forEach(function(b){l=Math.min(l,b.left);r=Math.max(r,b.right);});"
        "var top=rs[0].top;"
        "ov.style.left=(l+scrollX)+'px';ov.style.top=(top+scrollY)+'px';"
        "ov.style.width=(r-l)+'px';ov.style.height=(rs[rs.length-1].bottom-top)+'px';"
        "if(i!==at){at=i;rows.forEach(function(c,m){var s=c.dataset.cells,"
        "x0=rs[m].left-l,y=rs[m].top-top;"
        "for(var k=0;k<s.length;k++){if(s[k]==='-')continue;var x=x0+k*W;"
        "h+='<area shape=rect coords=\"'+x+','+y+','+(x+W)+','+(y+H)+'\" "
        "title=\"'+c.tips[k]+'\">';}});"
        "mp.innerHTML=h;}}"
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

// The day's totals as the cells of its row show them: the slots in use, and the labels of the
// first and the last of them.
struct RowUse {
    int usedSlots = 0;
    std::string_view first;
    std::string_view last;

    void add(const Cell& cell)
    {
        if (cell.state != '0')
            return;
        ++usedSlots;
        if (first.empty())
            first = cell.tip;
        last = cell.tip;
    }
};

// The date's tip, in the window's language: "使用 7時間25分 (09:05〜18:40)", or "使用なし".
QString useTip(const RowUse& use)
{
    if (use.usedSlots == 0)
        return QStringLiteral("使用なし");
    const int minutes = use.usedSlots * 5;
    QString tip = QStringLiteral("使用 ");
    if (minutes >= 60)
        tip += QString::number(minutes / 60) + QStringLiteral("時間");
    if (minutes % 60 != 0)
        tip += QString::number(minutes % 60) + QStringLiteral("分");
    tip += QStringLiteral(" (") + QString::fromLatin1(use.first.data(), use.first.size()) +
           QStringLiteral("〜") + QString::fromLatin1(use.last.data(), use.last.size()) +
           QStringLiteral(")");
    return tip;
}

// `text` as an attribute value of the ASCII page: every other character as a reference, so
// that the page needs no declared encoding.
std::string asciiAttribute(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c != u'"' && c != u'&' && c != u'<')
            out += static_cast<char>(c.unicode());
        else
            out += "&#" + std::to_string(c.unicode()) + ';';
    }
    return out;
}

// The length of the label cell line at the start of `text`, with its line end, if it is the
// page writer's own ("yyyy/mm/dd" in either style); 0 otherwise.
std::size_t labelLineLength(std::string_view text)
{
    if (!startsWith(text, 0, lines::kWeekdayLabelStart) &&
        !startsWith(text, 0, lines::kWeekendLabelStart))
        return 0;
    const std::size_t at = lines::kWeekdayLabelStart.size();
    const std::string_view label = text.substr(at, 10);
    if (label.size() != 10 || label[4] != '/' || label[7] != '/')
        return 0;
    for (const std::size_t digit : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(label[digit]))
            return 0;
    if (!startsWith(text, at + 10, lines::kLabelEnd) ||
        !startsWith(text, at + 10 + lines::kLabelEnd.size(), lines::kLineEnd))
        return 0;
    return at + 10 + lines::kLabelEnd.size() + lines::kLineEnd.size();
}

void append(QByteArray& out, std::string_view text)
{
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

// The label cell's attribute ` title="..."` with the tip of `use`.
QByteArray titleAttribute(const RowUse& use)
{
    return QByteArray::fromStdString(" title=\"" + asciiAttribute(useTip(use)) + "\"");
}

}  // namespace

QByteArray slimChartPage(const QByteArray& page)
{
    const std::string_view text(page.constData(), static_cast<std::size_t>(page.size()));
    QByteArray out;
    out.reserve(page.size() / 3);
    append(out, kHideScript);
    bool slimmed = false;
    // Where the title of the last label cell goes, until the cells of its row have been read.
    std::optional<qsizetype> titleAt;
    const auto giveTitle = [&out, &titleAt](const RowUse& use) {
        if (titleAt)
            out.insert(*titleAt, titleAttribute(use));
        titleAt.reset();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        // One line at a time; a run of slot cell lines becomes one canvas cell line.
        std::string cells;
        std::string tips;
        RowUse use;
        Cell cell;
        std::size_t end = at;
        while (readCell(text.substr(end), cell)) {
            if (!cells.empty())
                tips += ' ';
            cells += cell.state;
            tips += cell.tip;
            use.add(cell);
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
            giveTitle(use);
            slimmed = true;
            at = end;
            continue;
        }
        giveTitle(RowUse{});  // a label with no cell after it
        if (const std::size_t length = labelLineLength(text.substr(at)); length > 0) {
            // "<td", the title once the row's cells are read, and the rest of the line.
            append(out, "<td");
            titleAt = out.size();
            append(out, text.substr(at + 3, length - 3));
            at += length;
            continue;
        }
        std::size_t next = text.find(lines::kLineEnd, at);
        next = next == std::string_view::npos ? text.size() : next + lines::kLineEnd.size();
        append(out, text.substr(at, next - at));
        at = next;
    }
    giveTitle(RowUse{});
    if (!slimmed)
        return page;
    append(out, drawScript());
    return out;
}

}  // namespace kuvra
