#pragma once

#include <string>
#include <string_view>

#include "chart/slot_map.h"
#include "platform/file_system.h"

namespace kuvra {

// Stores one log line: its first 12 characters (or all of it) as key, its last character (or
// nothing) as value, replacing what an earlier line stored under the same key.
void storeLine(SlotMap& map, std::string_view line);

// Reads the activity log at `path` into `map`. Throws FileError when the log cannot be opened
// (Kind::NotFound when it does not exist) or a read fails; `map` then keeps what was read.
void loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map);

// Reads every line of `file` into `map`. Throws FileError when a read fails.
void loadSlotMap(InputFile& file, SlotMap& map);

}  // namespace kuvra
