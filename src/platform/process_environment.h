#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kuvra {

// The program's arguments after its name, as UTF-8 whatever the system's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The environment variable `name` as UTF-8; empty when it is unset.
std::string environmentVariable(const char* name);

// The path of the running program's own executable file, in UTF-8, links resolved; empty when
// the system does not tell.
std::string executablePath();

// Writes `bytes` to the standard output as they are, with no line end translated, so that a
// tool prints the same bytes on every system. False when the output cannot take them.
bool writeStandardOutput(std::string_view bytes);

}  // namespace kuvra
