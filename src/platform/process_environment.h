#pragma once

#include <string>
#include <vector>

namespace kuvra {

// The program's arguments after its name, as UTF-8 whatever the system's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The environment variable `name` as UTF-8; empty when it is unset.
std::string environmentVariable(const char* name);

}  // namespace kuvra
