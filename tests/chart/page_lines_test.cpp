// The page's line definitions: the put-together cells and the positions the writer fills in.
#include <gtest/gtest.h>

#include <string>

#include "chart/page_lines.h"

namespace kuvra {
namespace {

using namespace page_lines;

TEST(PageLines, CellsAreTheChartsOwnForm)
{
    EXPECT_EQ(imageCell('1', "09:35"), "<td><img src=1.gif width=2 height=12 alt=09:35></td>");
    EXPECT_EQ(imageCell('0', "23:55"), "<td><img src=0.gif width=2 height=12 alt=23:55></td>");
    EXPECT_EQ(emptyCell(), "<td width=2></td>");
    // The flag alone picks the colour, grey for true and dark for false; the two dates are a
    // Saturday and a Monday.
    EXPECT_EQ(
        labelCell("2024/02/03", true),
        "<td><font style=\"color:#888888; font-size:13px; margin:2px;\">2024/02/03</font></td>");
    EXPECT_EQ(
        labelCell("2024/02/05", false),
        "<td><font style=\"color:#2D394A; font-size:13px; margin:2px;\">2024/02/05</font></td>");
}

TEST(PageLines, FilledPositionsHoldTheStateAndTheLabel)
{
    const std::string cell = imageCell('1', "09:35");
    // Stops the test on a wrong length, because the next lines index into the cell at fixed
    // positions and a shorter string could be read past its end.
    ASSERT_EQ(cell.size(), kImageCellLength);
    EXPECT_EQ(cell[kImageStateAt], '1');
    EXPECT_EQ(cell.substr(kImageLabelAt, kSlotLabelLength), "09:35");
    EXPECT_EQ(emptyCell().size(), kEmptyCellLength);
}

}  // namespace
}  // namespace kuvra
