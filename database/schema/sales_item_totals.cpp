#include "database/schema/sales_item_totals.h"

#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace schema {

std::string_view salesItemTotalsTableStatement() {
    // `lines` counts the item's lines, `valued` those with a net value (the lines' sum has no amount when
    // none has one). The branch has no type: a document's branch id stays the number it is, and '' stands for none.
    return R"sql(CREATE TABLE IF NOT EXISTS _sales_item_totals (
  item_id INTEGER NOT NULL,
  branch NOT NULL,
  lines INTEGER NOT NULL DEFAULT 0,
  valued INTEGER NOT NULL DEFAULT 0,
  qty REAL NOT NULL DEFAULT 0,
  amount REAL NOT NULL DEFAULT 0,
  stored_cost REAL NOT NULL DEFAULT 0,
  costed_qty REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (item_id, branch)
) WITHOUT ROWID)sql";
}

// The figures of line L of document D (each an alias or NEW/OLD), as the best sellers count them: the sign of a
// return, the net value after the document's discount (none when its total before discount is 0), the stored
// cost of a line with a net value, and the base quantity of such a line without a stored cost.
static std::string lineFigures(const std::string& l, const std::string& d, bool summed, const char* sign) {
    const std::string s = "(CASE WHEN " + d + ".kind = 'sale_return' THEN -1 ELSE 1 END)";
    const std::string net = "(" + l + ".total - COALESCE(" + l + ".tax_value, 0) - COALESCE(" + l + ".tax2_value, 0)) * (1 - COALESCE(" +
                            d + ".discount_value, 0) / NULLIF(COALESCE(" + d + ".total_before, 0), 0))";
    const std::string hasNet = "(" + l + ".total IS NOT NULL AND COALESCE(" + d + ".total_before, 0) <> 0)";
    const std::string baseQty = "(CASE WHEN " + l + ".base_qty > 0 THEN " + l + ".base_qty ELSE " + l + ".qty * (CASE WHEN COALESCE(" +
                                l + ".unit_factor, 0) = 0 THEN 1 ELSE " + l + ".unit_factor END) END)";
    const std::vector<std::string> figures = {
        "COALESCE(" + s + " * " + l + ".base_qty, 0)",
        "COALESCE(" + s + " * (" + net + "), 0)",
        "CASE WHEN " + hasNet + " AND " + l + ".cost > 0 THEN " + s + " * " + l + ".cost ELSE 0 END",
        "CASE WHEN " + hasNet + " AND NOT (" + l + ".cost > 0) THEN COALESCE(" + s + " * " + baseQty + ", 0) ELSE 0 END",
    };
    std::string out = std::string(sign) + (summed ? "COUNT(*)" : "1") + ", " + sign +
                      (summed ? "SUM" : "") + "(CASE WHEN (" + net + ") IS NOT NULL THEN 1 ELSE 0 END)";
    for (const std::string& f : figures) out += ", " + std::string(sign) + (summed ? "SUM(" + f + ")" : "(" + f + ")");
    return out;
}

namespace {

std::string counted(const std::string& d) {
    return d + ".kind IN ('sale', 'sale_return') AND COALESCE(" + d + ".status, '') <> 'draft'";
}

const char* kInsert = "INSERT INTO _sales_item_totals (item_id, branch, lines, valued, qty, amount, stored_cost, costed_qty) SELECT ";
// A row whose last line went is set to exactly 0, so that what binary sums leave of added and taken amounts
// does not stay behind.
#define TESVAR_SIT_ADD(C) #C " = CASE WHEN lines + excluded.lines = 0 THEN 0 ELSE " #C " + excluded." #C " END"
const char* kUpsert = " ON CONFLICT (item_id, branch) DO UPDATE SET lines = lines + excluded.lines, "
    "valued = valued + excluded.valued, " TESVAR_SIT_ADD(qty) ", "
    TESVAR_SIT_ADD(amount) ", " TESVAR_SIT_ADD(stored_cost) ", " TESVAR_SIT_ADD(costed_qty) ";";
#undef TESVAR_SIT_ADD

// One line (NEW, OLD or the alias of a line read in the statement) with its document found by its invoice_id.
// With `from`, L is a line read by that table expression and `where` picks it.
std::string oneLine(const std::string& l, const char* sign, const std::string& from = "", const std::string& where = "") {
    return kInsert + l + ".item_id, COALESCE(v.branch_id, ''), " + lineFigures(l, "v", false, sign) + " FROM " +
           (from.empty() ? "" : from + ", ") + "invoices v WHERE v.id = " + l + ".invoice_id AND " + counted("v") + " AND " + l +
           ".item_id IS NOT NULL" + where + kUpsert;
}

// Every line of document DOC_ID, counted as if the document were D (NEW, OLD, or "v" joined by the caller).
std::string documentLines(const std::string& docId, const std::string& d, const char* sign, const std::string& join = "") {
    return kInsert + std::string("l.item_id, COALESCE(") + d + ".branch_id, ''), " + lineFigures("l", d, true, sign) +
           " FROM invoice_lines l" + join + " WHERE l.invoice_id = " + docId + " AND " + counted(d) +
           " AND l.item_id IS NOT NULL GROUP BY l.item_id" + kUpsert;
}

}  // namespace

const StatementList& salesItemTotalsTriggerStatements() {
    static const std::vector<std::string> texts = {
        // A line written over an existing one (INSERT OR REPLACE, as a device copy applies the server's rows)
        // replaces it without a delete trigger: its old part is taken away first.
        "CREATE TRIGGER IF NOT EXISTS tg_sit_line_replace BEFORE INSERT ON invoice_lines "
        "WHEN EXISTS (SELECT 1 FROM invoice_lines WHERE id = NEW.id) BEGIN " +
            oneLine("o", "-", "invoice_lines o", " AND o.id = NEW.id") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_sit_line_insert AFTER INSERT ON invoice_lines BEGIN " + oneLine("NEW", "") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_sit_line_update AFTER UPDATE OF invoice_id, item_id, qty, unit_factor, base_qty, total, "
        "tax_value, tax2_value, cost ON invoice_lines WHEN NEW.invoice_id IS NOT OLD.invoice_id OR NEW.item_id IS NOT OLD.item_id OR "
        "NEW.qty IS NOT OLD.qty OR NEW.unit_factor IS NOT OLD.unit_factor OR NEW.base_qty IS NOT OLD.base_qty OR "
        "NEW.total IS NOT OLD.total OR NEW.tax_value IS NOT OLD.tax_value OR NEW.tax2_value IS NOT OLD.tax2_value OR "
        "NEW.cost IS NOT OLD.cost BEGIN " + oneLine("OLD", "-") + oneLine("NEW", "") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_sit_line_delete AFTER DELETE ON invoice_lines BEGIN " + oneLine("OLD", "-") + " END",
        // A document inserted over its lines (a copy may write the lines first) or over an older image of
        // itself takes them from where they counted.
        "CREATE TRIGGER IF NOT EXISTS tg_sit_document_insert BEFORE INSERT ON invoices "
        "WHEN EXISTS (SELECT 1 FROM invoice_lines WHERE invoice_id = NEW.id) BEGIN " +
            documentLines("NEW.id", "v", "-", " JOIN invoices v ON v.id = l.invoice_id") + documentLines("NEW.id", "NEW", "") + " END",
        "CREATE TRIGGER IF NOT EXISTS tg_sit_document_update AFTER UPDATE OF id, kind, status, branch_id, discount_value, "
        "total_before ON invoices WHEN NEW.id IS NOT OLD.id OR NEW.kind IS NOT OLD.kind OR NEW.status IS NOT OLD.status OR "
        "NEW.branch_id IS NOT OLD.branch_id OR NEW.discount_value IS NOT OLD.discount_value OR "
        "NEW.total_before IS NOT OLD.total_before BEGIN " + documentLines("OLD.id", "OLD", "-") + documentLines("NEW.id", "NEW", "") +
            " END",
        "CREATE TRIGGER IF NOT EXISTS tg_sit_document_delete AFTER DELETE ON invoices BEGIN " + documentLines("OLD.id", "OLD", "-") +
            " END",
    };
    static const StatementList statements(texts.begin(), texts.end());
    return statements;
}

}  // namespace schema

void rebuildSalesItemTotals(DataGateway& gateway) {
    gateway.transaction([&] {
        gateway.batch({{"DELETE FROM _sales_item_totals"},
                       {"INSERT INTO _sales_item_totals (item_id, branch, lines, valued, qty, amount, stored_cost, costed_qty) "
                        "SELECT l.item_id, COALESCE(v.branch_id, ''), " + schema::lineFigures("l", "v", true, "") +
                        " FROM invoice_lines l JOIN invoices v ON v.id = l.invoice_id WHERE v.kind IN ('sale', 'sale_return') "
                        "AND COALESCE(v.status, '') <> 'draft' AND l.item_id IS NOT NULL GROUP BY 1, 2"}});
    });
}

}  // namespace tesvar
