// What a clerk meets is what is stored, printed, posted and refunded: a seeded random run of sales at the till,
// at the restaurant's bill and in the document editor (riyals, and dollars in the editor), carts of 15, 5 and
// 0 % lines with and without a document discount (and the till's rounding), each saved for real through the
// road its screen takes, then returned through the editor: picked whole or in parts, raised or lowered after
// the pick, or typed with no sale named. For every document the figures the screen's state showed and took
// (net due, VAT, the tender or refund) are compared with the stored row, the printout's figures and the
// journal; every sale returned whole must leave nothing in the drawer, on the customer, on 224 or on its
// revenue less returns.
// Every difference is counted by kind and the first few are printed.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "inventory/catalogue/item_service.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/checkout/checkout_plan.h"
#include "pos/checkout/pos_sale_commit.h"
#include "restaurant/cart/restaurant_cart.h"
#include "trade/documents/invoice_figures.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/tests/editor_fixture.h"
#include "trade/partners/partner_service.h"

namespace tesvar::testing {
namespace {

// The figures of one document as a screen met them.
struct Shown {
    Halalas net = 0, vat = 0, paid = 0;
    bool dollars = false;
};

class Model {
public:
    Model() : book({{"tax.enabled", "1"}, {"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}) {
        usd = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
        const double rates[] = {15, 5, 0};
        for (int i = 0; i < 9; ++i) {
            const std::string code = "M" + std::to_string(i);
            items.push_back(book.item(code, "88" + std::to_string(100 + i), 10, rates[i % 3]));
            book.receive(items.back(), 100000, 1);
        }
        for (auto& [id, item] : ItemService(&book.db(), book.context()).getItemsByIds(items)) cards[id] = item;
    }

    EditorBook book;
    std::int64_t usd = 0;
    std::vector<std::int64_t> items;
    std::map<std::int64_t, Item> cards;
    std::mt19937 random{20270102};
    std::map<std::string, int> mismatches;
    std::map<std::string, std::vector<std::string>> examples;
    int documents = 0;

    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); }
    double price() {
        // Prices that end anywhere in the halala, many of them small, where the VAT's rounding shows.
        const int kind = pick(0, 2);
        const Halalas h = kind == 0 ? pick(5, 99) : kind == 1 ? pick(100, 4999) : pick(5000, 99999);
        return fromHalalas(h);
    }
    double rateOf(std::int64_t item) { return cards.at(item).tax_rate; }

    void differ(const std::string& kind, Halalas a, Halalas b, const std::string& what) {
        if (a == b) return;
        ++mismatches[kind];
        if (examples[kind].size() < 4)
            examples[kind].push_back(what + ": " + formatHalalas(a) + " / " + formatHalalas(b));
    }

    Row row(std::int64_t id) {
        return book.rows("SELECT kind, net_total, tax_value, paid_amount, rate FROM invoices WHERE id = ?", {id}).front();
    }
    // Σ debit − Σ credit of the document's journal on the accounts of that code.
    Halalas posted(std::int64_t id, const std::string& code) {
        const Row r = book.rows("SELECT i.kind FROM invoices i WHERE i.id = ?", {id}).front();
        return toHalalas(queryDouble(book.db(),
                                     "SELECT COALESCE(SUM(jl.debit), 0) - COALESCE(SUM(jl.credit), 0) FROM journal_lines jl "
                                     "JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id "
                                     "WHERE j.source_id = ? AND j.source_type = ? AND a.code = ?",
                                     {id, r.text("kind"), code}));
    }

    // The document against what its screen showed and took: its row, its printout, its journal.
    void compare(std::int64_t id, const Shown& shown, const std::string& road) {
        ++documents;
        const Row r = row(id);
        const bool isReturn = r.text("kind") == "sale_return";
        const std::string what = road + " #" + std::to_string(id);
        differ(road + ": shown net = stored", shown.net, toHalalas(r.number("net_total")), what);
        differ(road + ": shown VAT = stored", shown.vat, toHalalas(r.number("tax_value")), what);
        differ(road + ": taken = stored paid", shown.paid, toHalalas(r.number("paid_amount")), what);
        const auto stored = loadDocumentFigures(book.db(), id);
        ASSERT_TRUE(stored) << what;
        const auto loaded = book.service()->loadTradeDocument(id);
        ASSERT_TRUE(loaded) << what;
        const InvoiceFigures printed = documentInvoiceFigures(*loaded, &*stored);
        differ(road + ": printed net = stored", printed.payable, toHalalas(r.number("net_total")), what);
        differ(road + ": printed VAT = stored", printed.vatTotal, toHalalas(r.number("tax_value")), what);
        // The journal is in riyals: the stored riyal figures of the document.
        // What was paid in riyals: of a document paid its amount due, that amount's stored riyals.
        const Halalas paid = toHalalas(r.number("paid_amount"));
        const Halalas paidRiyals = paid == stored->payable() ? stored->payableRiyals() : riyalsOf(paid, stored->rate);
        const Halalas cash = posted(id, "1311");
        differ(road + ": posted cash = paid in riyals", isReturn ? -cash : cash, paidRiyals, what);
        const Halalas vat = posted(id, "224");
        differ(road + ": posted VAT = stored VAT in riyals", isReturn ? vat : -vat, stored->riyals.vat, what);
        // Revenue (or returns) less the discount: the stored net less its discount, in riyals.
        const Halalas revenue = posted(id, "411") + posted(id, "42") + posted(id, "508");
        differ(road + ": posted revenue less discount = stored", isReturn ? revenue : -revenue,
               stored->riyals.net - stored->riyals.discount, what);
    }

    // ---- the sales ----

    std::vector<DocumentLine> cart() {
        std::vector<DocumentLine> lines;
        const int n = pick(1, 4);
        for (int k = 0; k < n; ++k) {
            const std::int64_t item = items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
            DocumentLine l = itemLine(item, pick(1, 4), price(), rateOf(item), cards.at(item).name);
            l.item_code = cards.at(item).code;
            lines.push_back(l);
        }
        return lines;
    }

    std::int64_t tillSale() {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        CashierScreenState state(s);
        state.setSaleWarehouse(1);
        for (const DocumentLine& l : cart()) state.addLine(l);
        if (pick(0, 2) == 0) {
            const bool amount = pick(0, 1) == 1;
            EXPECT_TRUE(state.setDocumentDiscount(amount, amount ? fromHalalas(pick(1, 500)) : pick(1, 15)));
        }
        if (pick(0, 3) == 0)
            state.setRoundingAdjustment(toggledRounding(state.lines(), state.discountIsAmount(), state.discountValue(), 0));
        // The totals panel and the tender box as the screen fills them.
        const CartFigures f = computeCartFigures(state.lines(), state.discountIsAmount(), state.discountValue(),
                                                 state.roundingAdjustment());
        const std::string typed = formatHalalas(f.netDueHalalas);
        state.setPaidText(typed);
        differ("till: tender of the net due leaves nothing", tenderFigures(typed, f).difference, 0, "till");
        CashierCheckout checkout(state);
        const auto sold = checkout.pay("cash");
        EXPECT_TRUE(sold && sold->saved) << (sold ? sold->error.value_or("") : "");
        if (!sold || !sold->saved) return 0;
        compare(sold->invoiceId, {f.netDueHalalas, f.vatDue, f.netDueHalalas}, "till");
        return sold->invoiceId;
    }

    std::int64_t restaurantSale() {
        RestaurantCart order;
        const CartTaxes taxes{true, false};
        for (const DocumentLine& l : cart()) {
            AddonChoice portion;
            portion.qty = l.qty;
            const auto key = order.addMenuItemLine(cards.at(*l.item_id), portion, taxes, [](const Item&) { return 0.0; });
            order.setPriceFromTaxInclusive(key, RestaurantCart::taxInclusiveUnitPrice(l));
        }
        if (pick(0, 2) == 0) order.setDiscount(pick(0, 1) ? pick(1, 15) : 0, fromHalalas(pick(1, 500)));
        // The bill as the order panel shows it: its rows add up, and its total is what the pay key takes.
        const CartFigures f = order.figures();
        differ("restaurant: bill rows add up", toHalalas(order.orderSubtotal()) - toHalalas(order.shownDiscount()),
               toHalalas(order.orderGrandTotal()), "restaurant");
        CheckoutCart c;
        c.lines = order.documentLines();
        c.discountIsAmount = true;
        c.discountValue = f.effectiveDiscount;
        c.warehouse = 1;
        c.cartToken = newCartToken();
        c.terminal = "R1";
        auto plan = planPosSale(c, {}, "cash");
        if (auto* no = std::get_if<CheckoutRefusal>(&plan)) {
            ADD_FAILURE() << no->text;
            return 0;
        }
        PosSaleRequest request = std::get<PosSaleRequest>(std::move(plan));
        auto documents = book.service();
        LedgerSettings settings;
        PosSaleCommitter committer(book.db(), *documents, nullptr, settings, std::nullopt);
        const PosSaleOutcome out = committer.commit(request);
        compare(out.invoiceId, {f.netDueHalalas, f.vatDue, f.netDueHalalas}, "restaurant");
        return out.invoiceId;
    }

    std::int64_t editorSale(bool dollars) {
        auto e = book.editor("sale");
        if (dollars) e->chooseCurrency(usd);
        // Some sales on credit to the customer, whose returns are owed back to the customer's account.
        const bool credit = pick(0, 2) == 0;
        if (credit) {
            e->applyPartner(*PartnerService(&book.db(), book.context().ledger).getPartnerById(book.customer()), true);
            e->choosePaymentMethod(std::string("credit"));
        }
        const std::vector<DocumentLine> lines = cart();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            e->addItem(cards.at(*lines[k].item_id), std::nullopt, 1);
            const std::size_t at = e->document().lines.size() - 1;
            e->setLineQuantity(at, formatCompactNumber(lines[k].qty));
            e->setLinePrice(at, formatCompactNumber(lines[k].price));
        }
        if (pick(0, 2) == 0) {
            // A discount below what it discounts (one above the goods is refused by the save).
            const Halalas goods = toHalalas(e->totals().subtotal);
            if (pick(0, 1)) e->setDiscountRateText(std::to_string(pick(1, 15)));
            else if (goods >= 2) {
                e->setDiscountAsAmount(true);
                e->setDiscountAmountText(formatHalalas(pick(1, static_cast<int>(std::min<Halalas>(goods / 2, 500)))));
            }
        }
        const EditorTotals t = e->totals();
        // Paid at once: the clerk types the net shown as paid, or types nothing.
        if (!credit && pick(0, 1)) e->setPaidText(formatHalalas(toHalalas(t.net)));
        const EditorTotals paid = e->totals();
        differ(credit ? "editor: a sale on credit leaves its net owed" : "editor: a sale paid at once leaves nothing",
               toHalalas(paid.remaining), credit ? toHalalas(t.net) : 0, "editor sale");
        const auto id = e->saveDocumentFromEditor();
        EXPECT_TRUE(id) << book.host.lastToast();
        if (!id) return 0;
        compare(*id, {toHalalas(t.net), toHalalas(t.vat), toHalalas(paid.paid), dollars}, dollars ? "editor $" : "editor");
        return *id;
    }

    // ---- the returns ----

    // One return through the editor's picker: `take(line, left)` says how much of each line. Then, when
    // asked, one line's quantity changed in the editor (raised past the pick or lowered).
    std::optional<std::int64_t> pickedReturn(std::int64_t saleId, const std::function<double(std::size_t, double)>& take,
                                             int change, const std::string& road) {
        ReturnPickState picker(book.db(), "sale_return", std::nullopt);
        picker.openSource(saleId);
        bool any = false;
        for (std::size_t i = 0; i < picker.lineCount(); ++i) {
            const double q = take(i, picker.remaining(i));
            picker.setQuantityText(i, formatCompactNumber(q));
            any = any || picker.quantity(i) > 0;
        }
        if (!any) return std::nullopt;
        auto e = book.editor("sale_return");
        e->copyLinesFromSelection(picker.choice());
        if (change != 0 && !e->document().lines.empty()) {
            const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(e->document().lines.size()) - 1));
            const double q = e->document().lines[at].qty + change;
            if (q > 0) e->setLineQuantity(at, formatCompactNumber(q));
        }
        const EditorTotals t = e->totals();
        if (e->document().payment_method != "credit")
            differ(road + ": a cash refund shows nothing remaining", toHalalas(t.remaining), 0, road);
        const auto id = e->saveDocumentFromEditor();
        if (!id) {
            // A raised return may ask for more than the sale has left: refused, with the reason.
            EXPECT_TRUE(book.host.lastWasError()) << road;
            return std::nullopt;
        }
        compare(*id, {toHalalas(t.net), toHalalas(t.vat), toHalalas(t.paid)}, road);
        return id;
    }

    void typedReturn() {
        auto e = book.editor("sale_return");
        const std::int64_t item = items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
        e->addItem(cards.at(item), std::nullopt, 1);
        e->setLineQuantity(0, std::to_string(pick(1, 3)));
        e->setLinePrice(0, formatHalalas(toHalalas(price())));
        const EditorTotals t = e->totals();
        differ("typed return: the refund shown is its net", toHalalas(t.paid), toHalalas(t.net), "typed return");
        const auto id = e->saveDocumentFromEditor();
        EXPECT_TRUE(id) << book.host.lastToast();
        if (id) compare(*id, {toHalalas(t.net), toHalalas(t.vat), toHalalas(t.paid)}, "typed return");
    }

    // The sale given back in one of the ways a clerk takes: whole, in parts, raised or lowered after the pick.
    void returnAll(std::int64_t saleId) {
        const int how = pick(0, 3);
        const std::string road = how == 0 ? "return whole" : how == 1 ? "return in parts" : how == 2 ? "return raised" : "return lowered";
        std::vector<std::int64_t> returns;
        auto all = [](std::size_t, double left) { return left; };
        if (how == 1) {
            for (int round = 0; round < 3; ++round)
                if (auto id = pickedReturn(saleId, [this](std::size_t, double left) { return left > 0 ? double(pick(0, int(left))) : 0.0; }, 0, road))
                    returns.push_back(*id);
        } else if (how == 2) {
            if (auto id = pickedReturn(saleId, [](std::size_t i, double left) { return i == 0 ? std::min(1.0, left) : 0.0; }, 1, road))
                returns.push_back(*id);
        } else if (how == 3) {
            if (auto id = pickedReturn(saleId, all, -1, road)) returns.push_back(*id);
        }
        if (auto id = pickedReturn(saleId, all, 0, road)) returns.push_back(*id);
        // Whole: the sale and its returns leave nothing in the drawer, on 224 or on the revenue less returns.
        ReturnPickState left(book.db(), "sale_return", std::nullopt);
        left.openSource(saleId);
        for (std::size_t i = 0; i < left.lineCount(); ++i) ASSERT_FALSE(left.remaining(i) > 1e-9) << road;
        std::map<std::string, Halalas> sums;
        // Every return of the sale, those before an edit of it too.
        returns.clear();
        for (const Row& r : book.rows("SELECT id FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?", {saleId}))
            returns.push_back(r.integer("id"));
        const char* const codes[] = {"1311", "224", "411", "42", "508", "44", "63", "121001"};
        for (std::int64_t id : returns)
            for (const char* code : codes) sums[code] += posted(id, code);
        for (const char* code : codes) sums[code] += posted(saleId, code);
        const std::string what = road + " of #" + std::to_string(saleId);
        const std::string whole = wholeReturnRoad.empty() ? "returned whole" : "returned whole, " + wholeReturnRoad;
        // The till's rounding up of the sale goes back with the last of its goods: to the drawer, and off the
        // account the sale's added amount went to.
        differ(whole + ": the drawer", sums["1311"], 0, what);
        differ(whole + ": 224", sums["224"], 0, what);
        differ(whole + ": the customer", sums["121001"], 0, what);
        differ(whole + ": revenue less returns and discount", sums["411"] + sums["42"] + sums["508"], 0, what);
        differ(whole + ": other revenue and expenses", sums["44"] + sums["63"], 0, what);
    }

    // A sale edited after a return took part of it: reopened in the editor, one line raised or lowered, saved.
    // What the footer showed is what the edit stores (an edit the save refuses, naming the return, is told).
    void editAfterReturn(std::int64_t saleId) {
        if (!pickedReturn(saleId, [](std::size_t i, double left) { return i == 0 ? std::min(1.0, left) : 0.0; }, 0, "return before an edit"))
            return;
        auto e = book.editor(EditorOpening{.kind = "sale", .documentId = saleId});
        if (!e->canEdit()) return;
        // Raised by one on its last line, or its first line brought down to the unit already given back.
        if (pick(0, 1) && e->document().lines.front().qty > 1) {
            e->setLineQuantity(0, "1");
        } else {
            const std::size_t at = e->document().lines.size() - 1;
            e->setLineQuantity(at, formatCompactNumber(e->document().lines[at].qty + 1));
        }
        const EditorTotals t = e->totals();
        if (e->document().payment_method != "credit")
            differ("edit after a return: paid at once leaves nothing", toHalalas(t.remaining), 0, "edit");
        const auto id = e->saveDocumentFromEditor();
        if (!id) {
            ++edits.refused;
            return;
        }
        ++edits.saved;
        compare(*id, {toHalalas(t.net), toHalalas(t.vat), toHalalas(t.paid)}, "edit after a return");
        // The rest given back: the sale, its returns and its edit leave nothing behind.
        wholeReturnRoad = "edited, then returned";
        returnAll(saleId);
        wholeReturnRoad.clear();
    }
    std::string wholeReturnRoad;
    struct {
        int saved = 0, refused = 0;
    } edits;

    std::string report() const {
        std::ostringstream out;
        out << documents << " documents compared; edits after a return: " << edits.saved << " saved, " << edits.refused
            << " refused";
        for (const auto& [kind, n] : mismatches) {
            out << "\n  " << kind << ": " << n;
            for (const std::string& e : examples.at(kind)) out << "\n      " << e;
        }
        return out.str();
    }
};

TEST(ShownFiguresModel, WhatEveryScreenShowsAndTakesIsStoredPrintedPostedAndRefunded) {
    Model m;
    for (int n = 0; n < 48; ++n) {
        SCOPED_TRACE(n);
        if (const auto id = m.tillSale(); id && n % 2 == 0) m.returnAll(id);
        m.restaurantSale();
        if (const auto id = m.editorSale(false); id && n % 2 == 1) m.returnAll(id);
        if (const auto id = m.editorSale(true); id && n % 3 == 0) m.returnAll(id);
        if (n % 4 == 0) m.typedReturn();
        if (n % 4 == 2)
            if (const auto id = m.editorSale(false)) m.editAfterReturn(id);
    }
    std::cout << m.report() << "\n";
    int failing = 0;
    for (const auto& [kind, n] : m.mismatches) failing += n;
    EXPECT_EQ(failing, 0) << m.report();
}

}  // namespace
}  // namespace tesvar::testing
