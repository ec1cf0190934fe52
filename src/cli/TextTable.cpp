/*
 * Lays out the table in two passes: the first finds each column's width, the second pads and joins
 * the cells.
 */
#include "cli/TextTable.h"

#include <algorithm>

namespace ostra::cli {

std::string TableText(const std::vector<std::vector<std::string>>& rows, std::size_t firstRight) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; columns a longer row adds start at width 0.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(widths[c] - row[c].size(), ' ');
            const bool last = c + 1 == row.size();
            // A right-aligned cell keeps its leading spaces even when last.
            text += c >= firstRight ? pad + row[c] : row[c] + (last ? "" : pad);
            if (!last) {
                text += "  ";
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace ostra::cli
