#include "chart/slot_map.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kuvra {

namespace {

constexpr std::size_t kReadBufferSize =
    64 * 1024;  // heap-sized: reused, not faulted in per refresh
constexpr std::size_t kKeyLength = 12;
constexpr std::uint16_t kPresent = 0x100;

// Every character once, so a one-character value can be handed out as a view.
constexpr std::array<char, 256> kCharacters = [] {
    std::array<char, 256> all{};
    for (int c = 0; c < 256; ++c)
        all[static_cast<std::size_t>(c)] = static_cast<char>(c);
    return all;
}();

// The value of `count` decimal digits at `text`, or -1 when one of them is not a digit.
int digitsAt(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit > 9)
            return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

bool before(const LocalDateTime& a, const LocalDateTime& b)
{
    if (a.year != b.year)
        return a.year < b.year;
    if (a.month != b.month)
        return a.month < b.month;
    return a.day < b.day;
}

void putTwoDigits(std::string& out, int value)
{
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

SlotMap::SlotMap() = default;

SlotMap::SlotMap(const LocalDateTime& loadDay)
    : windowed_(true), firstDay_(addDays(loadDay, -91)),
      table_(static_cast<std::size_t>(kWindowDays * kSlots))
{
    // The months the window touches, with the window index of each month's first day, so that a
    // key's date is placed by arithmetic alone.
    firstMonth_ = firstDay_.year * 12 + firstDay_.month - 1;
    for (int index = 0; index < kWindowDays; ++index) {
        const LocalDateTime day = addDays(firstDay_, index);
        const int month = day.year * 12 + day.month - 1 - firstMonth_;
        if (month == monthCount_) {
            monthStart_[month] = index - (day.day - 1);
            ++monthCount_;
        }
        // The last day seen: the month's length, or the window's end, past which keys are refused.
        monthLength_[month] = day.day;
    }
}

int SlotMap::dayIndex(const char* date) const
{
    const int year = digitsAt(date, 4);
    const int month = digitsAt(date + 4, 2);
    const int day = digitsAt(date + 6, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1)
        return -1;
    const int monthIndex = year * 12 + month - 1 - firstMonth_;
    if (monthIndex < 0 || monthIndex >= monthCount_ || day > monthLength_[monthIndex])
        return -1;
    const int index = monthStart_[monthIndex] + day - 1;
    return index >= 0 && index < kWindowDays ? index : -1;
}

int SlotMap::slotIndex(std::string_view key) const
{
    if (!windowed_ || key.size() != kKeyLength)
        return -1;
    // Keys come in runs of one day (the log follows the clock, the page walks day by day), so
    // the date of the previous key is remembered.
    std::uint64_t date;
    std::memcpy(&date, key.data(), sizeof date);
    if (date != lastDate_) {
        lastDate_ = date;
        lastDayIndex_ = dayIndex(key.data());
    }
    if (lastDayIndex_ < 0)
        return -1;
    const int hour = digitsAt(key.data() + 8, 2);
    const int minute = digitsAt(key.data() + 10, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 55 || minute % 5 != 0)
        return -1;
    return lastDayIndex_ * kSlots + hour * 12 + minute / 5;
}

std::string SlotMap::keyOfSlot(int index) const
{
    std::string key = formatDateKey(addDays(firstDay_, index / kSlots));
    putTwoDigits(key, index % kSlots / 12);
    putTwoDigits(key, index % 12 * 5);
    return key;
}

void SlotMap::store(std::string_view key, std::string_view value)
{
    const int index = slotIndex(key);
    if (index >= 0 && value.size() == 1) {
        std::uint16_t& slot = table_[static_cast<std::size_t>(index)];
        if (slot == 0 && (others_.empty() || others_.erase(std::string(key)) == 0))
            ++size_;
        slot = static_cast<std::uint16_t>(kPresent | static_cast<unsigned char>(value[0]));
        return;
    }
    // A map made for a day keeps only what the page phase can look up.
    if (windowed_ && index < 0)
        return;
    if (index >= 0 && table_[static_cast<std::size_t>(index)] != 0) {
        table_[static_cast<std::size_t>(index)] = 0;
        --size_;
    }
    if (others_.insert_or_assign(std::string(key), std::string(value)).second)
        ++size_;
}

std::string_view SlotMap::lookup(std::string_view key) const
{
    const int index = slotIndex(key);
    if (index >= 0) {
        const std::uint16_t slot = table_[static_cast<std::size_t>(index)];
        if (slot != 0)
            return std::string_view(&kCharacters[slot & 0xFFu], 1);
    }
    if (others_.empty())
        return {};
    const auto found = others_.find(std::string(key));
    return found == others_.end() ? std::string_view() : std::string_view(found->second);
}

bool SlotMap::covers(const LocalDateTime& today) const
{
    if (!windowed_)
        return true;
    return !before(addDays(today, -(91 - 1)), firstDay_) &&
           !before(addDays(firstDay_, kWindowDays - 1), today);
}

std::size_t SlotMap::count(std::string_view key) const
{
    const int index = slotIndex(key);
    if (index >= 0 && table_[static_cast<std::size_t>(index)] != 0)
        return 1;
    return others_.count(std::string(key));
}

std::string SlotMap::at(std::string_view key) const
{
    if (count(key) == 0)
        throw std::out_of_range("SlotMap::at: no value under " + std::string(key));
    return std::string(lookup(key));
}

SlotMap::const_iterator SlotMap::begin() const
{
    return const_iterator(*this, 0, others_.begin());
}
SlotMap::const_iterator SlotMap::end() const
{
    return const_iterator(*this, table_.size(), others_.end());
}

SlotMap::const_iterator::const_iterator(
    const SlotMap& map, std::size_t slot,
    std::unordered_map<std::string, std::string>::const_iterator other)
    : map_(&map), slot_(slot), other_(other)
{
    settle();
}

SlotMap::const_iterator& SlotMap::const_iterator::operator++()
{
    if (slot_ < map_->table_.size()) {
        ++slot_;
    } else {
        ++other_;
    }
    settle();
    return *this;
}

void SlotMap::const_iterator::settle()
{
    const std::vector<std::uint16_t>& table = map_->table_;
    while (slot_ < table.size() && table[slot_] == 0)
        ++slot_;
    if (slot_ < table.size()) {
        entry_ = {map_->keyOfSlot(static_cast<int>(slot_)),
                  std::string(1, static_cast<char>(table[slot_] & 0xFFu))};
    } else if (other_ != map_->others_.end()) {
        entry_ = *other_;
    }
}

void storeLine(SlotMap& map, std::string_view line)
{
    const std::string_view key = line.substr(0, kKeyLength);
    const std::string_view value = line.empty() ? std::string_view() : line.substr(line.size() - 1);
    map.store(key, value);
}

void loadSlotMap(InputFile& file, SlotMap& map)
{
    const std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);  // not zeroed: it is read into
    LineReader reader;
    auto store = [&map](std::string_view line) { storeLine(map, line); };
    for (;;) {
        const std::size_t n = file.read(buffer.get(), kReadBufferSize);
        if (n == 0)
            break;
        reader.feed(std::string_view(buffer.get(), n), store);
    }
    reader.finish(store);
}

void loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map)
{
    const std::unique_ptr<InputFile> file = files.openForReading(path);
    loadSlotMap(*file, map);
}

}  // namespace kuvra
