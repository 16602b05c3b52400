#include "chart/slot_map.h"

#include <memory>

namespace kuvra {

namespace {
constexpr std::size_t kReadBufferSize = 1024 * 1024;
constexpr std::size_t kKeyLength = 12;
}  // namespace

void storeLine(SlotMap& map, std::string_view line) {
    const std::string_view key = line.substr(0, kKeyLength);
    const std::string_view value = line.empty() ? std::string_view() : line.substr(line.size() - 1);
    // Keys and values fit the strings' inline storage, so this allocates only for a new key.
    map.insert_or_assign(std::string(key), std::string(value));
}

void loadSlotMap(InputFile& file, SlotMap& map) {
    const std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);  // not zeroed: it is read into
    LineReader reader;
    auto store = [&map](std::string_view line) { storeLine(map, line); };
    for (;;) {
        const std::size_t n = file.read(buffer.get(), kReadBufferSize);
        if (n == 0) break;
        reader.feed(std::string_view(buffer.get(), n), store);
    }
    reader.finish(store);
}

void loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map) {
    const std::unique_ptr<InputFile> file = files.openForReading(path);
    loadSlotMap(*file, map);
}

}  // namespace kuvra
