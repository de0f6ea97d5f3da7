// A 0 % line's own exemption reason saved by the document editor through the synced gateway: one device
// writes an export and an exempt service with their reasons, the other reads them back, corrects one reason
// in its own editor and saves, and the first device reads the correction; the server holds what the last
// save said, line by line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "trade/documents/tests/synced_company.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

// Each line's reason on the server, in line order, "-" for none.
std::vector<std::string> serverReasons(SyncedCompany& company, std::int64_t id) {
    std::vector<std::string> out;
    for (const Row& r : company.direct->query("SELECT vat_exempt_code FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id}))
        out.push_back(r["vat_exempt_code"].isNull() ? "-" : r.text("vat_exempt_code"));
    return out;
}

std::vector<std::string> reasonsOf(const TradeDocument& d) {
    std::vector<std::string> out;
    for (const DocumentLine& l : d.lines) out.push_back(l.vat_exempt_code.value_or("-"));
    return out;
}

TEST(EditorLineExemptionSynced, TheReasonsOfOneDevicesSaleAndTheOthersCorrectionReachBoth) {
    SyncedCompany company({{"tax.enabled", "1"}, {"sales.allow_edit_posted", "1"}}, [](TradeBook& book) {
        book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
        for (const auto& [code, price, vat] : std::vector<std::tuple<std::string, double, double>>{
                 {"6286001", 100, 15}, {"6286002", 80, 0}, {"6286003", 50, 0}}) {
            const auto id = book.addItem("S" + code, {{"barcode1", code}, {"tax_rate", vat}});
            book.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, ?)", {id, price});
            book.receive(id, 10, price / 2);
        }
    });
    auto a = company.device(3);
    auto b = company.device(4);

    RecordingHost hostA;
    DocumentEditor onA(a.db.get(), a.context, {}, EditorOpening{"sale"}, hostA);
    onA.load();
    for (const char* code : {"6286001", "6286002", "6286003"}) ASSERT_TRUE(onA.addScannedCode(code)) << code;
    ASSERT_EQ(onA.document().lines.size(), 3u) << hostA.lastToast();
    ASSERT_TRUE(onA.setLineExemption(1, std::string("VATEX-SA-32")));
    ASSERT_TRUE(onA.setLineExemption(2, std::string("VATEX-SA-29")));
    const auto id = onA.saveDocumentFromEditor();
    ASSERT_TRUE(id) << hostA.lastToast();
    EXPECT_EQ(serverReasons(company, *id), (std::vector<std::string>{"-", "VATEX-SA-32", "VATEX-SA-29"}));

    ASSERT_TRUE(catchUp(b));
    RecordingHost hostB;
    DocumentEditor onB(b.db.get(), b.context, {}, EditorOpening{"sale", *id}, hostB);
    onB.load();
    ASSERT_TRUE(onB.canEdit()) << hostB.lastToast();
    EXPECT_EQ(reasonsOf(onB.document()), (std::vector<std::string>{"-", "VATEX-SA-32", "VATEX-SA-29"}));
    // The financial service was a real estate supply: corrected on the second device.
    ASSERT_TRUE(onB.setLineExemption(2, std::string("VATEX-SA-30")));
    ASSERT_TRUE(onB.saveDocumentFromEditor()) << hostB.lastToast();
    EXPECT_EQ(serverReasons(company, *id), (std::vector<std::string>{"-", "VATEX-SA-32", "VATEX-SA-30"}));

    ASSERT_TRUE(catchUp(a));
    const auto reread = a.documents->loadTradeDocument(*id);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reasonsOf(*reread), (std::vector<std::string>{"-", "VATEX-SA-32", "VATEX-SA-30"}));
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

}  // namespace
}  // namespace tesvar::testing
