// The authority's own checks: every phase-2 text passes the UBL 2.1 schema and both published rule sets
// (EN 16931 and the authority's own), every phase-1 text the schema. One run per rule set over a folder of
// fixtures: the golden edge cases, a 200-line invoice and random documents.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "core/dates/dates.h"
#include "core/format/utf8.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "einvoice/xml/ubl_invoice.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar {
namespace {

using namespace testing;
namespace fs = std::filesystem;

fs::path rules() {
    if (const char* env = std::getenv("TESVAR_ZATCA_RULES")) return env;
    return TESVAR_ZATCA_RULES;
}

struct Fixture {
    std::string name;
    bool standard;
    SettingsMap settings;
    EInvoiceDocument document;
    std::vector<EInvoiceLine> lines;
};

// The golden edge cases, a 200-line invoice and random documents, simplified and standard.
std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    for (const auto& [name, make] : goldenCases()) {
        const Built b = make();
        out.push_back({fs::path(name).stem().string(), b.standard, b.settings, b.document, b.lines});
    }
    {
        std::vector<EInvoiceLine> lines{line(29.99, 15, 3, 10.00, "علبة"), line(10.00, 15, 3, 3.33, "قطعة")};
        out.push_back({"price-search-taxed", true, sellerSettings(), withBuyer(documentFor(lines)), lines});
    }
    // The cases of the faults fixed since: each must now pass both rule sets.
    {
        // One VAT for the printout, the journal and the e-invoice: 117.825 rounds to 117.83 in every one.
        const Built b = halfHalalaVatSale();
        out.push_back({"half-halala-vat-after-discount", false, sellerSettings(), b.document, b.lines});
        out.push_back({"half-halala-vat-after-discount-standard", true, sellerSettings(), withBuyer(b.document), b.lines});
    }
    {
        // A 5 % line of 10.00 and a 15 % line of 20.00 with 100 % excise: the excise is taxed at 15 %, with
        // its own line (BR-CO-17, BR-S-09 when it went to the first taxed group).
        std::vector<EInvoiceLine> lines{line(10, 5, 1, 10, "ماء"), line(20, 15, 1, 20, "مشروب طاقة")};
        lines[1].tax2_value = 20;
        lines[1].tax_value = 6;
        lines[1].total = 46;
        out.push_back({"excise-with-its-own-line", false, sellerSettings(), documentFor(lines, 0, 20), lines});
        out.push_back({"excise-with-its-own-line-standard", true, sellerSettings(), withBuyer(documentFor(lines, 0, 20)), lines});
    }
    {
        // A line discounted in full carries its allowance (BR-KSA-EN16931-11).
        std::vector<EInvoiceLine> lines{line(0, 15, 2, 10, "هدية"), line(100, 15, 1, 100, "قميص")};
        lines[0].discount_value = 20;
        out.push_back({"line-discounted-in-full", false, sellerSettings(), documentFor(lines), lines});
    }
    {
        // An item name of 1 200 characters is cut to the 1 000 the rules allow.
        std::string name;
        while (utf8::length(name) < 1200) name += "صنف طويل الاسم ";
        std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, name)};
        out.push_back({"item-name-over-1000", false, sellerSettings(), documentFor(lines), lines});
    }
    {
        // A buyer VAT number that is no Saudi one (BR-KSA-44) is left out.
        EInvoiceDocument d = oneLineSale();
        d.partner_name = "مؤسسة الواحة";
        d.partner_vat = "12345";
        out.push_back({"buyer-vat-not-saudi", false, sellerSettings(), d, oneLine()});
    }
    {
        // An exempt line sent with the company's category and reason for exempt supplies.
        SettingsMap settings = sellerSettings();
        settings["zatca.zero_category"] = "E";
        settings["zatca.zero_reason_code"] = "VATEX-SA-29";
        settings["zatca.zero_reason"] = "Financial services";
        std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "قميص"), line(50, 0, 1, 50, "خدمة مالية")};
        out.push_back({"exempt-line-company-category", false, settings, documentFor(lines), lines});
    }
    {
        // A zero-rated export line and an exempt financial service on one invoice beside a standard line: each
        // 0 % line carries its own category and reason, one subtotal each (Z with VATEX-SA-32, E with
        // VATEX-SA-29).
        std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "قميص"), line(80, 0, 1, 80, "سلعة مصدّرة"),
                                        line(50, 0, 1, 50, "خدمة مالية")};
        lines[1].vat_exempt_code = "VATEX-SA-32";
        lines[2].vat_exempt_code = "VATEX-SA-29";
        out.push_back({"zero-rated-and-exempt-lines", false, sellerSettings(), documentFor(lines), lines});
        out.push_back({"zero-rated-and-exempt-lines-standard", true, sellerSettings(), withBuyer(documentFor(lines)), lines});
    }
    {
        // The settings' category and reason chosen apart (exempt, with the export's reason): the category is
        // the one the reason belongs to (BR-KSA-CL-04).
        SettingsMap settings = sellerSettings();
        settings["zatca.zero_category"] = "E";
        settings["zatca.zero_reason_code"] = "VATEX-SA-32";
        std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "قميص"), line(50, 0, 1, 50, "سلعة مصدّرة")};
        out.push_back({"zero-category-and-reason-chosen-apart", false, settings, documentFor(lines), lines});
    }
    {
        // Private healthcare to a citizen, with the buyer's national id (BR-KSA-49).
        std::vector<EInvoiceLine> lines{line(200, 0, 1, 200, "كشف طبي")};
        EInvoiceDocument d = documentFor(lines);
        d.vat_exempt_code = "VATEX-SA-HEA";
        d.buyer_id_type = "NAT";
        d.buyer_id_no = "1047382916";
        d.partner_name = "محمد أحمد";
        out.push_back({"healthcare-citizen-with-id", false, sellerSettings(), d, lines});
    }
    {
        // Three tax-inclusive nights of 500.00 invoiced at what the guest paid: one night's net carries the
        // halala, and the lines and their VAT come to 1 500.00.
        std::vector<EInvoiceLine> lines{line(434.79, 15, 1, 434.79, "إقامة ليلة"), line(434.78, 15, 1, 434.78, "إقامة ليلة"),
                                        line(434.78, 15, 1, 434.78, "إقامة ليلة")};
        out.push_back({"tax-inclusive-nights", false, sellerSettings(), documentFor(lines), lines});
    }
    {
        // A tax-inclusive night of 100.09, which no net reaches once its VAT is rounded: the invoice carries
        // the halala as an added amount.
        std::vector<EInvoiceLine> lines{line(87.03, 15, 1, 87.03, "إقامة ليلة")};
        EInvoiceDocument d = documentFor(lines);
        d.extra_value = 0.01;
        d.net_total = 100.09;
        out.push_back({"tax-inclusive-night-with-an-added-halala", false, sellerSettings(), d, lines});
        out.push_back({"tax-inclusive-night-with-an-added-halala-standard", true, sellerSettings(), withBuyer(d), lines});
        // The same halala marked as the tax's rounding: declared as the payable's rounding, no charge.
        d.rounding_value = 0.01;
        out.push_back({"tax-inclusive-night-with-a-payable-rounding", false, sellerSettings(), d, lines});
        out.push_back({"tax-inclusive-night-with-a-payable-rounding-standard", true, sellerSettings(), withBuyer(d), lines});
        // Beside a charge the user added: the charge stays a charge.
        d.extra_value = 5.01;
        d.net_total = 105.09;
        out.push_back({"tax-inclusive-night-with-a-payable-rounding-and-a-charge", false, sellerSettings(), d, lines});
    }
    {
        // The credit note that gives back the last unit of a till sale of 2 × 9.94 at 15 % paid 23.00, and with it
        // the sale's rounding up of 0.14: declared as the payable's rounding, what the buyer gets back 11.57.
        std::vector<EInvoiceLine> lines{line(9.94, 15, 1, 9.94, "صنف")};
        EInvoiceDocument d = documentFor(lines);
        d.kind = "sale_return";
        d.source_doc_no = "INV-1000";
        d.source_doc_date = "2024-03-01";
        d.notes = "مرتجع من فاتورة INV-1000";
        d.extra_value = 0.14;
        d.rounding_value = 0.14;
        d.net_total = 11.57;
        out.push_back({"credit-note-giving-back-a-till-rounding", false, sellerSettings(), d, lines});
        out.push_back({"credit-note-giving-back-a-till-rounding-standard", true, sellerSettings(), withBuyer(d), lines});
    }
    std::mt19937_64 random(77);
    {
        RandomDocument r = randomDocument(random, 200);
        out.push_back({"two-hundred-lines", false, sellerSettings(), r.document, r.lines});
    }
    for (int i = 0; i < 12; ++i) {
        RandomDocument r = randomDocument(random, 1 + static_cast<int>(random() % 40));
        const bool standard = i % 3 == 0;
        out.push_back({"random-" + std::to_string(i), standard, sellerSettings(),
                       standard ? withBuyer(r.document) : r.document, r.lines});
    }
    return out;
}

// Edge cases whose content the authority turns down whatever the text does with it, and the rule that says
// so: a sale without lines, a return that names no source invoice, a standard invoice to a buyer whose
// national address lacks its building number. The rule sets must catch exactly these.
const std::map<std::string, std::string> kRefusedForTheirContent = {
    {"no-lines", "BR-16"}, {"return-without-source", "BR-KSA-56"}, {"standard-partial-address", "BR-KSA-63"}};

struct FailedAssert {
    std::string fixture, id, text;
};

// Every failed assertion of the SVRL reports in a folder, with its rule id and text.
std::vector<FailedAssert> failedAsserts(const fs::path& folder) {
    std::vector<FailedAssert> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string report = readFile(entry.path());
        for (std::size_t at = report.find("<svrl:failed-assert"); at != std::string::npos;
             at = report.find("<svrl:failed-assert", at + 1)) {
            const std::size_t end = report.find("</svrl:failed-assert>", at);
            std::string text = report.substr(at, std::min<std::size_t>(end - at, 600));
            for (char& c : text)
                if (c == '\n') c = ' ';
            const auto id = text.find(" id=\"");
            out.push_back({entry.path().stem().string(),
                           id == std::string::npos ? "" : text.substr(id + 5, text.find('"', id + 5) - id - 5), text});
        }
    }
    return out;
}

TEST(AuthorityRules, EveryTextPassesTheSchemaAndEveryPhaseTwoTextBothRuleSets) {
    const fs::path xsd = rules() / "xsd/UBL2.1/xsd/maindoc/UBL-Invoice-2.1.xsd";
    // The authority's schema and rule sets are part of the checkout: a run without them checks nothing and must
    // not pass.
    ASSERT_TRUE(fs::exists(xsd)) << xsd << " is missing (einvoice/rules/ of the checkout, or TESVAR_ZATCA_RULES)";
    ASSERT_TRUE(fs::exists(TESVAR_SAXON_JAR)) << "Saxon-HE (libsaxonhe-java) is missing";
    const TestCertificate certificate = issueCertificate();
    TempFolder work;
    const fs::path phase2 = work.path() / "phase2", phase1 = work.path() / "phase1";
    fs::create_directories(phase2);
    fs::create_directories(phase1);
    std::string files;
    // Dated today: a simplified invoice is reported within a day of its issue.
    const std::string today = todayIsoDate();
    for (Fixture f : fixtures()) {
        const SettingsMap& settings = f.settings;
        f.document.doc_date = today;
        f.document.created_at = today + "T00:00:00";
        writeFile(phase2 / (f.name + ".xml"), signedPhaseTwoText(settings, f.standard, f.document, f.lines, certificate));
        writeFile(phase1 / (f.name + ".xml"),
                  buildUblInvoiceXml(settings, std::nullopt, f.standard, 1, f.document, f.lines, initialPreviousHash(),
                                     std::nullopt, false, kUuid));
        if (f.lines.empty()) continue;  // the schema asks for at least one line
        files += " " + shellQuote((phase2 / (f.name + ".xml")).string()) + " " +
                 shellQuote((phase1 / (f.name + ".xml")).string());
    }

    const auto [schemaStatus, schemaOut] =
        runCommand(std::string(TESVAR_XMLLINT) + " --noout --nonet --schema " + shellQuote(xsd.string()) + files);
    EXPECT_EQ(schemaStatus, 0) << schemaOut;

    for (const char* ruleSet : {"schematron/CEN-EN16931-UBL.xsl", "schematron/20210819_ZATCA_E-invoice_Validation_Rules.xsl"}) {
        const fs::path reports = work.path() / (std::string("svrl-") + fs::path(ruleSet).stem().string());
        fs::create_directories(reports);
        const auto [status, out] = runCommand(std::string(TESVAR_JAVA) + " -cp " + shellQuote(TESVAR_SAXON_JAR) +
                                              " net.sf.saxon.Transform -s:" + shellQuote(phase2.string()) +
                                              " -xsl:" + shellQuote((rules() / ruleSet).string()) +
                                              " -o:" + shellQuote(reports.string()));
        ASSERT_EQ(status, 0) << ruleSet << "\n" << out;
        ASSERT_EQ(std::distance(fs::directory_iterator(reports), fs::directory_iterator()),
                  std::distance(fs::directory_iterator(phase2), fs::directory_iterator()))
            << "one report per fixture";
        std::set<std::string> caught;
        for (const FailedAssert& failure : failedAsserts(reports)) {
            const auto refused = kRefusedForTheirContent.find(failure.fixture);
            if (refused == kRefusedForTheirContent.end())
                ADD_FAILURE() << ruleSet << ": " << failure.fixture << ": " << failure.text;
            else if (refused->second == failure.id)
                caught.insert(failure.fixture);
        }
        if (std::string(ruleSet).find("ZATCA") != std::string::npos) {
            EXPECT_TRUE(caught.contains("return-without-source"));
            EXPECT_TRUE(caught.contains("standard-partial-address"));
        } else {
            EXPECT_TRUE(caught.contains("no-lines"));
        }
    }
}

}  // namespace
}  // namespace tesvar
