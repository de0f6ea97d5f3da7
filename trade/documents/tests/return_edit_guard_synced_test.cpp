// The refusal of an edit below what its returns took back holds through the synced gateway: one device sells,
// the other returns the sale whole, and neither may then lower the sale below it; the server keeps the sale as
// it was, and an edit above the return is saved.

#include <gtest/gtest.h>

#include "trade/documents/return_edit_guard.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/synced_company.h"

namespace tesvar {
namespace {

using testing::SyncedCompany;
using testing::catchUp;
using testing::doc;
using testing::itemLine;
using testing::refusalMessage;

// Puts a stored sale into one comparable string: each line as qty×price=total in line order, then
// the document's net total. A sale of 2 at 100 gives a part reading 2×100=200, give or take how
// the stored numbers print. The scalar is dereferenced unchecked, so the id must belong to a
// stored invoice.
std::string saleLines(DataGateway& gateway, std::int64_t id) {
    std::string out;
    for (const Row& r : gateway.query("SELECT qty, price, total FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id}))
        out += r["qty"].toText() + "×" + r["price"].toText() + "=" + r["total"].toText() + ";";
    return out + queryScalar(gateway, "SELECT net_total FROM invoices WHERE id = ?", {id})->toText();
}

TEST(ReturnEditGuardSynced, NeitherDeviceLowersASaleBelowItsReturn) {
    SyncedCompany company{{{"sales.allow_edit_posted", "1"}, {"sales.allow_oversell", "1"}}};
    auto a = company.device(3);
    auto b = company.device(4);
    const std::int64_t item = company.items.front();
    TradeDocument purchase = doc("purchase", {itemLine(item, 10, 40)});
    a.documents->saveTradeDocument(purchase, std::nullopt);
    TradeDocument sale = doc("sale", {itemLine(item, 2, 100, 15)});
    sale.payment_method = "credit";
    sale.partner_id = company.book.customer();
    a.documents->saveTradeDocument(sale, std::nullopt);

    // The sale was saved on a, so b catches up before the picker reads it from b's own database.
    ASSERT_TRUE(catchUp(b));
    ReturnSourcePicker picker(*b.db, {"sale"});
    picker.openSourceInvoice(*sale.id);
    // One quantity for each source line: the sale has a single line of 2, so this takes it back
    // whole.
    TradeDocument ret = returnDocumentFromChoice(*b.db, picker.choose({2}), "sale_return");
    ASSERT_EQ(refusalMessage([&] { b.documents->saveTradeDocument(ret, std::nullopt); }), "");
    const std::string title = documentKindTitle("sale_return") + " " + ret.doc_no;
    // Taken after the return and before the edits, so both figures already include the return.
    const std::string before = saleLines(*company.direct, *sale.id);
    const double stock = company.serverQty(item);

    // The return was saved on b; a catches up before it loads the sale to edit.
    ASSERT_TRUE(catchUp(a));
    auto fewer = a.documents->loadTradeDocument(*sale.id);
    ASSERT_TRUE(fewer);
    fewer->lines[0].qty = 1;
    EXPECT_EQ(refusalMessage([&] { a.documents->saveTradeDocument(*fewer, std::nullopt); }),
              returnEditRefusal(ReturnEditFigure::units, title, "مادة", "2", "1"));
    auto cheaper = b.documents->loadTradeDocument(*sale.id);
    ASSERT_TRUE(cheaper);
    // The quantity stays 2, so only the value falls short: 2 × 90 = 180.00 against the 200.00
    // returned, both before the 15 % tax.
    cheaper->lines[0].price = 90;
    EXPECT_EQ(refusalMessage([&] { b.documents->saveTradeDocument(*cheaper, std::nullopt); }),
              returnEditRefusal(ReturnEditFigure::value, title, "مادة", "200.00", "180.00"));
    EXPECT_EQ(saleLines(*company.direct, *sale.id), before);
    EXPECT_DOUBLE_EQ(company.serverQty(item), stock);

    // Loaded afresh, since the earlier copy still holds the refused quantity.
    auto more = a.documents->loadTradeDocument(*sale.id);
    ASSERT_TRUE(more);
    // 3 units worth 300 stay above the 2 units and 200 returned.
    more->lines[0].qty = 3;
    EXPECT_EQ(refusalMessage([&] { a.documents->saveTradeDocument(*more, std::nullopt); }), "");
    EXPECT_EQ(queryDouble(*company.direct, "SELECT qty FROM invoice_lines WHERE invoice_id = ?", {*sale.id}), 3);
}

}  // namespace
}  // namespace tesvar
