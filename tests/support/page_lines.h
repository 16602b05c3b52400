/*
 * Cuts a page's text into its CR LF lines and holds pieces of table markup, with labelCell()
 * building the label cell, grey for a weekend.
 */
#pragma once

#include <string>
#include <vector>

namespace kuvra::test {

// Splits a page at CR LF; `allEnded` turns false when some bytes follow the last CR LF or a
// lone CR or LF occurs.
inline std::vector<std::string> pageLines(const std::string& text, bool* allEnded = nullptr)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    bool ended = true;
    // "a\r\n" ends with `pos` at the text's size, so no empty last line is added; empty text gives
    // no lines and `allEnded` true.
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            ended = false;
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        // The search stops only at the pair, so "a\nb\r\n" gives the single line "a\nb", and this
        // check catches its lone LF.
        if (lines.back().find_first_of("\r\n") != std::string::npos)
            ended = false;
        pos = end + 2;
    }
    if (allEnded)
        *allEnded = ended;
    return lines;
}

inline const char* kPageHead =
    "<html><body topmargin=0 leftmargin=0><table border=0 cellspacing=0 cellpadding=0>";
inline const char* kPageEnd = "</table><a name=latest></body></html>";
inline const char* kRowStart = "<tr bgcolor=#D5E6FF height=19>";
inline const char* kRowEnd = "</tr><tr><td height=1></td></tr>";
inline const char* kEmptyCell = "<td width=2></td>";

inline std::string labelCell(const std::string& label, bool weekend)
{
    return std::string("<td><font style=\"color:") + (weekend ? "#888888" : "#2D394A") +
           "; font-size:13px; margin:2px;\">" + label + "</font></td>";
}

}  // namespace kuvra::test
