#pragma once

#include <QString>

namespace kuvra {

// The folder that holds the program's executable, with the system's native separators.
// Empty when the system cannot tell (no QCoreApplication yet).
QString applicationFolder();

}  // namespace kuvra
