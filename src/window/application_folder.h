#pragma once

#include <QString>

namespace kuvra {

// The application folder, with the system's native separators: the folder of the executable,
// or the per-user data folder when the program is installed for all users or its own folder is
// passed over. Chosen once per run, and said in one line on standard error when the folder
// beside the program is passed over or cannot be used. Empty when the system cannot tell (no
// QCoreApplication yet).
QString applicationFolder();

// True once the application folder can take the program's files. A folder that could not be
// made or given its pictures (a full or read-only home) is tried again on each call until it
// can, and then said so in one line; the choice itself is never changed.
bool applicationFolderReady();

// The strip's page from the settings file (kuvra.ini beside a portable copy, else the user's
// configuration folder's), read afresh at each call; empty when none is set. What the file
// gets wrong is said in one line on standard error, once until it changes.
QString stripAddressSetting();

}  // namespace kuvra
