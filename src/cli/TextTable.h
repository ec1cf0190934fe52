#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace ostra::cli {

// Rows as a table for a terminal: each column padded to its widest cell, two spaces apart, a
// line per row. Columns from firstRight on are aligned right (counts); the last column gets no
// trailing spaces.
std::string TableText(const std::vector<std::vector<std::string>>& rows,
                      std::size_t firstRight = std::numeric_limits<std::size_t>::max());

}  // namespace ostra::cli
