// What is counted of every log row as it is added: its level along the log, for the overview
// strip, and its time and level, for the histogram.
#pragma once

#include "core/row_level.h"
#include "core/row_overview.h"
#include "core/rows.h"
#include "core/time_histogram.h"

#include <cstddef>
#include <cstdint>

// Counts the rows of `rows` that `overview` and `histogram` have not counted yet (both are
// emptied together): each row's colours are read, and their level found, once for both, while
// the row just added is still in the cache.
inline void CountNewRows(const Rows& rows, RowLevelMemo& levels, RowOverview& overview,
                         LogHistogram& histogram) {
    for (size_t row = overview.FirstRow() + overview.RowCount(); row < rows.LogRowCount(); ++row) {
        const RowLevel level = levels.LevelOf(rows.LogRowColours(row));
        overview.Add(level);
        histogram.AddRow(uint32_t(row), rows.LogRowStoredLabel(row), level);
    }
}
