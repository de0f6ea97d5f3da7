// The authority's own checks: every phase-2 text passes the UBL 2.1 schema and both published rule sets
// (EN 16931 and the authority's own), every phase-1 text the schema. One run per rule set over a folder of
// fixtures: the golden edge cases, a 200-line invoice and random documents.
#include <gtest/gtest.h>

#include <fstream>

#include "core/dates/dates.h"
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

EInvoiceDocument buyer(EInvoiceDocument d) {
    d.partner_name = "مؤسسة النخيل";
    d.partner_vat = "300000000000003";
    d.street = "شارع التحلية";
    d.building_no = "5678";
    d.district = "الروضة";
    d.city = "جدة";
    d.postal_code = "23456";
    return d;
}

struct Fixture {
    std::string name;
    bool standard;
    EInvoiceDocument document;
    std::vector<EInvoiceLine> lines;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    out.push_back({"one-line", false, oneLineSale(), oneLine()});
    out.push_back({"one-line-standard", true, buyer(oneLineSale()), oneLine()});
    {
        Fixture f{"return", true, buyer(oneLineSale()), oneLine()};
        f.document.kind = "sale_return";
        f.document.notes = "بضاعة تالفة";
        f.document.source_doc_no = "INV-1000";
        f.document.source_doc_date = "2024-03-01";
        out.push_back(f);
    }
    {
        std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "قميص"), line(50, 0, 1, 50, "كتاب")};
        lines[0].tax_value = 100 * (140.0 / 150.0) * 0.15;
        lines[0].total = 100 + lines[0].tax_value;
        out.push_back({"discount-two-rates", false, documentFor(lines, 10), lines});
    }
    {
        std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "تبغ")};
        lines[0].tax2_value = 100;
        lines[0].tax_value = 30;
        lines[0].total = 230;
        out.push_back({"excise", false, documentFor(lines, 0, 100), lines});
    }
    {
        std::vector<EInvoiceLine> lines{line(33.333, 0, 1, 33.333), line(33.333, 0, 1, 33.333), line(33.333, 0, 1, 33.333)};
        Fixture f{"balancing", false, documentFor(lines), lines};
        f.document.net_total = 100;
        out.push_back(f);
    }
    {
        Fixture f{"payable-rounding", false, oneLineSale(), oneLine()};
        f.document.net_total = 115.05;
        out.push_back(f);
    }
    {
        std::vector<EInvoiceLine> lines{line(29.99, 15, 3, 10.00, "علبة"), line(10.00, 15, 3, 3.33, "قطعة")};
        out.push_back({"price-search", false, documentFor(lines), lines});
    }
    {
        std::vector<EInvoiceLine> lines{line(90, 15, 2, 50, "حقيبة")};
        lines[0].discount_value = 10;
        out.push_back({"line-discount", false, documentFor(lines), lines});
    }
    {
        Fixture f{"added-charges", false, oneLineSale(), oneLine()};
        f.document.extra_value = 20;
        f.document.net_total = 135;
        out.push_back(f);
    }
    {
        Fixture f{"foreign-currency", false, oneLineSale(), oneLine()};
        f.document.rate = 3.75;
        out.push_back(f);
    }
    {
        std::vector<EInvoiceLine> lines{line(500, 0, 1, 500, "رسوم دراسية")};
        Fixture f{"zero-rated-education", false, documentFor(lines), lines};
        f.document.vat_exempt_code = "VATEX-SA-EDU";
        f.document.buyer_id_no = "1045632198";
        f.document.partner_name = "أحمد";
        out.push_back(f);
    }
    {
        Fixture f{"escaped-names", false, oneLineSale(), oneLine()};
        f.lines[0].item_name = "Tom & Jerry <DVD> \"2\" l'original\x0B";
        f.document.partner_name = "A&B \"Trading\" <Co>";
        out.push_back(f);
    }
    std::mt19937_64 random(77);
    {
        RandomDocument r = randomDocument(random, 200);
        out.push_back({"two-hundred-lines", false, r.document, r.lines});
    }
    for (int i = 0; i < 12; ++i) {
        RandomDocument r = randomDocument(random, 1 + static_cast<int>(random() % 40));
        out.push_back({"random-" + std::to_string(i), i % 3 == 0, i % 3 == 0 ? buyer(r.document) : r.document, r.lines});
    }
    return out;
}

// Every failed assertion of the SVRL reports in a folder, with its rule id and text.
std::vector<std::string> failedAsserts(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string report = readFile(entry.path());
        for (std::size_t at = report.find("<svrl:failed-assert"); at != std::string::npos;
             at = report.find("<svrl:failed-assert", at + 1)) {
            const std::size_t end = report.find("</svrl:failed-assert>", at);
            std::string text = report.substr(at, std::min<std::size_t>(end - at, 600));
            for (char& c : text)
                if (c == '\n') c = ' ';
            out.push_back(entry.path().filename().string() + ": " + text);
        }
    }
    return out;
}

TEST(AuthorityRules, EveryTextPassesTheSchemaAndEveryPhaseTwoTextBothRuleSets) {
    const fs::path xsd = rules() / "xsd/UBL2.1/xsd/maindoc/UBL-Invoice-2.1.xsd";
    ASSERT_TRUE(fs::exists(xsd)) << xsd << " (set TESVAR_ZATCA_RULES to the folder of the authority's files)";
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
        SettingsMap settings = sellerSettings();
        f.document.doc_date = today;
        f.document.created_at = today + "T00:00:00";
        writeFile(phase2 / (f.name + ".xml"), signedPhaseTwoText(settings, f.standard, f.document, f.lines, certificate));
        writeFile(phase1 / (f.name + ".xml"),
                  buildUblInvoiceXml(settings, std::nullopt, f.standard, 1, f.document, f.lines, initialPreviousHash(),
                                     std::nullopt, false, kUuid));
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
        for (const std::string& failure : failedAsserts(reports)) ADD_FAILURE() << ruleSet << ": " << failure;
    }
}

}  // namespace
}  // namespace tesvar
