/*
 * Reads the database for the document editor through DataGateway and turns the rows into plain
 * structs, maps and numbers. Nothing is kept between calls and the queries change no data. Reads
 * over several ids build their IN list from placeholders() and bind the values separately, so the
 * arguments must follow the order of the question marks. They return early on an empty list, which
 * would leave IN () with nothing in it. The credit limit check builds on partnerLedgerBalance,
 * while the WhatsApp checks at the end look only at the settings map they are given.
 */
#include "trade/editor/editor_lookups.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "accounting/ledger/account_service.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/vat_number.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

// Builds the marks of an IN list: 3 gives "?,?,?". Zero gives an empty string, so callers must
// return or branch before using it.
std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

// Drops duplicates but keeps the order of first appearance: 7, 3, 7 becomes 7, 3. The set only
// tells whether an id was met before.
std::vector<std::int64_t> distinctIds(const std::vector<std::int64_t>& ids) {
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> out;
    for (auto id : ids)
        if (seen.insert(id).second) out.push_back(id);
    return out;
}

}  // namespace

// Four separate reads fill the same map, each setting its own fields, so an item missing from one
// read still gets its figures from the others.
std::map<std::int64_t, ItemStockInfo> loadItemsStockInfo(DataGateway& gateway, const std::vector<std::int64_t>& requested,
                                                         std::optional<std::int64_t> warehouseId,
                                                         const IdScope& allowedWarehouses) {
    std::map<std::int64_t, ItemStockInfo> out;
    const auto ids = distinctIds(requested);
    if (ids.empty()) return out;
    // Gives every requested id a zeroed entry first, since the queries return rows only for what
    // they find; loadItemStockInfo relies on it.
    for (auto id : ids) out[id] = {};
    Args idArgs(ids.begin(), ids.end());
    const std::string list = placeholders(ids.size());

    for (const Row& r : gateway.query("SELECT id, avg_cost FROM items WHERE id IN (" + list + ")", idArgs))
        out[r.integer("id")].averageCost = readNumberCell(r["avg_cost"]);

    // An item with no matching stock rows forms no group and keeps its seeded 0; COALESCE covers a
    // group whose quantities are all null.
    std::string stockSql = "SELECT item_id, COALESCE(SUM(qty), 0) AS q FROM stock WHERE item_id IN (" + list + ")";
    Args stockArgs = idArgs;
    // The chosen warehouse and the user's scope are joined with AND, so choosing a warehouse
    // outside the scope counts 0 and does not widen what the user sees.
    if (warehouseId) {
        stockSql += " AND warehouse_id = ?";
        stockArgs.emplace_back(*warehouseId);
    }
    // An absent scope adds no filter, which is different from a scope that is present but empty.
    if (allowedWarehouses) {
        // A user bound to no warehouse sees no stock at all.
        stockSql += allowedWarehouses->empty() ? " AND 0" : " AND warehouse_id IN (" + placeholders(allowedWarehouses->size()) + ")";
        // Bound after the items and the chosen warehouse, as the marks stand in the text: items 5
        // and 9, warehouse 2 and scope {2, 3} bind 5, 9, 2, 2, 3.
        for (auto w : *allowedWarehouses) stockArgs.emplace_back(w);
    }
    stockSql += " GROUP BY item_id";
    for (const Row& r : gateway.query(stockSql, stockArgs)) out[r.integer("item_id")].stockQuantity = readNumberCell(r["q"]);

    // The level filter is what lets the two-way choice below treat everything other than level 1
    // as level 2.
    for (const Row& r : gateway.query("SELECT item_id, level, price FROM item_prices WHERE item_id IN (" + list +
                                          ") AND level IN (1, 2)",
                                      idArgs)) {
        auto& info = out[r.integer("item_id")];
        (r.integer("level") == 1 ? info.level1Price : info.level2Price) = readNumberCell(r["price"]);
    }

    // The newest line per item and kind, each on its own: a common cut-off over all items would drop the
    // price of an item whose last sale is older than the others' recent lines.
    for (const Row& r : gateway.query(
             "SELECT item_id, kind, price FROM (SELECT l.item_id AS item_id, i.kind AS kind, l.price AS price, "
             "ROW_NUMBER() OVER (PARTITION BY l.item_id, i.kind ORDER BY i.doc_date DESC, i.id DESC) AS rn "
             "FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE l.item_id IN (" +
                 list + ") AND i.status <> 'draft' AND i.kind IN ('sale', 'purchase')) WHERE rn = 1",
             idArgs)) {
        // The query admits only sales and purchases, so a kind that is not "sale" is a purchase
        // here.
        auto& info = out[r.integer("item_id")];
        (r.text("kind") == "sale" ? info.lastSalePrice : info.lastPurchasePrice) = readNumberCell(r["price"]);
    }
    return out;
}

ItemStockInfo loadItemStockInfo(DataGateway& gateway, std::int64_t id, std::optional<std::int64_t> warehouseId,
                                const IdScope& allowedWarehouses) {
    return loadItemsStockInfo(gateway, {id}, warehouseId, allowedWarehouses)[id];
}

// The kind must match exactly, so returns do not supply a price. A result of 0 can also be a line
// priced at 0.
double lastPartnerItemPrice(DataGateway& gateway, std::int64_t itemId, std::int64_t partnerId, bool purchase) {
    if (itemId < 1 || partnerId < 1) return 0;
    const Rows rows = gateway.query(
        "SELECT l.price FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE l.item_id = ? AND "
        "i.partner_id = ? AND i.status <> 'draft' AND i.kind = ? ORDER BY i.doc_date DESC, i.id DESC LIMIT 1",
        {itemId, partnerId, purchase ? "purchase" : "sale"});
    return rows.empty() ? 0 : readNumberCell(rows.front()["price"]);
}

// Ranks each item's lines by the same date and id order as lastPartnerItemPrice and keeps rank 1,
// so both give the same price; change the two orders together.
std::map<std::int64_t, double> lastPartnerItemPrices(DataGateway& gateway, const std::vector<std::int64_t>& itemIds,
                                                     std::int64_t partnerId, bool purchase) {
    std::map<std::int64_t, double> out;
    std::vector<std::int64_t> ids;
    // Ids below 1 go before the marks are counted, so marks and arguments stay equal in number.
    for (auto id : distinctIds(itemIds))
        if (id >= 1) ids.push_back(id);
    if (ids.empty() || partnerId < 1) return out;
    Args args(ids.begin(), ids.end());
    args.emplace_back(partnerId);
    args.emplace_back(purchase ? "purchase" : "sale");
    for (const Row& r : gateway.query(
             "SELECT item_id, price FROM (SELECT l.item_id AS item_id, l.price AS price, ROW_NUMBER() OVER "
             "(PARTITION BY l.item_id ORDER BY i.doc_date DESC, i.id DESC) AS rn FROM invoice_lines l JOIN invoices i "
             "ON i.id = l.invoice_id WHERE l.item_id IN (" +
                 placeholders(ids.size()) + ") AND i.partner_id = ? AND i.status <> 'draft' AND i.kind = ?) WHERE rn = 1",
             args))
        out[r.integer("item_id")] = readNumberCell(r["price"]);
    return out;
}

// The left join keeps a partner without an account or journal lines, with balance 0. Debits of 500
// and credits of 200 give 300, so a positive balance is owed by the partner. An unknown partner
// gives nullopt.
std::optional<PartnerHeader> loadPartnerHeader(DataGateway& gateway, std::int64_t partnerId) {
    const Rows rows = gateway.query(
        "SELECT p.name AS name, p.account_id AS acc, p.is_taxable AS taxable, p.tax_number AS vat, "
        "COALESCE(SUM(jl.debit - jl.credit), 0) AS bal FROM partners p LEFT JOIN journal_lines jl ON jl.account_id = "
        "p.account_id WHERE p.id = ? GROUP BY p.id, p.name, p.account_id, p.is_taxable, p.tax_number",
        {partnerId});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    PartnerHeader h;
    h.name = r.text("name");
    if (!r["acc"].isNull()) h.accountId = r.integer("acc");
    h.taxable = toBoolOrFalse(r["taxable"]);
    h.vatNumber = r["vat"].isNull() ? std::string() : r.text("vat");
    h.balance = readNumberCell(r["bal"]);
    return h;
}

// NULLIF turns an empty entry number into null so that COALESCE moves on to the document number.
std::string documentJournalNumber(DataGateway& gateway, std::int64_t documentId) {
    const Rows rows = gateway.query(
        "SELECT COALESCE(NULLIF(j.entry_no, ''), j.doc_no) AS n FROM invoices i JOIN journals j ON j.id = i.journal_id "
        "WHERE i.id = ?",
        {documentId});
    return rows.empty() || rows.front()["n"].isNull() ? std::string() : rows.front().text("n");
}

// The left join keeps documents that have no partner; their partner_name is null.
Rows listImportableOpenDocuments(DataGateway& gateway, const std::vector<std::string>& kinds,
                                 std::optional<std::int64_t> partnerId) {
    if (kinds.empty()) return {};
    Args args(kinds.begin(), kinds.end());
    std::string sql = "SELECT i.*, p.name AS partner_name FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id "
                      "WHERE i.kind IN (" + placeholders(kinds.size()) + ") AND i.status = 'open'";
    if (partnerId) {
        sql += " AND i.partner_id = ?";
        args.emplace_back(*partnerId);
    }
    sql += " ORDER BY i.doc_date DESC, i.id DESC LIMIT 200";
    return gateway.query(sql, args);
}

double partnerLedgerBalance(DataGateway& gateway, std::int64_t partnerId) {
    const Rows rows = gateway.query("SELECT account_id FROM partners WHERE id = ?", {partnerId});
    if (rows.empty() || rows.front()["account_id"].isNull()) return 0;
    return AccountService(&gateway).accountBalancesByIds(rows.front().integer("account_id")).balance;
}

// Compares in whole halalas, so fractions left by double arithmetic do not decide. Reaching the
// limit is allowed: with limit 1000 and balance 900, an amount of 100 passes and 100.01 exceeds.
// An unknown partner has no limit.
bool exceedsCreditLimit(DataGateway& gateway, std::int64_t partnerId, double amountInBaseCurrency) {
    const Rows rows = gateway.query("SELECT credit_limit FROM partners WHERE id = ?", {partnerId});
    if (rows.empty()) return false;
    const double limit = readNumberCell(rows.front()["credit_limit"]);
    // Written as a negation so that NaN also counts as no limit.
    if (!(limit > 0)) return false;
    return toHalalas(partnerLedgerBalance(gateway, partnerId)) + toHalalas(amountInBaseCurrency) > toHalalas(limit);
}

// An item on several lines becomes one row with the summed quantity, placed where it first appears
// in the document.
std::vector<std::pair<std::int64_t, int>> labelRowsFromDocument(DataGateway& gateway, std::int64_t documentId) {
    std::vector<std::pair<std::int64_t, int>> out;
    const Rows rows = gateway.query(
        "SELECT l.item_id, SUM(l.base_qty) AS q FROM invoice_lines l JOIN items i ON i.id = l.item_id "
        "WHERE l.invoice_id = ? GROUP BY l.item_id ORDER BY MIN(l.line_no)",
        {documentId});
    for (const Row& r : rows) {
        // Clamped before the cast, so the value always fits an int: 2.5 gives 3, 0.2 gives 1 and
        // 1200 gives 500.
        const double q = std::round(readNumberCell(r["q"]));
        out.emplace_back(r.integer("item_id"), static_cast<int>(std::clamp(q, 1.0, 500.0)));
    }
    return out;
}

// Rates of one kind add up, and any kind other than "vat" goes into the second figure: a vat rate
// of 15 and another of 100 give {15, 100}.
std::pair<double, double> documentTaxRatesSummary(DataGateway& gateway, const std::vector<std::int64_t>& requested) {
    const auto ids = distinctIds(requested);
    if (ids.empty()) return {0, 0};
    double vat = 0, excise = 0;
    for (const Row& r : gateway.query("SELECT kind, rate FROM tax_rates WHERE id IN (" + placeholders(ids.size()) +
                                          ") AND is_active = 1",
                                      Args(ids.begin(), ids.end())))
        (r.text("kind") == "vat" ? vat : excise) += readNumberCell(r["rate"]);
    return {vat, excise};
}

namespace {
// A missing key reads as an empty string. The map's transparent comparator lets find take the
// string_view directly.
std::string settingOf(const std::map<std::string, std::string, std::less<>>& settings, std::string_view key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}
}  // namespace

bool whatsAppInvoiceIconMode(const std::map<std::string, std::string, std::less<>>& settings) {
    return settingOf(settings, "wa.invoice_send") == "icon";
}

// The method is appended to the key, so "cash" reads wa.pay.cash; only the exact text "1" turns
// sending on.
bool whatsAppPaySendEnabled(const std::map<std::string, std::string, std::less<>>& settings, std::string_view method) {
    return settingOf(settings, "wa.pay." + std::string(method)) == "1";
}

// Icon mode wins over the payment method's own switch.
bool shouldAutoSendInvoiceWhatsApp(const std::map<std::string, std::string, std::less<>>& settings, std::string_view method) {
    return !whatsAppInvoiceIconMode(settings) && whatsAppPaySendEnabled(settings, method);
}

}  // namespace tesvar
