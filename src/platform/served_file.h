#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kuvra {

// A file opened to be handed out byte for byte (by the chart pane's helper): reached without
// following a link at its own name, a regular file, no larger than the caller's cap. Opening
// never waits on a FIFO or a device.
class ServedFile {
public:
    virtual ~ServedFile() = default;
    // The size when it was opened.
    virtual std::uint64_t size() const = 0;
    // Reads up to `size` bytes; 0 at the end of the file, -1 when the system fails the read.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
};

enum class ServedFileRefusal {
    None,
    Missing,
    Link,        // a symbolic link (or another reparse point) stands at the name
    NotRegular,  // a folder, FIFO, socket or device
    TooLarge,
    Unreadable
};

struct ServedFileOpening {
    std::unique_ptr<ServedFile> file;  // null when refused
    ServedFileRefusal refusal = ServedFileRefusal::None;
};

// Opens `path` (UTF-8) for reading when it is a regular file of at most `maxBytes` bytes.
ServedFileOpening openServedFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace kuvra
