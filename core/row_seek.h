// Finding the nearest row of a kind (an error, a search match) below or above a row, for the keys
// that move from one such row to the next.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

enum class SeekDirection { Down, Up };

// Of the positions in [begin, end) for which `matches` holds, the first (Down) or the last (Up);
// none when it holds for none. The positions are looked at in chunks, the nearest first: a match
// close to where the search starts is found at once, on the calling thread, and farther chunks
// go in growing waves to ParallelFor's threads, so that ten million positions with no match are
// looked at in milliseconds. `matches` may run on several threads at once and must be safe for
// that.
std::optional<size_t> SeekNearest(size_t begin, size_t end, SeekDirection direction,
                                  const std::function<bool(size_t)>& matches);
