#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "chart/slot_map.h"
#include "platform/file_system.h"

namespace kuvra {

// Stores one log line: its first 12 characters (or all of it) as key, its last character (or
// nothing) as value, replacing what an earlier line stored under the same key.
void storeLine(SlotMap& map, std::string_view line);

// Reads the activity log at `path` into `map`. After every read of the file (a piece of a few
// thousand records) it calls `afterRead`, when given; when that returns false the loading stops
// there and the function returns false. Throws FileError when the log cannot be opened
// (Kind::NotFound when it does not exist) or a read fails; `map` then keeps what was read.
bool loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map,
                 const std::function<bool()>& afterRead = {});

// Reads every line of `file` into `map`, as above. Throws FileError when a read fails.
bool loadSlotMap(InputFile& file, SlotMap& map, const std::function<bool()>& afterRead = {});

}  // namespace kuvra
