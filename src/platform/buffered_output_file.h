#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kuvra {

// The buffering of an output file, the same on every OS: writes are gathered and handed to the
// system in pieces of the buffer's size; a write at least that large goes straight through.
// Each OS supplies the three primitives below for its own kind of handle.
class BufferedOutputFile : public OutputFile {
public:
    void write(std::string_view bytes) final;
    void close(bool durable) final;

protected:
    BufferedOutputFile(std::string path, std::size_t bufferSize);
    const std::string& path() const { return path_; }

private:
    // Hands all of `bytes` to the system. Throws FileError ("cannot write") when it refuses them.
    virtual void writeThrough(std::string_view bytes) = 0;
    // Forces what was written to the disk. Throws FileError ("cannot flush to disk").
    virtual void forceToDisk() = 0;
    // Closes the handle, which is closed afterwards even when this throws FileError.
    virtual void closeHandle() = 0;

    // Writes out and empties the buffer; the bytes are gone from it also when the write fails.
    void flush();

    std::string path_;
    std::size_t bufferSize_;
    std::vector<char> buffer_;
    bool closed_ = false;
};

}  // namespace kuvra
