// The program's command line: --help and --version answer, anything else is refused with the
// usage, and Qt's own options pass through to Qt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace kuvra {
namespace {

using Kind = CommandLineAction::Kind;

TEST(CommandLine, EachArgumentListGetsItsAnswer)
{
    struct Case {
        std::vector<std::string> arguments;
        Kind kind;
        int exitCode;
        std::string textStart;
    };
    const std::vector<Case> cases = {
        {{}, Kind::Run, 0, ""},
        {{"--help"}, Kind::Answer, 0, "Usage: kuvra"},
        {{"-h"}, Kind::Answer, 0, "Usage: kuvra"},
        {{"--version"}, Kind::Answer, 0, "kuvra 1.00\n"},
        {{"--bogus"}, Kind::Refused, 2, "kuvra: unknown argument '--bogus'\nUsage: kuvra"},
        {{"folder"}, Kind::Refused, 2, "kuvra: unknown argument 'folder'\n"},
        {{"--help", "extra"}, Kind::Refused, 2, "kuvra: unknown argument 'extra'\n"},
        {{"--version", "--bogus"}, Kind::Refused, 2, "kuvra: unknown argument '--bogus'\n"},
        // A session manager restarts the program with its session's id; Qt takes it.
        {{"-session", "10ab"}, Kind::Run, 0, ""},
        {{"-platform", "offscreen", "--version"}, Kind::Answer, 0, "kuvra 1.00\n"},
        {{"-display"}, Kind::Refused, 2, "kuvra: the option '-display' needs a value\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        const CommandLineAction action = readCommandLine(c.arguments, "1.00");
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_EQ(action.exitCode, c.exitCode);
        EXPECT_EQ(action.text.rfind(c.textStart, 0), 0u) << action.text;
        if (c.kind == Kind::Refused) {
            EXPECT_NE(action.text.find(usageText()), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kuvra
