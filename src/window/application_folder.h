#pragma once

#include <QString>

namespace kuvra {

// The application folder, with the system's native separators: the folder of the executable,
// or the per-user data folder when the program is installed for all users.
// Empty when the system cannot tell (no QCoreApplication yet).
QString applicationFolder();

}  // namespace kuvra
