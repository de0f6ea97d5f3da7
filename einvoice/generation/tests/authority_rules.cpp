// The authority's schema and rule sets run over generated texts (the tests' shared check).
#include <gtest/gtest.h>

#include <filesystem>

#include "einvoice/generation/tests/generation_fixture.h"

namespace tesvar::testing {

void expectAuthorityRulesPass(const std::vector<std::string>& texts) {
    namespace fs = std::filesystem;
    const fs::path rules = std::getenv("TESVAR_ZATCA_RULES") ? fs::path(std::getenv("TESVAR_ZATCA_RULES")) : fs::path(TESVAR_ZATCA_RULES);
    const fs::path xsd = rules / "xsd/UBL2.1/xsd/maindoc/UBL-Invoice-2.1.xsd";
    // The files are part of the checkout: a run without them checks nothing and must not pass.
    ASSERT_TRUE(fs::exists(xsd)) << xsd << " is missing (einvoice/rules/ of the checkout, or TESVAR_ZATCA_RULES)";
    ASSERT_TRUE(fs::exists(TESVAR_SAXON_JAR)) << "Saxon-HE (libsaxonhe-java) is missing";
    TempFolder work;
    const fs::path folder = work.path() / "texts";
    fs::create_directories(folder);
    std::string files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const fs::path p = folder / ("doc-" + std::to_string(i + 1) + ".xml");
        writeFile(p, texts[i]);
        files += " " + shellQuote(p.string());
    }
    const auto [schemaStatus, schemaOut] =
        runCommand(std::string(TESVAR_XMLLINT) + " --noout --nonet --schema " + shellQuote(xsd.string()) + files);
    EXPECT_EQ(schemaStatus, 0) << schemaOut;
    for (const char* ruleSet : {"schematron/CEN-EN16931-UBL.xsl", "schematron/20210819_ZATCA_E-invoice_Validation_Rules.xsl"}) {
        const fs::path reports = work.path() / fs::path(ruleSet).stem();
        fs::create_directories(reports);
        const auto [status, out] = runCommand(std::string(TESVAR_JAVA) + " -cp " + shellQuote(TESVAR_SAXON_JAR) +
                                              " net.sf.saxon.Transform -s:" + shellQuote(folder.string()) +
                                              " -xsl:" + shellQuote((rules / ruleSet).string()) + " -o:" + shellQuote(reports.string()));
        ASSERT_EQ(status, 0) << ruleSet << "\n" << out;
        for (const auto& entry : fs::directory_iterator(reports)) {
            const std::string report = readFile(entry.path());
            const std::size_t at = report.find("<svrl:failed-assert");
            EXPECT_EQ(at, std::string::npos) << ruleSet << " " << entry.path().filename() << ": "
                                             << report.substr(at == std::string::npos ? 0 : at, 600);
        }
    }
}

}  // namespace tesvar::testing
