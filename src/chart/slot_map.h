#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace kuvra {

// Slot key text to the state text last recorded for it. An absent key reads as empty.
//
// A map made for a refresh (with the day it loads on) keeps the slot keys of the days from that
// day - 91 to that day + 1 in a flat table, one entry per slot: that covers every key the page
// phase can look up, also when the page phase starts after midnight. Lines under any other key
// are never looked up, so such a map does not keep them. A map made without a day keeps every
// key it is given.
class SlotMap {
public:
    using Entry = std::pair<std::string, std::string>;
    class const_iterator;

    // Keeps every key.
    SlotMap();
    // Keeps the slot keys of the days from `loadDay` - 91 to `loadDay` + 1 (its time is ignored).
    explicit SlotMap(const LocalDateTime& loadDay);

    // Stores `value` under `key`, replacing an earlier value; a present key is never an error.
    void store(std::string_view key, std::string_view value);
    // The value stored under `key`; empty when absent (or not kept by a map made for a day).
    std::string_view lookup(std::string_view key) const;
    // True when every key of the 91 days ending with `today` reads as it was stored.
    bool covers(const LocalDateTime& today) const;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t count(std::string_view key) const;
    // The value under `key`. Throws std::out_of_range when the key is absent.
    std::string at(std::string_view key) const;
    // Every kept entry: the table's slots in time order, then the other keys in no order.
    const_iterator begin() const;
    const_iterator end() const;

private:
    static constexpr int kWindowDays = 93;
    static constexpr int kSlots = 288;
    // The table index of a slot key of the window, or -1.
    int slotIndex(std::string_view key) const;
    // The window index of the day that 8 characters "yyyymmdd" name, or -1.
    int dayIndex(const char* date) const;
    std::string keyOfSlot(int index) const;

    bool windowed_ = false;
    LocalDateTime firstDay_{};
    int firstMonth_ = 0;  // year * 12 + month - 1 of the first day
    int monthCount_ = 0;
    int monthStart_[5] = {};  // window day index of day 1 of each month (may be negative)
    int monthLength_[5] = {};
    // 0: absent; 0x100 | c: the one-character value c.
    std::vector<std::uint16_t> table_;
    // Keys outside the table, and values of a length other than one.
    std::unordered_map<std::string, std::string> others_;
    std::size_t size_ = 0;
    // The date characters of the key placed last and their day index: only a cache.
    mutable std::uint64_t lastDate_ = 0;
    mutable int lastDayIndex_ = -1;
};

class SlotMap::const_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    const_iterator& operator++();
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const const_iterator& other) const
    {
        return slot_ == other.slot_ && other_ == other.other_;
    }

private:
    friend class SlotMap;
    const_iterator(const SlotMap& map, std::size_t slot,
                   std::unordered_map<std::string, std::string>::const_iterator other);
    void settle();

    const SlotMap* map_;
    std::size_t slot_;
    std::unordered_map<std::string, std::string>::const_iterator other_;
    Entry entry_;
};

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
    // True when one of the 13 characters at `text` is a CR.
    static bool hasCrIn13(const char* text)
    {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + 5, 8);
        constexpr std::uint64_t kCrs = 0x0D0D0D0D0D0D0D0DULL;
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        head ^= kCrs;
        tail ^= kCrs;
        // A zero byte (a CR before the xor) sets its high bit here.
        return (((head - kOnes) & ~head) | ((tail - kOnes) & ~tail)) & kHighs;
    }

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
void LineReader::feed(std::string_view bytes, OnLine&& onLine)
{
    std::size_t pos = 0;
    if (skipLf_ && !bytes.empty()) {
        skipLf_ = false;
        if (bytes[0] == '\n')
            pos = 1;
    }
    while (pos < bytes.size()) {
        // The common line, a 13-character record and CR LF, is recognised without a search.
        if (!hasPartial_ && bytes.size() - pos >= 15 && bytes[pos + 13] == '\r' &&
            bytes[pos + 14] == '\n' && !hasCrIn13(bytes.data() + pos)) {
            onLine(bytes.substr(pos, 13));
            pos += 15;
            continue;
        }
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
void LineReader::finish(OnLine&& onLine)
{
    if (hasPartial_)
        onLine(std::string_view(partial_));
    partial_.clear();
    hasPartial_ = false;
    skipLf_ = false;
}

}  // namespace kuvra
