#pragma once

#include <string>
#include <vector>

namespace ostra::cli {

// Rows as comma-separated values (RFC 4180): a field holding a comma, a quote or a line end is
// quoted, its quotes doubled. One line per row, each ended by "\n".
std::string CsvText(const std::vector<std::vector<std::string>>& rows);

}  // namespace ostra::cli
