#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/line_reader.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "support/faulty_file_system.h"
#include "support/slot_map_entries.h"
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
    ::testing::Values(LinesCase{"Empty", "", {}}, LinesCase{"CrLf", "a\r\nbc\r\n", {"a", "bc"}},
                      LinesCase{"LastLineWithoutEnd", "a\r\nbc", {"a", "bc"}},
                      LinesCase{"LoneCr", "a\rb\r", {"a", "b"}},
                      LinesCase{"LfIsAnOrdinaryCharacter", "a\nb\nc\n", {"a\nb\nc\n"}},
                      LinesCase{"LfAfterCrLf", "a\r\n\nb", {"a", "\nb"}},
                      LinesCase{"EmptyLines", "\r\n\r\rx", {"", "", "", "x"}},
                      LinesCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                      LinesCase{"OnlyCrLf", "\r\n", {""}},
                      // What the rules use of a longer line: its first 12 and its last character.
                      LinesCase{"ThirteenWhole", "2024020309051\r\n", {"2024020309051"}},
                      LinesCase{"FourteenCut", "2024020309051 \r\n", {"202402030905 "}},
                      LinesCase{"LongLinesCut",
                                "202402030905" + std::string(300, 'x') + "1\r" +
                                    std::string(40, 'y') + "\r\n" + "123456789012345",
                                {"2024020309051", "yyyyyyyyyyyyy", "1234567890125"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct CutCase {
    std::string line;
    std::string key;
    std::string value;
};

class LineCutting : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineCutting, KeyIsFirstTwelveValueIsLastCharacter)
{
    SlotMap map;
    storeLine(map, GetParam().line);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(test::entries(map).front().first, GetParam().key);
    EXPECT_EQ(test::entries(map).front().second, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Log, LineCutting,
                         ::testing::Values(CutCase{"2024020309051", "202402030905", "1"},
                                           CutCase{"2024020309051 ", "202402030905", " "},
                                           CutCase{"202402030910", "202402030910", "0"},
                                           CutCase{"202402030915", "202402030915", "5"},
                                           CutCase{"20240203", "20240203", "3"},
                                           CutCase{"", "", ""},
                                           CutCase{std::string("20240203\0\0\0\0x", 13),
                                                   std::string("20240203\0\0\0\0", 12), "x"}));

TEST(SlotMapLoading, TheLastRecordOfAKeyWins)
{
    SlotMap map;
    StringInputFile log("2024020309050\r\n2024020309100\r\n2024020309051\r\n", 4);
    loadSlotMap(log, map);
    EXPECT_EQ(test::valueAt(map, "202402030905"), "1");
    EXPECT_EQ(test::valueAt(map, "202402030910"), "0");
    EXPECT_EQ(map.size(), 2u);
}

TEST(SlotMapLoading, MissingLogIsNotFoundAndLeavesTheMapEmpty)
{
    TempDir dir;
    SlotMap map;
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
    SlotMap map;
    EXPECT_THROW(loadSlotMap(files, path, map), FileError);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(test::valueAt(map, "202402030910"), "1");
    EXPECT_FALSE(map.contains("202402030915"));
}

}  // namespace
}  // namespace kuvra
