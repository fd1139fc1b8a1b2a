#include "core/row_seek.h"

#include "core/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The positions of one chunk: some tens of microseconds of looking at rows' colours.
constexpr size_t kChunk = 8192;
// The most chunks of a wave: the waves grow to this from one chunk, the nearest.
constexpr size_t kMostChunksPerWave = 512;
constexpr size_t kNone = SIZE_MAX;

class NearestSeek {
public:
    NearestSeek(size_t begin, size_t end, SeekDirection direction,
                const std::function<bool(size_t)>& matches)
        : m_begin(begin), m_end(end), m_direction(direction), m_matches(matches),
          m_chunks((end - begin + kChunk - 1) / kChunk) {}

    std::optional<size_t> Run() {
        size_t wave = 1;
        for (size_t first = 0; first < m_chunks; first += wave, wave = NextWave(wave)) {
            const size_t chunks = std::min(wave, m_chunks - first);
            std::vector<size_t> found(chunks, kNone);
            // The nearest chunk with a match so far; chunks beyond it need not be looked at.
            std::atomic<size_t> nearest{kNone};
            const auto look = [&](size_t index) {
                if (index > nearest.load(std::memory_order_relaxed))
                    return;
                found[index] = FindIn(first + index);
                if (found[index] == kNone)
                    return;
                size_t seen = nearest.load(std::memory_order_relaxed);
                while (index < seen && !nearest.compare_exchange_weak(seen, index))
                    ;
            };
            if (chunks == 1)
                look(0);
            else
                ParallelFor(chunks, look);
            if (nearest != kNone)
                return found[nearest];
        }
        return std::nullopt;
    }

private:
    size_t NextWave(size_t wave) const {
        return std::min(wave == 1 ? ParallelThreads() : wave * 2, kMostChunksPerWave);
    }

    // The match of the chunk `chunk` places away from where the search starts that is nearest to
    // that place, or kNone.
    size_t FindIn(size_t chunk) const {
        if (m_direction == SeekDirection::Down) {
            const size_t from = m_begin + chunk * kChunk;
            const size_t to = std::min(m_end, from + kChunk);
            for (size_t at = from; at < to; ++at)
                if (m_matches(at))
                    return at;
        } else {
            const size_t to = m_end - chunk * kChunk;
            const size_t from = to - std::min(kChunk, to - m_begin);
            for (size_t at = to; at > from; --at)
                if (m_matches(at - 1))
                    return at - 1;
        }
        return kNone;
    }

    const size_t m_begin;
    const size_t m_end;
    const SeekDirection m_direction;
    const std::function<bool(size_t)>& m_matches;
    const size_t m_chunks;
};

} // namespace

std::optional<size_t> SeekNearest(size_t begin, size_t end, SeekDirection direction,
                                  const std::function<bool(size_t)>& matches) {
    if (begin >= end)
        return std::nullopt;
    return NearestSeek(begin, end, direction, matches).Run();
}
