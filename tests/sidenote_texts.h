// The cells of a stored side-note row as strings, to compare with the cells a test expects.
#pragma once

#include "core/rows.h"

#include <string>
#include <vector>

inline std::vector<std::string> CellStrings(const SidenoteRowView& row) {
    std::vector<std::string> texts;
    for (size_t cell = 0; cell < row.cells.size(); ++cell)
        texts.emplace_back(row.cells[cell]);
    return texts;
}
