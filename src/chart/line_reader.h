#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kuvra {

// Splits a byte stream into log lines: CR LF or a lone CR ends a line, LF alone is an ordinary
// character, the last line counts without a line end, and an ending CR LF adds no empty line.
// A line is handed on as the rules read it, its first 12 characters and its last one: a line of
// up to 13 characters whole, a longer one as those 13. So a line of any length costs no more
// memory than a record.
class LineReader {
public:
    // Feeds the next bytes; calls onLine(std::string_view) for every line they complete.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& onLine);
    // The end of the input: the last line, if it had no line end.
    template <typename OnLine>
    void finish(OnLine&& onLine);

private:
    // The common line, a 13-character record and its CR LF.
    static constexpr std::size_t kRecordLength = 13;
    static constexpr std::size_t kRecordLineLength = kRecordLength + 2;
    static constexpr std::size_t kKeptHead = kRecordLength - 1;

    // Calls onLine with `line` as the rules read it (see the class).
    template <typename OnLine>
    static void handOn(std::string_view line, OnLine& onLine)
    {
        if (line.size() <= kRecordLength) {
            onLine(line);
            return;
        }
        char kept[kRecordLength];
        std::memcpy(kept, line.data(), kKeptHead);
        kept[kKeptHead] = line.back();
        onLine(std::string_view(kept, kRecordLength));
    }

    // Adds `piece` to the line that the next bytes continue, keeping at most its first 12
    // characters and its last one.
    void continuePartial(std::string_view piece)
    {
        if (piece.empty())
            return;
        if (partial_.size() + piece.size() <= kRecordLength) {
            partial_.append(piece);
            return;
        }
        if (partial_.size() < kKeptHead)
            partial_.append(piece.substr(0, kKeptHead - partial_.size()));
        partial_.resize(kKeptHead);
        partial_.push_back(piece.back());
    }

    // True when the record line at `text` (with kRecordLineLength bytes) ends with its CR LF and
    // holds no other CR, so that it is a line of its own without a search.
    static bool isWholeRecordLine(const char* text)
    {
        return text[kRecordLength] == '\r' && text[kRecordLength + 1] == '\n' && !hasCrIn13(text);
    }

    // True when one of the 13 characters at `text` is a CR: two overlapping 8-byte words, each
    // tested for a CR byte at once.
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
        if (!hasPartial_ && bytes.size() - pos >= kRecordLineLength &&
            isWholeRecordLine(bytes.data() + pos)) {
            onLine(bytes.substr(pos, kRecordLength));
            pos += kRecordLineLength;
            continue;
        }
        const std::size_t cr = bytes.find('\r', pos);
        if (cr == std::string_view::npos) {
            continuePartial(bytes.substr(pos));
            hasPartial_ = true;
            return;
        }
        const std::string_view piece = bytes.substr(pos, cr - pos);
        if (hasPartial_) {
            continuePartial(piece);
            handOn(std::string_view(partial_), onLine);
            partial_.clear();
            hasPartial_ = false;
        } else {
            handOn(piece, onLine);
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
        handOn(std::string_view(partial_), onLine);
    partial_.clear();
    hasPartial_ = false;
    skipLf_ = false;
}

}  // namespace kuvra
