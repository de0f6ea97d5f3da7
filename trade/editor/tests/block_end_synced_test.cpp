// A till cut off from the server near the end of its block of ids: a sale that needs more ids than are left is
// refused, whatever its size, with the id block's sentence on the editor's bar and nothing of it on the copy;
// the ids it would have used are given back, so a smaller sale that fits still saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/gateway/local_database.h"
#include "database/sync/synced_database.h"
#include "trade/documents/tests/synced_company.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

constexpr const char* kBlockUsedUp = "نفدت أرقامُ هذا الجهاز دون اتصال — اتّصل بالإنترنت";

TEST(EditorAtTheBlocksEnd, ASaleTooBigForTheIdsLeftSaysSoAndASmallerOneStillSaves) {
    SyncedCompany company({}, [](TradeBook& book) {
        for (int i = 1; i <= 20; ++i) {
            const std::string code = "62870" + std::to_string(10 + i);
            const auto id = book.addItem("B" + code, {{"barcode1", code}});
            book.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12)", {id});
            book.receive(id, 100, 5);
        }
    });
    auto till = company.device(5);
    // Cut off, with 30 ids left in its block and no spare.
    company.proxy.rule([](const FaultProxy::Request&, std::size_t) { return FaultProxy::Action::dropBeforeForwarding; });
    ASSERT_TRUE(till.db->switchToDeviceCopy());
    LocalDatabase& copy = *till.db->deviceCopy();
    const auto block = till.db->idBlock();
    copy.execute("DELETE FROM sync_meta WHERE k LIKE 'id_block@%#spare'");
    copy.execute("INSERT INTO units (id, name) VALUES (?, 'used')", {block.end - 30});
    till.db->loadIdBlockFromCopy();
    ASSERT_EQ(till.db->idBlock().end - till.db->idBlock().next + 1, 30);
    auto sale = [&](int lines, RecordingHost& host) {
        DocumentEditor editor(till.db.get(), till.context, {}, EditorOpening{"sale"}, host);
        editor.load();
        for (int i = 1; i <= lines; ++i) EXPECT_TRUE(editor.addScannedCode("62870" + std::to_string(10 + i))) << host.lastToast();
        EXPECT_EQ(editor.document().lines.size(), static_cast<std::size_t>(lines));
        return editor.saveDocumentFromEditor();
    };
    auto sales = [&] { return queryInt(copy, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); };

    RecordingHost twenty;
    EXPECT_FALSE(sale(20, twenty));
    EXPECT_EQ(twenty.lastToast(), kBlockUsedUp);
    EXPECT_TRUE(twenty.lastWasError());
    EXPECT_EQ(sales(), 0) << "nothing of it on the copy";

    RecordingHost one;
    EXPECT_TRUE(sale(1, one)) << one.lastToast();
    EXPECT_EQ(sales(), 1);
    // Every row the sale made holds an id of the block, none of them twice across the tables.
    EXPECT_EQ(queryInt(copy, "SELECT COUNT(*) FROM (SELECT id FROM invoices WHERE id > ? UNION ALL SELECT id FROM invoice_lines "
                             "WHERE id > ? UNION ALL SELECT id FROM stock_moves WHERE id > ? UNION ALL SELECT id FROM journals WHERE id "
                             "> ? UNION ALL SELECT id FROM journal_lines WHERE id > ?) GROUP BY id HAVING COUNT(*) > 1",
                       {block.end - 30, block.end - 30, block.end - 30, block.end - 30, block.end - 30}),
              0);

    RecordingHost three;
    const bool fits = static_cast<bool>(sale(3, three));
    if (!fits) EXPECT_EQ(three.lastToast(), kBlockUsedUp);
    EXPECT_EQ(sales(), fits ? 2 : 1);
}

}  // namespace
}  // namespace tesvar::testing
