#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_primitives.h"

namespace kuvra {

// How many copies of the log a refresh keeps when it sets lines aside: the newest under the
// backup's own name, the earlier ones numbered from 1, newest first.
inline constexpr std::size_t kKeptLogBackups = 5;

// The name of the `number`th earlier backup beside `backup` (a path or a name):
// "Kuvra.log.bak" -> "Kuvra.log.1.bak"; a name without ".bak" takes ".1" at its end. 0 is
// `backup` itself.
std::string numberedLogBackup(const std::string& backup, std::size_t number);

// Frees the name `backup` for a new copy of the log without losing the one that stands there:
// each earlier backup moves one number up, and the one that would pass `kept` in all is removed.
// Returns the paths of the earlier backups after the move, newest first (empty when `backup` was
// free). Something other than a regular file at one of the names stops it before any name
// changes: FileError, and the backups are left as they were.
std::vector<std::string> makeRoomForLogBackup(FilePrimitives& files, const std::string& backup,
                                              std::size_t kept = kKeptLogBackups);

}  // namespace kuvra
