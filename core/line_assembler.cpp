#include "core/line_assembler.h"

#include <utility>

namespace {

// The first carriage return or NUL byte in [begin, end), or `end`.
const char* FindCrOrNul(const char* begin, const char* end) {
    return FindLineSpecialByte<false>(begin, end);
}

// The length of `bytes` without a character that the end of `bytes` cuts short: a lead byte and
// fewer continuation bytes than it needs, which would be a well-formed character if more followed.
size_t LengthWithoutCutCharacter(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    for (size_t fromEnd = 1; fromEnd <= 3 && fromEnd <= size; ++fromEnd) {
        const unsigned char byte = data[size - fromEnd];
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        if (byte >= 0xC2 && byte <= 0xF4) {
            Utf8Sequence sequence = ClassifyUtf8Sequence(data + size - fromEnd, fromEnd);
            if (!sequence.wellFormed && sequence.length == fromEnd) {
                return size - fromEnd;
            }
        }
        break;
    }
    return size;
}

} // namespace

PlainLines FindPlainLines(const char* data, size_t length) {
    // Offsets are kept in 32 bits: a block is far smaller.
    if (length > UINT32_MAX)
        return {};
    const void* first = std::memchr(data, '\n', length);
    if (first == nullptr)
        return {};
    const auto* last = static_cast<const char*>(memrchr(data, '\n', length));
    const char* begin = static_cast<const char*>(first) + 1;
    if (begin >= last)
        return {};
    PlainLines plain;
    // Most logs are ASCII: one look at each byte tells it; the UTF-8 of the rest is checked from
    // the first byte beyond ASCII on. A carriage return just before a line feed (a CRLF log's)
    // is one the feed drops as it hands the line over.
    const char* special = begin;
    while ((special = FindLineSpecialByte</*kBeyondAscii=*/true, /*kNoteLineFeeds=*/true>(
                special, last, &plain.lineFeeds, data)) != last &&
           *special == '\r' && special[1] == '\n')
        ++special;
    if (special != last) {
        if (*special == '\0' || *special == '\r')
            return {};
        for (const char* dropped = special;
             (dropped = FindLineSpecialByte</*kBeyondAscii=*/false, /*kNoteLineFeeds=*/true>(
                  dropped, last, &plain.lineFeeds, data)) != last;
             ++dropped)
            if (*dropped != '\r' || dropped[1] != '\n')
                return {};
        if (!IsValidUtf8(std::string_view(special, static_cast<size_t>(last - special))))
            return {};
    }
    plain.lineFeeds.push_back(uint32_t(last - data));
    plain.begin = static_cast<size_t>(begin - data);
    plain.end = static_cast<size_t>(last - data);
    return plain;
}

void LineAssembler::ExpectByteOrderMark() {
    m_expectingByteOrderMark = m_pending.empty() && !m_cutting;
    m_markBytesSeen = 0;
}

// Of a feed while the start of a file may be a byte-order mark: how many of its bytes belong to
// the mark and are taken. The first bytes of a mark that may go on in the next feed are only
// counted; once they turn out to be no mark they become the start of the first line.
size_t LineAssembler::SkipByteOrderMark(const char* data, size_t length) {
    const std::string_view mark = kUtf8ByteOrderMark;
    size_t taken = 0;
    while (m_markBytesSeen + taken < mark.size() && taken < length &&
           data[taken] == mark[m_markBytesSeen + taken])
        ++taken;
    if (m_markBytesSeen + taken < mark.size() && taken == length) {
        m_markBytesSeen += taken;
        return taken;
    }
    m_expectingByteOrderMark = false;
    if (m_markBytesSeen + taken == mark.size()) {
        m_markBytesSeen = 0;
        return taken;
    }
    AppendPartial(mark.data(), mark.data() + std::exchange(m_markBytesSeen, 0));
    return 0;
}

void LineAssembler::Reset() {
    m_cutting = false;
    m_expectingByteOrderMark = false;
    m_markBytesSeen = 0;
    m_inPlaceMax = LongestInPlace(m_maxLineBytes);
    GiveBackCapacity();
}

void LineAssembler::GiveBackCapacity() {
    std::string().swap(m_pending);
    std::string().swap(m_line);
    std::string().swap(m_repaired);
    m_capacityGrown = false;
}

void LineAssembler::AppendStripped(const char* begin, const char* end) {
    if (m_cutting) {
        Drop(begin, end);
        return;
    }
    // Carriage returns and NUL bytes only make the line shorter: bytes that fit as they are fit.
    if (static_cast<size_t>(end - begin) > m_maxLineBytes - m_pending.size()) {
        AppendUpToCap(begin, end);
        return;
    }
    while (begin != end) {
        const char* dropped = FindCrOrNul(begin, end);
        m_pending.append(begin, static_cast<size_t>(dropped - begin));
        begin = dropped == end ? end : dropped + 1;
    }
}

void LineAssembler::AppendUpToCap(const char* begin, const char* end) {
    while (begin != end) {
        const char* dropped = FindCrOrNul(begin, end);
        const size_t length = static_cast<size_t>(dropped - begin);
        const size_t room = m_maxLineBytes - m_pending.size();
        if (length > room) {
            m_pending.append(begin, room);
            StartCut();
            m_droppedBytes += length - room;
            Drop(dropped, end);
            return;
        }
        m_pending.append(begin, length);
        begin = dropped == end ? end : dropped + 1;
    }
}

// m_pending is full and more of the line has come.
void LineAssembler::StartCut() {
    const size_t kept = LengthWithoutCutCharacter(m_pending);
    m_droppedBytes += m_pending.size() - kept;
    m_pending.resize(kept);
    m_cutting = true;
    ++m_cutLines;
}

void LineAssembler::Drop(const char* begin, const char* end) {
    while (begin != end) {
        const char* dropped = FindCrOrNul(begin, end);
        m_droppedBytes += static_cast<size_t>(dropped - begin);
        begin = dropped == end ? end : dropped + 1;
    }
}

// [begin, plainEnd) is known to be plain ASCII. A line with non-ASCII text is still handed over in
// place when it is valid UTF-8 and only its last byte, if any, needs dropping.
std::string_view LineAssembler::CompleteUnusualLine(const char* begin, const char* plainEnd,
                                                    const char* end) {
    const char* dropped = FindCrOrNul(plainEnd, end);
    if (dropped == end || dropped + 1 == end) {
        if (IsValidUtf8(std::string_view(plainEnd, static_cast<size_t>(dropped - plainEnd)))) {
            return std::string_view(begin, static_cast<size_t>(dropped - begin));
        }
    }
    return CompleteJoinedLine(begin, end);
}

// The line is m_pending followed by [begin, end).
std::string_view LineAssembler::CompleteJoinedLine(const char* begin, const char* end) {
    AppendStripped(begin, end);
    m_cutting = false;
    m_inPlaceMax = LongestInPlace(m_maxLineBytes);
    m_line.swap(m_pending);
    m_pending.clear();
    if (IsValidUtf8(m_line)) {
        m_capacityGrown |= m_line.size() > kKeptCapacityBytes;
        return m_line;
    }
    m_repaired.clear();
    AppendValidUtf8(m_line, m_repaired);
    m_capacityGrown |= m_repaired.size() > kKeptCapacityBytes;
    return m_repaired;
}
