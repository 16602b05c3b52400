#pragma once

namespace kuvra {

// True when the program runs as root (Linux) or as an elevated administrator (Windows);
// false when the system cannot tell.
bool runningAsSuperuser();

}  // namespace kuvra
