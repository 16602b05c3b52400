#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_system.h"

namespace kuvra {

// Slot key text to the state text last recorded for it. An absent key reads as empty.
// Its nodes may come from an arena (a refresh drops the whole map at once); keys and values fit
// the strings' inline storage, so they never allocate.
using SlotMap = std::pmr::unordered_map<std::string, std::string>;

// Splits a byte stream into log lines: CR LF or a lone CR ends a line, LF alone is an ordinary
// character, the last line counts without a line end, and an ending CR LF adds no empty line.
class LineReader {
public:
    // Feeds the next bytes; calls onLine(std::string_view) for every line they complete.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& onLine);
    // The end of the input: the last line, if it had no line end.
    template <typename OnLine>
    void finish(OnLine&& onLine);

private:
    std::string partial_;
    bool hasPartial_ = false;
    bool skipLf_ = false;
};

// Stores one log line: its first 12 characters (or all of it) as key, its last character (or
// nothing) as value, replacing what an earlier line stored under the same key.
void storeLine(SlotMap& map, std::string_view line);

// Reads the activity log at `path` into `map`. Throws FileError when the log cannot be opened
// (Kind::NotFound when it does not exist) or a read fails; `map` then keeps what was read.
void loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map);

// Reads every line of `file` into `map`. Throws FileError when a read fails.
void loadSlotMap(InputFile& file, SlotMap& map);

template <typename OnLine>
void LineReader::feed(std::string_view bytes, OnLine&& onLine) {
    std::size_t pos = 0;
    if (skipLf_ && !bytes.empty()) {
        skipLf_ = false;
        if (bytes[0] == '\n') pos = 1;
    }
    while (pos < bytes.size()) {
        const std::size_t cr = bytes.find('\r', pos);
        if (cr == std::string_view::npos) {
            partial_.append(bytes.substr(pos));
            hasPartial_ = true;
            return;
        }
        const std::string_view piece = bytes.substr(pos, cr - pos);
        if (hasPartial_) {
            partial_.append(piece);
            onLine(std::string_view(partial_));
            partial_.clear();
            hasPartial_ = false;
        } else {
            onLine(piece);
        }
        pos = cr + 1;
        if (pos == bytes.size()) {
            skipLf_ = true;
        } else if (bytes[pos] == '\n') {
            ++pos;
        }
    }
}

template <typename OnLine>
void LineReader::finish(OnLine&& onLine) {
    if (hasPartial_) onLine(std::string_view(partial_));
    partial_.clear();
    hasPartial_ = false;
    skipLf_ = false;
}

}  // namespace kuvra
