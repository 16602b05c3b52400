/*
 * Gathers small writes in one buffer and passes them on through the primitives that a subclass
 * supplies for its handle. Bytes keep their order because the buffer is flushed before a large
 * write goes straight through. Closing flushes first, then forces the data to disk if asked, and
 * closes the handle last.
 */
#include "platform/buffered_output_file.h"

#include <utility>

namespace kuvra {

BufferedOutputFile::BufferedOutputFile(std::string path, std::size_t bufferSize)
    : path_(std::move(path)), bufferSize_(bufferSize)
{
    buffer_.reserve(bufferSize_);
}

void BufferedOutputFile::write(std::string_view bytes)
{
    if (closed_)
        throw FileError(FileError::Kind::Other, "cannot write", path_, "file is closed");
    if (buffer_.size() + bytes.size() > bufferSize_)
        flush();
    if (bytes.size() >= bufferSize_) {
        writeThrough(bytes);
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void BufferedOutputFile::close(bool durable)
{
    if (closed_)
        return;
    flush();
    if (durable)
        forceToDisk();
    // Set before closeHandle(), so that a close that throws is not repeated on a handle already
    // closed.
    closed_ = true;
    closeHandle();
}

void BufferedOutputFile::flush()
{
    if (buffer_.empty())
        return;
    // A failed write is reported once; its bytes are not offered again by a later close.
    struct Emptied {
        std::vector<char>& buffer;
        ~Emptied() { buffer.clear(); }
    } emptied{buffer_};
    writeThrough(std::string_view(buffer_.data(), buffer_.size()));
}

}  // namespace kuvra
