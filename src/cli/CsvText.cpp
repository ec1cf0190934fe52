/*
 * Builds CSV text from rows, quoting only the fields that need it.
 */
#include "cli/CsvText.h"

namespace ostra::cli {

namespace {

// A plain field is returned unchanged. Otherwise each inner quote is written twice: a"b becomes
// "a""b", and a,b becomes "a,b".
std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

}  // namespace

std::string CsvText(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += (i == 0 ? "" : ",") + CsvField(row[i]);
        }
        text += '\n';
    }
    return text;
}

}  // namespace ostra::cli
