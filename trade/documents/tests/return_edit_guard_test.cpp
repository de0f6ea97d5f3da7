// An edit of a posted sale or purchase that returns were written against may not take a line below what
// they took back: fewer units, a lower value or a lower discount than came back is refused with a sentence
// naming the return, and the file stays as it was; an edit that leaves every line at or above its returns
// is saved.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "trade/documents/return_edit_guard.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

struct Refused {
    ReturnEditFigure figure;
    const char* taken;
    const char* now;
};

struct EditCase {
    const char* name;
    const char* kind;                      // "sale" or "purchase"
    std::vector<DocumentLine> lines;       // item ids are the book's items by index (0, 1)
    double documentDiscount;               // the source's document discount rate
    std::vector<std::vector<double>> returns;  // each return: the quantity picked of each source line
    std::function<void(TradeDocument&)> edit;
    std::optional<Refused> refused;        // none: the edit is saved
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

DocumentLine line(std::int64_t itemIndex, double qty, double price, double taxRate = 15, double discount = 0) {
    DocumentLine l = itemLine(itemIndex, qty, price, taxRate);
    l.discount_value = discount;
    return l;
}

// Every figure the edit would change: the document's row and lines, the returns' lines, stock and journals.
std::string fileState(TradeBook& book) {
    std::string out;
    for (const char* sql : {"SELECT id, net_total, tax_value, discount_value, total_before FROM invoices ORDER BY id",
                            "SELECT invoice_id, line_no, qty, price, discount_value, total, source_line_no FROM invoice_lines "
                            "ORDER BY id",
                            "SELECT item_id, warehouse_id, qty, avg_cost FROM stock ORDER BY item_id, warehouse_id",
                            "SELECT account_id, debit, credit FROM journal_lines ORDER BY id"})
        for (const Row& r : book.rows(sql)) {
            for (std::size_t i = 0; i < r.size(); ++i) out += r[i].toText() + ",";
            out += "\n";
        }
    return out;
}

class ReturnEditGuardTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(ReturnEditGuardTest, AnEditBelowItsReturnsIsRefusedNamingTheReturn) {
    const EditCase& c = GetParam();
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}};
    const std::vector<std::int64_t> items{book.addItem("A"), book.addItem("B")};
    for (std::int64_t item : items) book.receive(item, 20, 10);
    auto service = book.service();
    const bool sale = std::string(c.kind) == "sale";

    std::vector<DocumentLine> lines = c.lines;
    for (DocumentLine& l : lines) l.item_id = items.at(static_cast<std::size_t>(*l.item_id));
    TradeDocument source = doc(c.kind, lines);
    source.payment_method = "credit";
    source.partner_id = sale ? book.customer() : book.vendor();
    source.discount_rate = c.documentDiscount;
    service->saveTradeDocument(source, std::nullopt);

    std::string lastReturn;
    for (const auto& picked : c.returns) {
        ReturnSourcePicker picker(book.db(), {c.kind});
        picker.openSourceInvoice(*source.id);
        TradeDocument ret = returnDocumentFromChoice(book.db(), picker.choose(picked), sale ? "sale_return" : "purchase_return");
        ASSERT_EQ(refusalMessage([&] { service->saveTradeDocument(ret, std::nullopt); }), "");
        lastReturn = documentKindTitle(ret.kind) + " " + ret.doc_no;
    }

    const std::string before = fileState(book);
    auto edited = service->loadTradeDocument(*source.id);
    ASSERT_TRUE(edited);
    c.edit(*edited);
    const std::string message = refusalMessage([&] { service->saveTradeDocument(*edited, std::nullopt); });
    if (!c.refused) {
        EXPECT_EQ(message, "");
        return;
    }
    EXPECT_EQ(message, returnEditRefusal(c.refused->figure, lastReturn, "مادة", c.refused->taken, c.refused->now));
    EXPECT_EQ(fileState(book), before) << "a refused edit leaves the file as it was";
}

const auto kUnits = ReturnEditFigure::units;
const auto kValue = ReturnEditFigure::value;
const auto kDiscount = ReturnEditFigure::discount;

INSTANTIATE_TEST_SUITE_P(
    Edits, ReturnEditGuardTest,
    ::testing::Values(
        // 2 × 100 returned 2, edited to 1: the customer would hold a credit for a unit never sold.
        EditCase{"UnitsBelowWhatCameBack", "sale", {line(0, 2, 100)}, 0, {{2}},
                 [](TradeDocument& d) { d.lines[0].qty = 1; }, Refused{kUnits, "2", "1"}},
        // Of another line's returns too: the first line untouched, the second lowered below its return.
        EditCase{"TheOtherLineBelowItsReturn", "sale", {line(0, 1, 90), line(1, 3, 30)}, 0, {{1, 2}},
                 [](TradeDocument& d) { d.lines[1].qty = 1; }, Refused{kUnits, "2", "1"}},
        // A price lowered after a part came back: one of 2 × 100 returned for 100.00, the line now 80.00.
        EditCase{"PriceLoweredAfterAPartCameBack", "sale", {line(0, 2, 100)}, 0, {{1}},
                 [](TradeDocument& d) { d.lines[0].price = 40; }, Refused{kValue, "100.00", "80.00"}},
        // The document's discount raised after a part came back takes the line's value below it.
        EditCase{"DocumentDiscountRaisedAfterAPart", "sale", {line(0, 2, 100)}, 0, {{1}},
                 [](TradeDocument& d) { d.discount_rate = 60; }, Refused{kValue, "100.00", "80.00"}},
        // The line's discount lowered below what its return carried back of it.
        EditCase{"DiscountBelowWhatTheReturnCarried", "sale", {line(0, 2, 100, 15, 20)}, 0, {{2}},
                 [](TradeDocument& d) { d.lines[0].discount_value = 0; }, Refused{kDiscount, "20.00", "0.00"}},
        // A purchase's line removed after it went back to the vendor.
        EditCase{"PurchaseLineRemovedAfterItWentBack", "purchase", {line(0, 3, 50), line(1, 1, 5)}, 0, {{3, 0}},
                 [](TradeDocument& d) { d.lines.erase(d.lines.begin()); }, Refused{kUnits, "3", "0"}},
        // Saved: down to exactly what came back, more of it, the same document again, and a discount
        // raised where the value stays above the return.
        EditCase{"DownToWhatCameBack", "sale", {line(0, 2, 100)}, 0, {{1}},
                 [](TradeDocument& d) { d.lines[0].qty = 1; }, std::nullopt},
        EditCase{"MoreUnits", "sale", {line(0, 2, 100)}, 0, {{2}}, [](TradeDocument& d) { d.lines[0].qty = 3; },
                 std::nullopt},
        EditCase{"SavedAsItStandsAfterReturnsInThirds", "sale", {line(0, 3, 24.87, 15, 0.01)}, 7, {{1}, {1}, {1}},
                 [](TradeDocument& d) { d.notes = "تعديل الملاحظة"; }, std::nullopt},
        EditCase{"DiscountRaisedAboveTheReturn", "sale", {line(0, 2, 100)}, 0, {{1}},
                 [](TradeDocument& d) { d.lines[0].discount_value = 50; }, std::nullopt}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tesvar::testing
