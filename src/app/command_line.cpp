#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace kuvra {
namespace {

// Options that Qt's application object takes from the command line and removes before the
// program sees it; each is followed by its value. A session manager restarts a program with
// "-session ID", and a user may name the display or the platform.
constexpr std::array<std::string_view, 8> kQtOptionsWithValue = {
    "-session", "-display",    "-platform",        "-platformtheme",
    "-style",   "-stylesheet", "-qwindowgeometry", "-qwindowtitle"};

bool isQtOptionWithValue(std::string_view argument)
{
    return std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), argument) !=
           kQtOptionsWithValue.end();
}

CommandLineAction refusal(const std::string& why)
{
    return {CommandLineAction::Kind::Refused, "kuvra: " + why + "\n" + usageText(), 2};
}

}  // namespace

std::string usageText()
{
    return "Usage: kuvra [--help | --version]\n"
           "Records every five minutes whether the screen saver runs, into Kuvra.log, and shows\n"
           "the last 91 days as a chart. One copy runs per application folder; starting it again\n"
           "brings the running copy's window to the front.\n"
           "\n"
           "  -h, --help  show this text and end\n"
           "  --version   show the version and end\n";
}

CommandLineAction readCommandLine(const std::vector<std::string>& arguments,
                                  const std::string& version)
{
    std::optional<CommandLineAction> answer;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (isQtOptionWithValue(argument)) {
            if (i + 1 == arguments.size())
                return refusal("the option '" + argument + "' needs a value");
            ++i;
        } else if (argument == "--help" || argument == "-h") {
            answer = CommandLineAction{CommandLineAction::Kind::Answer, usageText(), 0};
        } else if (argument == "--version") {
            answer =
                CommandLineAction{CommandLineAction::Kind::Answer, "kuvra " + version + "\n", 0};
        } else {
            return refusal("unknown argument '" + argument + "'");
        }
    }
    return answer.value_or(CommandLineAction{});
}

}  // namespace kuvra
