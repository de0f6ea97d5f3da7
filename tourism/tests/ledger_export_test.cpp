// The ledger export file: the worked row byte for byte, the layout, the amounts' sides, the journal types,
// the periods, the branches, the ministry's numbers and the days that do not balance.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/files/file_io.h"
#include "tourism/ntmp/ledger_export.h"
#include "tourism/tests/upload_fixture.h"

namespace tesvar {
namespace {

using testing::UploadCompany;

// Index 0 is the header, so rows[1] is the first entry. Text after the last line feed is dropped,
// and a line feed inside a quoted field would split that row in two.
std::vector<std::string> lines(const std::string& csv) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(csv.substr(start, end - start));
    return out;
}

struct LedgerCompany : UploadCompany {
    LedgerCompany() { db->execute("INSERT INTO cost_centers (id, code, name) VALUES (5, 'CC1', 'الغرف')"); }
    // The caller picks the id because the export prints it as the journal number. An empty
    // createdAt is stored as NULL, not as an empty text.
    std::int64_t journalWithId(std::int64_t id, const std::string& day, const std::string& source,
                               const std::string& docNo, const std::string& createdAt, std::int64_t branch = 1) {
        db->execute("INSERT INTO journals (id, doc_no, doc_date, created_at, branch_id, source_type) VALUES (?, ?, ?, ?, ?, ?)",
                    {id, docNo, day, createdAt.empty() ? Value() : Value(createdAt), branch, source});
        return id;
    }
    // A new client for every run, so cards and accounts changed between two runs are seen. The
    // default request sets no period and no branch.
    LedgerExport run(LedgerExportRequest request = {}) {
        NtmpClient c = client();
        return ledgerExportText(c, request);
    }
};

TEST(LedgerExport, TheWorkedRowByteForByteUnderTheHeaderWithLineFeedsAndNoMark) {
    LedgerCompany company;
    // Account 40 is renamed first so that code 4101 stands for account 90 alone.
    company.db->execute("UPDATE accounts SET code = '4101-old' WHERE id = 40");
    company.account(90, "4101", "Sales");
    company.journalWithId(17, "2026-03-15", "sale", "S-9", "2026-03-15T09:05:03");
    company.db->execute("INSERT INTO journal_lines (id, journal_id, line_no, account_id, debit, credit, description, "
                        "doc_date, cost_center_id) VALUES (500, 17, 1, 90, 0, 115.5, 'Room, night', '2026-03-15', 5)");
    const LedgerExport result = company.run();
    const std::string header =
        "GLJournalType,GLJournalNumber,GLJournalLineNumber,GLAccountCode,GLAccountName,GLTransactionDate,"
        "GLAccountingPeriod,GLTransactionReference,GLDescription,GLBaseAmount,GLDebitCreditMarker,EntryDateTime,"
        "GLAnalysisDimensionL01,GLAnalysisDimensionL02,GLAnalysisDimensionL03,GLAnalysisDimensionL04,"
        "GLAnalysisDimensionL05,GLAnalysisDimensionL06,GLAnalysisDimensionL07,GLAnalysisDimensionL08,"
        "GLAnalysisDimensionL09,GLAnalysisDimensionL10";
    // How the row comes about: the period is the month in three digits followed by the year, 003
    // and 2026. A credit of 115.5 becomes 115.50 with marker C. The comma forces quotes around the
    // description, and the cost centre's code goes into the second dimension while the other nine
    // stay empty.
    EXPECT_EQ(result.csv, header + "\nSALES,17,1,4101,Sales,2026-03-15,0032026,S-9,\"Room, night\",115.50,C,"
                                   "2026-03-15 09:05:03,,CC1,,,,,,,,\n");
    EXPECT_EQ(result.rows, 1);
    EXPECT_EQ(result.days, 1);
    EXPECT_EQ(result.unbalancedDays, std::vector<std::string>{"2026-03-15"});  // one side alone
    EXPECT_NE(result.csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(result.csv.find('\r'), std::string::npos);
}

TEST(LedgerExport, SidesNumbersAndTheDaysThatDoNotBalance) {
    LedgerCompany company;
    const std::int64_t j = company.journal("2026-03-15", "J-1", "", "قيد الافتتاح", 1, "opening");
    // Both amounts round to 100.00, so one stored line becomes two rows that cancel each other.
    company.line(j, 1, 7, 100.004, 100.001, "", 1);  // both sides: D then C, numbers 1 and 2
    // Rounded to 0.00 on both sides, this line also uses up no number, so the next line is written
    // as number 3.
    company.line(j, 2, 40, 0.004, 0.004, "", 2);      // under half a halala: no row, no day of its own
    company.line(j, 3, 33, -50, 0, "", 3);            // a negative debit is a credit
    const std::int64_t other = company.journal("2026-03-16", "J-2", "", "", 1, "mystery");
    company.line(other, 4, 7, 100.01, 0, "", 1);
    // 100.01 against 100.00 is within the tolerance of 0.01, so the 16th must not be named below.
    company.line(other, 5, 40, 0, 100.00, "", 2);  // one halala apart: balanced
    const std::int64_t off = company.journal("2026-03-17", "J-3", "", "", 1, "");
    company.line(off, 6, 7, 100.02, 0, "", 1);
    company.line(off, 7, 40, 0, 100.00, "", 2);  // two halalas apart: named
    // This day has nothing but an amount that rounds to zero, so it writes no row and does not
    // count among the days: 3 and not 4.
    company.line(company.journal("2026-03-18", "J-4"), 8, 7, 0.004, 0.004);
    const LedgerExport result = company.run();
    const auto rows = lines(result.csv);
    // The header and seven rows: three of the first journal and two each of the next two.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(rows[1].starts_with("OPENG,1,1,1101,الصندوق,2026-03-15,0032026,J-1,قيد الافتتاح,100.00,D,2026-03-15 00:00:00,"));
    EXPECT_TRUE(rows[2].starts_with("OPENG,1,2,1101,الصندوق,2026-03-15,0032026,J-1,قيد الافتتاح,100.00,C,"));
    EXPECT_TRUE(rows[3].starts_with("OPENG,1,3,2201,ضريبة المخرجات,2026-03-15,0032026,J-1,قيد الافتتاح,50.00,C,"));
    // An unknown source type falls back to SYSTM. With no description given, the row reads as the
    // word for entry followed by the document number.
    EXPECT_TRUE(rows[4].starts_with("SYSTM,2,1,1101,الصندوق,2026-03-16,0032026,J-2,قيد J-2,100.01,D,"));
    EXPECT_TRUE(rows[6].starts_with("SYSTM,3,1,"));
    EXPECT_EQ(result.rows, 7);
    EXPECT_EQ(result.days, 3);
    // The 15th has 100.00 in debits against 150.00 in credits, because the negative debit moved to
    // the credit side. The 17th is 0.02 apart.
    EXPECT_EQ(result.unbalancedDays, (std::vector<std::string>{"2026-03-15", "2026-03-17"}));
    EXPECT_EQ(ledgerExportSaved(result, "/f.csv").text,
              "صُدِّر 7 سطراً من 3 يوماً: /f.csv — أيام لا تتوازن وتردّها الوزارة: 2026-03-15، 2026-03-17");
    // The file was saved, yet the message is flagged as an error because it names days that do not
    // balance.
    EXPECT_TRUE(ledgerExportSaved(result, "/f.csv").error);
}

TEST(LedgerExport, FieldsTypesPeriodsAndEntryTimes) {
    EXPECT_EQ(ledgerCsvField("Room, night"), "\"Room, night\"");
    EXPECT_EQ(ledgerCsvField("a \"b\""), "\"a \"\"b\"\"\"");
    // A carriage return becomes a space and a line feed is kept. A lone return therefore needs no
    // quotes, while the pair in the next case ends in a line feed and does.
    EXPECT_EQ(ledgerCsvField("a\rb"), "a b");
    EXPECT_EQ(ledgerCsvField("a\r\nb"), "\"a \nb\"");
    EXPECT_EQ(ledgerCsvField("نقد"), "نقد");
    // A description stored from an import that a spreadsheet would run is written as text; amounts keep
    // their sign.
    EXPECT_EQ(ledgerCsvField("=HYPERLINK(\"http://x\",\"y\")"), "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    EXPECT_EQ(ledgerCsvField("=cmd|' /C calc'!A0"), "'=cmd|' /C calc'!A0");
    EXPECT_EQ(ledgerCsvField("@SUM(A1)"), "'@SUM(A1)");
    EXPECT_EQ(ledgerCsvField("+1+1"), "'+1+1");
    // A tab before the sign does not hide it: the field still gets its apostrophe.
    EXPECT_EQ(ledgerCsvField("\t-1+1"), "'\t-1+1");
    // A plain negative number is told apart from text such as -1+1 and is written unchanged.
    EXPECT_EQ(ledgerCsvField("-115.50"), "-115.50");
    const std::pair<const char*, const char*> types[] = {
        {"manual", "GENRL"},      {"sale", "SALES"},         {"sale_return", "SARTN"}, {"purchase", "SUPIN"},
        {"purchase_return", "SUPRT"}, {"receipt", "RECPT"},  {"payment", "PAYMT"},     {"expense", "EXPNS"},
        {"opening", "OPENG"},     {"closing", "CLOSE"},      {"depreciation", "DEPRC"}, {"adjustment", "ADJST"},
        {"cost_adjust", "COSTA"}, {"stock_in", "STKIN"},     {"stock_out", "STKOT"},   {"transfer", "TRNSF"},
        {"", "SYSTM"},            {"Sale", "SYSTM"}};
    // The last two pairs show the fallback: an empty type and "Sale" both give SYSTM, so the match
    // depends on case.
    for (const auto& [source, code] : types) EXPECT_EQ(ministryJournalType(source), code) << source;
    EXPECT_EQ(ledgerAccountingPeriod("2026-03-15"), "0032026");
    EXPECT_EQ(ledgerAccountingPeriod("2026-11"), "0112026");
    // The month must have two digits. Anything else gives an empty period, not a guessed one.
    EXPECT_EQ(ledgerAccountingPeriod("2026-3"), "");
    EXPECT_EQ(ledgerEntryDateTime("2026-03-15T09:05:03", "2026-03-15"), "2026-03-15 09:05:03");
    EXPECT_EQ(ledgerEntryDateTime("2026-03-15T09:05:03.120", "2026-03-15"), "2026-03-15 09:05:03");
    // The entry time keeps its own date even when it differs from the journal's day. The day is
    // used, at midnight, only when the time is empty or cannot be read.
    EXPECT_EQ(ledgerEntryDateTime("2026-03-14 23:59:59", "2026-03-15"), "2026-03-14 23:59:59");
    EXPECT_EQ(ledgerEntryDateTime("", "2026-03-15"), "2026-03-15 00:00:00");
    EXPECT_EQ(ledgerEntryDateTime("yesterday", "2026-03-15"), "2026-03-15 00:00:00");
    EXPECT_EQ(ledgerExportFileName("", ""), "ledger-export--.csv");
    EXPECT_EQ(ledgerExportFileName("2026-03-01", "2026-03-31"), "ledger-export-2026-03-01-2026-03-31.csv");
}

TEST(LedgerExport, PeriodBranchAndAmountsStoredAsText) {
    LedgerCompany company;
    company.db->execute("INSERT INTO branches (id, code, name, is_active) VALUES (2, 'B2', 'المطعم', 1)");
    company.card(2, "F-2", "S2");
    company.sale("2026-02-28", 10);
    company.sale("2026-03-01", 20);
    const std::int64_t mine = company.journal("2026-03-02", "J-2", "", "", 2);
    // The debit is stored as text with a thousands comma. Read only up to the comma it would be 1,
    // but the row must show 1234.50.
    company.db->execute("INSERT INTO journal_lines (id, journal_id, line_no, account_id, debit, credit) VALUES "
                        "(40, ?, 1, 7, '1,234.50', 0), (41, ?, 2, 40, 0, 1234.5)",
                        {mine, mine});
    // Three rows of the March sale and two of the journal. The sale of 28 February falls outside
    // the period.
    EXPECT_EQ(company.run({.from = "2026-03-01", .to = "2026-03-31"}).rows, 5);
    const LedgerExport second = company.run({.branchId = 2});
    ASSERT_EQ(second.rows, 2);
    EXPECT_NE(second.csv.find(",1234.50,D,"), std::string::npos);
    // With singleFacility the branch no longer narrows the export: three rows for each of the two
    // sales and two of branch 2 make 8.
    EXPECT_EQ(company.run({.branchId = 2, .singleFacility = true}).rows, 8);
    EXPECT_EQ(company.run({.from = "2027-01-01"}).rows, 0);
    EXPECT_EQ(ledgerExportRefusal(company.run({.from = "2027-01-01"}))->text, "لا قيود في هذه المدة");

    NtmpClient client = company.client();
    const LedgerExportChoices choices = ledgerExportChoices(client);
    EXPECT_TRUE(choices.chooseCard());
    EXPECT_EQ(choices.branchId, 1);
    ASSERT_EQ(choices.cards.size(), 2u);
    // The part before the dash is empty for this card, which was saved with just an id and a
    // secret. The facility id does not stand in for it.
    EXPECT_EQ(choices.cards[1].label, " — المطعم");
    EXPECT_TRUE(choices.hasMapping);
}

TEST(LedgerExport, MinistryNumbersNameUnmappedAccountsAndLeaveClosingOut) {
    LedgerCompany company;
    // The three rows cover the choice of name: the Arabic one with its spaces trimmed, then the
    // other name when the Arabic is empty, then the company's own account name when both are.
    company.db->execute("INSERT INTO ntmp_accounts (account_number, name, name_ar) VALUES ('1101', 'Cash', '  النقد  '), "
                        "('4101', 'Rooms', ''), ('2201', '', '')");
    company.sale("2026-03-01", 1);
    const std::int64_t closing = company.journal("2026-03-31", "C-1", "", "", 1, "closing");
    // 3900 has no ministry number. If the closing journal were not left out, this account would
    // block the ministry export below.
    company.account(80, "3900", "ملخص الدخل");
    company.line(closing, 50, 80, 100, 0, "", 1);
    company.line(closing, 51, 40, 0, 100, "", 2);

    const LedgerExport own = company.run();
    EXPECT_EQ(own.rows, 5);
    EXPECT_NE(own.csv.find("\nCLOSE,"), std::string::npos);

    const LedgerExport ministry = company.run({.ministryNumbers = true});
    ASSERT_TRUE(ministry.unmappedAccounts.empty());
    const auto rows = lines(ministry.csv);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].starts_with("GENRL,1,1,1101,النقد,"));
    EXPECT_TRUE(rows[2].starts_with("GENRL,1,2,4101,Rooms,"));
    EXPECT_TRUE(rows[3].starts_with("GENRL,1,3,2201,ضريبة المخرجات,"));

    // Five unmapped accounts, 610 to 614, one more than the refusal message spells out.
    for (int i = 0; i < 5; ++i) {
        company.account(100 + i, "61" + std::to_string(i), "مصروف " + std::to_string(i));
        company.line(company.journal("2026-03-0" + std::to_string(2 + i), "E-" + std::to_string(i)), 200 + i, 100 + i, 1, 0);
    }
    const LedgerExport blocked = company.run({.ministryNumbers = true});
    // One unmapped account is enough to refuse the whole export. The text stays empty, without
    // even the header, so no partial file can be mistaken for a complete one.
    EXPECT_EQ(blocked.rows, 0);
    EXPECT_TRUE(blocked.csv.empty());
    ASSERT_EQ(blocked.unmappedAccounts.size(), 5u);
    EXPECT_EQ(blocked.unmappedAccounts[0], "610 مصروف 0");
    // The message names the first four accounts and ends with the full count, 5, in brackets.
    EXPECT_EQ(ledgerExportRefusal(blocked)->text,
              "حسابات بلا مطابقة مع دليل الوزارة: 610 مصروف 0 · 611 مصروف 1 · 612 مصروف 2 · 613 مصروف 3 (5)");
    EXPECT_TRUE(ledgerExportRefusal(blocked)->error);
}

TEST(LedgerExport, PagesGiveTheSameFileAndTheSavedFileIsTheUsersAlone) {
    LedgerCompany company;
    for (int d = 1; d <= 9; ++d) company.sale("2026-04-0" + std::to_string(d), d * 10);
    NtmpClient client = company.client();
    std::ostringstream small, large;
    // A page size of 2 against one of 1000: the small one needs many reads, and no row may be
    // lost, doubled or moved where two pages meet. Nine sales of three rows give 27.
    const LedgerExport a = exportLedgerCsv(client, {}, small, 2);
    const LedgerExport b = exportLedgerCsv(client, {}, large, 1000);
    EXPECT_EQ(small.str(), large.str());
    EXPECT_EQ(a.rows, 27);
    EXPECT_EQ(b.rows, 27);

    // A line dated apart from its journal (lines take their journal's date as they are written; an older file
    // may hold one) goes by its own date, whatever the window.
    const std::int64_t late = company.journal("2026-04-09", "L-1");
    company.line(late, 900, 7, 5, 0);
    // The date is changed after the insert because a line takes its journal's date when it is
    // written.
    company.db->execute("UPDATE journal_lines SET doc_date = '2026-04-02' WHERE id = 900");
    std::ostringstream apartSmall, apartLarge;
    exportLedgerCsv(client, {}, apartSmall, 2);
    exportLedgerCsv(client, {}, apartLarge, 1000);
    EXPECT_EQ(apartSmall.str(), apartLarge.str());
    const auto rows = lines(apartSmall.str());
    ASSERT_EQ(rows.size(), 29u);
    // Rows 1 to 3 are the sale of 1 April and 4 to 6 that of 2 April. The late line follows them
    // as row 7, since journal 10 sorts after journal 2 within the day.
    EXPECT_TRUE(rows[7].starts_with("GENRL,10,1,1101,الصندوق,2026-04-02,0042026,L-1,")) << rows[7];
    // Removed again so that the file exported next can be compared with the text in small, which
    // was written before this line existed.
    company.db->execute("DELETE FROM journal_lines WHERE id = 900");

    const LedgerExportFile file = exportLedgerToTempFile(client, {});
    ASSERT_FALSE(file.path.empty());
    const std::string target = company.folder.file("ledger.csv");
    // The finished file is moved, not copied: the temporary one must be gone afterwards, and the
    // target may be read and written by its owner alone.
    placeExportFile(file.path, target);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(file.path));
    const auto bytes = readFileBytes(target);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), small.str());

    // A period without entries gives an empty path, so callers must check the path before they
    // place the file.
    EXPECT_TRUE(exportLedgerToTempFile(client, {.from = "2030-01-01"}).path.empty());
}

}  // namespace
}  // namespace tesvar
