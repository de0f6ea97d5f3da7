/*
 * Seeds a company file with the rows trading documents refer to, then builds documents and
 * services over it and reads the results back with SQL. The constructor inserts warehouses,
 * accounts and partners straight through the database, while stock arrives by saving a real
 * purchase through the service. Each service gets its own snapshot of the stored settings unless
 * the caller passes a context. The query helpers read the same file, so they see what a service
 * saved there.
 */
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {

TradeBook::TradeBook(std::map<std::string, std::string> settings) : settings_(std::move(settings)) {
    auto& db = file_.db();
    // The ids are set explicitly because the helpers take warehouse 1 by default.
    for (int i = 1; i <= 3; ++i)
        db.execute("INSERT INTO warehouses (id, code, name) VALUES (?, ?, ?)", {i, std::to_string(i), "مستودع " + std::to_string(i)});
    // Without a party kind an empty Value is bound. The result of execute is passed on below as
    // the partner's account_id.
    auto account = [&](const std::string& code, const std::string& name, const std::string& category,
                       const char* partyKind = nullptr) {
        return db.execute("INSERT INTO accounts (code, name, level, category, party_kind) VALUES (?, ?, 1, ?, ?)",
                          {code, name, category, partyKind ? Value(partyKind) : Value()});
    };
    for (auto [code, name, category] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"1232", "مخزون البضاعة", "asset"},     {"1311", "الصندوق", "asset"},
             {"1321", "المصرف", "asset"},            {"124", "ضريبة المدخلات", "asset"},
             {"224", "ضريبة المخرجات", "liability"}, {"226", "الضريبة الانتقائية", "liability"},
             {"411", "مبيعات البضاعة", "revenue"},   {"42", "مردودات المبيعات", "revenue"},
             {"44", "إيرادات أخرى", "revenue"},      {"508", "حسم ممنوح", "expense"},
             {"61", "مشتريات البضاعة", "trading"},   {"62", "مردودات المشتريات", "trading"},
             {"63", "مصاريف الشراء", "trading"},     {"73", "تكلفة البضاعة المباعة", "expense"}})
        account(code, name, category);
    // Both accounts must exist before the partners, whose rows store the account ids.
    const auto c = account("121001", "زبون أول", "asset", "customer");
    const auto v = account("221001", "مورّد أول", "liability", "vendor");
    customer_ = db.execute("INSERT INTO partners (code, name, kind, account_id, mobile) VALUES ('C1', 'زبون أول', 'customer', ?, '0501')", {c});
    vendor_ = db.execute("INSERT INTO partners (code, name, kind, account_id) VALUES ('V1', 'مورّد أول', 'vendor', ?)", {v});
}

InventoryContext TradeBook::context() const {
    InventoryContext c;
    // A fresh copy each time, so a later setSetting reaches only contexts built after it.
    auto s = std::make_shared<LedgerSettings>();
    for (const auto& [k, v] : settings_) (*s)[k] = v;
    c.ledger.settings = s;
    // Grants every permission; a test of a denied one must pass its own context to service().
    c.ledger.hasPermission = [](std::string_view) { return true; };
    return c;
}

std::unique_ptr<DocumentService> TradeBook::service(DataGateway* gateway, EInvoiceQueue* queue,
                                                    std::optional<InventoryContext> ctx) {
    // A given context replaces the stored settings entirely; nothing is merged.
    return std::make_unique<DocumentService>(gateway ? gateway : &db(), ctx ? *ctx : context(), queue);
}

std::int64_t TradeBook::addItem(const std::string& code, const ValueMap& columns) {
    return file_.addItem(code, "مادة " + code, columns);
}

void TradeBook::receive(std::int64_t item, double qty, double unitCost, std::int64_t warehouse) {
    TradeDocument d = doc("purchase", {itemLine(item, qty, unitCost)}, warehouse);
    service()->saveTradeDocument(d, std::nullopt);
}

double TradeBook::stockQty(std::int64_t item, std::int64_t warehouse) {
    // An item with no stock row in the warehouse reads as 0, not as an error.
    return toDoubleOrZero(queryScalar(db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?", {item, warehouse})
                              .value_or(Value()));
}

double TradeBook::trialDifference() {
    // SUM over no rows is NULL, so COALESCE makes an empty journal give 0. Debit 115 against
    // credits 100 and 15 also gives 0.
    return queryDouble(db(), "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines");
}

std::string refusalMessage(const std::function<void()>& call) {
    // Exceptions not derived from either caught type pass through to the caller.
    try {
        call();
    } catch (const PostingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

DocumentLine itemLine(std::int64_t item, double qty, double price, double taxRate, std::string name) {
    DocumentLine l;
    l.item_id = item;
    l.qty = qty;
    l.price = price;
    l.tax_rate = taxRate;
    l.unit_name = "قطعة";
    l.item_name = std::move(name);
    return l;
}

TradeDocument doc(const std::string& kind, std::vector<DocumentLine> lines, std::int64_t warehouse) {
    TradeDocument d = newTradeDocument(kind);
    // A fixed date keeps results independent of the day the tests run.
    d.doc_date = "2026-01-10";
    d.warehouse_id = warehouse;
    d.lines = std::move(lines);
    return d;
}

}  // namespace tesvar::testing
