/*
 * Turns a pos_shifts row into a shift record and finds a terminal's newest open shift.
 */
#include "accounting/vouchers/open_shift.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

PosShift posShiftFromRow(const Row& row) {
    PosShift s;
    s.id = row.integer("id");
    s.terminal = row.optionalText("terminal").value_or("");
    // A null user leaves the optional empty, so it stays distinct from a user with id 0.
    if (!row["user_id"].isNull()) s.userId = row.integer("user_id");
    s.userName = row.optionalText("user_name").value_or("");
    s.openedAt = row.optionalText("opened_at").value_or("");
    s.closedAt = row.optionalText("closed_at");
    s.openingCash = row.number("opening_cash");
    s.countedCash = row.number("counted_cash");
    s.expectedCash = row.number("expected_cash");
    s.variance = row.number("variance");
    // A null status becomes empty text and replaces the struct's default of open, so isOpen is
    // false for such a row.
    s.status = row.optionalText("status").value_or("");
    s.notes = row.optionalText("notes");
    return s;
}

std::optional<PosShift> getOpenShift(DataGateway& gateway, const std::string& terminal) {
    const Rows rows =
        gateway.query("SELECT * FROM pos_shifts WHERE status = 'open' AND terminal = ? ORDER BY id DESC LIMIT 1", {terminal});
    if (rows.empty()) return std::nullopt;
    return posShiftFromRow(rows.front());
}

}  // namespace tesvar
