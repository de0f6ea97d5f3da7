// UUID, totals read-back, kinds, the phase rule and the device scope.
#include <gtest/gtest.h>

#include <set>

#include "core/device/device_code.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "einvoice/xml/invoice_identity.h"
#include "einvoice/xml/ubl_invoice.h"

namespace tesvar {
namespace {

using namespace testing;

TEST(InvoiceIdentity, UuidsAreRandomVersionFourWithVariantA) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string u = newUuidV4();
        ASSERT_EQ(u.size(), 36u);
        EXPECT_EQ(u[14], '4');
        EXPECT_EQ(u[19], 'a');
        for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(u[at], '-');
        EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos) << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(InvoiceIdentity, TotalsAreReadBackFromTheInvoiceText) {
    EInvoiceDocument d = oneLineSale();
    d.net_total = 115.05;
    const std::string text = buildUblInvoiceXml(sellerSettings(), std::nullopt, false, 1, d, oneLine(), "x",
                                                std::nullopt, false, kUuid);
    const auto totals = ublTotalsFromXml(text);
    ASSERT_TRUE(totals);
    EXPECT_DOUBLE_EQ(totals->taxInclusive, 115.00);
    EXPECT_DOUBLE_EQ(totals->taxTotal, 15.00);
    EXPECT_DOUBLE_EQ(totals->payable, 115.05) << "what the buyer pays, rounding included";
}

TEST(InvoiceIdentity, TotalsReadBackGivesNoneRatherThanGuessing) {
    const std::string head = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                             "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
                             "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">";
    const std::string total = "<cbc:TaxInclusiveAmount currencyID=\"SAR\">115.00</cbc:TaxInclusiveAmount>";
    const std::pair<const char*, std::string> none[] = {
        {"no one-line tax total", head + "<cac:TaxTotal>\n<cbc:TaxAmount currencyID=\"SAR\">15.00</cbc:TaxAmount></cac:TaxTotal>" + total + "</Invoice>"},
        {"no tax-inclusive total", head + "<cac:TaxTotal><cbc:TaxAmount currencyID=\"SAR\">15.00</cbc:TaxAmount></cac:TaxTotal></Invoice>"},
        {"an amount that is no number", head + "<cac:TaxTotal><cbc:TaxAmount currencyID=\"SAR\">1.2.3</cbc:TaxAmount></cac:TaxTotal>" + total + "</Invoice>"},
        {"a lower-case currency", head + "<cac:TaxTotal><cbc:TaxAmount currencyID=\"sar\">15.00</cbc:TaxAmount></cac:TaxTotal>" + total + "</Invoice>"},
        {"not XML", "<Invoice"},
        {"empty", ""},
    };
    for (const auto& [what, text] : none) EXPECT_FALSE(ublTotalsFromXml(text)) << what;
}

TEST(InvoiceIdentity, KindsAndTheOnePhaseRule) {
    EXPECT_TRUE(isZatcaDocumentKind("sale"));
    EXPECT_TRUE(isZatcaDocumentKind("sale_return"));
    for (const char* k : {"purchase", "quote", "Sale", ""}) EXPECT_FALSE(isZatcaDocumentKind(k)) << k;
    struct Case {
        SettingsMap settings;
        ZatcaPhase phase;
    };
    const Case cases[] = {
        {{{"zatca.phase", "phase2"}, {"zatca.enabled", "0"}}, ZatcaPhase::phase2},
        {{{"zatca.phase", ""}, {"zatca.enabled", "1"}}, ZatcaPhase::phase2},  // the older switch counts here too
        {{{"zatca.enabled", "1"}}, ZatcaPhase::phase2},
        {{{"zatca.phase", "Phase2"}, {"zatca.enabled", "1"}}, ZatcaPhase::off},
        {{{"zatca.phase", "phase2 "}}, ZatcaPhase::off},
        {{{"zatca.phase", "phase1"}, {"zatca.enabled", "1"}}, ZatcaPhase::phase1},
        {{}, ZatcaPhase::off},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(currentZatcaPhase(c.settings), c.phase);
        EXPECT_EQ(zatcaPhase2On(c.settings), c.phase == ZatcaPhase::phase2);
    }
}

TEST(InvoiceIdentity, DeviceScopeUsesTheNormalisedCode) {
    EXPECT_EQ(deviceUnitFilterSql({}), "");
    EXPECT_TRUE(deviceUnitFilterArgs({}).empty());
    const SettingsMap s{{"device.code", " pos-01 "}};
    EXPECT_EQ(deviceUnitFilterSql(s), " AND (z.egs IS NULL OR z.egs = ?)");
    const auto args = deviceUnitFilterArgs(s);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_NE(args[0], " pos-01 ");
    EXPECT_EQ(args[0], normalizeDeviceCode(" pos-01 "));
}

}  // namespace
}  // namespace tesvar

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "einvoice/qr/zatca_qr.h"
#include "einvoice/signing/xades_signature.h"

namespace tesvar {
namespace {

// What the user may read of these pieces has its English form.
TEST(EInvoiceTexts, EveryMessageHasItsEnglishForm) {
    std::vector<std::string> messages;
    try {
        invoiceIssueDate("31/04/2024");
    } catch (const ValidationError& e) {
        messages.push_back(e.message());
    }
    try {
        buildZatcaQr(std::string(300, 'x'), {}, "3", 0, 0);
    } catch (const ValidationError& e) {
        messages.push_back(e.message());
    }
    for (const char* key : {"", "-----BEGIN EC PRIVATE KEY-----\nMAA=\n-----END EC PRIVATE KEY-----"}) {
        try {
            parseEcPrivateKeyPem(key);
        } catch (const ZatcaSigningError& e) {
            messages.push_back(e.message());
        }
    }
    try {
        signInvoiceXades("", "", "", {});
    } catch (const ZatcaSigningError& e) {
        messages.push_back(e.message());
    }
    ASSERT_EQ(messages.size(), 5u);
    for (const std::string& m : messages) EXPECT_NE(translateToEnglish(m), m) << m;
    EXPECT_EQ(translateToEnglish(messages[0]), "The invoice date «31/04/2024» is not valid — correct it, then send again");
}

}  // namespace
}  // namespace tesvar
