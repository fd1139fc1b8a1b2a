/*
 * Lays texts end to end in a list of large regions; a full region is left where it is and the next
 * one filled, so pointers handed out stay good. Store takes its space from Allocate, which moves
 * m_free and m_room along and calls MakeRoom once m_room is too small. Positions add up the
 * reserved sizes of the regions in order, so m_regionStarts must match m_regions index by index.
 */
#include "core/text_arena.h"

#include <algorithm>
#include <cstring>

char* TextArena::Store(std::string_view first, std::string_view second) {
    char* at = Allocate(first.size() + second.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!first.empty())
        std::memcpy(at, first.data(), first.size());
    if (!second.empty())
        std::memcpy(at + first.size(), second.data(), second.size());
    return at;
}

char* TextArena::Allocate(size_t length) {
    // A length of 0 never gets to MakeRoom, so an arena with nothing stored yet returns null for
    // it.
    if (length > m_room)
        MakeRoom(length);
    char* at = m_free;
    m_free += length;
    m_room -= length;
    return at;
}

void TextArena::MakeRoom(size_t length) {
    for (;;) {
        if (m_filling == m_regions.size()) {
            m_regions.emplace_back(length, kRegionBytes, m_stepsAhead);
            m_regionStarts.push_back(m_endPosition);
            m_endPosition += m_regions.back().ReservedBytes();
        }
        PreparedRegion& region = m_regions[m_filling];
        if (!m_free)
            m_free = region.Base();
        const size_t used = size_t(m_free - region.Base());
        if (length <= region.ReservedBytes() - used) {
            // Use counts from the region's start, so the part already taken comes off: with used
            // 100 and length 50, an answer of 4096 leaves m_room at 3996, and Allocate then takes
            // its 50.
            m_room = region.Use(used + length) - used;
            return;
        }
        // What is left of this region stays unused: less than this one text.
        ++m_filling;
        m_free = nullptr;
    }
}

void TextArena::Clear(Storage storage) {
    if (storage == Storage::Release) {
        m_regions.clear();
        m_regions.shrink_to_fit();
        m_regionStarts.clear();
        m_regionStarts.shrink_to_fit();
    } else {
        // A region made for one long text is not kept for the next, nor one given back.
        m_regions.erase(std::remove_if(m_regions.begin(), m_regions.end(),
                                       [](const PreparedRegion& region) {
                                           return region.ReservedBytes() > kRegionBytes ||
                                                  !region.Base();
                                       }),
                        m_regions.end());
        m_regionStarts.clear();
    }
    // Positions count from 0 again, so one taken before Clear means nothing afterwards.
    m_endPosition = 0;
    for (const PreparedRegion& region : m_regions) {
        m_regionStarts.push_back(m_endPosition);
        m_endPosition += region.ReservedBytes();
    }
    m_filling = 0;
    m_free = nullptr;
    m_room = 0;
}

size_t TextArena::UsedBytes(size_t region) const {
    if (region < m_filling)
        return m_regions[region].ReservedBytes();
    if (region == m_filling && m_free)
        return size_t(m_free - m_regions[region].Base());
    return 0;
}

void TextArena::GiveBackUnused() {
    for (size_t i = 0; i < m_regions.size(); ++i)
        m_regions[i].GiveBackFrom(UsedBytes(i));
    // The next text asks for its memory again.
    m_room = 0;
}

size_t TextArena::CapacityBytes() const {
    size_t bytes = 0;
    for (const PreparedRegion& region : m_regions)
        bytes += region.PreparedBytes();
    return bytes;
}

size_t TextArena::Position() const {
    if (m_filling < m_regions.size())
        return m_regionStarts[m_filling] +
               (m_free ? size_t(m_free - m_regions[m_filling].Base()) : 0);
    return m_endPosition;
}

void TextArena::GiveBackBefore(size_t position) {
    for (size_t i = 0; i < m_regions.size() && m_regionStarts[i] < position; ++i) {
        // An emptied region keeps its slot, so m_filling and the later starts still match by
        // index.
        if (position >= m_regionStarts[i] + m_regions[i].ReservedBytes())
            m_regions[i] = PreparedRegion();
        else
            m_regions[i].GiveBackBefore(position - m_regionStarts[i]);
    }
}
