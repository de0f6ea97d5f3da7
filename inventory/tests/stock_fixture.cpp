/*
 * Seeds a test database with warehouses and accounts, then runs stock documents through the
 * costing and posting engines and reads back the resulting figures. Saving goes through gateway()
 * and costs the document before any journal is posted, because the journal lines carry the costs
 * just computed. The query helpers read file_.db() directly, so tests compare stored rows rather
 * than engine return values. Settings live in the fixture and are copied into a new context for
 * each save or removal.
 */
#include "inventory/tests/stock_fixture.h"

#include <memory>

#include "accounting/posting/posting_engine.h"

namespace tesvar::testing {

StockBook::StockBook(std::map<std::string, std::string> settings, bool heldWrites) : settings_(std::move(settings)) {
    auto& db = file_.db();
    // Ids are set explicitly, so tests can name warehouses 1, 2 and 3 without looking them up.
    for (int i = 1; i <= 3; ++i)
        db.execute("INSERT INTO warehouses (id, code, name) VALUES (?, ?, ?)", {i, std::to_string(i), "مستودع " + std::to_string(i)});
    auto account = [&](const std::string& code, const std::string& name, const std::string& category) {
        db.execute("INSERT INTO accounts (code, name, level, category) VALUES (?, ?, 1, ?)", {code, name, category});
    };
    // inventoryBalance() finds this account by its code, so the two must change together.
    account("1232", "مخزون البضاعة", "asset");
    account("1311", "الصندوق", "asset");
    account("1321", "المصرف", "asset");
    account("124", "ضريبة المدخلات", "asset");
    account("224", "ضريبة المخرجات", "liability");
    account("226", "الضريبة الانتقائية", "liability");
    account("411", "مبيعات البضاعة", "revenue");
    account("42", "مردودات المبيعات", "revenue");
    account("44", "إيرادات أخرى", "revenue");
    account("508", "حسم ممنوح", "expense");
    account("61", "مشتريات البضاعة", "trading");
    account("62", "مردودات المشتريات", "trading");
    account("63", "مصاريف الشراء", "trading");
    account("73", "تكلفة البضاعة المباعة", "expense");
    // Created after the seeding, so the rows above are written straight to the database.
    if (heldWrites) held_ = std::make_unique<HeldWritesGateway>(file_.db());
}

// Each call copies settings_ into a new map, so a later setSetting() shows up in the next context
// but not in one already handed out. Every permission check is granted.
LedgerContext StockBook::context() const {
    LedgerContext c;
    auto s = std::make_shared<LedgerSettings>();
    for (const auto& [k, v] : settings_) (*s)[k] = v;
    c.settings = s;
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

void StockBook::setSetting(const std::string& key, const std::string& value) { settings_[key] = value; }

std::int64_t StockBook::addItem(const std::string& code, const ValueMap& columns) {
    return file_.addItem(code, "مادة " + code, columns);
}

DocumentCosting StockBook::save(const StockDocument& doc, std::int64_t docId, bool existing, bool post) {
    DataGateway& g = gateway();
    const LedgerContext ctx = context();
    DocumentPostingEngine posting(&g, ctx);
    // The engine holds a pointer to posting, which is declared first and therefore outlives it.
    StockEngine engine(g, ctx, &posting);
    return g.transaction([&] {
        DocumentCosting costing = engine.saveDocumentStock(doc, docId, existing);
        if (post && !doc.draft) {
            TradeDocument t;
            t.id = docId;
            t.kind = doc.kind;
            t.doc_no = std::to_string(docId);
            t.doc_date = doc.doc_date;
            t.rate = doc.rate;
            t.accountsKnown = true;
            double total = 0;
            // costing.lines is read by the same index as doc.lines, so it must hold an entry for
            // each document line, in the same order.
            for (std::size_t i = 0; i < doc.lines.size(); ++i) {
                const StockLine& l = doc.lines[i];
                DocumentLine d;
                d.item_id = l.item_id;
                d.qty = l.qty;
                d.unit_factor = l.unit_factor;
                d.price = l.price;
                d.cost = costing.lines[i].cost;
                d.consume_item_id = costing.lines[i].consume_item_id;
                t.lines.push_back(d);
                total += l.qty * l.price;
            }
            // The document counts as paid in full: lines of 3 at 10 and 2 at 5 give 40.
            // unit_factor does not enter this sum. It is set before documentIsPosted() receives
            // the document.
            t.paid_amount = total;
            if (DocumentPostingEngine::documentIsPosted(t)) posting.postDocumentJournal(t, std::nullopt);
        }
        return costing;
    });
}

void StockBook::remove(std::int64_t docId) {
    DataGateway& g = gateway();
    StockEngine engine(g, context());
    engine.deleteDocumentStock(docId);
}

StockRow StockBook::stock(std::int64_t item, std::int64_t warehouse) {
    const Rows r = file_.db().query("SELECT qty, avg_cost FROM stock WHERE item_id = ? AND warehouse_id = ?", {item, warehouse});
    if (r.empty()) return {};
    // The final true marks a row that was found, which tells a stored zero quantity from a missing
    // row.
    return {toDoubleOrZero(r[0]["qty"]), toDoubleOrZero(r[0]["avg_cost"]), true};
}

double StockBook::movesSum(std::int64_t item, std::int64_t warehouse) {
    // SUM over no rows yields NULL, so COALESCE turns an item without moves into 0. Receipts of 10
    // and issues of 4 give 6.
    return queryDouble(file_.db(), "SELECT COALESCE(SUM(qty_in - qty_out), 0) FROM stock_moves WHERE item_id = ? AND warehouse_id = ?",
                       {item, warehouse});
}

double StockBook::layersLeft(std::int64_t item, std::int64_t warehouse) {
    return queryDouble(file_.db(), "SELECT COALESCE(SUM(qty_left), 0) FROM cost_layers WHERE item_id = ? AND warehouse_id = ?",
                       {item, warehouse});
}

// Values what remains in each layer at that layer's own cost: 4 left at 2.5 plus 6 left at 3 gives
// 28.
double StockBook::layersValue(std::int64_t item, std::int64_t warehouse) {
    return queryDouble(file_.db(),
                       "SELECT COALESCE(SUM(qty_left * unit_cost), 0) FROM cost_layers WHERE item_id = ? AND warehouse_id = ?",
                       {item, warehouse});
}

double StockBook::itemCost(std::int64_t item, const std::string& column) {
    // A placeholder can bind a value but not an identifier, so the column name is joined into the
    // text and must name a real column of items.
    return queryDouble(file_.db(), "SELECT " + column + " FROM items WHERE id = ?", {item});
}

double StockBook::inventoryBalance() {
    // Debit minus credit is positive for an asset, and the sum spans all warehouses and documents.
    return queryDouble(file_.db(), "SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM journal_lines l JOIN accounts a ON "
                                   "a.id = l.account_id WHERE a.code = '1232'");
}

// Fields not set here keep the StockLine defaults, including unit_factor, which save() copies into
// the journal line.
StockLine line(std::int64_t item, double qty, double price, std::string serial) {
    StockLine l;
    l.item_id = item;
    l.line_name = "مادة " + std::to_string(item);
    l.qty = qty;
    l.price = price;
    l.serial = std::move(serial);
    return l;
}

// draft keeps its default; a test sets it on the result when save() should skip the journal.
StockDocument document(std::string kind, std::vector<StockLine> lines, std::int64_t warehouse,
                       std::optional<std::int64_t> warehouseTo, std::string date) {
    StockDocument d;
    d.kind = std::move(kind);
    d.doc_date = std::move(date);
    d.warehouse_id = warehouse;
    d.warehouse_to_id = warehouseTo;
    d.lines = std::move(lines);
    return d;
}

}  // namespace tesvar::testing
