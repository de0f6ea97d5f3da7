// An outside check that a sale or a purchase returned whole, in any number of parts, gives back what it
// charged: a seeded random run of credit sales and purchases (15 %, 5 %, 0 % and exempt lines, some with
// excise at one or two rates, line and document discounts, prices below the halala, riyals and dollars at
// 3.7499), each returned in one to four parts that split its lines at random, every part picked, typed or
// taken at the till. A small model of its own, in exact fractions, says what the document charged (to the
// halala of each rate group, as its figures are the sums of its groups); the parts must add up to its stored
// figures in every figure at every level, riyals included, each document's e-invoice figures must be its
// stored figures and its journal's, every partner ends at nothing, and no document stores an amount below
// the halala.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "einvoice/generation/invoice_rows.h"
#include "trade/documents/invoice_figures.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

__extension__ typedef __int128 PartWide;
PartWide partitionGcd(PartWide a, PartWide b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const PartWide t = a % b;
        a = b;
        b = t;
    }
    return a == 0 ? 1 : a;
}
// An exact fraction of whole numbers, of riyals.
struct Q {
    PartWide n = 0, d = 1;
    Q() = default;
    Q(PartWide num, PartWide den = 1) {
        if (den < 0) num = -num, den = -den;
        const PartWide g = partitionGcd(num, den);
        n = num / g;
        d = den / g;
    }
};
Q operator+(Q a, Q b) { return {a.n * b.d + b.n * a.d, a.d * b.d}; }
Q operator-(Q a, Q b) { return {a.n * b.d - b.n * a.d, a.d * b.d}; }
Q operator*(Q a, Q b) { return {a.n * b.n, a.d * b.d}; }
Q operator/(Q a, Q b) { return {a.n * b.d, a.d * b.n}; }
// Riyals to whole halalas, half away from zero.
Halalas halalas(Q f) {
    const Q h = f * Q(100);
    PartWide q = h.n / h.d, r = h.n % h.d;
    if (2 * (r < 0 ? -r : r) >= h.d) q += h.n < 0 ? -1 : 1;
    return static_cast<Halalas>(q);
}
// A written decimal with `places` places.
Q decimal(std::int64_t units, int places) {
    PartWide den = 1;
    for (int i = 0; i < places; ++i) den *= 10;
    return {units, den};
}

struct Charged {
    Halalas net = 0, discount = 0, vat = 0, excise = 0;
};

// Every money column of the documents the run built, whole halalas; a document discount given as a rate
// keeps its exact amount (the rate is what was typed), so its amount is left out.
int amountsBelowTheHalala(TradeBook& book, std::ostringstream& first) {
    int found = 0;
    for (const Row& r : book.rows("SELECT id, kind, net_total, tax_value, tax2_value, paid_amount, discount_value, discount_rate "
                                  "FROM invoices")) {
        std::vector<std::string> columns{"net_total", "tax_value", "tax2_value", "paid_amount"};
        if (r.number("discount_rate") == 0) columns.push_back("discount_value");
        for (const std::string& c : columns) {
            const double v = r.number(c);
            if (std::fabs(v * 100 - static_cast<double>(toHalalas(v))) > 1e-6) {
                if (++found <= 3) first << r.text("kind") << " " << r.integer("id") << " stores " << c << " " << v << "\n";
            }
        }
    }
    return found;
}

TEST(ReturnPartitions, EveryPartitionOfASaleGivesBackWhatItCharged) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
    const std::int64_t dollar =
        book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    std::vector<std::int64_t> items;
    for (int i = 0; i < 4; ++i) items.push_back(book.addItem("P" + std::to_string(i)));
    auto service = book.service();
    std::mt19937 rng(20270102u);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::map<std::string, int> mismatches;
    std::ostringstream first;
    int parts = 0;
    auto mismatch = [&](const std::string& kind, const std::string& what) {
        if (++mismatches[kind] <= 2) first << kind << ": " << what << "\n";
    };
    const int kSales = 150;
    for (int n = 0; n < kSales; ++n) {
        // The sale: 1 to 4 lines, each of its own item, so a typed line finds its own line.
        const bool purchase = pick(3) == 0;
        const std::string kind = purchase ? "purchase" : "sale", returnKind = purchase ? "purchase_return" : "sale_return";
        TradeDocument sale = doc(kind, {});
        sale.payment_method = "credit";
        sale.partner_id = purchase ? book.vendor() : book.customer();
        const bool dollars = pick(3) == 0;
        const Q rate = dollars ? Q(37499, 10000) : Q(1);
        if (dollars) {
            sale.currency_id = dollar;
            sale.rate = 3.7499;
        }
        const int lineCount = 1 + pick(4);
        Q subtotal, vatBefore, exciseBefore;
        std::vector<Q> nets;
        std::vector<std::int64_t> units;  // each line's quantity in halves
        for (int k = 0; k < lineCount; ++k) {
            const bool halves = pick(4) == 0;
            const std::int64_t qty = halves ? 1 + pick(9) : 2 * (1 + pick(8));
            const int places = pick(3) == 0 ? 3 : 2;
            const std::int64_t price = 1 + pick(places == 3 ? 300000 : 30000);
            const int tax = pick(4);
            const std::int64_t rateOf[] = {15, 5, 0, 0};
            DocumentLine l = itemLine(items[static_cast<std::size_t>(k)], static_cast<double>(qty) / 2,
                                      static_cast<double>(price) / (places == 3 ? 1000 : 100), static_cast<double>(rateOf[tax]));
            if (tax == 3) l.vat_exempt_code = "VATEX-SA-29";
            Q net = Q(qty, 2) * decimal(price, places);
            if (const int kind = pick(5); kind == 0) {
                const std::int64_t r = 5 * (1 + pick(3));
                l.discount_rate = static_cast<double>(r);
                net = net * Q(100 - r, 100);
            } else if (kind == 1 && halalas(net) > 2) {
                const std::int64_t v = 1 + pick(static_cast<int>(halalas(net) / 2));
                l.discount_value = static_cast<double>(v) / 100;
                net = net - Q(v, 100);
            }
            // A fifth of the lines carry excise (50 % or 100 %), taxed with their VAT.
            std::int64_t excise = 0;
            if (pick(5) == 0) {
                excise = pick(2) ? 50 : 100;
                l.tax2_rate = static_cast<double>(excise);
            }
            subtotal = subtotal + net;
            exciseBefore = exciseBefore + net * Q(excise, 100);
            vatBefore = vatBefore + net * Q(100 + excise, 100) * Q(rateOf[tax], 100);
            nets.push_back(net);
            units.push_back(qty);
            sale.lines.push_back(l);
        }
        Q discount;
        if (const int kind = pick(4); kind == 0) {
            const std::int64_t r = 5 * (1 + pick(2));
            sale.discount_rate = static_cast<double>(r);
            discount = subtotal * Q(r, 100);
        } else if (kind == 1 && halalas(subtotal) > 20) {
            const std::int64_t v = 1 + pick(static_cast<int>(halalas(subtotal) / 10));
            sale.discount_value = static_cast<double>(v) / 100;
            discount = Q(v, 100);
        }
        const Q factor = (subtotal - discount) / subtotal;
        const Q vat = vatBefore * factor, excise = exciseBefore * factor;
        Charged charged{halalas(subtotal - discount + excise + vat), halalas(discount), halalas(vat), halalas(excise)};
        const std::int64_t saleId = service->saveTradeDocument(sale, std::nullopt);
        std::ostringstream what;
        what << kind << " " << saleId << (dollars ? " in dollars" : "");
        const Row saleRow = book.rows("SELECT * FROM invoices WHERE id = ?", {saleId}).front();
        const auto saleFigures = loadDocumentFigures(book.db(), saleId);
        if (!saleFigures) {
            mismatch("no stored figures", what.str());
            continue;
        }
        // Its figures are the sums of its groups, each rounded once: within a halala a group of the model's.
        const Halalas slack = static_cast<Halalas>(saleFigures->groups.size());
        if (std::llabs(toHalalas(saleRow.number("net_total")) - charged.net) > 2 * slack ||
            std::llabs(toHalalas(saleRow.number("tax_value")) - charged.vat) > slack ||
            toHalalas(saleRow.number("net_total")) != saleFigures->payable() ||
            toHalalas(saleRow.number("tax_value")) != saleFigures->own.vat)
            mismatch("document against the model", what.str() + " stores " + saleRow.text("net_total") + " / " +
                                                        saleRow.text("tax_value"));
        charged = {saleFigures->payable(), saleFigures->own.discount, saleFigures->own.vat, saleFigures->own.excise};
        // Every level is the sum of the one below, and a zero-rated group declares no VAT in either currency.
        {
            FigureSet own, riyals;
            for (const auto& g : saleFigures->groups) {
                own += g.own;
                riyals += g.riyals;
                if (g.category != "S" && (g.own.vat != 0 || g.riyals.vat != 0)) mismatch("VAT of a zero-rated group", what.str());
            }
            if (!(own == saleFigures->own) || !(riyals == saleFigures->riyals)) mismatch("groups against the document", what.str());
        }
        // The sale's e-invoice figures (and so the VAT return's) are its stored riyals, and its journal posts them.
        if (!purchase) {
            std::vector<EInvoiceLine> saleLines;
            for (const Row& l : book.rows("SELECT l.*, l.line_name AS item_name FROM invoice_lines l WHERE invoice_id = ? ORDER BY line_no",
                                          {saleId}))
                saleLines.push_back(lineFromRow(l));
            const InvoiceFigures f = invoiceFiguresFromStored(*saleFigures, documentFromRow(saleRow), saleLines);
            const Halalas posted = toHalalas(queryDouble(
                book.db(), "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                           "JOIN accounts a ON a.id = jl.account_id WHERE j.source_id = ? AND j.source_type = 'sale' AND a.code = '224'",
                {saleId}));
            if (f.vatTotal != posted || f.vatTotal != saleFigures->riyals.vat || f.payable != saleFigures->payableRiyals())
                mismatch("sale's XML against its journal", what.str() + " declares VAT " + formatHalalas(f.vatTotal) + ", posts " +
                                                               formatHalalas(posted));
        }
        const Halalas partnerPosted = toHalalas(queryDouble(
            book.db(), "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                       "JOIN partners p ON p.account_id = jl.account_id WHERE j.source_id = ? AND j.source_type = ?",
            {saleId, kind}));
        if ((purchase ? -partnerPosted : partnerPosted) != saleFigures->payableRiyals())
            mismatch("journal against the stored riyals", what.str());

        // The partition: each line's halves shared over 1 to 4 returns at random.
        const int count = 1 + pick(4);
        std::vector<std::vector<std::int64_t>> share(static_cast<std::size_t>(count), std::vector<std::int64_t>(units.size(), 0));
        for (std::size_t k = 0; k < units.size(); ++k)
            for (std::int64_t u = 0; u < units[k]; ++u) ++share[static_cast<std::size_t>(pick(count))][k];
        Charged back;
        FigureSet backRiyals;
        std::map<std::int64_t, FigureSet> backLines, backLinesRiyals;  // by the source's line number
        std::map<std::pair<std::string, Halalas>, FigureSet> backGroups, backGroupsRiyals;
        for (const auto& quantities : share) {
            bool any = false;
            for (std::int64_t q : quantities) any = any || q > 0;
            if (!any) continue;
            ++parts;
            TradeDocument ret;
            const int way = pick(3);
            if (way == 1) {
                // Typed: the item, quantity, price and rate of the sale's line, naming none.
                ret = doc(returnKind, {});
                for (std::size_t k = 0; k < quantities.size(); ++k) {
                    if (quantities[k] == 0) continue;
                    const DocumentLine& s = sale.lines[k];
                    DocumentLine l = itemLine(*s.item_id, static_cast<double>(quantities[k]) / 2, s.price, s.tax_rate);
                    l.tax2_rate = s.tax2_rate;
                    l.vat_exempt_code = s.vat_exempt_code;
                    ret.lines.push_back(l);
                }
                ret.source_doc_id = saleId;
                ret.partner_id = sale.partner_id;
                ret.payment_method = "credit";
            } else {
                ReturnSourcePicker picker(book.db(), {kind});
                picker.openSourceInvoice(saleId);
                std::vector<double> chosen;
                for (std::int64_t q : quantities) chosen.push_back(static_cast<double>(q) / 2);
                ret = returnDocumentFromChoice(book.db(), picker.choose(chosen), returnKind);
                ret.payment_method = "credit";
                if (way == 2) {
                    // At the till: the refund is what the till worked out the return to be.
                    for (DocumentLine& l : ret.lines) l.cost = 0;
                    ret.payment_method = "cash";
                    ret.paid_amount = documentNetTotal(ret);
                }
            }
            std::int64_t id = 0;
            const std::string refusal = refusalMessage([&] { id = service->saveTradeDocument(ret, std::nullopt); });
            if (!refusal.empty()) {
                mismatch("refused", what.str() + ": «" + refusal + "»");
                continue;
            }
            const Row row = book.rows("SELECT i.*, s.doc_no AS source_doc_no, s.doc_date AS source_doc_date FROM invoices i "
                                      "JOIN invoices s ON s.id = i.source_doc_id WHERE i.id = ?",
                                      {id})
                                .front();
            back.net += toHalalas(row.number("net_total"));
            back.vat += toHalalas(row.number("tax_value"));
            back.excise += toHalalas(row.number("tax2_value"));
            const auto figures = loadDocumentFigures(book.db(), id);
            if (!figures) {
                mismatch("no stored figures", what.str());
                continue;
            }
            back.discount += figures->own.discount;
            backRiyals += figures->riyals;
            for (const auto& g : figures->groups) {
                backGroups[{g.exemptCode, toHalalas(g.rate)}] += g.own;
                backGroupsRiyals[{g.exemptCode, toHalalas(g.rate)}] += g.riyals;
            }
            for (const Row& l : book.rows("SELECT line_no, source_line_no FROM invoice_lines WHERE invoice_id = ?", {id}))
                if (const auto* x = figures->line(l.integer("line_no"))) {
                    backLines[l.integer("source_line_no")] += x->own;
                    backLinesRiyals[l.integer("source_line_no")] += x->riyals;
                }
            const Halalas journalPartner = toHalalas(queryDouble(
                book.db(), "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                           "JOIN partners p ON p.account_id = jl.account_id WHERE j.source_id = ? AND j.source_type = ?",
                {id, returnKind}));
            if (way != 2 && (purchase ? -journalPartner : journalPartner) != figures->payableRiyals())
                mismatch("return's journal against its stored riyals", what.str());
            if (purchase) continue;
            // The credit note: its e-invoice figures are its stored ones, and its journal's.
            std::vector<EInvoiceLine> lines;
            for (const Row& l : book.rows("SELECT l.*, l.line_name AS item_name FROM invoice_lines l WHERE invoice_id = ? "
                                          "ORDER BY line_no",
                                          {id}))
                lines.push_back(lineFromRow(l));
            EInvoiceDocument note = documentFromRow(row);
            const InvoiceFigures f = invoiceFiguresFromStored(*figures, note, lines);
            const Halalas journalVat = toHalalas(queryDouble(
                book.db(), "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                           "JOIN accounts a ON a.id = jl.account_id WHERE j.source_id = ? AND j.source_type = 'sale_return' AND a.code = '224'",
                {id}));
            std::ostringstream said;
            said << what.str() << ", return " << id << ": XML payable " << f.payable << " VAT " << f.vatTotal << " rounding "
                 << f.rounding.value_or(0) << "; row " << row.text("net_total") << " / " << row.text("tax_value") << "; journal "
                 << journalPartner << " / " << journalVat;
            if (f.rounding) mismatch("credit note rounding", said.str());
            if (f.payable != figures->payableRiyals() || f.vatTotal != figures->riyals.vat ||
                f.allowanceTotal != figures->riyals.discount || f.taxInclusive != f.payable)
                mismatch("credit note XML against its row", said.str());
            if (journalVat != f.vatTotal || (way != 2 && journalPartner != f.payable))
                mismatch("credit note journal against its XML", said.str());
        }
        // The returns add up to the document at every level, in its currency and in riyals.
        if (!(backRiyals == saleFigures->riyals)) mismatch("sum of the returns in riyals", what.str());
        for (const auto& g : saleFigures->groups) {
            const std::pair<std::string, Halalas> key{g.exemptCode, toHalalas(g.rate)};
            if (!(backGroups[key] == g.own) || !(backGroupsRiyals[key] == g.riyals)) mismatch("sum of the returns by group", what.str());
        }
        for (const auto& l : saleFigures->lines)
            if (!(backLines[l.line_no] == l.own) || !(backLinesRiyals[l.line_no] == l.riyals))
                mismatch("sum of the returns by line", what.str() + " line " + std::to_string(l.line_no));
        if (back.net != charged.net || back.vat != charged.vat || back.discount != charged.discount || back.excise != charged.excise)
            mismatch("sum of the returns", what.str() + " charged " + formatHalalas(charged.net) + " (VAT " + formatHalalas(charged.vat) +
                                               ", discount " + formatHalalas(charged.discount) + ", excise " + formatHalalas(charged.excise) + "), the returns gave back " +
                                               formatHalalas(back.net) + " (VAT " + formatHalalas(back.vat) + ", discount " +
                                               formatHalalas(back.discount) + ", excise " + formatHalalas(back.excise) + ")");
    }
    // What the customer owes once every sale came back, less what the till paid back in cash: nothing, in riyals.
    const Halalas owed = toHalalas(queryDouble(book.db(), "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN "
                                                         "accounts a ON a.id = jl.account_id WHERE a.code = '1311' OR a.id IN "
                                                         "(SELECT account_id FROM partners WHERE id IN (?, ?))",
                                               {book.customer(), book.vendor()}));
    if (owed != 0) {
        std::string bySource;
        for (const Row& r : book.rows("SELECT j.source_type AS t, COUNT(*) AS n, SUM(jl.debit - jl.credit) AS b FROM journal_lines jl JOIN journals j "
                                      "ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id WHERE a.code = '1311' OR a.id IN (SELECT account_id FROM partners WHERE id IN (?, ?)) GROUP BY j.source_type",
                                      {book.customer(), book.vendor()}))
            bySource += " " + r.text("t") + " " + r.text("n") + " " + r.text("b") + ";";
        mismatch("customer's balance", formatHalalas(owed) + " left:" + bySource);
    }
    if (const int below = amountsBelowTheHalala(book, first); below > 0) mismatches["amounts below the halala"] = below;
    std::string kinds;
    int total = 0;
    for (const auto& [kind, count] : mismatches) {
        kinds += " " + kind + " " + std::to_string(count) + ";";
        total += count;
    }
    EXPECT_EQ(total, 0) << "mismatches:" << kinds << " over " << kSales << " sales returned in " << parts << " parts, the first:\n"
                        << first.str();
    EXPECT_GT(parts, kSales);
}

}  // namespace
}  // namespace tesvar::testing
