#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart_page.h"
#include "chart/line_reader.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "support/faulty_file_system.h"
#include "support/page_lines.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::FaultyFileSystem;
using test::FileOp;
using test::StringInputFile;
using test::TempDir;

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<std::string> splitInChunks(const std::string& bytes, std::size_t chunk)
{
    std::vector<std::string> lines;
    LineReader reader;
    auto collect = [&lines](std::string_view line) { lines.emplace_back(line); };
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk)
        reader.feed(std::string_view(bytes).substr(pos, chunk), collect);
    reader.finish(collect);
    return lines;
}

class LineReading : public ::testing::TestWithParam<LinesCase> {};

// Every chunk size, so that a CR LF split between two reads is covered too.
TEST_P(LineReading, SameLinesWhereverTheReadsSplitTheBytes)
{
    for (std::size_t chunk : {1, 2, 3, 5, 7, 64}) {
        EXPECT_EQ(splitInChunks(GetParam().bytes, chunk), GetParam().lines) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Log, LineReading,
    ::testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"CrLf", "a\r\nbc\r\n", {"a", "bc"}},
        LinesCase{"LastLineWithoutEnd", "a\r\nbc", {"a", "bc"}},
        LinesCase{"LoneCr", "a\rb\r", {"a", "b"}},
        LinesCase{"LoneLf", "a\nb\nc\n", {"a", "b", "c"}},
        LinesCase{"LfAfterCrLf", "a\r\n\nb", {"a", "", "b"}},
        LinesCase{"LfCr", "a\n\rb", {"a", "", "b"}},
        LinesCase{"RecordsEndedByLf",
                  "2024020309051\n2024020309101\n",
                  {"2024020309051", "2024020309101"}},
        LinesCase{"LfInsideARecordLine", "20240203\n09051\r\n", {"20240203", "09051"}},
        LinesCase{"EmptyLines", "\r\n\r\rx", {"", "", "", "x"}},
        LinesCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}}, LinesCase{"OnlyCrLf", "\r\n", {""}},
        // What the rules use of a longer line: its first 12 and its last character.
        LinesCase{"ThirteenWhole", "2024020309051\r\n", {"2024020309051"}},
        LinesCase{"FourteenCut", "2024020309051 \r\n", {"202402030905 "}},
        LinesCase{"LongLinesCut",
                  "202402030905" + std::string(300, 'x') + "1\r" + std::string(40, 'y') + "\r\n" +
                      "123456789012345",
                  {"2024020309051", "yyyyyyyyyyyyy", "1234567890125"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// What a refresh on 3 February 2024 makes of a log of one line: the swap file's records and the
// page's cell of the day's 09:05 slot, by the path the program takes (a map made for the day,
// loaded from the file, then the page phase).
struct Outcome {
    std::string swap;
    std::string cell0905;  // the line where 09:05's cell stands in today's row
    std::size_t pageLines;
};

const LocalDateTime kLoadDay{2024, 2, 3, 14, 37, 12};

Outcome refreshOf(const std::string& log)
{
    SlotMap map(kLoadDay);
    StringInputFile in(log, 4);
    loadSlotMap(in, map);
    test::StringOutputFile page;
    test::StringOutputFile swap;
    writeChartPage(map, kLoadDay, page, swap, [] { return true; });
    const std::vector<std::string> lines = test::pageLines(page.text);
    // Today's row is the last: row start, label, then a cell a slot, with 09:05 the 110th.
    const std::size_t today = lines.size() - 1 - (1 + 1 + 288 + 1);
    return {swap.text, lines.at(today + 2 + 109), lines.size()};
}

struct CutCase {
    const char* name;
    std::string line;
    std::string swap;  // what the swap file holds afterwards
    std::string cell;  // today's 09:05 cell: a value that is no state is an empty cell
};

class LineCutting : public ::testing::TestWithParam<CutCase> {};

// The key is the line's first 12 characters and the value its last one, whatever lies between.
TEST_P(LineCutting, KeyIsFirstTwelveValueIsLastCharacter)
{
    const CutCase& c = GetParam();
    const Outcome out = refreshOf(c.line + "\r\n");
    EXPECT_EQ(out.swap, c.swap);
    EXPECT_EQ(out.cell0905, c.cell);
    EXPECT_EQ(out.pageLines, 26483u);
}

const std::string kEmpty0905 = test::kEmptyCell;
const std::string kImage0905 = "<td><img src=1.gif width=2 height=12 alt=09:05></td>";

INSTANTIATE_TEST_SUITE_P(
    Log, LineCutting,
    ::testing::Values(CutCase{"Thirteen", "2024020309051", "2024020309051\r\n", kImage0905},
                      CutCase{"LongerLineItsLastCharacter", "2024020309050 xyz 1",
                              "2024020309051\r\n", kImage0905},
                      CutCase{"ABlankIsNotAState", "2024020309051 ", "", kEmpty0905},
                      CutCase{"TwelveTheLastDigitOfTheKey", "202402030905", "", kEmpty0905},
                      CutCase{"TwelveWithAStateDigit", "202402030910", "2024020309100\r\n",
                              kEmpty0905},
                      CutCase{"ShortKeyDropped", "20240203", "", kEmpty0905},
                      CutCase{"EmptyLine", "", "", kEmpty0905},
                      CutCase{"NulBytesInTheKey",
                              std::string("20240203\0\0\0\0"
                                          "1",
                                          13),
                              "", kEmpty0905}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SlotMapLoading, TheLastRecordOfAKeyWins)
{
    SlotMap map(kLoadDay);
    StringInputFile log("2024020309050\r\n2024020309100\r\n2024020309051\r\n", 4);
    loadSlotMap(log, map);
    EXPECT_EQ(map.valueAt(kLoadDay, 9 * 12 + 1), "1");
    EXPECT_EQ(map.valueAt(kLoadDay, 9 * 12 + 2), "0");
    EXPECT_EQ(map.size(), 2u);
}

TEST(SlotMapLoading, MissingLogIsNotFoundAndLeavesTheMapEmpty)
{
    TempDir dir;
    SlotMap map(kLoadDay);
    try {
        loadSlotMap(nativeFileSystem(), dir.file("Kuvra.log"), map);
        FAIL() << "a missing log loaded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::NotFound);
    }
    EXPECT_TRUE(map.empty());
}

TEST(SlotMapLoading, AFailedReadKeepsWhatWasReadSoFar)
{
    TempDir dir;
    const std::string path = dir.file("Kuvra.log");
    test::writeFile(path, "2024020309050\r\n2024020309101\r\n2024020309150\r\n");
    FaultyFileSystem files(nativeFileSystem());
    files.maxReadSize = 30;  // the first read ends exactly after two records
    files.fail(FileOp::Read, 2, "", "Input/output error");
    SlotMap map(kLoadDay);
    EXPECT_THROW(loadSlotMap(files, path, map), FileError);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.valueAt(kLoadDay, 9 * 12 + 2), "1");
    EXPECT_EQ(map.valueAt(kLoadDay, 9 * 12 + 3), "");
}

}  // namespace
}  // namespace kuvra
