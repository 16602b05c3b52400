#pragma once

#include <string>

namespace kuvra {

// True when another process holds the system's lock on the file `path`, as the running program
// does on its single-instance lock file for as long as it runs. False when no process does, and
// when the file is missing, is not a regular file or cannot be opened (nothing to tell).
bool fileLockHeldElsewhere(const std::string& path);

}  // namespace kuvra
