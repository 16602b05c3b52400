#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "chart/slot_map.h"
#include "platform/file_system.h"

namespace kuvra {

// What a reading of the log found besides what it stored.
struct LogReading {
    // How far the log was read, for the carry-over of what it gains afterwards.
    ReadMark mark;
    // The lines that are not records (see RecordLines): the compaction drops them.
    std::size_t notRecords = 0;
};

// Stores one log line: its first 12 characters (or all of it) as key, its last character (or
// nothing) as value, replacing what an earlier line stored under the same key.
void storeLine(SlotMap& map, std::string_view line);

// Reads the activity log at `path` into `map`. After every read of the file (a piece of a few
// thousand records) it calls `afterRead`, when given; when that returns false the loading stops
// there and the function returns false. Throws FileError when the log cannot be opened
// (Kind::NotFound when it does not exist) or a read fails; `map` then keeps what was read.
// `reading`, when given, receives what the reading found, as far as it got.
bool loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map,
                 const std::function<bool()>& afterRead = {}, LogReading* reading = nullptr);

// Reads every line of `file` into `map`, as above. Throws FileError when a read fails.
bool loadSlotMap(InputFile& file, SlotMap& map, const std::function<bool()>& afterRead = {},
                 LogReading* reading = nullptr);

}  // namespace kuvra
