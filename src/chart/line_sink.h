#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace kuvra {

// Collects lines and hands them to the file in large pieces, so a line costs no virtual call.
class LineSink {
public:
    explicit LineSink(OutputFile& file) : file_(file), buffer_(new char[kCapacity + kSlack]) {}
    void append(std::string_view text)
    {
        if (text.size() > kSlack) {
            flush();
            file_.write(text);
            return;
        }
        std::memcpy(buffer_.get() + size_, text.data(), text.size());
        advance(text.size());
    }
    // A line whose length is known when compiling: copied without a call.
    template <std::size_t N>
    void appendFixed(const char* text)
    {
        static_assert(N <= kSlack);
        std::memcpy(buffer_.get() + size_, text, N);
        advance(N);
    }
    // Copies a template line of N characters and returns where it lies, so that its variable
    // characters are filled in the buffer itself (a template edited in place before each copy
    // would stall the copy's loads on the byte stores); then commit<N>().
    template <std::size_t N>
    char* place(const char* text)
    {
        static_assert(N <= kSlack);
        char* at = buffer_.get() + size_;
        std::memcpy(at, text, N);
        return at;
    }
    template <std::size_t N>
    void commit()
    {
        advance(N);
    }
    void flush()
    {
        if (size_ == 0)
            return;
        const std::size_t size = size_;
        size_ = 0;
        file_.write(std::string_view(buffer_.get(), size));
    }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;
    static constexpr std::size_t kSlack = 256;  // room past kCapacity for one line
    void advance(std::size_t n)
    {
        size_ += n;
        if (size_ >= kCapacity)
            flush();
    }
    OutputFile& file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
};

}  // namespace kuvra
