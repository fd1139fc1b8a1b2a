#pragma once

#include "core/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Where a block of bytes holds only plain lines: valid UTF-8 with no NUL byte and no carriage
// return but one just before a line feed, from just after the block's first line feed to its last.
// Each block is judged so once, many bytes at a time, by the thread that reads it (during a load
// mostly the file watch's, while the poller delivers the block before), which also notes where
// those lines end; a feed told of it hands them over as they stand, without looking for their
// line feeds again.
struct PlainLines {
    size_t begin = 0; // offsets in the block: none when begin == end
    size_t end = 0;   // the offset of the last line feed
    // The offsets of the line feeds from begin to end, that one included, in order.
    std::vector<uint32_t> lineFeeds;
};
PlainLines FindPlainLines(const char* data, size_t length);

// Splits a byte stream into lines. A line feed ends a line; carriage returns and NUL bytes are
// dropped; the bytes after the last line feed are kept until a later Feed completes them. Each
// completed line is handed over as valid UTF-8. Not thread-safe, and onLine must not call back
// into the same assembler.
//
// A line is at most maxLineBytes long (kMaxLineBytes unless the constructor is given another),
// counted after carriage returns and NUL bytes are dropped. A longer line is cut: it keeps its
// first maxLineBytes bytes, less the start of a character that the cut would split, and the bytes
// after those up to its line feed are dropped as they arrive, never stored. The cut line is handed
// over when its line feed comes, like any other, and the line after it is whole. The cap keeps
// every line within what the script engine takes as one string (V8 10.2 makes no string longer
// than 2^29 - 24 UTF-16 units, a longer line would reach the script as ""; a UTF-8 byte never
// makes more than one unit, repaired or not), and it bounds the memory of a partial line, also in
// a file with no line feeds at all, such as one with CR-only line ends. Repairing invalid UTF-8
// may make a cut line longer in bytes, not in characters.
//
// The buffers that join and repair lines keep their allocation from line to line, so that lines
// which span feeds or need repair cost no allocation. A feed that completed a line longer than
// kKeptCapacityBytes makes them give their memory back before it returns, and so does Reset.
class LineAssembler {
public:
    static constexpr size_t kMaxLineBytes = size_t{64} << 20;
    static constexpr size_t kKeptCapacityBytes = size_t{1} << 20;

    explicit LineAssembler(size_t maxLineBytes = kMaxLineBytes)
        : m_maxLineBytes(maxLineBytes), m_inPlaceMax(LongestInPlace(maxLineBytes)) {}

    // Calls onLine(std::string_view line) for each line completed by these bytes, in order. The
    // view is valid only during the call.
    template <typename OnLine> void Feed(const char* data, size_t length, OnLine&& onLine);

    // Like Feed, but stops after the line for which onLine(std::string_view line) returns false.
    // Gives the number of bytes taken: all of `length` unless onLine stopped it; the bytes after
    // the stopping line are left for a later call. Where `plain` is given, of the block that
    // begins at `block` and holds these bytes, the lines it tells of are known plain and not
    // looked at again.
    template <typename OnLine>
    size_t FeedWhile(const char* data, size_t length, OnLine&& onLine, const char* block = nullptr,
                     const PlainLines* plain = nullptr);

    // The next bytes fed are the very start of a file or a stream: a UTF-8 byte-order mark at
    // their start is dropped, not made part of the first line, also when its three bytes come
    // over several feeds. Only with no partial line (at the start, after Reset or a completed
    // line); a mark anywhere else is text. Reset forgets it, and the first bytes of a mark that
    // no feed completed.
    void ExpectByteOrderMark();

    // Discards the partial line, and with it the cutting of a line too long, and gives the
    // buffers' memory back. The counts below stay.
    void Reset();

    // The partial line so far, carriage returns and NUL bytes already removed, not yet validated.
    // Of a line being cut, the part that is kept. The first bytes of what may be a byte-order
    // mark are not in it until the next feed tells that they are no mark.
    const std::string& Pending() const { return m_pending; }

    // How many lines were cut since construction, each counted as soon as its first byte past the
    // cap arrives, even if its line feed never does.
    uint64_t CutLines() const { return m_cutLines; }
    // How many bytes those cuts dropped, carriage returns and NUL bytes not counted.
    uint64_t DroppedBytes() const { return m_droppedBytes; }

    // The memory the buffers hold, in bytes.
    size_t CapacityBytes() const {
        return m_pending.capacity() + m_line.capacity() + m_repaired.capacity();
    }

private:
    static std::string_view PlainLine(const char* begin, const char* end);
    std::string_view CompleteLine(const char* begin, const char* end);
    std::string_view CompleteUnusualLine(const char* begin, const char* plainEnd, const char* end);
    std::string_view CompleteJoinedLine(const char* begin, const char* end);
    void AppendPartial(const char* begin, const char* end);
    void AppendStripped(const char* begin, const char* end);
    void AppendUpToCap(const char* begin, const char* end);
    void StartCut();
    void Drop(const char* begin, const char* end);
    void GiveBackGrownCapacity();
    void GiveBackCapacity();
    size_t SkipByteOrderMark(const char* data, size_t length);
    static ptrdiff_t LongestInPlace(size_t maxLineBytes) {
        return static_cast<ptrdiff_t>(std::min<size_t>(maxLineBytes, PTRDIFF_MAX));
    }

    size_t m_maxLineBytes;
    // The longest line that CompleteLine may look at in place: -1 while there is a partial line or
    // a line is being cut, so that the next line goes through m_pending then.
    ptrdiff_t m_inPlaceMax;
    std::string m_pending;
    // Alternates with m_pending so that completing a line reuses both allocations.
    std::string m_line;
    std::string m_repaired;
    // The partial line reached the cap: what comes before its line feed is dropped.
    bool m_cutting = false;
    // The next bytes fed may be (the rest of) a byte-order mark, of which the feeds before gave
    // the first m_markBytesSeen bytes.
    bool m_expectingByteOrderMark = false;
    size_t m_markBytesSeen = 0;
    // A line of this feed grew the buffers past kKeptCapacityBytes: they give the memory back
    // before the feed returns, when no line is being handed over.
    bool m_capacityGrown = false;
    uint64_t m_cutLines = 0;
    uint64_t m_droppedBytes = 0;
};

// The first byte in [begin, end) that is NUL or a carriage return, and with kBeyondAscii also the
// first above 127; `end` if there is none. Sixteen bytes at a time, since most log lines hold
// neither. With kNoteLineFeeds, also appends to `lineFeeds` the offset from `block` of every line
// feed before that byte.
template <bool kBeyondAscii, bool kNoteLineFeeds = false>
inline const char* FindLineSpecialByte(const char* begin, const char* end,
                                       std::vector<uint32_t>* lineFeeds = nullptr,
                                       const char* block = nullptr) {
    const char* cursor = begin;
#ifdef __SSE2__
    const __m128i nul = _mm_setzero_si128();
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; end - cursor >= 16; cursor += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor));
        __m128i special =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, carriageReturn));
        if (kBeyondAscii)
            special = _mm_or_si128(special, bytes);
        const unsigned found = unsigned(_mm_movemask_epi8(special));
        if (kNoteLineFeeds) {
            unsigned feeds =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
            if (found != 0)
                feeds &= (1u << __builtin_ctz(found)) - 1;
            for (; feeds != 0; feeds &= feeds - 1)
                lineFeeds->push_back(uint32_t(cursor - block) + uint32_t(__builtin_ctz(feeds)));
        }
        if (found != 0)
            return cursor + __builtin_ctz(found);
    }
#endif
    for (; cursor != end; ++cursor) {
        const auto byte = static_cast<unsigned char>(*cursor);
        if (byte == 0 || byte == '\r' || (kBeyondAscii && byte >= 0x80))
            break;
        if (kNoteLineFeeds && byte == '\n')
            lineFeeds->push_back(uint32_t(cursor - block));
    }
    return cursor;
}

template <typename OnLine>
void LineAssembler::Feed(const char* data, size_t length, OnLine&& onLine) {
    FeedWhile(data, length, [&onLine](std::string_view line) {
        onLine(line);
        return true;
    });
}

template <typename OnLine>
size_t LineAssembler::FeedWhile(const char* data, size_t length, OnLine&& onLine, const char* block,
                                const PlainLines* plain) {
    const char* const begin = data;
    const char* const end = data + length;
    if (m_expectingByteOrderMark) {
        data += SkipByteOrderMark(data, length);
        if (data == end)
            return length;
    }
    // An empty range within these bytes when nothing is known plain.
    const char* plainBegin = end;
    const char* plainEnd = begin;
    const uint32_t* nextFeed = nullptr;
    const uint32_t* lastFeed = nullptr;
    if (plain != nullptr && plain->begin != plain->end) {
        plainBegin = block + plain->begin;
        plainEnd = block + plain->end;
        lastFeed = plain->lineFeeds.data() + plain->lineFeeds.size();
        // A feed that goes on where another stopped, at a line's start.
        nextFeed = std::lower_bound(plain->lineFeeds.data(), lastFeed, uint32_t(data - block));
    }
    while (data != end) {
        const char* lineFeed;
        // The noted line feeds of a block that these bytes end before are not theirs.
        if (data >= plainBegin && nextFeed != lastFeed && block + *nextFeed < end) {
            lineFeed = block + *nextFeed++;
        } else {
            const void* found = std::memchr(data, '\n', static_cast<size_t>(end - data));
            if (found == nullptr) {
                GiveBackGrownCapacity();
                AppendPartial(data, end);
                return length;
            }
            lineFeed = static_cast<const char*>(found);
        }
        // In place only where CompleteLine would look at it in place: with no partial line
        // before it and within the cap.
        const bool inPlace =
            data >= plainBegin && lineFeed <= plainEnd && lineFeed - data <= m_inPlaceMax;
        const bool goOn =
            onLine(inPlace ? PlainLine(data, lineFeed) : CompleteLine(data, lineFeed));
        data = lineFeed + 1;
        if (!goOn) {
            GiveBackGrownCapacity();
            return static_cast<size_t>(data - begin);
        }
    }
    GiveBackGrownCapacity();
    return length;
}

inline void LineAssembler::GiveBackGrownCapacity() {
    // Only a line completed by this feed sets the flag, and it cleared the partial line.
    if (m_capacityGrown) {
        GiveBackCapacity();
    }
}

inline void LineAssembler::AppendPartial(const char* begin, const char* end) {
    AppendStripped(begin, end);
    m_inPlaceMax = m_pending.empty() && !m_cutting ? LongestInPlace(m_maxLineBytes) : -1;
}

inline std::string_view LineAssembler::PlainLine(const char* begin, const char* end) {
    // A CRLF log's carriage return is dropped.
    if (end != begin && end[-1] == '\r')
        --end;
    return std::string_view(begin, static_cast<size_t>(end - begin));
}

inline std::string_view LineAssembler::CompleteLine(const char* begin, const char* end) {
    if (end - begin > m_inPlaceMax) {
        return CompleteJoinedLine(begin, end);
    }
    const char* special = FindLineSpecialByte</*kBeyondAscii=*/true>(begin, end);
    if (special == end) {
        return std::string_view(begin, static_cast<size_t>(end - begin));
    }
    // CRLF logs: the carriage return just before the line feed is the only special byte.
    if (special + 1 == end && *special == '\r') {
        return std::string_view(begin, static_cast<size_t>(special - begin));
    }
    return CompleteUnusualLine(begin, special, end);
}
