#include "app/tool_options.h"

#include <algorithm>

namespace kuvra {

bool readToolArguments(const std::vector<std::string>& arguments,
                       const std::vector<ToolOption>& options, ToolArguments& read,
                       std::string& error)
{
    read = ToolArguments{};
    error.clear();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            read.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h") {
            read.help = true;
            continue;
        }
        if (argument[1] != '-') {
            error = "unknown option " + argument;
            return false;
        }
        const std::size_t equals = argument.find('=');
        const std::string name =
            argument.substr(2, equals == std::string::npos ? equals : equals - 2);
        const bool joined = equals != std::string::npos;
        const auto known =
            std::find_if(options.begin(), options.end(),
                         [&](const ToolOption& option) { return option.name == name; });
        const bool helpOrVersion = name == "help" || name == "version";
        if (known == options.end() && !helpOrVersion) {
            error = "unknown option --" + name;
            return false;
        }
        if (helpOrVersion || !known->takesValue) {
            if (joined) {
                error = "--" + name + " takes no value";
                return false;
            }
            if (name == "help")
                read.help = true;
            else if (name == "version")
                read.version = true;
            else
                read.options.emplace_back(name, std::string());
            continue;
        }
        if (joined) {
            read.options.emplace_back(name, argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            read.options.emplace_back(name, arguments[++i]);
        } else {
            error = "--" + name + " needs a value";
            return false;
        }
    }
    return true;
}

}  // namespace kuvra
