#include "accounting/vouchers/open_shift.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

PosShift posShiftFromRow(const Row& row) {
    PosShift s;
    s.id = toIntOrZero(row["id"]);
    s.terminal = row.optionalText("terminal").value_or("");
    if (!row["user_id"].isNull()) s.userId = toIntOrZero(row["user_id"]);
    s.userName = row.optionalText("user_name").value_or("");
    s.openedAt = row.optionalText("opened_at").value_or("");
    s.closedAt = row.optionalText("closed_at");
    s.openingCash = toDoubleOrZero(row["opening_cash"]);
    s.countedCash = toDoubleOrZero(row["counted_cash"]);
    s.expectedCash = toDoubleOrZero(row["expected_cash"]);
    s.variance = toDoubleOrZero(row["variance"]);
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
