// A document's stored figures are held to its rows: a save of a document whose lines, prices and discounts
// are as stored keeps the figures it declared; figures found missing or at odds with the document's rows
// when it is read for a return are made again from those rows, or the return is refused naming it.

#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/posting_error.h"
#include "core/format/money.h"
#include "trade/documents/return_source.h"
#include "trade/documents/stored_figures.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

void expectSameFigures(const DocumentFigures& a, const DocumentFigures& b) {
    ASSERT_EQ(a.lines.size(), b.lines.size());
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        EXPECT_EQ(a.lines[i].own, b.lines[i].own) << "line " << i + 1;
        EXPECT_EQ(a.lines[i].riyals, b.lines[i].riyals) << "line " << i + 1;
    }
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        EXPECT_EQ(a.groups[g].own, b.groups[g].own) << "group " << g + 1;
        EXPECT_EQ(a.groups[g].riyals, b.groups[g].riyals) << "group " << g + 1;
    }
}

void wipeFigures(TradeBook& book, std::int64_t id, const std::string& lines = "1 = 1") {
    book.db().execute("UPDATE invoice_lines SET fig_group = NULL, fig_net = NULL, fig_discount = NULL, fig_excise = NULL, "
                      "fig_vat = NULL, fig_total = NULL, fig_net_sar = NULL, fig_discount_sar = NULL, fig_excise_sar = NULL, "
                      "fig_vat_sar = NULL, fig_total_sar = NULL WHERE invoice_id = ? AND " + lines,
                      {id});
}

struct HeldBook {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}};
    std::int64_t a = book.addItem("A"), b = book.addItem("B");
    std::unique_ptr<DocumentService> service = book.service();

    std::int64_t sale(std::vector<DocumentLine> lines, double discount) {
        TradeDocument d = doc("sale", std::move(lines));
        d.discount_value = discount;
        d.payment_method = "credit";
        d.partner_id = book.customer();
        return service->saveTradeDocument(d, std::nullopt);
    }
    // A return of `qty` of each line, picked; the refusal's text ("" when saved) and the return's id.
    std::pair<std::string, std::int64_t> returnOf(std::int64_t saleId, const std::vector<double>& qty) {
        ReturnSourcePicker picker(book.db(), {"sale"});
        picker.openSourceInvoice(saleId);
        TradeDocument ret;
        const std::string refused = refusalMessage([&] {
            ret = returnDocumentFromChoice(book.db(), picker.choose(qty), "sale_return");
            service->saveTradeDocument(ret, std::nullopt);
        });
        return {refused, ret.id.value_or(0)};
    }
};

TEST(FiguresHeld, AnUpgradedDocumentSavedAgainUnchangedKeepsEveryFigure) {
    HeldBook s;
    const std::int64_t id = s.sale({itemLine(s.a, 3, 6.95, 15), itemLine(s.b, 2, 12.49, 5)}, 2.00);
    // As an earlier version saved it: its VAT and total a halala above what its lines make now, no figures
    // stored; the upgrade fills them as it declared them.
    s.book.db().execute("DELETE FROM invoice_vat_groups WHERE invoice_id = ?", {id});
    wipeFigures(s.book, id);
    s.book.db().execute("UPDATE invoices SET tax_value = tax_value + 0.01, net_total = net_total + 0.01, paid_amount = 0 WHERE id = ?", {id});
    fillDocumentFigures(s.book.db());
    const auto declared = loadDocumentFigures(s.book.db(), id);
    ASSERT_TRUE(declared);
    const Rows before = s.book.rows("SELECT net_total, tax_value, tax2_value, discount_value FROM invoices WHERE id = ?", {id});
    // Self-consistent: read for a new act, it stays as declared.
    expectSameFigures(*checkedDocumentFigures(s.book.db(), id), *declared);
    EXPECT_EQ(storedFiguresDisagreement(s.book.db(), id, *declared), "");

    TradeDocument again = *s.service->loadTradeDocument(id);
    ASSERT_EQ(refusalMessage([&] { s.service->saveTradeDocument(again, std::nullopt); }), "");
    expectSameFigures(*loadDocumentFigures(s.book.db(), id), *declared);
    const Rows after = s.book.rows("SELECT net_total, tax_value, tax2_value, discount_value FROM invoices WHERE id = ?", {id});
    for (const char* c : {"net_total", "tax_value", "tax2_value", "discount_value"})
        EXPECT_EQ(toHalalas(after.front().number(c)), toHalalas(before.front().number(c))) << c;

    // A change of what it holds makes them again.
    TradeDocument changed = *s.service->loadTradeDocument(id);
    changed.lines[0].qty = 4;
    ASSERT_EQ(refusalMessage([&] { s.service->saveTradeDocument(changed, std::nullopt); }), "");
    const auto remade = loadDocumentFigures(s.book.db(), id);
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->lines[0].own.net, 2780);
}

TEST(FiguresHeld, ASaleWhoseLinesLostTheirFiguresIsReturnedAtItsOwnFigures) {
    // The figures a return gives back, from an intact sale and from the same sale with its lines' figures
    // missing (all of them, and one line's): the same, never 0.00, never refused.
    struct Case {
        const char* name;
        std::string lines;  // the lines whose figures go missing
    };
    HeldBook intact;
    const std::int64_t reference = intact.sale({itemLine(intact.a, 4, 10, 15), itemLine(intact.b, 2, 45.71, 5)}, 3.30);
    const auto [ok, referenceReturn] = intact.returnOf(reference, {1, 1});
    ASSERT_EQ(ok, "");
    const DocumentFigures expected = *loadDocumentFigures(intact.book.db(), referenceReturn);
    ASSERT_GT(expected.payable(), 0);
    for (const Case& c : {Case{"every line", "1 = 1"}, Case{"one line", "line_no = 2"}}) {
        SCOPED_TRACE(c.name);
        HeldBook s;
        const std::int64_t id = s.sale({itemLine(s.a, 4, 10, 15), itemLine(s.b, 2, 45.71, 5)}, 3.30);
        const DocumentFigures saved = *loadDocumentFigures(s.book.db(), id);
        wipeFigures(s.book, id, c.lines);
        EXPECT_NE(storedFiguresDisagreement(s.book.db(), id, *loadDocumentFigures(s.book.db(), id)), "");
        const auto [refused, returned] = s.returnOf(id, {1, 1});
        ASSERT_EQ(refused, "");
        const DocumentFigures r = *loadDocumentFigures(s.book.db(), returned);
        EXPECT_EQ(r.own, expected.own);
        EXPECT_EQ(r.payable(), expected.payable());
        // The sale's figures are its own again.
        expectSameFigures(*loadDocumentFigures(s.book.db(), id), saved);
    }
}

TEST(FiguresHeld, ADollarSaleWhoseLinesLostTheirFiguresKeepsTheRiyalsOfItsGroups) {
    // A one-line dollar sale whose VAT in riyals its save held to its rate (not the VAT at the rate in riyals):
    // its lines' figures lost, they are made again under its groups, which keep the riyals its journal posted.
    HeldBook s;
    const std::int64_t dollar = s.book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    std::optional<std::int64_t> held;
    for (int cents = 101; cents < 5000 && !held; cents += 37) {
        TradeDocument d = doc("sale", {itemLine(s.a, 3, cents / 100.0, 15)});
        d.currency_id = dollar;
        d.rate = 3.7499;
        d.payment_method = "credit";
        d.partner_id = s.book.customer();
        const std::int64_t id = s.service->saveTradeDocument(d, std::nullopt);
        const DocumentFigures f = *loadDocumentFigures(s.book.db(), id);
        if (f.riyals.vat != riyalsOf(f.own.vat, f.rate)) held = id;
    }
    ASSERT_TRUE(held);
    const DocumentFigures saved = *loadDocumentFigures(s.book.db(), *held);
    wipeFigures(s.book, *held);
    expectSameFigures(*checkedDocumentFigures(s.book.db(), *held), saved);
    expectSameFigures(*loadDocumentFigures(s.book.db(), *held), saved);
}

TEST(FiguresHeld, HandEditedGroupsAreMadeAgainOrTheActIsRefusedNamingTheDocument) {
    HeldBook s;
    const std::int64_t id = s.sale({itemLine(s.a, 4, 10, 15), itemLine(s.b, 2, 45.71, 5)}, 3.30);
    const DocumentFigures saved = *loadDocumentFigures(s.book.db(), id);
    // A group's VAT raised by hand: made again from the rows, as the row, the lines and the journal have it.
    s.book.db().execute("UPDATE invoice_vat_groups SET vat = vat + 100, vat_sar = vat_sar + 100 WHERE invoice_id = ? AND group_no = 0", {id});
    const auto checked = checkedDocumentFigures(s.book.db(), id);
    ASSERT_TRUE(checked);
    expectSameFigures(*checked, saved);
    expectSameFigures(*loadDocumentFigures(s.book.db(), id), saved);

    // Groups and row both edited so that no rounding of the lines comes to them: refused, naming the sale.
    s.book.db().execute("UPDATE invoice_vat_groups SET net = net + 5000, net_sar = net_sar + 5000 WHERE invoice_id = ? AND group_no = 0", {id});
    s.book.db().execute("UPDATE invoices SET net_total = net_total + 50 WHERE id = ?", {id});
    const std::string docNo = s.book.rows("SELECT doc_no FROM invoices WHERE id = ?", {id}).front().text("doc_no");
    const auto [refused, none] = s.returnOf(id, {1, 0});
    EXPECT_NE(refused.find(docNo), std::string::npos) << refused;
    EXPECT_NE(refused.find("لا توافق أسطره"), std::string::npos) << refused;
    EXPECT_EQ(none, 0);
    EXPECT_THROW(checkedDocumentFigures(s.book.db(), id), PostingError);
}

}  // namespace
}  // namespace tesvar::testing
