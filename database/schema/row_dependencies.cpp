/*
 * Pairs a fixed list of child-to-parent links with a check that turns each link into one counting
 * query. danglingRows walks the list in order, so its report follows the list's order. It only
 * reads, and leaves what it finds in place.
 */
#include "database/schema/row_dependencies.h"

#include "database/gateway/data_gateway.h"

namespace tesvar {

const std::vector<RowDependency>& rowDependencies() {
    // Built on the first call and shared after that. An entry that stops at three values leaves
    // both flags false.
    static const std::vector<RowDependency> list = {
        {"partners", "account_id", "accounts", true},
        {"item_prices", "item_id", "items"},
        {"item_unit_prices", "item_id", "items"},
        {"item_unit_costs", "item_id", "items"},
        {"stock", "item_id", "items"},
        {"stock", "warehouse_id", "warehouses"},
        {"invoice_lines", "invoice_id", "invoices"},
        {"invoice_lines", "item_id", "items"},
        {"invoices", "partner_id", "partners"},
        {"journal_lines", "journal_id", "journals"},
        {"journal_lines", "account_id", "accounts"},
        {"htl_reservations", "room_id", "htl_rooms"},
        {"htl_res_guests", "res_id", "htl_reservations"},
        {"htl_folios", "res_id", "htl_reservations"},
        {"htl_folio_lines", "folio_id", "htl_folios"},
        {"hr_run_emps", "run_id", "hr_runs"},
        {"hr_run_lines", "run_id", "hr_runs"},
    };
    return list;
}

std::string danglingRows(DataGateway& db) {
    auto holds = [&](std::string_view table, std::string_view column) {
        return queryInt(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", {std::string(table), std::string(column)}) > 0;
    };
    std::string out;
    for (const RowDependency& d : rowDependencies()) {
        // Without this test the count below would fail on a missing table.
        if (!holds(d.child, d.column) || !holds(d.parent, "id")) continue;
        // Fixed names of the list above, never outside text.
        const std::string child(d.child), column(d.column), parent(d.parent);
        // Counts child rows, not lost parents: two prices naming the same deleted item give 2.
        const std::int64_t n = queryInt(db, "SELECT COUNT(*) FROM " + child + " c WHERE c." + column + " IS NOT NULL AND c." + column +
                                                " <> 0 AND NOT EXISTS (SELECT 1 FROM " + parent + " p WHERE p.id = c." + column + ")");
        if (n > 0) out += child + "." + column + " → " + parent + ": " + std::to_string(n) + "\n";
    }
    return out;
}

}  // namespace tesvar
