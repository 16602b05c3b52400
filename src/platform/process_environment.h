#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kuvra {

// The program's arguments after its name, as UTF-8 whatever the system's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The environment variable `name` as UTF-8; empty when it is unset.
std::string environmentVariable(const char* name);

// Writes `bytes` to the standard output as they are, with no line end translated, so that a
// tool prints the same bytes on every system. False when the output cannot take them.
bool writeStandardOutput(std::string_view bytes);

}  // namespace kuvra
