#include "accounting/posting/posting_engine.h"

#include "accounting/posting/exact_document_figures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "accounting/common/amounts.h"
#include "accounting/common/cash_warning.h"
#include "accounting/internal/halala_balance.h"
#include "core/format/exact_amount.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// Accounts in the order they first appear, each with its accumulated amount. The amounts are summed exactly
// (each read as the decimal it was written as), so a sum that ends in half a halala is rounded, after its
// conversion to riyals, as that half and not as the binary error of a sum of doubles.
class AccountMap {
public:
    void add(std::optional<std::int64_t> account, double amount) { add(account, ExactAmount::of(amount), amount); }
    void add(std::optional<std::int64_t> account, const ExactAmount& amount, double plain, Halalas riyals = 0) {
        if (!account) return;
        for (Entry& e : entries_)
            if (e.account == *account) {
                e.exact += amount;
                e.plain += plain;
                e.riyals += riyals;
                return;
            }
        entries_.push_back({*account, amount, plain, riyals});
    }
    // A stored figure of a line, in the document's currency and in riyals.
    void add(std::optional<std::int64_t> account, Halalas own, Halalas riyals) {
        add(account, ExactAmount::whole(own) / ExactAmount::whole(100), fromHalalas(own), riyals);
    }
    // The riyals of the account's stored figures.
    Halalas riyalsOf(std::int64_t account) const {
        for (const Entry& e : entries_)
            if (e.account == account) return e.riyals;
        return 0;
    }
    std::vector<std::pair<std::int64_t, double>> entries() const {
        std::vector<std::pair<std::int64_t, double>> out;
        for (const Entry& e : entries_) out.emplace_back(e.account, e.exact.valid() ? e.exact.toDouble() : e.plain);
        return out;
    }

private:
    struct Entry {
        std::int64_t account;
        ExactAmount exact;
        double plain;
        Halalas riyals = 0;
    };
    std::vector<Entry> entries_;
};

// An amount of the document's currency in riyals: the exact product, as the double nearest it, so that
// $4.18 at 3.75 is 15.675 and rounds to 15.68 (the product of the doubles is 15.67499…).
double inBaseCurrency(double amount, double rate) {
    if (rate == 1.0) return amount;
    const ExactAmount exact = ExactAmount::of(amount) * ExactAmount::of(rate);
    return exact.valid() ? exact.toDouble() : amount * rate;
}

struct Emitted {
    std::optional<std::int64_t> account;
    double debit = 0;
    double credit = 0;
    std::string prefix;
    bool inBaseCurrency = false;  // cost amounts are already in base currency: the rate does not apply
    std::optional<Halalas> riyals;  // the amount in riyals, when it is not the amount at the rate
    bool debitSide = false;         // which side the amount (and its riyals) goes on, even when it is 0
};

bool isSafeItemAccountColumn(std::string_view c) {
    return c == "sales_account_id" || c == "purchase_account_id" || c == "cogs_account_id" || c == "inventory_account_id";
}

std::optional<std::int64_t> positiveId(const Value& v) {
    auto id = toIntOrZero(v);
    if (v.isNull() || id == 0) return std::nullopt;
    return id;
}

// An unbalanced journal of a document whose lines add up below zero: such a document has nothing paid, so
// without a partner's account its lines cannot balance whatever the default accounts are.
std::string negativeDocumentMessage(const std::string& sides) {
    return "القيد غير متوازن " + sides +
           " — مجموع أسطر المستند سالب: سجّل المرتجع بمستند مرتجع بكميات موجبة، أو اختر طرفاً له حساب";
}

// A document with no partner's account whose paid amount is not what its figures charge: the difference has
// no account to stay on.
std::string paidBesideFiguresMessage(const std::string& sides, Halalas paid, Halalas payable) {
    return "القيد غير متوازن " + sides + " — المدفوع " + formatHalalas(paid) + " غير صافي المستند " + formatHalalas(payable) +
           " وليس له جهة يبقى الفرق عليها: اجعل المدفوع " + formatHalalas(payable) + " أو اختر جهة";
}

}  // namespace

PaymentAccountResolver::PaymentAccountResolver(DataGateway* gateway) : gateway_(&requireGateway(gateway)) {}

std::optional<std::int64_t> PaymentAccountResolver::paymentMethodAccountId(std::string_view method,
                                                                           std::optional<std::string> fallbackCode) {
    auto rows = gateway_->query(
        "SELECT account_id FROM payment_links WHERE method = ? AND is_active = 1 AND account_id IS NOT NULL", {method});
    if (!rows.empty()) return rows.front().integer("account_id");
    std::string code;
    if (fallbackCode) code = *fallbackCode;
    else if (method == "cash") code = "1311";
    else if (method == "card" || method == "transfer" || method == "check") code = "1321";
    if (code.empty()) return std::nullopt;
    auto found = gateway_->query("SELECT id FROM accounts WHERE code = ? LIMIT 1", {code});
    if (found.empty()) return std::nullopt;
    return found.front().integer("id");
}

DocumentPostingEngine::DocumentPostingEngine(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

bool DocumentPostingEngine::documentIsPosted(const TradeDocument& d) {
    if (isTradingKind(d.kind)) return true;
    return isStockVoucherKind(d.kind) && d.partner_id && *d.partner_id > 0;
}

bool DocumentPostingEngine::postsJournal(const TradeDocument& d) const {
    return documentIsPosted(d) || (isStockVoucherKind(d.kind) && perpetual());
}

bool DocumentPostingEngine::perpetual() const { return context_.settingOr("system.inventory_method") == "perpetual"; }

bool DocumentPostingEngine::isTailorFabricMode() const {
    std::string fabric = context_.settingOr("tailor.fabric");
    std::transform(fabric.begin(), fabric.end(), fabric.begin(), [](unsigned char c) { return std::tolower(c); });
    return fabric == "1" || fabric == "true";
}

std::optional<std::int64_t> DocumentPostingEngine::accountIdForCode(const std::string& code) {
    {
        std::lock_guard lock(mutex_);
        auto it = accountIdsByCode_.find(code);
        if (it != accountIdsByCode_.end()) return it->second;
    }
    auto rows = gateway_->query("SELECT id FROM accounts WHERE code = ?", {code});
    std::optional<std::int64_t> id;
    if (!rows.empty()) id = rows.front().integer("id");
    std::lock_guard lock(mutex_);
    accountIdsByCode_[code] = id;
    return id;
}

void DocumentPostingEngine::loadDefaultAccountIds() {
    static const std::pair<const char*, const char*> kDefaults[] = {
        {"acc.cash", "1311"},          {"acc.bank", "1321"},         {"acc.sales", "411"},
        {"acc.cogs", "73"},            {"acc.inventory", "1232"},    {"acc.purchases", "61"},
        {"acc.purchase_return", "62"}, {"acc.sales_return", "42"},   {"acc.vat_sales", "224"},
        {"acc.vat_purchase", "124"},   {"acc.excise", "226"},        {"acc.discount_given", "508"},
        {"acc.other_revenue", "44"},   {"acc.purchase_expense", "63"}, {"acc.stock_out", "44"}};
    std::vector<std::string> codes;
    {
        std::lock_guard lock(mutex_);
        for (auto [key, code] : kDefaults) {
            std::string c = context_.settingOr(key, code);
            if (!accountIdsByCode_.count(c) && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
        }
    }
    if (codes.empty()) return;
    std::string sql = "SELECT code, id FROM accounts WHERE code IN (";
    for (std::size_t i = 0; i < codes.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    auto rows = gateway_->query(sql, Args(codes.begin(), codes.end()));
    std::lock_guard lock(mutex_);
    for (const auto& r : rows) accountIdsByCode_[r.text("code")] = r.integer("id");
}

std::optional<std::int64_t> DocumentPostingEngine::defaultAccountId(std::string_view settingKey, std::string_view defaultCode) {
    return accountIdForCode(context_.settingOr(settingKey, defaultCode));
}

void DocumentPostingEngine::cacheItemRow(const Row& row) {
    auto id = row.integer("id");
    std::lock_guard lock(mutex_);
    itemRows_[id] = row;
    if (row.contains("item_type")) itemTypes_[id] = row.text("item_type");
}

void DocumentPostingEngine::clearPostingCaches() {
    std::lock_guard lock(mutex_);
    itemRows_.clear();
    itemTypes_.clear();
}

std::optional<std::int64_t> itemOrGroupAccount(const Value& itemAccount, const Value& groupAccount) {
    if (auto id = positiveId(itemAccount)) return id;
    return positiveId(groupAccount);
}

std::optional<std::int64_t> DocumentPostingEngine::itemAccountId(std::int64_t itemId, std::string_view column,
                                                                 std::string_view settingKey, std::string_view defaultCode) {
    if (!isSafeItemAccountColumn(column)) return defaultAccountId(settingKey, defaultCode);
    std::optional<Value> own, group;
    {
        std::lock_guard lock(mutex_);
        auto it = itemRows_.find(itemId);
        if (it != itemRows_.end()) {
            own = it->second[column];
            group = it->second["g_" + std::string(column)];
        }
    }
    if (!own) {
        std::string col(column);
        auto rows = gateway_->query("SELECT i." + col + " AS item_acc, g." + col +
                                        " AS grp_acc FROM items i LEFT JOIN item_groups g ON g.id = i.group_id WHERE i.id = ?",
                                    {itemId});
        if (!rows.empty()) {
            own = rows.front()["item_acc"];
            group = rows.front()["grp_acc"];
        }
    }
    if (auto id = itemOrGroupAccount(own.value_or(Value()), group.value_or(Value()))) return id;
    return defaultAccountId(settingKey, defaultCode);
}

bool DocumentPostingEngine::isStockItem(std::int64_t itemId) {
    {
        std::lock_guard lock(mutex_);
        auto it = itemTypes_.find(itemId);
        if (it != itemTypes_.end()) return it->second == "stock";
    }
    auto rows = gateway_->query("SELECT item_type FROM items WHERE id = ?", {itemId});
    return !rows.empty() && rows.front().text("item_type") == "stock";
}

std::optional<std::int64_t> DocumentPostingEngine::partnerAccountId(std::optional<std::int64_t> partnerId) {
    if (!partnerId) return std::nullopt;
    auto rows = gateway_->query("SELECT account_id FROM partners WHERE id = ?", {*partnerId});
    if (rows.empty()) return std::nullopt;
    return positiveId(rows.front()["account_id"]);
}

std::optional<std::int64_t> DocumentPostingEngine::documentPaymentAccount(const TradeDocument& d, std::string_view method) {
    std::string m = method == "credit" ? std::string("cash") : std::string(method);
    std::optional<std::int64_t> cash = d.cash_account_id, bank = d.bank_account_id;
    if (!d.accountsKnown && d.id) {
        auto rows = gateway_->query("SELECT cash_account_id, bank_account_id FROM invoices WHERE id = ?", {*d.id});
        if (!rows.empty()) {
            cash = positiveId(rows.front()["cash_account_id"]);
            bank = positiveId(rows.front()["bank_account_id"]);
        }
    }
    bool bankLike = m == "bank" || m == "card" || m == "transfer";
    if (m == "cash" && cash) return cash;
    if (bankLike && bank) return bank;
    if (auto linked = PaymentAccountResolver(gateway_).paymentMethodAccountId(m)) return linked;
    return bankLike ? defaultAccountId("acc.bank", "1321") : defaultAccountId("acc.cash", "1311");
}

std::vector<PostingLine> DocumentPostingEngine::buildDocumentJournalLines(const TradeDocument& d, const DocumentFigures* given) {
    const std::string& kind = d.kind;
    const bool perp = perpetual();
    const bool tailor = isTailorFabricMode();

    // The document's stored figures, riyals included: the journal posts them and works none of its own.
    std::optional<DocumentFigures> loaded;
    if (!given) {
        if (d.id) loaded = loadDocumentFigures(*gateway_, *d.id);
        if (!loaded) loaded = makeDocumentFigures(d);
        given = &*loaded;
    }
    const DocumentFigures& figures = *given;
    const double D = fromHalalas(figures.own.discount);
    const double E = fromHalalas(figures.own.excise);
    const double V = fromHalalas(figures.own.vat);
    const double X = fromHalalas(figures.extras);
    const double T = fromHalalas(figures.payable());
    // The paid amount held within 0 and the net total; a negative total leaves no room, so nothing is paid.
    const double P = T > 0 ? std::clamp(d.paid_amount, 0.0, T) : 0.0;
    const double R = figures.rate;
    // A part paid is that part at the rate; the whole, what the document charged in riyals.
    const Halalas paidRiyals = toHalalas(P) == toHalalas(T) ? figures.payableRiyals() : riyalsOf(toHalalas(P), R);

    std::string base = documentKindTitle(kind) + " رقم " + d.doc_no;
    if (auto buyer = trimmed(d.buyer_name); !buyer.empty()) base += " — " + buyer;
    else if (auto phone = trimmed(d.buyer_phone); !phone.empty()) base += " — " + phone;

    std::unordered_map<std::int64_t, std::string> categories;
    if (d.cost_center_id)
        for (const auto& r : gateway_->query("SELECT id, category FROM accounts")) categories[r.integer("id")] = r.text("category");

    const auto partner = partnerAccountId(d.partner_id);
    const auto payDoc = documentPaymentAccount(d, d.payment_method);
    const auto vatSales = defaultAccountId("acc.vat_sales", "224");
    const auto vatPurchase = defaultAccountId("acc.vat_purchase", "124");
    auto excise = defaultAccountId("acc.excise", "226");
    if (!excise) excise = vatSales;
    const auto discountGiven = defaultAccountId("acc.discount_given", "508");
    const auto otherRevenue = defaultAccountId("acc.other_revenue", "44");
    const auto purchaseExpense = defaultAccountId("acc.purchase_expense", "63");
    const auto stockNoteAccount = defaultAccountId("acc.stock_out", "44");

    auto salesAcc = [&](std::int64_t item) { return itemAccountId(item, "sales_account_id", "acc.sales", "411"); };
    auto purchaseAcc = [&](std::int64_t item) { return itemAccountId(item, "purchase_account_id", "acc.purchases", "61"); };
    auto inventoryAcc = [&](std::int64_t item) { return itemAccountId(item, "inventory_account_id", "acc.inventory", "1232"); };
    auto cogsAcc = [&](std::int64_t item) { return itemAccountId(item, "cogs_account_id", "acc.cogs", "73"); };

    AccountMap lineMap, inventoryMap, costMap;
    // What stock taken back at its cost leaves: its stored excise (which the excise account does not carry)
    // and, in riyals, what its price after the document discount and with its excise differs from its cost.
    Halalas returnExcise = 0, returnExciseRiyals = 0, returnDifference = 0;
    const std::vector<DocumentLine> items = documentItemLines(d);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const DocumentLine& line = items[k];
        const DocumentLineFigures stored = k < figures.lines.size() ? figures.lines[k] : DocumentLineFigures{};
        const std::int64_t item = *line.item_id;
        // A line's cost is posted in whole halalas, once, so the accounts it goes to (inventory, cost of
        // sales, a return's price difference) take the same halalas however they are grouped.
        const double cost = fromHalalas(toHalalas(line.cost));
        auto takeBack = [&] {
            returnExcise += stored.own.excise;
            returnExciseRiyals += stored.riyals.excise;
            returnDifference += stored.riyals.taxable() - toHalalas(cost);
        };
        auto addNet = [&](std::optional<std::int64_t> account) { lineMap.add(account, stored.own.net, stored.riyals.net); };
        auto addDiscounted = [&](std::optional<std::int64_t> account) {
            lineMap.add(account, stored.own.net - stored.own.discount, stored.riyals.net - stored.riyals.discount);
        };
        if (kind == "purchase_return" && perp && isStockItem(item)) {
            inventoryMap.add(inventoryAcc(item), cost);
            takeBack();
        } else if (kind == "stock_out") {
            if (partner) addNet(stockNoteAccount);
        } else if (kind == "stock_in") {
            // Received at what it cost after the document discount, as the stock engine values it.
            if (partner) addDiscounted(perp ? inventoryAcc(item) : purchaseAcc(item));
            else if (perp && isStockItem(item) && cost != 0) inventoryMap.add(inventoryAcc(item), cost);
        } else if (kind == "sale") {
            addNet(salesAcc(item));
        } else if (kind == "sale_return" || kind == "quote" || kind == "sale_order") {
            addNet(defaultAccountId("acc.sales_return", "42"));
        } else if (kind == "purchase" && perp && isStockItem(item) && lineBaseQuantity(line) < 0) {
            // A line taken back within a purchase leaves the stock at the cost the stock engine took it out
            // at, as a purchase return does: the inventory account falls by that cost and what the price
            // differs from it goes onto the difference account, so the account stays what the stock is worth.
            inventoryMap.add(inventoryAcc(item), cost);
            takeBack();
        } else if (kind == "purchase") {
            addDiscounted(perp ? inventoryAcc(item) : purchaseAcc(item));
        } else {
            addDiscounted(perp ? defaultAccountId("acc.inventory", "1232") : defaultAccountId("acc.purchase_return", "62"));
        }
        bool issuesCost = kind == "sale" || kind == "sale_return" || kind == "quote" || kind == "sale_order" || kind == "stock_out";
        // The cost of every line counts with its sign: a line with a negative quantity brought stock back
        // at its cost, so the ledger moves by the net the stock moved by.
        if (perp && issuesCost && cost != 0) {
            std::int64_t stockItem = tailor && line.consume_item_id ? *line.consume_item_id : item;
            inventoryMap.add(inventoryAcc(stockItem), cost);
            costMap.add(cogsAcc(item), cost);
        }
    }

    const double priceDifference = fromHalalas(returnDifference);
    const double exciseLeft = fromHalalas(figures.own.excise - returnExcise);
    const Halalas exciseLeftRiyals = figures.riyals.excise - returnExciseRiyals;

    std::vector<Emitted> out;
    using Riyals = std::optional<Halalas>;
    auto dr = [&](std::optional<std::int64_t> a, double amount, std::string prefix, bool inBase = false, Riyals riyals = {}) {
        out.push_back({a, amount, 0, std::move(prefix), inBase, riyals, true});
    };
    auto cr = [&](std::optional<std::int64_t> a, double amount, std::string prefix, bool inBase = false, Riyals riyals = {}) {
        out.push_back({a, 0, amount, std::move(prefix), inBase, riyals, false});
    };
    auto drMap = [&](const AccountMap& m, const std::string& prefix, bool inBase = false) {
        for (auto& [a, v] : m.entries()) dr(a, v, prefix, inBase);
    };
    auto crMap = [&](const AccountMap& m, const std::string& prefix, bool inBase = false) {
        for (auto& [a, v] : m.entries()) cr(a, v, prefix, inBase);
    };
    auto drLines = [&](const AccountMap& m, const std::string& prefix) {
        for (auto& [a, v] : m.entries()) dr(a, v, prefix, false, m.riyalsOf(a));
    };
    auto crLines = [&](const AccountMap& m, const std::string& prefix) {
        for (auto& [a, v] : m.entries()) cr(a, v, prefix, false, m.riyalsOf(a));
    };
    const Riyals TR = figures.payableRiyals(), PR = paidRiyals, DR = figures.riyals.discount, ER = figures.riyals.excise,
                 VR = figures.riyals.vat, XR = figures.extrasRiyals;

    if (kind == "sale") {
        dr(partner, T, "ذمة ", false, TR);
        if (!d.payments.empty()) {
            // A part paid "on account" stays on the partner: it is no receipt, so it is neither debited to a
            // cash account nor credited off the partner.
            double Q = 0;
            Halalas QR = 0;
            for (const auto& p : d.payments) {
                if (normalizePaymentMethod(p.method) == "credit") continue;
                Q += p.amount;
                // A payment is what it was, converted by the rule in another currency; in riyals as written, so an
                // amount below the halala is refused with the journal it unbalances.
                const Halalas riyals = riyalsOf(toHalalas(p.amount), R);
                QR += riyals;
                if (toHalalas(p.amount) != 0)
                    dr(documentPaymentAccount(d, p.method), p.amount, "مقبوضات " + paymentMethodShortTitle(p.method) + " - ",
                       false, R == 1.0 ? Riyals{} : Riyals{riyals});
            }
            cr(partner, Q, "تحصيل ", false, R == 1.0 ? Riyals{} : Riyals{QR});
        } else {
            dr(payDoc, P, "مقبوضات ", false, PR);
            cr(partner, P, "تحصيل ", false, PR);
        }
        dr(discountGiven, D, "حسم ممنوح على ", false, DR);
        crLines(lineMap, "");
        cr(vatSales, V, "ضريبة القيمة المضافة - ", false, VR);
        cr(excise, E, "ضريبة انتقائية - ", false, ER);
        cr(otherRevenue, X, "إضافات على ", false, XR);
        drMap(costMap, "تكلفة البضاعة المباعة - ", true);
        crMap(inventoryMap, "إخراج مخزون - ", true);
    } else if (kind == "sale_return") {
        drLines(lineMap, "");
        dr(vatSales, V, "ضريبة مردود - ", false, VR);
        dr(excise, E, "انتقائية مردود - ", false, ER);
        // The part of the added amount marked as the sale's rounding given back goes back off the account the
        // sale's added amount went to; what the return adds of its own is its expense.
        const Halalas rounding = std::clamp<Halalas>(toHalalas(d.rounding_value), 0, std::max<Halalas>(figures.extras, 0));
        const Halalas roundingRiyals = rounding == figures.extras ? figures.extrasRiyals : riyalsOf(rounding, R);
        dr(otherRevenue, fromHalalas(rounding), "تقريب مردود - ", false, roundingRiyals);
        dr(purchaseExpense, fromHalalas(figures.extras - rounding), "مصاريف ", false, figures.extrasRiyals - roundingRiyals);
        cr(partner, T, "ذمة ", false, TR);
        cr(payDoc, P, "مدفوعات ", false, PR);
        dr(partner, P, "ردّ نقدي - ", false, PR);
        cr(discountGiven, D, "عكس حسم ممنوح - ", false, DR);
        drMap(inventoryMap, "إدخال مخزون - ", true);
        crMap(costMap, "عكس تكلفة مباعة - ", true);
    } else if (kind == "purchase") {
        drLines(lineMap, "");
        drMap(inventoryMap, "إخراج مخزون بتكلفته - ", true);
        if (priceDifference != 0) {
            auto differenceAccount = defaultAccountId("acc.purchase_return", "62");
            if (!differenceAccount) differenceAccount = defaultAccountId("acc.cogs", "73");
            dr(differenceAccount, priceDifference, "فرق سعر المرتجع عن تكلفته - ", true);
        }
        dr(vatPurchase, V, "ضريبة القيمة المضافة - ", false, VR);
        dr(perp ? defaultAccountId("acc.inventory", "1232") : defaultAccountId("acc.purchases", "61"), exciseLeft,
            "ضريبة انتقائية ضمن التكلفة - ", false, exciseLeftRiyals);
        dr(purchaseExpense, X, "مصاريف شراء - ", false, XR);
        cr(partner, T, "ذمة ", false, TR);
        cr(payDoc, P, "مدفوعات ", false, PR);
        dr(partner, P, "سداد ", false, PR);
    } else if (kind == "stock_in" && partner) {
        // As a purchase: the lines after the document discount, the excise part of the cost, the charges.
        drLines(lineMap, "");
        dr(vatPurchase, V, "ضريبة القيمة المضافة - ", false, VR);
        dr(perp ? defaultAccountId("acc.inventory", "1232") : defaultAccountId("acc.purchases", "61"), E,
            "ضريبة انتقائية ضمن التكلفة - ", false, ER);
        dr(purchaseExpense, X, "مصاريف شراء - ", false, XR);
        cr(partner, T, "ذمة ", false, TR);
        cr(payDoc, P, "مدفوعات ", false, PR);
        dr(partner, P, "سداد ", false, PR);
    } else if (kind == "stock_in") {
        // No partner: the stock received at its cost against the vouchers' counter-account.
        drMap(inventoryMap, "إدخال مخزون - ", true);
        double cost = 0;
        for (const auto& [a, v] : inventoryMap.entries()) cost += v;
        cr(stockNoteAccount, cost, "مقابل إدخال مخزون - ", true);
    } else if (kind == "stock_out" && partner) {
        // As a sale: the document discount, the taxes and the charges on their own lines.
        dr(partner, T, "ذمة ", false, TR);
        dr(payDoc, P, "مقبوضات ", false, PR);
        cr(partner, P, "تحصيل ", false, PR);
        dr(discountGiven, D, "حسم ممنوح على ", false, DR);
        crLines(lineMap, "");
        cr(vatSales, V, "ضريبة القيمة المضافة - ", false, VR);
        cr(excise, E, "ضريبة انتقائية - ", false, ER);
        cr(otherRevenue, X, "إضافات على ", false, XR);
        drMap(costMap, "تكلفة المخرَج - ", true);
        crMap(inventoryMap, "إخراج مخزون - ", true);
    } else if (kind == "stock_out") {
        // No partner: the stock issued at its cost onto the vouchers' counter-account.
        double cost = 0;
        for (const auto& [a, v] : inventoryMap.entries()) cost += v;
        dr(stockNoteAccount, cost, "تكلفة المخرَج - ", true);
        crMap(inventoryMap, "إخراج مخزون - ", true);
    } else if (kind == "purchase_return") {
        dr(partner, T, "ذمة ", false, TR);
        dr(payDoc, P, "مقبوضات ", false, PR);
        cr(partner, P, "استرداد نقدي - ", false, PR);
        crLines(lineMap, "");
        crMap(inventoryMap, "إخراج مخزون بتكلفته - ", true);
        auto differenceAccount = defaultAccountId("acc.purchase_return", "62");
        if (!differenceAccount) differenceAccount = defaultAccountId("acc.cogs", "73");
        if (priceDifference < 0) dr(differenceAccount, -priceDifference, "فرق سعر المرتجع عن تكلفته - ", true);
        else cr(differenceAccount, priceDifference, "فرق سعر المرتجع عن تكلفته - ", true);
        cr(vatPurchase, V, "ضريبة مردود - ", false, VR);
        cr(perp ? defaultAccountId("acc.inventory", "1232") : defaultAccountId("acc.purchase_return", "62"), exciseLeft,
            "انتقائية مردود ضمن التكلفة - ", false, exciseLeftRiyals);
        cr(purchaseExpense, X, "مصاريف ", false, XR);
    }

    std::vector<PostingLine> lines;
    for (auto& e : out) {
        if (!e.account) continue;
        const double factor = e.inBaseCurrency ? 1.0 : R;
        double debit = inBaseCurrency(e.debit, factor), credit = inBaseCurrency(e.credit, factor);
        // A stored figure posts its stored riyals, even where its own amount rounds to nothing (a dollar
        // return's VAT of $0.00 that is 0.02 riyals).
        if (e.riyals) (e.debitSide ? debit : credit) = fromHalalas(*e.riyals);
        if (toHalalas(debit) == 0 && toHalalas(credit) == 0) continue;
        // A negative amount on one side is the same entry on the other side (a document with a negative
        // total, or a line with a negative quantity).
        if (debit < 0 && credit == 0) std::swap(debit, credit), credit = -credit;
        else if (credit < 0 && debit == 0) std::swap(debit, credit), debit = -debit;
        PostingLine l;
        l.account_id = e.account;
        l.debit = debit;
        l.credit = credit;
        l.currency_id = d.currency_id;
        l.rate = R;
        l.description = e.prefix + base;
        if (d.cost_center_id) {
            auto it = categories.find(*e.account);
            if (it != categories.end() && (it->second == "revenue" || it->second == "expense" || it->second == "trading"))
                l.cost_center_id = d.cost_center_id;
        }
        l.partner_id = d.partner_id;
        l.doc_date = d.doc_date;
        l.branch_id = d.branch_id;
        lines.push_back(std::move(l));
    }
    return lines;
}

std::optional<std::int64_t> DocumentPostingEngine::postDocumentJournal(const TradeDocument& d, std::optional<std::int64_t> userId,
                                                                       std::optional<std::string> keptNumber,
                                                                       const DocumentFigures* figures) {
    if (!postsJournal(d)) return std::nullopt;
    auto lines = buildDocumentJournalLines(d, figures);
    // Each line is a stored figure (or a cost) rounded once to halalas; the journal posts them as they are.
    // Sides that differ are a fault of the document or the accounts, refused and never moved onto a line.
    std::vector<internal::HalalaLine> exact;
    exact.reserve(lines.size());
    Halalas totalDebit = 0, totalCredit = 0;
    for (const auto& l : lines) {
        exact.push_back({toHalalas(l.debit), toHalalas(l.credit)});
        totalDebit += exact.back().debit;
        totalCredit += exact.back().credit;
    }
    if (totalDebit != totalCredit) {
        const std::string sides = "(مدين " + formatHalalas(totalDebit) + " / دائن " + formatHalalas(totalCredit) + ")";
        // A document whose lines add up below zero has nothing to receive or pay (its paid amount is held at
        // 0), so it balances only on a partner's account; the default accounts are not what is wrong.
        if (documentSubtotal(d) < 0) throw PostingError(negativeDocumentMessage(sides));
        // Without a partner's account the paid amount must be what the stored figures charge.
        if (isTradingKind(d.kind) && !isOrderKind(d.kind) && !partnerAccountId(d.partner_id)) {
            std::optional<DocumentFigures> loaded;
            if (!figures) {
                if (d.id) loaded = loadDocumentFigures(*gateway_, *d.id);
                if (!loaded) loaded = makeDocumentFigures(d);
                figures = &*loaded;
            }
            Halalas paid = toHalalas(d.paid_amount);
            if (!d.payments.empty()) {
                paid = 0;
                for (const DocumentPayment& p : d.payments)
                    if (normalizePaymentMethod(p.method) != "credit") paid += toHalalas(p.amount);
            }
            const Halalas payable = figures->payable();
            if (paid != payable) throw PostingError(paidBesideFiguresMessage(sides, paid, payable));
        }
        throw PostingError("القيد غير متوازن " + sides + " — راجع الحسابات الافتراضية في الإعدادات");
    }

    // A document worth less than half a halala leaves no line that is not 0.00 on both sides: there is
    // nothing to post, so it gets no journal and takes no number.
    if (totalDebit == 0 && totalCredit == 0) return std::nullopt;

    // A document saved again already paid out of its box when it was first posted: only a first posting asks.
    if (!keptNumber || keptNumber->empty()) {
        std::vector<CashCheckLine> cash;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].account_id) cash.push_back({*lines[i].account_id, exact[i].debit, exact[i].credit});
        checkCashBelowZero(*gateway_, context_, cash);
    }
    auto numbering = documentNumberingFor(gateway_, context_.settings ? *context_.settings : LedgerSettings{});
    std::string number;
    try {
        return gateway_->transaction([&] {
            if (keptNumber && !keptNumber->empty()) number = *keptNumber;
            else number = numbering.nextDocumentNumber("journal");
            auto journalId = gateway_->execute(
                "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, "
                "total_credit, branch_id, user_id, created_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
                {number, d.doc_date, documentKindTitle(d.kind) + " رقم " + d.doc_no, d.kind, d.id, fromHalalas(totalDebit),
                 fromHalalas(totalCredit), d.branch_id, userId, nowIsoText()});
            std::vector<SqlStatement> inserts;
            std::int64_t lineNo = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (exact[i].debit == 0 && exact[i].credit == 0) continue;
                const auto& l = lines[i];
                inserts.push_back(buildInsertStatement(
                    "journal_lines", {{"account_id", l.account_id},
                                      {"debit", fromHalalas(exact[i].debit)},
                                      {"credit", fromHalalas(exact[i].credit)},
                                      {"currency_id", l.currency_id},
                                      {"rate", l.rate},
                                      {"description", l.description},
                                      {"cost_center_id", l.cost_center_id},
                                      {"partner_id", l.partner_id},
                                      {"doc_date", l.doc_date},
                                      {"branch_id", l.branch_id ? l.branch_id : d.branch_id},
                                      {"journal_id", journalId},
                                      {"line_no", ++lineNo}}));
            }
            gateway_->batch(inserts);
            return std::optional<std::int64_t>(journalId);
        });
    } catch (...) {
        if (!number.empty() && !(keptNumber && number == *keptNumber)) {
            try {
                numbering.giveBackDocumentNumber("journal", number);
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace tesvar
