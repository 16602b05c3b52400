#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kuvra {

// An option of a tool's command line, by its long name without the dashes.
struct ToolOption {
    std::string_view name;
    bool takesValue = false;
};

// A tool's command line read as the commands beside it read theirs: `--name value` and
// `--name=value`, `-h` for `--help`, `--` ending the options (what follows is an operand even
// when it begins with a dash), a lone `-` an operand. Options may come in any order, before or
// after the operands.
struct ToolArguments {
    std::vector<std::pair<std::string, std::string>> options;  // name and value, in order
    std::vector<std::string> operands;
    bool help = false;     // --help or -h
    bool version = false;  // --version
};

// Reads `arguments` (after the tool's name) against `options` (help and version are always
// known). False with `error` set to one line without its end when they cannot be read: an
// unknown option, a value missing or given to an option that takes none.
bool readToolArguments(const std::vector<std::string>& arguments,
                       const std::vector<ToolOption>& options, ToolArguments& read,
                       std::string& error);

}  // namespace kuvra
