/*
 * Reads typed values out of a query's text fields, and runs a transaction as BEGIN, COMMIT and
 * ROLLBACK statements. Int and Bool go through Text, so NULL throws DatabaseError there too, while
 * a row or column out of range throws std::out_of_range.
 */
#include <charconv>

#include "ledger/PgConnection.h"

namespace ostra::ledger {

std::string PgResult::Text(size_t row, size_t column) const {
    const std::optional<std::string>& field = Rows.at(row).at(column);
    if (!field) {
        throw DatabaseError("the database answered NULL where a value was expected");
    }
    return *field;
}

int64_t PgResult::Int(size_t row, size_t column) const {
    const std::string text = Text(row, column);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first unusable character: "12a" gives 12 without an error, and only the
    // end check refuses it.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw DatabaseError("the database answered \"" + text + "\" where a number was expected");
    }
    return value;
}

bool PgResult::Bool(size_t row, size_t column) const {
    return Text(row, column) == "t";
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
    connection_.Execute("BEGIN");
}

PgTransaction::~PgTransaction() {
    if (open_) {
        try {
            connection_.Execute("ROLLBACK");
        } catch (const DatabaseError&) {
            // A lost connection ends its transaction on the server by itself.
        }
    }
}

void PgTransaction::Commit() {
    // Cleared first, so the destructor sends no ROLLBACK when COMMIT throws.
    open_ = false;
    connection_.Execute("COMMIT");
}

}  // namespace ostra::ledger
