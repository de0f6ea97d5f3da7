// The medical code import: header rows, row numbers, the upsert of a code list, service links, the result
// texts, one batch, and the files the reader refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/code_import.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;
using testing::TempFolder;

// Feeds rows of cells, and in the last test real files, to the medical code import, then compares
// the number written, the rows skipped and the contents of the tables. The helper below prints the
// code table as one line per row in a fixed order, with a null Arabic text shown as ∅ so that it
// differs from an empty one. Each test builds its own company file, since an import changes the
// table. Failed imports are checked against the state before them, because an import is stored
// whole or not at all.
std::string refCodes(HealthCompany& company) {
    std::string out;
    for (const Row& r : company.db().query("SELECT system, code, display, display_ar FROM ref_codes ORDER BY system, code"))
        out += r.text("system") + "|" + r.text("code") + "|" + r.text("display") + "|" +
               (r["display_ar"].isNull() ? "∅" : r.text("display_ar")) + "\n";
    return out;
}

TEST(CodeImportRows, HeaderWordsInAnyCase) {
    // A header is recognised by its first cell alone, without regard to case or outer spaces, in
    // English or Arabic.
    for (const char* word : {"code", "CODE", " Code ", "الرمز", "رمز", "Service Code", "INTERNAL CODE", "كود"})
        EXPECT_TRUE(isCodeHeaderRow({word, "x"})) << word;
    // The whole cell must match: "codes" is no header although it contains "code". A row without
    // cells and an empty sheet have no header either.
    for (const char* word : {"codes", "A00", "", "الرموز"}) EXPECT_FALSE(isCodeHeaderRow({word})) << word;
    EXPECT_FALSE(isCodeHeaderRow({}));
    EXPECT_EQ(codeHeaderRowCount({}), 0);
    EXPECT_EQ(dropCodeHeaderRow({{"Code"}, {"A"}}), (SpreadsheetRows{{"A"}}));
    // Only the first row can be a header; the same word further down is data and stays.
    EXPECT_EQ(dropCodeHeaderRow({{"A"}, {"code"}}), (SpreadsheetRows{{"A"}, {"code"}}));
}

// Each case runs the import on a list that already holds A00 with an Arabic text, and compares the
// count, the messages and the whole table.
TEST(CodeImportLists, TheCasesOfACodeList) {
    struct Case {
        const char* what;
        SpreadsheetRows rows;
        std::int64_t written;
        std::vector<std::string> skipped;
        std::string stored;  // ref_codes after the import, on a list that held A00 with its Arabic text
    };
    const std::string before = "cpt|A00|Old|كوليرا\n";
    // Row numbers are those of the sheet, header included: with the header as row 1 and A01 as row
    // 2, the row without a code is row 3. Such a row is reported only if another cell has text. An
    // empty Arabic cell keeps the stored text, whereas an empty display does overwrite the stored
    // one, as the A00 case with only an Arabic text shows.
    const Case cases[] = {
        {"a header, two data rows, the second without a code: row 3", {{"Code", "Display"}, {"A01", "Typhoid"}, {"", "x"}},
         1, {"سطر 3: بلا رمز"}, before + "cpt|A01|Typhoid|∅\n"},
        {"no header: the first data row is row 1", {{"", "lost"}, {"A01"}}, 1, {"سطر 1: بلا رمز"},
         before + "cpt|A01||∅\n"},
        {"a blank row is passed over without a message", {{"", " ", ""}, {"A01", "T"}}, 1, {}, before + "cpt|A01|T|∅\n"},
        {"an existing code keeps its Arabic text when the file has none", {{"A00", "Cholera"}}, 1, {},
         "cpt|A00|Cholera|كوليرا\n"},
        {"and takes the file's Arabic text when it has one", {{"A00", "", "هيضة"}}, 1, {}, "cpt|A00||هيضة\n"},
        {"a code twice is written twice, the later row stays", {{"A02", "first", "أول"}, {" A02 ", "second"}}, 2, {},
         before + "cpt|A02|second|أول\n"},
        {"no data rows writes nothing", {{"code"}}, 0, {}, before},
    };
    for (const Case& c : cases) {
        // A new company for each case, so that no case sees the codes of the one before.
        HealthCompany company;
        company.db().execute("DELETE FROM ref_codes");  // the seeded diagnoses are not this test's
        company.db().execute("INSERT INTO ref_codes VALUES ('cpt', 'A00', 'Old', 'كوليرا')");
        CodeImportService service(company.context());
        const CodeImportResult result = service.importCodeList("cpt", c.rows);
        // Counts rows written, not distinct codes: A02 given twice counts as 2 although one row
        // remains.
        EXPECT_EQ(result.written, c.written) << c.what;
        EXPECT_EQ(result.skipped, c.skipped) << c.what;
        EXPECT_EQ(refCodes(company), c.stored) << c.what;
    }
}

// Service codes are compared exactly, so "c1" does not find C1, although header words are matched
// in any case.
TEST(CodeImportLinks, ServicesAreLinkedByTheirExactInternalCode) {
    HealthCompany company;
    const auto a = company.addService({.code = "C1"});
    const auto b = company.addService({.code = "L1", .active = false});
    const auto c = company.addService({.code = "L2"});
    CodeImportService service(company.context());
    // The header is row 1, so "c1" is row 4 and L2, which has no standard code, is row 5; the
    // blank row 6 gives no message. C1 and L1 make the two written.
    const CodeImportResult result = service.importServiceCodeLinks(
        {{"Internal Code", "Std", "System"}, {"C1", "10-01", "SBS"}, {"L1", "20-02"}, {"c1", "x"}, {"L2", ""}, {"", ""}});
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"سطر 4: لا خدمة برمز c1", "سطر 5: بلا رمز موحد"}));
    auto link = [&](std::int64_t id) {
        const Row r = company.db().query("SELECT std_code, std_system FROM service_catalog WHERE id = ?", {id}).front();
        return r.text("std_code") + "/" + r.text("std_system");
    };
    // The system is stored in lowercase, and a row that names none gets sbs.
    EXPECT_EQ(link(a), "10-01/sbs");
    EXPECT_EQ(link(b), "20-02/sbs") << "inactive services are linked too";
    // This service was skipped, so its standard code stays empty; the system reads sbs even
    // without a link.
    EXPECT_EQ(link(c), "/sbs");

    const std::string before = company.dump();
    const CodeImportResult unknown = service.importServiceCodeLinks({{"ZZ", "1"}});
    EXPECT_EQ(unknown.written, 0);
    EXPECT_EQ(unknown.skipped, std::vector<std::string>{"سطر 1: لا خدمة برمز ZZ"});
    // With no service matched, the file stays exactly as it was.
    EXPECT_EQ(company.dump(), before);
}

TEST(CodeImportLists, OneBatchARightAndTheResultTexts) {
    HealthCompany company;
    // Refuses only the code BAD, which stands between two good rows. OK1 comes before it, so an
    // unchanged dump shows that earlier rows are undone as well.
    company.db().execute("CREATE TRIGGER refuse_code BEFORE INSERT ON ref_codes WHEN NEW.code = 'BAD' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string before = company.dump();
    EXPECT_THROW(CodeImportService(company.context()).importCodeList("sbs", {{"OK1"}, {"BAD"}, {"OK2"}}), DbException);
    EXPECT_EQ(company.dump(), before) << "nothing is written when one statement fails";
    // Caught by hand because the text matters: it names the missing right.
    try {
        CodeImportService(company.context(std::set<std::string>{})).importCodeList("sbs", {{"OK1"}});
        ADD_FAILURE();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), "لا تملك صلاحية: إعداد شركات التأمين والوثائق والأسعار");
    }
    EXPECT_EQ(company.dump(), before);

    SpreadsheetRows rows = {{"code"}};
    // With the header as row 1, these are rows 2 to 251, all without a code but with a display, so
    // each one gives a message.
    for (int i = 0; i < 250; ++i) rows.push_back({"", "no code"});
    const CodeImportResult result = CodeImportService(company.context()).importCodeList("sbs", rows);
    EXPECT_EQ(codeImportResultTitle(result), "استُورد 0 سطر");
    const std::string body = codeImportResultBody(result);
    EXPECT_EQ(body.substr(0, body.find('\n')), "تُرك 250:") << "the count is the full number";
    // The first line holds the count, and each listed message adds one line break. 200 messages
    // cover rows 2 to 201, which is why row 201 is found below and row 202 is not.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 200) << "only the first 200 messages are listed";
    EXPECT_NE(body.find("سطر 201: بلا رمز"), std::string::npos);
    EXPECT_EQ(body.find("سطر 202: بلا رمز"), std::string::npos);
    // With nothing skipped the body is empty, whatever the number written.
    EXPECT_EQ(codeImportResultBody({.written = 3}), "");
}

TEST(CodeImportFiles, QuotedDescriptionsKeepTheirCommasAndBadFilesAreRefused) {
    HealthCompany company;
    company.db().execute("DELETE FROM ref_codes");
    TempFolder folder;
    // The extension is in capitals, and the file must still be read as CSV.
    const std::string csv = folder.file("icd.CSV");
    // The comma inside the quotes belongs to the description, and the trailing comma after Typhoid
    // gives an empty Arabic cell, stored as null. The stream is a temporary, closed at the end of
    // the statement, so the file is complete before it is read.
    std::ofstream(csv) << "code,display,display_ar\n\"A00.9\",\"Cholera, unspecified\",\"كوليرا، غير محددة\"\nA01,Typhoid,\n";
    const CodeImportResult result = runCodeImport(company.context(), "cpt", csv);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(refCodes(company), "cpt|A00.9|Cholera, unspecified|كوليرا، غير محددة\ncpt|A01|Typhoid|∅\n");

    // One separator for the whole file: a line split at another one is refused naming the line, nothing
    // written.
    const std::string mixed = folder.file("mixed.csv");
    std::ofstream(mixed) << "code,display,display_ar\nB01,Plague,طاعون\nB02;Anthrax;جمرة\n";
    try {
        runCodeImport(company.context(), "cpt", mixed);
        ADD_FAILURE() << "mixed separators read";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(std::string(e.what()), csvRowWidthRefusal(3, 1, 3));
    }
    EXPECT_EQ(refCodes(company), "cpt|A00.9|Cholera, unspecified|كوليرا، غير محددة\ncpt|A01|Typhoid|∅\n");

    const std::string huge = folder.file("huge.csv");
    std::ofstream(huge) << "A";
    // Grows the file to 62,914,560 bytes without writing them out, to exceed the size the reader
    // accepts.
    std::filesystem::resize_file(huge, 60u << 20);
    const std::string damaged = folder.file("damaged.xlsx");
    // Starts with the signature of a ZIP archive, as an xlsx file does, but has no archive behind
    // it, so it must be reported as damaged.
    std::ofstream(damaged) << "PK\x03\x04 not really a workbook";
    const std::string before = company.dump();
    for (const auto& [path, text] : {std::pair{huge, kSpreadsheetTooLarge}, {damaged, kSpreadsheetDamaged}}) {
        try {
            runCodeImport(company.context(), "sbs", path);
            ADD_FAILURE() << path;
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), text) << path;
        }
    }
    EXPECT_EQ(company.dump(), before);
}

}  // namespace
}  // namespace tesvar
