/*
 * Formats a list of serial ports as aligned text columns or as a JSON array. The text form makes
 * two passes: the first turns each port into a row of cells and records the widest cell of each
 * column, the second pads the cells to those widths. Both functions only build strings, and an
 * empty list gives empty text or "[]" with a newline.
 */
#include "cli/PortListText.h"

#include <algorithm>
#include <array>

#include "catalog/JsonString.h"

namespace ostra::cli {

namespace {

constexpr std::size_t kColumns = 4;

std::array<std::string, kColumns> Row(const SerialPortInfo& port) {
    std::string product = port.Vendor;
    if (!port.Model.empty()) {
        // The space appears only between two present parts: a model without a vendor stands alone,
        // with no leading blank.
        product += (product.empty() ? "" : " ") + port.Model;
    }
    std::array<std::string, kColumns> row{port.Name, product, port.SerialNumber, port.StablePath};
    for (std::string& cell : row) {
        if (cell.empty()) {
            cell = "-";
        }
    }
    return row;
}

}  // namespace

std::string PortListText(const std::vector<SerialPortInfo>& ports) {
    std::vector<std::array<std::string, kColumns>> rows;
    std::array<std::size_t, kColumns> widths{};
    for (const SerialPortInfo& port : ports) {
        rows.push_back(Row(port));
        for (std::size_t c = 0; c < kColumns; ++c) {
            // Widths count bytes. Every row takes part, so the subtraction in the second pass
            // cannot go below zero.
            widths[c] = std::max(widths[c], rows.back()[c].size());
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            line += row[c];
            if (c + 1 < kColumns) {
                // Pads to the column's width plus a gap of two: in a column 12 wide, a cell of 4
                // gets 10 spaces. The last column gets none.
                line.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

std::string PortListJson(const std::vector<SerialPortInfo>& ports) {
    using catalog::JsonQuoted;
    std::string json = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const SerialPortInfo& port = ports[i];
        json += (i == 0 ? "" : ",");
        json += "{\"name\":" + JsonQuoted(port.Name) + ",\"usb\":" + (port.Usb ? "true" : "false") +
                ",\"vendor\":" + JsonQuoted(port.Vendor) + ",\"model\":" + JsonQuoted(port.Model) +
                ",\"serial\":" + JsonQuoted(port.SerialNumber) +
                ",\"stable_path\":" + JsonQuoted(port.StablePath) + "}";
    }
    return json + "]\n";
}

}  // namespace ostra::cli
