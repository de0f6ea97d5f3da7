// A sale that mixes a zero-rated export and an exempt financial service, given their reasons by a user on the
// document editor's screen and saved there, is generated into its e-invoice as the device's chain makes it:
// one subtotal per reason with the reason's own category, and the authority's schema and both rule sets pass.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/dates/dates.h"
#include "core/secrets/secret_store.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/generation/zatca_service.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/editor/tests/editor_fixture.h"
#include "trade/editor/tests/line_exemption_steps.h"

namespace tesvar::testing {
namespace {

// The subtotal of the e-invoice that carries the reason code, from its start to the code; empty without one.
std::string subtotalOf(const std::string& xml, const std::string& code) {
    const std::size_t at = xml.find("<cbc:TaxExemptionReasonCode>" + code + "</cbc:TaxExemptionReasonCode>");
    if (at == std::string::npos) return {};
    const std::size_t start = xml.rfind("<cac:TaxSubtotal>", at);
    return start == std::string::npos ? std::string() : xml.substr(start, at - start);
}

TEST(EditorLineExemption, AnExportAndAnExemptServiceChosenOnTheScreenAreTwoSubtotalsThatPassTheRules) {
    EditorBook book;
    for (const auto& [code, price, vat] : std::vector<std::tuple<std::string, double, double>>{
             {"6285001", 100, 15}, {"6285002", 80, 0}, {"6285003", 50, 0}}) {
        const auto id = book.item("E" + code, code, price, vat);
        book.receive(id, 10, price / 2);
    }
    auto screen = std::make_unique<DocumentEditorScreen>(&book.db(), book.context(), EditorSession{}, EditorOpening{"sale"},
                                                         QColor(0x1E, 0x6F, 0xB8), EditorScreenHooks{});
    screen->resize(1280, 720);
    screen->show();
    QApplication::processEvents();
    for (const char* code : {"6285001", "6285002", "6285003"}) {
        screen->itemEntry()->setFocus();
        QTest::keyClicks(screen->itemEntry(), code);
        QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
        QApplication::processEvents();
    }
    ASSERT_EQ(screen->shownLineCount(), 3);
    ASSERT_TRUE(chooseLineReason(*screen, 1, std::string("VATEX-SA-32")).dialog);
    ASSERT_TRUE(chooseLineReason(*screen, 2, std::string("VATEX-SA-29")).dialog);
    QTest::keyClick(screen->itemEntry(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    const Rows saved = book.rows("SELECT id FROM invoices WHERE kind = 'sale'");
    ASSERT_EQ(saved.size(), 1u);
    const std::int64_t invoice = saved.front().integer("id");

    // Generated as the device's chain generates it, in phase 2 with the test CA's certificate.
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const TestCertificate certificate = issueCertificate();
    writeCredentialRow(book.db(), store, linkedRow(certificate), true);
    const std::shared_ptr<DataGateway> db(&book.db(), [](DataGateway*) {});
    const std::string today = todayIsoDate();
    book.db().execute("UPDATE invoices SET doc_date = ?, created_at = ? WHERE id = ?", {today, today + "T10:15:30", invoice});
    ZatcaService service(db, phaseTwoSettings(), {.secretStore = &store, .chainLocks = &locks});
    const std::string xml = service.generateZatcaDocument(invoice).at("xml").toText();

    std::size_t subtotals = 0;
    for (std::size_t at = xml.find("<cac:TaxSubtotal>"); at != std::string::npos; at = xml.find("<cac:TaxSubtotal>", at + 1)) ++subtotals;
    EXPECT_EQ(subtotals, 3u) << "the standard one, the export's and the exempt service's";
    const std::string exported = subtotalOf(xml, "VATEX-SA-32"), exempt = subtotalOf(xml, "VATEX-SA-29");
    EXPECT_NE(exported.find("<cbc:TaxableAmount currencyID=\"SAR\">80.00</cbc:TaxableAmount>"), std::string::npos) << xml;
    EXPECT_NE(exported.find("<cbc:ID>Z</cbc:ID>"), std::string::npos) << exported;
    EXPECT_NE(exempt.find("<cbc:TaxableAmount currencyID=\"SAR\">50.00</cbc:TaxableAmount>"), std::string::npos) << xml;
    EXPECT_NE(exempt.find("<cbc:ID>E</cbc:ID>"), std::string::npos) << exempt;
    expectAuthorityRulesPass({xml});
}

}  // namespace
}  // namespace tesvar::testing
