#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kuvra {

// Splits a byte stream into log lines: CR LF, a lone CR or a lone LF ends a line, the last line
// counts without a line end, and an ending line end adds no empty line. A line is handed on as
// the rules read it, its first 12 characters and its last one: a line of up to 13 characters
// whole, a longer one as those 13 (lineWasLonger() tells which, during the call). So a line of
// any length costs no more memory than a record.
class LineReader {
public:
    // Feeds the next bytes; calls onLine(std::string_view) for every line they complete.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& onLine);
    // The end of the input: the last line, if it had no line end.
    template <typename OnLine>
    void finish(OnLine&& onLine);

    // During onLine: true when the line handed on was longer than the 13 characters it is read as.
    bool lineWasLonger() const { return longer_; }
    // The bytes fed so far, and where the line that they leave unfinished began (the same number
    // when they end with a line end).
    std::uint64_t bytesFed() const { return fed_; }
    std::uint64_t unfinishedLineAt() const { return hasPartial_ ? fed_ - partialBytes_ : fed_; }

private:
    // The common line, a 13-character record and its CR LF.
    static constexpr std::size_t kRecordLength = 13;
    static constexpr std::size_t kRecordLineLength = kRecordLength + 2;
    static constexpr std::size_t kKeptHead = kRecordLength - 1;

    // Calls onLine with `line` as the rules read it (see the class).
    template <typename OnLine>
    void handOn(std::string_view line, bool longer, OnLine& onLine)
    {
        longer_ = longer || line.size() > kRecordLength;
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
        partialBytes_ += piece.size();
        if (partial_.size() + piece.size() <= kRecordLength) {
            partial_.append(piece);
            return;
        }
        if (partial_.size() < kKeptHead)
            partial_.append(piece.substr(0, kKeptHead - partial_.size()));
        partial_.resize(kKeptHead);
        partial_.push_back(piece.back());
    }

    // The length of the record line at `text` (at least kRecordLineLength bytes) when it is 13
    // characters with neither CR nor LF among them and its CR LF or its LF, so that it is a line
    // of its own without a search; 0 otherwise.
    static std::size_t wholeRecordLineAt(const char* text)
    {
        const char end = text[kRecordLength];
        if (end == '\r') {
            if (text[kRecordLength + 1] != '\n')
                return 0;
        } else if (end != '\n') {
            return 0;
        }
        if (hasLineEndIn13(text))
            return 0;
        return end == '\r' ? kRecordLineLength : kRecordLength + 1;
    }

    // True when one of the 13 characters at `text` is a CR or a LF: two overlapping 8-byte
    // words, each tested at once for a byte below 14 (CR and LF are), and only such a word
    // tested for the two bytes themselves.
    static bool hasLineEndIn13(const char* text)
    {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + 5, 8);
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        // A byte below n sets its high bit here (and may set others above it).
        const auto below = [](std::uint64_t word, std::uint64_t n) {
            return (word - kOnes * n) & ~word & kHighs;
        };
        if (!below(head, 14) && !below(tail, 14))
            return false;
        const auto zeroIn = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
        constexpr std::uint64_t kCrs = 0x0D0D0D0D0D0D0D0DULL;
        constexpr std::uint64_t kLfs = 0x0A0A0A0A0A0A0A0AULL;
        return (zeroIn(head ^ kCrs) | zeroIn(tail ^ kCrs) | zeroIn(head ^ kLfs) |
                zeroIn(tail ^ kLfs)) != 0;
    }

    // The first CR or LF at or after `pos`, or npos. `nextCr` and `nextLf` remember the searches
    // of the same bytes, so each byte is searched once for each.
    static std::size_t nextLineEnd(std::string_view bytes, std::size_t pos, std::size_t& nextCr,
                                   std::size_t& nextLf)
    {
        if (nextCr != std::string_view::npos && nextCr < pos)
            nextCr = bytes.find('\r', pos);
        if (nextLf != std::string_view::npos && nextLf < pos)
            nextLf = bytes.find('\n', pos);
        return nextCr < nextLf ? nextCr : nextLf;
    }

    std::string partial_;
    std::uint64_t partialBytes_ = 0;
    std::uint64_t fed_ = 0;
    bool hasPartial_ = false;
    bool skipLf_ = false;
    bool longer_ = false;
};

template <typename OnLine>
void LineReader::feed(std::string_view bytes, OnLine&& onLine)
{
    fed_ += bytes.size();
    std::size_t pos = 0;
    if (skipLf_ && !bytes.empty()) {
        skipLf_ = false;
        if (bytes[0] == '\n')
            pos = 1;
    }
    // The next CR and LF; searched when first needed.
    bool searched = false;
    std::size_t nextCr = 0;
    std::size_t nextLf = 0;
    while (pos < bytes.size()) {
        if (!hasPartial_ && bytes.size() - pos >= kRecordLineLength) {
            if (const std::size_t length = wholeRecordLineAt(bytes.data() + pos)) {
                longer_ = false;
                onLine(bytes.substr(pos, kRecordLength));
                pos += length;
                continue;
            }
        }
        if (!searched) {
            searched = true;
            nextCr = bytes.find('\r', pos);
            nextLf = bytes.find('\n', pos);
        }
        const std::size_t end = nextLineEnd(bytes, pos, nextCr, nextLf);
        if (end == std::string_view::npos) {
            continuePartial(bytes.substr(pos));
            hasPartial_ = true;
            return;
        }
        const std::string_view piece = bytes.substr(pos, end - pos);
        if (hasPartial_) {
            const bool longer = partialBytes_ + piece.size() > kRecordLength;
            continuePartial(piece);
            handOn(std::string_view(partial_), longer, onLine);
            partial_.clear();
            partialBytes_ = 0;
            hasPartial_ = false;
        } else {
            handOn(piece, false, onLine);
        }
        pos = end + 1;
        if (bytes[end] == '\r') {
            if (pos == bytes.size()) {
                skipLf_ = true;
            } else if (bytes[pos] == '\n') {
                ++pos;
            }
        }
    }
}

template <typename OnLine>
void LineReader::finish(OnLine&& onLine)
{
    if (hasPartial_)
        handOn(std::string_view(partial_), partialBytes_ > kRecordLength, onLine);
    partial_.clear();
    partialBytes_ = 0;
    hasPartial_ = false;
    skipLf_ = false;
}

}  // namespace kuvra
