/*
 * Scans the page once from left to right for picture cells and builds a new page in which each
 * cell that parses completely is rewritten. The text between rewritten cells is copied in one
 * piece, so a cell that does not parse passes through unchanged. The parts read from a cell are
 * views into the page, which must outlive them.
 */
#include "platform/chart_slimming.h"

#include <string_view>

namespace kuvra {
namespace {

constexpr std::string_view kCellStart = "<td><img src=";
constexpr std::string_view kCellEnd = "></td>";

struct PictureCell {
    std::string_view source, width, height, label;
    std::size_t length = 0;  // of the whole cell in the page
};

bool isDigits(std::string_view text)
{
    // At most four digits, so 9999 is the largest size accepted.
    if (text.empty() || text.size() > 4)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A value may hold nothing that would end the attribute or the style's url() early.
bool isPlainValue(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c == ' ' || c == '>' || c == '<' || c == '"' || c == '\'' || c == '(' || c == ')' ||
            c == '\\' || c == '\r' || c == '\n' || c == '\t')
            return false;
    }
    return true;
}

// Reads "name=value " at `at`, the value running to the next blank (or to `end` for the last).
bool readAttribute(std::string_view text, std::size_t& at, std::string_view name,
                   std::string_view& value, char end)
{
    // The name is matched first, so the second substr() cannot begin past the end of the text,
    // which would throw.
    if (text.substr(at, name.size()) != name || text.substr(at + name.size(), 1) != "=")
        return false;
    const std::size_t start = at + name.size() + 1;
    const std::size_t stop = text.find(end, start);
    if (stop == std::string_view::npos)
        return false;
    value = text.substr(start, stop - start);
    // A blank is stepped over to reach the next name; a closing '>' is left in place because
    // kCellEnd begins with it.
    at = end == ' ' ? stop + 1 : stop;
    return true;
}

// The picture cell at the start of `text`, if it is one in the chart's own form.
bool readPictureCell(std::string_view text, PictureCell& cell)
{
    std::size_t at = kCellStart.size() - 4;  // at "src="
    if (!readAttribute(text, at, "src", cell.source, ' ') ||
        !readAttribute(text, at, "width", cell.width, ' ') ||
        !readAttribute(text, at, "height", cell.height, ' ') ||
        !readAttribute(text, at, "alt", cell.label, '>'))
        return false;
    if (text.substr(at, kCellEnd.size()) != kCellEnd)
        return false;
    // Each value ran to its end character whatever lay between, so a malformed cell may have
    // yielded text from later markup; these checks refuse it.
    if (!isPlainValue(cell.source) || !isDigits(cell.width) || !isDigits(cell.height) ||
        !isPlainValue(cell.label))
        return false;
    cell.length = at + kCellEnd.size();
    return true;
}

void append(QByteArray& out, std::string_view text)
{
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

// The width is used twice, for the cell and for its background: 20 by 10 becomes width=20 and
// center/20px 10px. The label can go unquoted because isPlainValue() has ruled out blanks and '>'.
void appendSlimCell(QByteArray& out, const PictureCell& cell)
{
    append(out, "<td width=");
    append(out, cell.width);
    append(out, " title=");
    append(out, cell.label);
    append(out, " style=\"background:url(");
    append(out, cell.source);
    append(out, ") no-repeat center/");
    append(out, cell.width);
    append(out, "px ");
    append(out, cell.height);
    append(out, "px\"></td>");
}

}  // namespace

QByteArray slimChartPage(const QByteArray& page)
{
    const std::string_view text(page.constData(), static_cast<std::size_t>(page.size()));
    QByteArray out;
    // Only a starting size: a rewritten cell is longer than the one it replaces, so the array may
    // grow.
    out.reserve(page.size());
    std::size_t done = 0;
    for (std::size_t at = text.find(kCellStart); at != std::string_view::npos;
         at = text.find(kCellStart, at)) {
        PictureCell cell;
        if (!readPictureCell(text.substr(at), cell)) {
            // Steps past the opening only, so that a good cell beginning inside the refused text
            // is still found. `done` stays behind, and the refused text is copied later with its
            // surroundings.
            at += kCellStart.size();
            continue;
        }
        append(out, text.substr(done, at - done));
        appendSlimCell(out, cell);
        at += cell.length;
        done = at;
    }
    append(out, text.substr(done));
    return out;
}

}  // namespace kuvra
