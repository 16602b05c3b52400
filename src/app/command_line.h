#pragma once

#include <string>
#include <vector>

namespace kuvra {

// What the program's command line asks for. The program takes no arguments of its own: it runs
// on its application folder; --help and --version answer and end.
struct CommandLineAction {
    enum class Kind {
        Run,      // no arguments: start the program
        Answer,   // --help or --version: print `text` on standard output, exit 0
        Refused,  // anything else: print `text` on standard error, exit 2
    };
    Kind kind = Kind::Run;
    std::string text;  // the answer or the refusal with the usage, ending in a line end
    int exitCode = 0;
};

// `arguments` without the program's own name, in UTF-8; `version` as "1.00".
CommandLineAction readCommandLine(const std::vector<std::string>& arguments,
                                  const std::string& version);

// The usage, as --help prints it.
std::string usageText();

}  // namespace kuvra
