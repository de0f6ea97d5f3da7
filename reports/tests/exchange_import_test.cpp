// Import runs on a company file as the wizard makes it: opening balances, customers and vendors, the chart
// in both layouts, items with opening stock, and the audit rows of a run.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "company/opening/company_seed.h"
#include "company/profiles/gateway_for_profile.h"
#include "core/format/vat_number.h"
#include "core/files/xlsx_reader.h"
#include "core/testing/test_home.h"
#include "core/testing/workbook_files.h"
#include "reports/exchange/exchange_templates.h"
#include "database/testing/forwarding_gateway.h"
#include "database/testing/plan_recording_gateway.h"
#include "dataserver/testing/synced_devices.h"
#include "dataserver/testing/test_server.h"
#include "inventory/catalogue/item_service.h"
#include "reports/exchange/item_import.h"
#include "trade/partners/partner_service.h"
#include "reports/exchange/opening_import.h"
#include "reports/tests/exchange_company.h"

namespace tesvar {
namespace {

using testing::ExchangeCompany;
using Rows2 = std::vector<std::vector<std::string>>;

// Joins the lines into one text so that a single search covers the log and a failed check can
// print it whole.
std::string logText(const ImportOutcome& o) {
    std::string out;
    for (const auto& l : o.log) out += l + "\n";
    return out;
}

// Plain substring search over the whole log. A reason given without its row's prefix may therefore
// be found in the line of another row, which is why many checks below include the row's name or
// code.
bool logHas(const ImportOutcome& o, const std::string& part) { return logText(o).find(part) != std::string::npos; }

// ---- Opening balances ----

struct OpeningLine {
    std::string code;
    std::string description;
    // Amounts as journal_lines stores them, in whole currency units, while the entries to be
    // posted are in halalas: 100000 there is 1000 here.
    double debit;
    double credit;
    // The doubles are compared exactly, which works because the amounts in the cases are whole
    // numbers.
    bool operator==(const OpeningLine&) const = default;
};

// The order by line number and then id matters, since the cases compare the list as a whole: the
// lines of the entries come first and the balancing line last.
std::vector<OpeningLine> journalLines(ExchangeCompany& company, std::int64_t journalId) {
    std::vector<OpeningLine> out;
    for (const Row& r : company.db->query("SELECT a.code, l.description, l.debit, l.credit FROM journal_lines l JOIN accounts a ON "
                                          "a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.line_no, l.id",
                                          {journalId}))
        out.push_back({r.text("code"), r.text("description"), toDoubleOrZero(r["debit"].loose()), toDoubleOrZero(r["credit"].loose())});
    return out;
}

// Calls the posting step directly, without an import around it. Which account takes the balancing
// side is the point: the configured one if it exists, else a fallback code, and nothing is posted
// when none is left.
TEST(ExchangeOpenings, OneJournalBalancedOnTheOpeningAccountFoundByItsFallbackCodes) {
    struct Case {
        const char* what;
        std::string setting;      // acc.opening
        bool dropOpeningAccounts;  // 213 removed (and 211, 21 as well when true and 'all')
        bool dropAll;
        std::vector<OpeningBalanceEntry> entries;  // in halalas; account ids filled below by code (A = 1311, B = 2111)
        std::vector<OpeningLine> lines;
        std::string logLine;
    };
    // In the first case 100000 halalas debit and 40000 credit leave 600 to be credited to 213. In
    // the second both sides are equal, so one entry gives two lines and no balancing line. In the
    // third the configured 3101 does not exist and 213 is deleted, so 211 takes the 250 debit. An
    // entry of zero and -500 gives no journal and no log line, while the last case logs that there
    // is no opening account.
    const std::vector<Case> cases = {
        {"A Dr 1000, B Cr 400", "", false, false, {{0, 100000, 0, "A"}, {1, 0, 40000, "B"}},
         {{"1311", "رصيد افتتاحي - A", 1000, 0}, {"2111", "رصيد افتتاحي - B", 0, 400}, {"213", "مقابل الأرصدة الافتتاحية", 0, 600}}, ""},
        {"Dr 50 and Cr 50 on one account", "", false, false, {{0, 5000, 5000, "A"}},
         {{"1311", "رصيد افتتاحي - A", 50, 0}, {"1311", "رصيد افتتاحي - A", 0, 50}}, ""},
        {"acc.opening 3101 missing, 213 gone: 211", "3101", true, false, {{1, 0, 25000, "B"}},
         {{"2111", "رصيد افتتاحي - B", 0, 250}, {"211", "مقابل الأرصدة الافتتاحية", 250, 0}}, ""},
        {"only zero and negative amounts", "", false, false, {{0, 0, -500, "A"}}, {}, ""},
        {"no opening account at all", "", true, true, {{0, 1000, 0, "A"}}, {}, std::string(kNoOpeningBalancesAccountLog)},
    };
    for (const Case& c : cases) {
        // A new company for each case, since the deleted accounts, the setting and the posted
        // journal would otherwise carry into the next one.
        ExchangeCompany company;
        const std::int64_t ids[] = {company.count("SELECT id FROM accounts WHERE code = '1311'"),
                                    company.count("SELECT id FROM accounts WHERE code = '2111'")};
        if (!c.setting.empty()) company.setSetting("acc.opening", c.setting);
        if (c.dropOpeningAccounts) company.db->execute("DELETE FROM accounts WHERE code = '213'");
        if (c.dropAll) company.db->execute("DELETE FROM accounts WHERE code IN ('211', '21')");
        std::vector<OpeningBalanceEntry> entries = c.entries;
        // The cases hold 0 or 1 in accountId, an index into ids. The real account id replaces it
        // here, so this must run before the posting and once per entry.
        for (auto& e : entries) e.accountId = ids[e.accountId];
        std::vector<std::string> log;
        const auto context = company.context();
        const auto id = postImportedOpeningBalances(*company.db, context.ledger, 1, "2026-03-10", entries, log);
        // Having no lines covers both the silent case and the logged one: neither may return a
        // journal id.
        EXPECT_EQ(id.has_value(), !c.lines.empty()) << c.what;
        if (id) {
            EXPECT_EQ(journalLines(company, *id), c.lines) << c.what;
            EXPECT_EQ(company.text("SELECT source_type FROM journals WHERE id = ?", {*id}), "opening");
            EXPECT_EQ(company.count("SELECT is_auto FROM journals WHERE id = ?", {*id}), 0) << "an editable journal";
            EXPECT_EQ(company.text("SELECT description FROM journals WHERE id = ?", {*id}), "أرصدة افتتاحية — استيراد");
        }
        // An empty logLine stands for an empty log; otherwise the first line is compared in full.
        EXPECT_EQ(log.empty() ? std::string() : log.front(), c.logLine) << c.what;
    }
}

// ---- Customers and vendors ----

std::vector<std::string> partnerRow(std::vector<std::pair<int, std::string>> cells) {
    // Sixteen blank cells, filled by one-based column number as a spreadsheet counts them, so {1,
    // "C001"} lands in row[0]. The columns used below are 1 code, 2 name, 3 phone, 5 tax number, 7
    // city, 8 discount rate, 9 credit limit, 10 opening debit and 11 opening credit. A column has
    // to lie between 1 and 16.
    std::vector<std::string> row(16);
    for (auto& [column, text] : cells) row[column - 1] = text;
    return row;
}

// Covers one file that mixes a partner stored under the other kind, rows without a code, a code
// given twice and a row without a name. An opening balance belongs to the creation of a partner; a
// row that updates one brings none.
TEST(ExchangePartners, CustomersAndVendorsAreCreatedOrUpdatedByCodeWithOpeningsOnlyForNewOnes) {
    ExchangeCompany company;
    // A vendor C001 already exists with a city and a credit limit the file does not touch.
    {
        const auto in = company.input(ImportKind::vendors, {partnerRow({{1, "C001"}, {2, "مورّد قائم"}, {7, "جدة"}, {9, "5000"}})});
        ASSERT_EQ(runMasterDataImport(in).counters.ok, 1);
    }
    // C001 is stored as a vendor, so its row updates it and its opening of 900 must be dropped.
    // The first C777 row creates the customer and the second updates the record made moments
    // before in the same run.
    const Rows2 rows = {
        partnerRow({{1, "C001"}, {2, "عميل ومورّد"}, {3, "0551112222"}, {10, "900"}}),
        partnerRow({{2, "بلا رمز 1"}, {5, "٣٠٠ ١٢٣ ٤٥٦ ٧٨٩ ٠٠٣"}}),
        partnerRow({{2, "بلا رمز 2"}}),
        partnerRow({{1, "C777"}, {2, "جديد"}, {11, "1,500"}, {9, "2,000"}, {8, "5%"}}),
        partnerRow({{1, "C777"}, {2, "جديد معدّل"}, {11, "700"}}),
        partnerRow({{1, "C888"}}),  // no name: skipped
    };
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::customers, rows));
    ASSERT_FALSE(o.error) << *o.error;
    // Five saved rows: C001, the two without a code, and C777 twice. Two of them are updates, C001
    // and the second C777 row. The row without a name is in neither count, so skipped is not the
    // same as failed.
    EXPECT_EQ(o.counters.ok, 5) << logText(o);
    EXPECT_EQ(o.counters.updated, 2);
    EXPECT_EQ(o.counters.failed, 0) << logText(o);
    EXPECT_EQ(o.summary.text, "تم استيراد 5 سجلات (حُدِّث منها 2)");

    EXPECT_EQ(company.text("SELECT kind FROM partners WHERE code = 'C001'"), "both");
    EXPECT_EQ(company.text("SELECT name FROM partners WHERE code = 'C001'"), "عميل ومورّد");
    // The customers' row leaves the city and the limit blank, and a blank cell must not erase what
    // the vendor's row stored.
    EXPECT_EQ(company.text("SELECT city FROM partners WHERE code = 'C001'"), "جدة");
    EXPECT_EQ(company.number("SELECT credit_limit FROM partners WHERE code = 'C001'"), 5000);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journal_lines l JOIN partners p ON p.account_id = l.account_id WHERE p.code = 'C001'"), 0)
        << "no opening for an updated partner";

    // Arabic digits and the spaces between groups are normalised to fifteen plain digits. The
    // partner also becomes taxable because the row has a tax number; the one without a number
    // stays untaxed.
    EXPECT_EQ(company.text("SELECT tax_number FROM partners WHERE name = 'بلا رمز 1'"), "300123456789003");
    EXPECT_EQ(company.count("SELECT is_taxable FROM partners WHERE name = 'بلا رمز 1'"), 1);
    EXPECT_EQ(company.count("SELECT is_taxable FROM partners WHERE name = 'بلا رمز 2'"), 0);
    // Rows without a code must each be given one: not empty, and different from the other.
    EXPECT_NE(company.text("SELECT code FROM partners WHERE name = 'بلا رمز 1'"), company.text("SELECT code FROM partners WHERE name = 'بلا رمز 2'"));
    EXPECT_FALSE(company.text("SELECT code FROM partners WHERE name = 'بلا رمز 1'").empty());

    // The second C777 row fills just the name and an opening. The limit of 2000, written with a
    // thousands separator, and the rate of 5 from the first row therefore have to survive it.
    EXPECT_EQ(company.text("SELECT name FROM partners WHERE code = 'C777'"), "جديد معدّل");
    EXPECT_EQ(company.number("SELECT credit_limit FROM partners WHERE code = 'C777'"), 2000);
    EXPECT_EQ(company.number("SELECT discount_rate FROM partners WHERE code = 'C777'"), 5) << "a percent sign after a rate";
    // One opening journal for C777 (its first row): credit 1500 on its account, the balancing debit on 213.
    const std::int64_t journal = company.count("SELECT id FROM journals WHERE source_type = 'opening'");
    // The id read above names the right journal just when there is exactly one, so the two lines
    // below rest on this count.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 1);
    // The 1500 comes from the first C777 row. The 700 in the second row is not added, because by
    // then the partner is stored.
    EXPECT_EQ(company.number("SELECT l.credit FROM journal_lines l JOIN partners p ON p.account_id = l.account_id WHERE p.code = 'C777'"), 1500);
    EXPECT_EQ(company.number("SELECT l.debit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '213' AND l.journal_id = ?",
                             {journal}),
              1500);
    EXPECT_FALSE(logHas(o, "بلا حساب")) << logText(o);
}

// A number that is refused takes the whole row with it, so no partner is saved with the number
// left out, and the log carries the same sentence as the constant the cases name.
TEST(ExchangePartners, ATaxNumberTheCardRefusesRefusesTheRowWithTheCardsSentence) {
    struct Case {
        std::string vat;
        std::string stored;  // tax_number and is_taxable, or empty when the row is refused
        std::string_view refusal = {};
    };
    // The length is judged first: 3 or 16 digits, and a text such as =1+1, get the length
    // sentence. Fifteen digits that do not both begin and end with 3 get the shape sentence.
    // Spaces, Arabic digits and a trailing .0 are removed before the check, so 310122393500003.0
    // is stored as 310122393500003.
    const std::vector<Case> cases = {
        {"123", "", kVatNumberLengthError},
        {"1234567890123456", "", kVatNumberLengthError},
        {"400000000000003", "", kVatNumberShapeError},
        {"300000000000004", "", kVatNumberShapeError},
        {"=1+1", "", kVatNumberLengthError},
        {"300000000000003", "300000000000003 1"},
        {"٣٠٠ ٠٠٠ ٠٠٠ ٠٠٠ ٠٠٣", "300000000000003 1"},
        {"310122393500003.0", "310122393500003 1"},
    };
    ExchangeCompany company;
    // A stored customer whose row brings a wrong number keeps the number it had.
    ASSERT_EQ(runMasterDataImport(company.input(ImportKind::customers, {partnerRow({{1, "T0"}, {2, "قائم"}, {5, "300000000000003"}})}))
                  .counters.ok,
              1);
    // The T0 row goes first and the cases follow as T1 to T8, so case i has code T(i+1) here and
    // in the loop that reads the results.
    Rows2 rows = {partnerRow({{1, "T0"}, {2, "قائم معدّل"}, {5, "123"}})};
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back(partnerRow({{1, "T" + std::to_string(i + 1)}, {2, "عميل " + std::to_string(i + 1)}, {5, cases[i].vat}, {10, "10"}}));
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::customers, rows));
    ASSERT_FALSE(o.error) << *o.error;
    // Six failures are the T0 row and the five cases that carry a refusal; the other three cases
    // are saved.
    EXPECT_EQ(o.counters.failed, 6) << logText(o);
    EXPECT_EQ(o.counters.ok, 3) << logText(o);
    EXPECT_TRUE(logHas(o, "سطر «قائم معدّل»: " + std::string(kVatNumberLengthError))) << logText(o);
    // The name in the refused row is not taken either: T0 is left exactly as it was stored.
    EXPECT_EQ(company.text("SELECT name || ' ' || tax_number FROM partners WHERE code = 'T0'"), "قائم 300000000000003");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string code = "T" + std::to_string(i + 1);
        SCOPED_TRACE(cases[i].vat);
        if (cases[i].stored.empty()) {
            EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners WHERE code = ?", {code}), 0);
            EXPECT_TRUE(logHas(o, "سطر «عميل " + std::to_string(i + 1) + "»: " + std::string(cases[i].refusal))) << logText(o);
        } else {
            // The flag is read together with the number, so that a normalised number also marks
            // the customer taxable.
            EXPECT_EQ(company.text("SELECT tax_number || ' ' || is_taxable FROM partners WHERE code = ?", {code}), cases[i].stored);
        }
    }
    // Only the saved customers bring openings.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 3);
}

// A vendor is saved even if no account can be made for it. What is lost then is the opening
// balance, and the log has to say so twice: for the row that brought one, and as a total at the
// end.
TEST(ExchangePartners, PartnersLeftWithoutAnAccountAreCountedAtTheEnd) {
    ExchangeCompany company;
    company.db->execute("DELETE FROM accounts WHERE code = '221'");  // the vendors' parent is missing
    const Rows2 rows = {partnerRow({{1, "V1"}, {2, "أ"}, {11, "100"}}), partnerRow({{1, "V2"}, {2, "ب"}}), partnerRow({{1, "V3"}, {2, "ج"}})};
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::vendors, rows));
    EXPECT_EQ(o.counters.ok, 3) << logText(o);
    // V1 alone brings an opening, so it is the one named for an unposted balance; V2 and V3 appear
    // in the total.
    EXPECT_TRUE(logHas(o, "«أ»: لا حساب للطرف — لم يُسجَّل الرصيد الافتتاحي")) << logText(o);
    ASSERT_FALSE(o.log.empty());
    // A search that must match at position 0 is a starts-with test: the last line has to begin
    // with the count of 3.
    EXPECT_EQ(o.log.back().rfind("3 من الزبائن والموردين بلا حساب", 0), 0u) << o.log.back();
}

// ---- Chart of accounts ----

TEST(ExchangeChart, ChildrenBeforeParentsAreRelinkedAndAParentBelowTheAccountIsRefused) {
    ExchangeCompany company;
    // Set before the import so that the update of 1311 has something to lose: the layout has no
    // column for these three.
    company.db->execute("UPDATE accounts SET credit_limit = 900, security_level = 2, hide_in_search = 1 WHERE code = '1311'");
    // 1101 names the parent 110, which comes a row later, so the link cannot be made in file
    // order. 13 names 1311, an account below itself, which would close a loop. 1311 is stored
    // already, so its 5000 is not posted, and the last row has no code.
    const Rows2 rows = {
        {"الرمز", "اسم الحساب", "رمز الحساب الأب", "الطبيعة (مدين/دائن)", "التصنيف", "النوع", "رصيد افتتاحي مدين", "رصيد افتتاحي دائن"},
        {"1101", "عدد وأدوات", "110", "مدين", "موجودات", "عادي", "1,000", "0"},
        {"110", "أصول أخرى", "11", "", "", "", "", ""},
        {"7701", "قرض", "", "الدائن", "مطاليب", "توزيعي", "0", "400"},
        {"1311", "الصندوق الرئيسي", "131", "مدين", "موجودات", "", "5000", ""},  // stored: update, no opening
        {"13", "النقدية", "1311", "", "", "", "", ""},                           // its own descendant as parent
        {"", "بلا رمز"},
    };
    // Recognises the header row and hands on the data rows, so the import counts below do not
    // include it.
    const PreparedRows prepared = prepareRowsForTemplate(rows, ImportKind::accounts);
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, prepared.rows));
    ASSERT_FALSE(o.error) << *o.error;
    // The five are 1101, 110, 7701, 1311 and 13. The row of 13 counts as saved although its new
    // parent is refused: the account is updated, its link is left alone and the log names it, so
    // nothing is counted as failed. The row without a code is in no count.
    EXPECT_EQ(o.counters.ok, 5) << logText(o);
    EXPECT_EQ(o.counters.updated, 2);
    EXPECT_EQ(o.counters.failed, 0) << logText(o);
    EXPECT_TRUE(logHas(o, "سطر «13»: الحساب الأب من فروع الحساب نفسه")) << logText(o);
    // 13 is still under 1, the parent it had before the run.
    EXPECT_EQ(company.text("SELECT p.code FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE a.code = '13'"), "1");

    EXPECT_EQ(company.text("SELECT p.code FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE a.code = '1101'"), "110");
    // Levels follow the finished links: 1 is at level 1 and 11 at level 2, so 110 is at 3 and 1101
    // at 4. As 1101 stands before its parent in the file, its level must not be settled from the
    // file order.
    EXPECT_EQ(company.count("SELECT level FROM accounts WHERE code = '110'"), 3);
    EXPECT_EQ(company.count("SELECT level FROM accounts WHERE code = '1101'"), 4);
    // The nature is written with the Arabic article in the file, «الدائن», and must still be read
    // as credit.
    EXPECT_EQ(company.text("SELECT nature || ' ' || category || ' ' || acc_type FROM accounts WHERE code = '7701'"), "credit liability distributive");
    // The row of 110 leaves both cells blank and ends as a debit asset.
    EXPECT_EQ(company.text("SELECT nature || ' ' || category FROM accounts WHERE code = '110'"), "debit asset");
    // The stored account keeps what the layout does not carry.
    EXPECT_EQ(company.text("SELECT credit_limit || ' ' || security_level || ' ' || hide_in_search FROM accounts WHERE code = '1311'"), "900.0 2 1");
    // One journal for the new accounts' balances: 1101 Dr 1000, 7701 Cr 400, 213 Cr 600.
    ASSERT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 1);
    // The sum doubles as the check that nothing was posted for 1311: its 5000 would have made it
    // 6000.
    EXPECT_EQ(company.number("SELECT SUM(debit) FROM journal_lines"), 1000);
    EXPECT_EQ(company.number("SELECT l.credit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '213'"), 600);

    // Importing the same file again updates every row and posts nothing more.
    const ImportOutcome again = runMasterDataImport(company.input(ImportKind::accounts, prepared.rows));
    // On the second pass each code is stored, so the openings of 1101 and 7701 are now those of
    // existing accounts and are left out.
    EXPECT_EQ(again.counters.ok, again.counters.updated);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 1);
}

// A word that is not known must refuse the row and not fall back to a default, since an account
// filed on the wrong side would upset the balances. A blank cell is different: it does take a
// default.
TEST(ExchangeChart, EveryCategoryAndNatureSpellingIsStoredAndAnyOtherWordRefusesTheRow) {
    struct Case {
        std::string nature, category;
        std::string stored;  // "nature category", or empty when the row is refused
        std::string refusal = {};
    };
    // Arabic words are accepted with and without the article, English ones in either letter case,
    // singular or plural and with spaces around them, and CR stands for credit. A blank nature
    // follows the category, so a liability becomes credit, and a blank category beside a debit
    // nature becomes an asset. A near miss such as liabilitys is refused and not guessed.
    const std::vector<Case> cases = {
        {"دائن", "مطاليب", "credit liability"},
        {"دائن", "مطلوبات", "credit liability"},
        {"دائن", "المطلوبات", "credit liability"},
        {"دائن", "خصوم", "credit liability"},
        {"دائن", "المطاليب", "credit liability"},
        {"credit", "Liabilities", "credit liability"},
        {"Credit", " liability ", "credit liability"},
        {"", "مطاليب", "credit liability"},  // an empty nature takes the category's side
        {"مدين", "مصروفات", "debit expense"},
        {"مدين", "المصاريف", "debit expense"},
        {"Debit", "Expenses", "debit expense"},
        {"دائن", "حقوق الملكية", "credit equity"},
        {"دائن", "Equity", "credit equity"},
        {"دائن", "الإيرادات", "credit revenue"},
        {"CR", "Revenue", "credit revenue"},
        {"مدين", "Assets", "debit asset"},
        {"مدين", "الأصول", "debit asset"},
        {"مدين", "Trading", "debit trading"},
        {"مدين", "Closing", "debit closing"},
        {"مدين", "", "debit asset"},
        {"مدين", "أخرى", "", "«أخرى» ليس تصنيفاً — التصنيفات: موجودات، مطاليب"},
        {"مدين", "liabilitys", "", "«liabilitys» ليس تصنيفاً"},
        {"دائن جداً", "مطاليب", "", "«دائن جداً» ليست طبيعةً — الطبيعة: مدين أو دائن"},
        {"x", "مطاليب", "", "ليست طبيعةً"},
    };
    ExchangeCompany company;
    Rows2 rows;
    // Codes run from 9100 in the order of the cases, so the code alone tells which case a log line
    // belongs to.
    for (std::size_t i = 0; i < cases.size(); ++i)
        rows.push_back({std::to_string(9100 + i), "حساب " + std::to_string(i), "", cases[i].nature, cases[i].category, "عادي"});
    // The refused rows carry openings: none of them reaches the opening journal.
    rows[20].push_back("700");
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, rows));
    ASSERT_FALSE(o.error) << *o.error;
    // The last four cases are the refused ones; the remaining twenty are saved.
    EXPECT_EQ(o.counters.failed, 4) << logText(o);
    EXPECT_EQ(o.counters.ok, static_cast<int>(cases.size()) - 4) << logText(o);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string code = std::to_string(9100 + i);
        SCOPED_TRACE(code + " " + cases[i].nature + " / " + cases[i].category);
        if (cases[i].stored.empty()) {
            EXPECT_EQ(company.count("SELECT COUNT(*) FROM accounts WHERE code = '" + code + "'"), 0);
            // The row and the reason are looked for separately because the case holds just the
            // part of the sentence that matters.
            EXPECT_TRUE(logHas(o, "سطر «" + code + "»: ")) << logText(o);
            EXPECT_TRUE(logHas(o, cases[i].refusal)) << logText(o);
        } else {
            EXPECT_EQ(company.text("SELECT nature || ' ' || category FROM accounts WHERE code = '" + code + "'"), cases[i].stored);
        }
    }
    // Index 20 is «أخرى», a refused row; the text added to its six cells becomes the seventh, the
    // opening debit of 700. It is the one opening in the file, so a single journal here would mean
    // that a refused row was posted.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 0);
}

// After a chart import the account settings are checked against the chart. An empty or dangling
// one is filled in if exactly one account fits it, and otherwise just listed in the log.
TEST(ExchangeChart, SettingsThatPointNowhereAreRepairedOrListed) {
    ExchangeCompany company;
    company.setSetting("acc.customers", "");
    // No account has the code 7399, and the log must give that code so the user can tell which
    // value leads nowhere.
    company.setSetting("acc.cogs", "7399");
    // The new account 8 and the renamed 121 both have a name that fits customers. With two
    // candidates the run may not choose between them.
    const Rows2 rows = {{"8", "العملاء الجدد", "", "مدين", "موجودات", "عادي"}};
    company.db->execute("UPDATE accounts SET name = 'الزبائن المحليون' WHERE code = '121'");
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, rows));
    // Two accounts match the customers' pattern: the setting stays empty and the log says so.
    EXPECT_TRUE(logHas(o, "حسابُ الزبائن (الأب) غيرُ موجودٍ في شجرتك")) << logText(o);
    EXPECT_TRUE(logHas(o, "(7399)")) << logText(o);
    // Gives 8 a neutral name, which leaves 121 as the single candidate. Nothing is repaired until
    // the next chart import, hence the second run with one small row.
    company.db->execute("UPDATE accounts SET name = 'حساب' WHERE code = '8'");
    const ImportOutcome second = runMasterDataImport(company.input(ImportKind::accounts, {{"81", "فرع", "8"}}));
    EXPECT_TRUE(logHas(second, "حسابُ الزبائن (الأب): «121 الزبائن المحليون»")) << logText(second);
    // The setting holds the account's code, not its id.
    EXPECT_EQ(company.text("SELECT v FROM settings WHERE k = 'acc.customers'"), "121");
}

// In this layout the parent is the fifth cell and the openings are the sixth and seventh. A loop
// may run through accounts that are stored but not in the file, so checking the rows against each
// other would not be enough.
TEST(ExchangeChart, TheVerticalLayoutSavesParentsFirstAndRefusesALoopThroughTheStoredTree) {
    ExchangeCompany company;
    // 1101 comes before its parent 11, and 85 hangs under 8, which is new in the same file. The
    // last row puts the root 1 under 1311, which is below 1 by way of accounts that no row here
    // mentions.
    const Rows2 rows = {
        {"1101", "عدد وأدوات", "", "", "11", "0", "0"},
        {"11", "موجودات ثابتة", "", "", "1", "0", "0"},
        {"8", "جذر جديد", "ميزانية عمومية", "", "", "250", "0"},
        {"85", "رأس المال الإضافي", "", "", "8", "0", "100"},
        {"1", "الموجودات", "ميزانية عمومية", "", "1311", "", ""},  // the stored root under one of its own accounts
    };
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accountsVertical, rows));
    ASSERT_FALSE(o.error) << *o.error;
    // All five rows are saved, the one for account 1 included: it loses just the new parent, as in
    // the other layout.
    EXPECT_EQ(o.counters.ok, 5) << logText(o);
    EXPECT_TRUE(logHas(o, "سطر «1»: الحساب الأب من فروع الحساب نفسه")) << logText(o);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM accounts WHERE code = '1' AND parent_id IS NULL"), 1);
    EXPECT_EQ(company.text("SELECT p.code FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE a.code = '1101'"), "11");
    // The layout has no column for category or nature. The child 85 becomes equity although its
    // parent 8 is a liability, so the category is not simply inherited.
    EXPECT_EQ(company.text("SELECT category || ' ' || nature FROM accounts WHERE code = '85'"), "equity credit");
    EXPECT_EQ(company.text("SELECT category || ' ' || nature FROM accounts WHERE code = '8'"), "liability credit");
    // 8 brings 250 debit and 85 brings 100 credit, so 213 is credited with the difference of 150.
    EXPECT_EQ(company.number("SELECT l.credit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '213'"), 150)
        << logText(o);
}

// ---- Items ----

std::vector<std::string> itemRow(std::vector<std::pair<int, std::string>> cells) {
    // Twelve blank cells, filled by one-based column number between 1 and 12. The columns used
    // below are 1 code, 2 name, 3 group, 6 purchase price, 7 sale price, 8 tax rate, 9 minimum, 10
    // opening stock, 11 sale price with VAT and 12 purchase price with VAT.
    std::vector<std::string> row(12);
    for (auto& [column, text] : cells) row[column - 1] = text;
    return row;
}

// Tests the mapping from a row to an item without running an import, so nothing is written for the
// rows. The second half covers the codes given to rows that have none.
TEST(ExchangeItems, RowsReadAsTheTemplateSays) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings;
        std::vector<std::string> row;
        double purchase;
        double sale;
        double rate;
        std::optional<std::int64_t> group;
    };
    // At 15 % a price of 115 with VAT is 115 / 1.15 = 100, and a purchase price of 23 is 20, which
    // also wins over the plain 9 in the same row. With tax off the amount is kept as it is and the
    // rate becomes 0, even when the row says 15. A group that does not exist gives group 1.
    const std::vector<Case> cases = {
        {"sale with VAT 115 at 15 %", {}, itemRow({{2, "أ"}, {11, "115"}}), 0, 100, 15, 1},
        {"plain sale 100", {}, itemRow({{2, "أ"}, {7, "100"}}), 0, 100, 15, 1},
        {"purchase with VAT wins", {}, itemRow({{2, "أ"}, {6, "9"}, {12, "23"}, {8, "15"}}), 20, 0, 15, 1},
        {"VAT off: 115 stays 115, rate 0", {{"tax.enabled", "0"}}, itemRow({{2, "أ"}, {12, "115"}, {8, "15"}}), 115, 0, 0, 1},
        {"unknown group: the lowest code", {}, itemRow({{2, "أ"}, {3, "لا توجد"}}), 0, 0, 15, 1},
        // Sale prices that hold their VAT are stored with it: the price given with VAT as given, the plain sale
        // price (what the export writes) as it is; a purchase price still loses its VAT.
        {"prices include VAT: sale 115 with VAT stays 115", {{"tax.price_includes", "1"}}, itemRow({{2, "أ"}, {11, "115"}}),
         0, 115, 15, 1},
        {"prices include VAT: plain sale 115 stays 115", {{"tax.price_includes", "1"}}, itemRow({{2, "أ"}, {7, "115"}}), 0,
         115, 15, 1},
        {"prices include VAT: purchase 23 with VAT is 20", {{"tax.price_includes", "1"}},
         itemRow({{2, "أ"}, {12, "23"}, {8, "15"}}), 20, 0, 15, 1},
        {"prices include VAT but VAT off: 115 stays 115", {{"tax.price_includes", "1"}, {"tax.enabled", "0"}},
         itemRow({{2, "أ"}, {11, "115"}}), 0, 115, 0, 1},
    };
    for (const Case& c : cases) {
        ExchangeCompany company;
        // Written before context() is called, because that call copies the settings and the plan
        // works from the copy.
        for (const auto& [k, v] : c.settings) company.setSetting(k, v);
        ItemImportPlan plan(*company.db, company.context().ledger);
        const auto mapped = plan.itemFromImportRow(c.row, std::nullopt);
        ASSERT_TRUE(mapped) << c.what;
        EXPECT_EQ(mapped->item.last_cost, c.purchase) << c.what;
        // An item without a sale price may have no level-1 entry at all. Counting first reads that
        // as 0 and keeps at() from throwing.
        EXPECT_EQ(mapped->item.levelPrices.count(1) ? mapped->item.levelPrices.at(1) : 0.0, c.sale) << c.what;
        EXPECT_EQ(mapped->item.tax_rate, c.rate) << c.what;
        EXPECT_EQ(mapped->item.group_id, c.group) << c.what;
        EXPECT_EQ(mapped->item.unit1, "قطعة");
    }
    ExchangeCompany company;
    // ABC is no number and must not disturb the search for the highest numeric code, which is
    // 1050.
    company.db->execute("INSERT INTO items (code, name) VALUES ('1050', 'x'), ('ABC', 'y')");
    ItemImportPlan plan(*company.db, company.context().ledger);
    // Nothing is saved between these calls, so the plan itself has to remember the codes it has
    // handed out; otherwise 1051 would come three times.
    for (const char* expected : {"1051", "1052", "1053"}) EXPECT_EQ(plan.itemFromImportRow(itemRow({{2, "ب"}}), std::nullopt)->item.code, expected);
    // A row with a code but no name gives no item.
    EXPECT_FALSE(plan.itemFromImportRow(itemRow({{1, "9"}}), std::nullopt));
}

TEST(ExchangeItems, NewItemsOfAnUnknownGroupAreNamedInTheLog) {
    ExchangeCompany company;
    // G1 and G2 name the same absent group and G3 names none. The first two must share one log
    // line with the count 2, and G3 must not be mentioned.
    const Rows2 rows = {itemRow({{1, "G1"}, {2, "أ"}, {3, "مستلزمات"}}), itemRow({{1, "G2"}, {2, "ب"}, {3, "مستلزمات"}}),
                        itemRow({{1, "G3"}, {2, "ج"}})};
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows));
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.counters.ok, 3) << logText(o);
    const std::string log = logText(o);
    // The count stands beside the group's name, so a file with hundreds of such items still gives
    // one line for the group.
    EXPECT_NE(log.find("لا مجموعة باسم «مستلزمات»: 2 صنفاً"), std::string::npos) << log;
    EXPECT_EQ(log.find("لا مجموعة باسم «»"), std::string::npos) << "a row without a group names none";
    // The line names the items it filed, so the clerk knows which to move once the group exists.
    const std::string defaultGroup =
        company.text("SELECT name FROM item_groups ORDER BY code LIMIT 1");
    EXPECT_NE(log.find("لا مجموعة باسم «مستلزمات»: 2 صنفاً في «" + defaultGroup + "» — عرّفها ثم انقلها إليها: أ (G1)، ب (G2)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ج (G3)"), std::string::npos) << "a row without a group is not listed: " << log;
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code IN ('G1', 'G2') AND group_id = "
                            "(SELECT id FROM item_groups ORDER BY code LIMIT 1)"),
              2)
        << "the rule stays: an unknown group's items go to the lowest-code group";
}

// The same file is read differently for new and stored items. A new one takes its price and its
// quantity from the row, while a stored one keeps its costs and stock, because those follow from
// its moves and an import must not rewrite them.
TEST(ExchangeItems, NewItemsGetOpeningStockStoredOnesKeepTheirCostsAndStock) {
    ExchangeCompany company;
    // The stored figures all differ from those in the S1 row below (99 for cost, 0 for price, 40
    // for quantity), so an overwrite of one of them would show.
    company.db->execute("INSERT INTO items (code, name, avg_cost, last_cost, min_qty, unit1, tax_rate) VALUES ('S1', 'قائم', 7.5, 8, 3, 'علبة', 15)");
    const std::int64_t stored = company.count("SELECT id FROM items WHERE code = 'S1'");
    company.db->execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12)", {stored});
    company.db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, 3, 5, 7.5)", {stored});
    // N1 comes twice. Its first row creates the item with 10 pieces at 4; the second finds it
    // stored and changes the name and the minimum.
    const Rows2 rows = {
        itemRow({{1, "N1"}, {2, "جديد"}, {6, "4"}, {7, "6"}, {10, "10"}}),
        itemRow({{1, "S1"}, {2, "قائم معدّل"}, {6, "99"}, {7, "0"}, {10, "40"}}),
        itemRow({{1, "N1"}, {2, "جديد مكرّر"}, {9, "2"}}),
    };
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows));
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.counters.ok, 3) << logText(o);
    // The updates are S1 and the second N1 row, which counts as an update although the item was
    // new a row earlier.
    EXPECT_EQ(o.counters.updated, 2);
    const std::int64_t fresh = company.count("SELECT id FROM items WHERE code = 'N1'");
    EXPECT_EQ(company.text("SELECT name FROM items WHERE code = 'N1'"), "جديد مكرّر");
    EXPECT_EQ(company.number("SELECT min_qty FROM items WHERE code = 'N1'"), 2);
    // The second N1 row has no price cell, so the 6 from the first row has to stay.
    EXPECT_EQ(company.number("SELECT price FROM item_prices WHERE item_id = ? AND level = 1", {fresh}), 6);
    EXPECT_EQ(company.number("SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 3", {fresh}), 10);
    // The purchase price of the row becomes the average cost of the opening stock.
    EXPECT_EQ(company.number("SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = 3", {fresh}), 4);
    // 10 pieces at 4 give a move worth 40.
    EXPECT_EQ(company.number("SELECT total_cost FROM stock_moves WHERE item_id = ? AND doc_type = 'opening'", {fresh}), 40);
    EXPECT_EQ(company.text("SELECT note FROM stock_moves WHERE item_id = ?", {fresh}), "رصيد افتتاحي - استيراد");
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM stock WHERE warehouse_id = 1"), 0) << "the chosen warehouse, not 1";
    // The stored item: its name changes, its costs, stock, minimum, unit and level-1 price stay.
    EXPECT_EQ(company.text("SELECT name FROM items WHERE code = 'S1'"), "قائم معدّل");
    // Joining reals to text in SQLite writes a decimal point for whole values too, hence 8.0 and
    // 3.0.
    EXPECT_EQ(company.text("SELECT avg_cost || ' ' || last_cost || ' ' || min_qty || ' ' || unit1 FROM items WHERE code = 'S1'"), "7.5 8.0 3.0 علبة");
    // The row gives a sale price of 0, which for a stored item means no new price and not a price
    // of zero.
    EXPECT_EQ(company.number("SELECT price FROM item_prices WHERE item_id = ? AND level = 1", {stored}), 12);
    EXPECT_EQ(company.number("SELECT qty FROM stock WHERE item_id = ?", {stored}), 5);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals"), 0) << "periodic inventory: no journal";
}

// These conditions concern the run as a whole, so they must stop it before its first write and not
// fail row after row. Each case breaks one condition, and the row itself is good.
TEST(ExchangeItems, OpeningStockNeedsItsRightAWarehouseOfTheUsersAndAnOpenDate) {
    struct Case {
        const char* what;
        std::set<std::string> dropRights;
        std::optional<std::int64_t> warehouse;
        std::string lockDate;
        std::string refusal;
        bool perpetual = false;
    };
    // Warehouse 3 exists and 42 does not. The lock date of 2026-12-31 lies after the run's day,
    // 2026-03-10, so that day is closed. The journal right is asked for here because perpetual
    // inventory posts the opening stock to the ledger.
    const std::vector<Case> cases = {
        {"no stock.take.close", {"stock.take.close"}, 3, "", std::string(kNoOpeningStockRight)},
        {"no warehouse chosen", {}, std::nullopt, "", std::string(kNoOpeningWarehouse)},
        {"a warehouse that does not exist", {}, 42, "", std::string(kNoOpeningWarehouse)},
        {"today inside the locked period", {}, 3, "2026-12-31", std::string(kOpeningStockLocked)},
        {"no items.edit", {"items.edit"}, 3, "", "لا تملك صلاحية تعديل المواد"},
        {"no data.import", {"data.import"}, 3, "", std::string(kNoDataImportRight)},
        {"perpetual inventory without the journal right", {"journals.edit"}, 3, "", std::string(kNoJournalsEditRight), true},
    };
    for (const Case& c : cases) {
        ExchangeCompany company;
        // Both settings go in before input(), which takes its copy of them.
        if (!c.lockDate.empty()) company.setSetting("system.lock_date", c.lockDate);
        if (c.perpetual) company.setSetting("system.inventory_method", "perpetual");
        std::set<std::string> rights = testing::allExchangeRights();
        // Starts from the full set and removes one right, so a refusal can be traced to that right
        // alone.
        for (const auto& r : c.dropRights) rights.erase(r);
        auto in = company.input(ImportKind::items, {itemRow({{1, "N1"}, {2, "جديد"}, {10, "3"}})}, rights);
        in.openingWarehouseId = c.warehouse;
        // The audit log is part of the comparison: a refused run must leave no import row either.
        // The dump is taken after the settings are written, just before the run.
        const std::string before = company.dump({"items", "stock", "stock_moves", "audit_log"});
        const ImportOutcome o = runMasterDataImport(in);
        // The refusal is the error of the run, not a failed row in the counters.
        ASSERT_TRUE(o.error) << c.what;
        EXPECT_EQ(*o.error, c.refusal) << c.what;
        EXPECT_EQ(company.dump({"items", "stock", "stock_moves", "audit_log"}), before) << c.what;
    }
}

TEST(ExchangeItems, UnderPerpetualInventoryTheRunPostsOneOpeningStockJournal) {
    ExchangeCompany company;
    company.setSetting("system.inventory_method", "perpetual");
    // The opening stock is worth 10 x 4 + 2 x 2.5 = 45. Both items share one journal, with 45
    // debited to 1232 and credited to 213.
    const Rows2 rows = {itemRow({{1, "P1"}, {2, "أ"}, {6, "4"}, {10, "10"}}), itemRow({{1, "P2"}, {2, "ب"}, {6, "2.5"}, {10, "2"}})};
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows));
    ASSERT_FALSE(o.error) << *o.error;
    ASSERT_EQ(company.count("SELECT COUNT(*) FROM journals"), 1) << logText(o);
    EXPECT_EQ(company.number("SELECT l.debit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '1232'"), 45);
    EXPECT_EQ(company.number("SELECT l.credit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '213'"), 45);
}

// Rows are written in batches. When one row of a batch is refused by the database, the whole batch
// is undone and its rows are tried one at a time, so the other 499 are still saved.
TEST(ExchangeItems, BatchesOfFiveHundredAndABadRowRewrittenAlone) {
    ExchangeCompany company;
    // A constraint of the file refuses one code: its whole batch is undone and written row by row.
    company.db->execute("CREATE TRIGGER refuse_bad BEFORE INSERT ON items WHEN NEW.code = 'I0700' BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END");
    Rows2 rows;
    // I0700 falls in the second batch, rows 500 to 999, so there are rows before and after it in
    // its batch and a batch on either side.
    for (int i = 0; i < 1200; ++i) {
        // Room for the letter, four digits and the end mark; the loop stays below 10000, so a
        // number never takes five digits.
        char code[8];
        std::snprintf(code, sizeof code, "I%04d", i);
        rows.push_back(itemRow({{1, code}, {2, "مادة"}, {7, "3"}}));
    }
    std::vector<std::size_t> progress;
    ImportRunHooks hooks;
    hooks.progress = [&](std::size_t done) { progress.push_back(done); };
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows), hooks);
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.counters.ok, 1199);
    EXPECT_EQ(o.counters.failed, 1);
    EXPECT_EQ(o.summary.text, "تم استيراد 1199 سجلاً — فشل سطر واحد");
    EXPECT_TRUE(logHas(o, "رُفض سطر واحد — صحّح ما ذُكر لكلٍّ منها وأعد استيراد الملف"));
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code LIKE 'I%'"), 1199);
    // One price per saved item: undoing the batch and writing it again neither doubled a price nor
    // left one behind for I0700.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM item_prices"), 1199);
    // The hook is called with 0 at the start, after each batch with the rows done so far, and once
    // more at the end. The row-by-row pass over the second batch adds no calls of its own.
    EXPECT_EQ(progress, (std::vector<std::size_t>{0, 500, 1000, 1200, 1200}));
}

// Stopping is looked at between batches, so what is already being written is completed and
// counted.
TEST(ExchangeItems, AStopRequestLetsTheCurrentBatchFinish) {
    ExchangeCompany company;
    Rows2 rows;
    for (int i = 0; i < 700; ++i) rows.push_back(itemRow({{1, "T" + std::to_string(i)}, {2, "مادة"}}));
    std::atomic<bool> stop{false};
    ImportRunHooks hooks;
    // The run reads the flag through this pointer, so the flag has to outlive the run.
    hooks.stop = &stop;
    hooks.progress = [&](std::size_t done) {
        // Raised from the progress call that follows the first batch. The second batch, rows 500
        // to 699, is then not begun, which leaves exactly 500 saved.
        if (done == 500) stop = true;
    };
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows), hooks);
    // A stop is reported by its own flag and its own summary sentence.
    EXPECT_TRUE(o.stopped);
    EXPECT_EQ(o.counters.ok, 500);
    EXPECT_EQ(o.summary.text, "أُوقف الاستيراد — تم استيراد 500 سجل");
}

// Every statement a run sends, as text.
class StatementLog : public testing::ForwardingGateway {
public:
    explicit StatementLog(DataGateway& inner) : ForwardingGateway(inner, "log") {}
    // The text is noted before it is passed on, so a statement that then fails is in the list too.
    Rows query(std::string_view sql, const Args& args = {}) override {
        note(sql);
        return ForwardingGateway::query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note(sql);
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        // Statements sent together are noted one by one. Without this the inserts of a batch would
        // escape the checks on their text.
        for (const auto& st : statements) note(st.sql);
        ForwardingGateway::batch(statements);
    }
    std::vector<std::string> sql;

private:
    // Copies the text, since a view may point to a string that ends with the call.
    void note(std::string_view text) { sql.emplace_back(text); }
};

// With several devices on one company, an id worked out from the largest id in the table could
// already be in use elsewhere. The run therefore leaves the id to the database, and the rest of
// the batch finds the new item by its code.
TEST(ExchangeItems, NewItemsTakeTheirIdsFromTheGatewayAndTheBatchNamesThemByCode) {
    ExchangeCompany company;
    // Ids another device holds: the next id the file gives is past them, whatever the largest id is.
    company.db->execute("INSERT INTO items (id, code, name) VALUES (7000, 'OTHER', 'x')");
    // No row has id 7000 any more, so the largest id in the table plus one would be lower. Getting
    // 7001 below shows that the ids once given out are what counts.
    company.db->execute("DELETE FROM items WHERE id = 7000");
    StatementLog log(*company.db);
    auto in = company.input(ImportKind::items, {itemRow({{1, "A1"}, {2, "أ"}, {7, "5"}, {6, "2"}, {10, "1"}})});
    // The run goes through the log, while the checks read the same database directly.
    in.gateway = &log;
    const ImportOutcome o = runMasterDataImport(in);
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(company.count("SELECT id FROM items WHERE code = 'A1'"), 7001);
    bool pricedByCode = false;
    for (const std::string& sql : log.sql) {
        // No statement may look for the largest id, and an insert into items may not list the id
        // column.
        EXPECT_EQ(sql.find("MAX(id)"), std::string::npos) << sql;
        if (sql.rfind("INSERT INTO items ", 0) == 0) EXPECT_EQ(sql.find("(id,"), std::string::npos) << sql;
        // The price row is sent in the same batch as its item, when the id is not known to the
        // program yet, so it has to look the id up by code inside the statement.
        if (sql.find("item_prices") != std::string::npos && sql.find("(SELECT id FROM items WHERE code = ?)") != std::string::npos)
            pricedByCode = true;
    }
    EXPECT_TRUE(pricedByCode);
    EXPECT_EQ(company.number("SELECT price FROM item_prices WHERE item_id = 7001"), 5);
    EXPECT_EQ(company.number("SELECT qty FROM stock WHERE item_id = 7001"), 1);
}

// Runs the item import against a company held by a data server, where each statement goes over the
// network layer. The outcome has to be the same as on a local file: opening stock, net price, an
// update for the repeated code and one balanced journal.
TEST(ExchangeItems, OverTheDataServerTheSameRunLeavesTheSameItemsPricesAndStock) {
    testing::TestHome home;
    testing::TestDataServer server;
    auto gateway = gatewayForProfile({.mode = DbMode::remote,
                                      .baseUrl = server.url(),
                                      .apiKey = testing::TestDataServer::kKey,
                                      .company = testing::TestDataServer::kCompany});
    gateway->open();
    ensureSchema(*gateway);
    CompanyValues values;
    values.managerPassword = "Manager#2026";
    seedCompanyData(*gateway, values);
    // Stored on the server before the settings are read back into the context further down.
    gateway->execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('system.inventory_method', 'perpetual')");
    ExchangeCompany local;  // for its context only: the rights, the settings of a new company
    // R1 gives 115 with VAT, so 100 is stored, with 10 pieces at 4. R2 has 5 pieces at 2. The
    // third row finds R1 stored and changes its name.
    auto in = local.input(ImportKind::items, {itemRow({{1, "R1"}, {2, "أ"}, {6, "4"}, {11, "115"}, {10, "10"}}),
                                              itemRow({{1, "R2"}, {2, "ب"}, {6, "2"}, {10, "5"}}),
                                              itemRow({{1, "R1"}, {2, "أ معدّل"}})});
    in.gateway = gateway.get();
    // Replaces the settings taken from the local company, which is on periodic inventory. With
    // those the run would post no journal for the opening stock.
    in.context.ledger.settings = std::make_shared<LedgerSettings>([&] {
        LedgerSettings out;
        for (const Row& r : gateway->query("SELECT k, v FROM settings")) out[r.text("k")] = r.text("v");
        return out;
    }());
    const ImportOutcome o = runMasterDataImport(in);
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.counters.ok, 3) << logText(o);
    EXPECT_EQ(o.counters.updated, 1);
    EXPECT_EQ(queryDouble(*gateway, "SELECT p.price FROM item_prices p JOIN items i ON i.id = p.item_id WHERE i.code = 'R1'"), 100);
    EXPECT_EQ(queryDouble(*gateway, "SELECT SUM(s.qty) FROM stock s JOIN items i ON i.id = s.item_id WHERE i.code IN ('R1', 'R2')"), 15);
    // Two moves and not three: the repeated R1 row is an update and brings no stock.
    EXPECT_EQ(queryInt(*gateway, "SELECT COUNT(*) FROM stock_moves WHERE doc_type = 'opening'"), 2);
    // 10 x 4 + 5 x 2 = 50, credited to the opening account.
    EXPECT_EQ(queryDouble(*gateway, "SELECT l.credit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '213'"), 50);
    gateway->close();
}

// ---- The run's audit ----

// ---- Numbers no one meant ----

TEST(ExchangeNumbers, EveryItemRowIsTakenWholeOrRefusedWithItsReason) {
    struct Case {
        std::vector<std::pair<int, std::string>> cells;
        std::string reason;  // empty: taken
        double sale = 0;
    };
    // Arabic digits with the Arabic decimal and thousands signs are read as numbers. Amounts with
    // a currency word, brackets, inf, nan and words are not numbers, 1e309 is beyond the range,
    // and a negative stock or a rate above 100 is refused. In A12 the price and the quantity are
    // each acceptable, but their product, 999999999999 x 1000, passes the largest amount.
    const std::vector<Case> cases = {
        {{{1, "A1"}, {2, "أ"}, {7, "١٥"}}, "", 15},
        {{{1, "A2"}, {2, "ب"}, {7, "١٥٫٥"}}, "", 15.5},
        {{{1, "A3"}, {2, "ج"}, {7, "١٬٢٠٠"}}, "", 1200},
        {{{1, "A4"}, {2, "د"}, {7, "15 ريال"}}, "سعر المبيع: «15 ريال» ليس رقماً"},
        {{{1, "A5"}, {2, "هـ"}, {7, "(100)"}}, "سعر المبيع: «(100)» ليس رقماً"},
        {{{1, "A6"}, {2, "و"}, {6, "1e309"}}, "سعر الشراء: «1e309» خارج الحدّ"},
        {{{1, "A7"}, {2, "ز"}, {7, "inf"}}, "سعر المبيع: «inf» ليس رقماً"},
        {{{1, "A8"}, {2, "ح"}, {11, "nan"}}, "سعر المبيع شامل الضريبة: «nan» ليس رقماً"},
        {{{1, "A9"}, {2, "ط"}, {10, "-5"}}, "مخزون أول المدة (الرصيد الافتتاحي): «-5» سالب"},
        {{{1, "A10"}, {2, "ي"}, {8, "150"}}, "نسبة الضريبة: «150» أكبر من 100%"},
        {{{1, "A11"}, {2, "ك"}, {9, "عشرة"}}, "الحد الأدنى: «عشرة» ليس رقماً"},
        {{{1, "A12"}, {2, "ل"}, {6, "999999999999"}, {10, "1000"}}, "مخزون أول المدة (الرصيد الافتتاحي): قيمته بسعر الشراء تتجاوز أكبر مبلغ"},
    };
    ExchangeCompany company;
    const std::int64_t warehouse = company.count("SELECT id FROM warehouses ORDER BY id LIMIT 1");
    Rows2 rows;
    for (const Case& c : cases) rows.push_back(itemRow(c.cells));
    ImportRunInput in = company.input(ImportKind::items, rows);
    in.openingWarehouseId = warehouse;
    const ImportOutcome o = runMasterDataImport(in);
    ASSERT_FALSE(o.error) << *o.error;
    int refused = 0;
    for (const Case& c : cases) {
        // The code is the first cell of each case, which is why the cases list column 1 first.
        const std::string code = c.cells.front().second;
        if (c.reason.empty()) {
            EXPECT_EQ(company.number("SELECT p.price FROM item_prices p JOIN items i ON i.id = p.item_id WHERE i.code = ?", {code}),
                      c.sale) << code;
            continue;
        }
        // Counted while walking the cases, so the totals checked after the loop follow the table
        // when a case is added.
        ++refused;
        // A refused row must not leave an item with the bad figure set to zero; the item may not
        // exist at all.
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code = ?", {code}), 0) << code << " refused, not created";
        EXPECT_TRUE(logHas(o, "الصنف «" + code + "»: " + c.reason)) << code << "\n" << logText(o);
    }
    EXPECT_EQ(o.counters.failed, refused);
    EXPECT_EQ(o.counters.ok, static_cast<int>(cases.size()) - refused);
    // Sweeps the whole table and not just the codes of the cases: no infinite or huge cost may
    // have been stored under another code, and the next check does the same for negative moves.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE CAST(avg_cost AS TEXT) LIKE '%Inf%' OR avg_cost > 1e15"), 0);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM stock_moves WHERE qty_in < 0 OR qty_out < 0"), 0);
}

// A workbook whose sheet is the given rows of XML.
std::string workbookOfSheet(const std::string& sheetData) {
    // Starts from an ordinary workbook package and replaces the XML of its one sheet, so a test
    // can write cells in exactly the form it needs. The text goes in as it stands, so it must be
    // well-formed and already escaped, as in A3&amp;"x".
    std::vector<testing::ZipPart> parts = testing::workbookParts({{"S", {}}});
    for (auto& p : parts)
        if (p.name == "xl/worksheets/sheet1.xml")
            p.content = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheetData +
                        "</sheetData></worksheet>";
    return testing::zipPackage(parts);
}

std::string textCell(const std::string& ref, const std::string& text) {
    // An inline string keeps the text in the cell itself, so the package needs no shared string
    // for it.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A formula that scripts and spreadsheet libraries write without its result is not read as an empty cell: the
// row is refused naming the column, as a cell holding an error value is; one with its stored result is read.
TEST(ExchangeNumbers, AFormulaWithoutItsStoredResultRefusesTheRowNamingTheColumn) {
    // F1 has a formula without a value in the purchase price, F2 the same formula with the result
    // 10 stored. F3 has the formula in the name, so the rule is not limited to figures, and F4
    // holds an error value. The rows carry no headers and follow the template's column order.
    const std::string items = workbookOfSheet(
        "<row r=\"1\">" + textCell("A1", "F1") + textCell("B1", "صنف بصيغة") + "<c r=\"F1\"><f>5*2</f></c></row>"
        "<row r=\"2\">" + textCell("A2", "F2") + textCell("B2", "صنف محسوب") + "<c r=\"F2\"><f>5*2</f><v>10</v></c></row>"
        "<row r=\"3\">" + textCell("A3", "F3") + "<c r=\"B3\" t=\"str\"><f>A3&amp;\"x\"</f></c></row>"
        "<row r=\"4\">" + textCell("A4", "F4") + textCell("B4", "صنف خطأ") + "<c r=\"F4\" t=\"e\"><v>#DIV/0!</v></c></row>");
    ExchangeCompany company;
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, *spreadsheetRowsOfWorkbook(items)));
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_TRUE(logHas(o, "الصنف «F1»: سعر الشراء: صيغة بلا نتيجة محفوظة — افتح الملف في برنامج الجداول واحفظه")) << logText(o);
    EXPECT_TRUE(logHas(o, "الصنف «F3»: اسم المادة: صيغة بلا نتيجة محفوظة")) << logText(o);
    EXPECT_TRUE(logHas(o, "الصنف «F4»: سعر الشراء:")) << logText(o);
    // The three refused rows make no item. Reading the cell as empty would have saved F1 with a
    // cost of 0.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code IN ('F1', 'F3', 'F4')"), 0);
    EXPECT_EQ(company.number("SELECT last_cost FROM items WHERE code = 'F2'"), 10);
    EXPECT_EQ(o.counters.failed, 3);

    const std::string customers = workbookOfSheet(
        "<row r=\"1\">" + textCell("A1", "C1") + textCell("B1", "عميل بصيغة") + "<c r=\"J1\"><f>SUM(K1:K9)</f></c></row>");
    const ImportOutcome p = runMasterDataImport(company.input(ImportKind::customers, *spreadsheetRowsOfWorkbook(customers)));
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(p.counters.failed, 1) << logText(p);
    // The formula is in column J, the tenth, so its header is at index 9. Taking the name from the
    // template keeps the check in step with the header text.
    EXPECT_TRUE(logHas(p, exchangeTemplateFor(ImportKind::customers).headers[9] + ": صيغة بلا نتيجة محفوظة")) << logText(p);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners WHERE code = 'C1'"), 0);
}

// A figure's cell whose stored value is no number: a formula stored with a blank value (<f>5*2</f><v> </v>)
// refuses its row naming the column, as an empty one does; a number cell storing a blank or a word refuses the
// file naming the cell. Nothing is made either way, in every kind whose template reads figures.
TEST(ExchangeNumbers, AFigureWhoseStoredValueIsNoNumberIsRefusedNamingItsCell) {
    struct Case {
        ImportKind kind;
        std::size_t column;  // the figure's, zero-based
        std::string code;
        std::string made;
    };
    // Counted from zero: 5 is the purchase price of an item, 8 the credit limit of a partner and 6
    // the opening debit of an account.
    const std::vector<Case> cases = {
        {ImportKind::items, 5, "FX1", "SELECT COUNT(*) FROM items WHERE code = 'FX1'"},
        {ImportKind::customers, 8, "FXC", "SELECT COUNT(*) FROM partners WHERE code = 'FXC'"},
        {ImportKind::vendors, 8, "FXV", "SELECT COUNT(*) FROM partners WHERE code = 'FXV'"},
        {ImportKind::accounts, 6, "12599", "SELECT COUNT(*) FROM accounts WHERE code = '12599'"},
    };
    struct Stored {
        const char* what;
        testing::FixtureCell cell;
        // Tells at which stage the refusal comes: true when the file is read and the import
        // refuses the row, false when reading the workbook already throws.
        bool rowRefused;  // else the file is
    };
    // A blank value behind a formula means that there is no result yet, which is a matter for one
    // row. A word or a blank in a cell declared as a number means that the file itself is
    // malformed, so nothing of it is read, even when a formula stands beside the word.
    const Stored storedValues[] = {
        {"a formula with a blank value", testing::FixtureCell::formulaOf("5*2", " "), true},
        {"a formula with blanks and a line end", testing::FixtureCell::formulaOf("5*2", " \n "), true},
        {"a number cell with a blank value", testing::FixtureCell::num(" "), false},
        {"a number cell with a word", testing::FixtureCell::num("ten"), false},
        {"a formula with a word as its number", testing::FixtureCell::formulaOf("5*2", "ten"), false},
    };
    for (const Stored& v : storedValues) {
        for (const Case& c : cases) {
            SCOPED_TRACE(importKindName(c.kind) + ", " + v.what);
            const ExchangeTemplate& t = exchangeTemplateFor(c.kind);
            testing::FixtureRow row;
            for (std::size_t i = 0; i < t.sampleRow.size(); ++i) {
                // The other cells come from the template's sample row, which is valid, so the cell
                // under test is the one reason for a refusal. The code is replaced by the case's
                // own so that the count below finds this record and no other.
                if (i == c.column) row.push_back(v.cell);
                else row.push_back(i == 0 ? testing::FixtureCell(c.code) : testing::FixtureCell(t.sampleRow[i]));
            }
            ExchangeCompany company;
            const std::string bytes = testing::workbookBytes({{t.title, {row}}});
            if (!v.rowRefused) {
                try {
                    spreadsheetRowsOfWorkbook(bytes);
                    // Reached just when reading did not throw; without it a file that is wrongly
                    // accepted would pass unnoticed.
                    ADD_FAILURE() << "the file was read";
                } catch (const SpreadsheetError& e) {
                    // The sentence names the cell as a spreadsheet shows it. The sheet has no
                    // header row, so the row index is 0, and for items, column 5, the cell is F1.
                    EXPECT_EQ(std::string(e.what()), "الخانة " + xlsxCellReference(0, c.column) + ": " + std::string(kStoredValueNotANumber));
                }
                // Nothing was read, so there are no rows to import in this case.
                continue;
            }
            const auto rows = spreadsheetRowsOfWorkbook(bytes);
            ASSERT_TRUE(rows);
            const ImportOutcome o = runMasterDataImport(company.input(c.kind, *rows));
            ASSERT_FALSE(o.error) << *o.error;
            // The single row of the file is counted as failed and nothing is saved, so the sample
            // values in the other cells do not make a half-filled record.
            EXPECT_EQ(o.counters.ok, 0) << logText(o);
            EXPECT_EQ(o.counters.failed, 1) << logText(o);
            EXPECT_TRUE(logHas(o, t.headers[c.column] + ": " + std::string(kFormulaWithoutResult))) << logText(o);
            EXPECT_EQ(company.count(c.made), 0);
        }
    }
}

// A workbook a script wrote with a formula in a figure's cell: script libraries save the formula with an empty
// stored value (<f>5*2</f><v></v>), which is no result. Each such row is refused naming the column and makes
// nothing; the same workbook opened and saved by a spreadsheet (the result stored) imports with the result.
TEST(ExchangeNumbers, AFormulaSavedWithAnEmptyValueIsRefusedAndWithItsResultImports) {
    struct Case {
        ImportKind kind;
        std::size_t column;  // the formula's, zero-based
        std::string code;
        std::string made;    // the count of rows made from it
        std::string stored;  // the figure read back when the result is stored
    };
    // The figure is read back where each kind keeps it: on the item or the partner itself, and for
    // an account on its line in the opening journal, since an account has no balance column in
    // this check.
    const std::vector<Case> cases = {
        {ImportKind::items, 5, "FX1", "SELECT COUNT(*) FROM items WHERE code = 'FX1'", "SELECT last_cost FROM items WHERE code = 'FX1'"},
        {ImportKind::customers, 8, "FXC", "SELECT COUNT(*) FROM partners WHERE code = 'FXC'",
         "SELECT credit_limit FROM partners WHERE code = 'FXC'"},
        {ImportKind::vendors, 8, "FXV", "SELECT COUNT(*) FROM partners WHERE code = 'FXV'",
         "SELECT credit_limit FROM partners WHERE code = 'FXV'"},
        {ImportKind::accounts, 6, "12599", "SELECT COUNT(*) FROM accounts WHERE code = '12599'",
         "SELECT l.debit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '12599'"},
    };
    // The same workbook is run twice with one difference, the stored value, so a failure in the
    // first pass cannot come from the other cells.
    for (const bool resultStored : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(importKindName(c.kind) + (resultStored ? " with its result" : " as a script saves it"));
            const ExchangeTemplate& t = exchangeTemplateFor(c.kind);
            testing::FixtureRow row;
            for (std::size_t i = 0; i < t.sampleRow.size(); ++i) {
                // The formula is 5*2 in both passes. An empty text is what a script saves and 10
                // is what a spreadsheet stores beside it.
                if (i == c.column) row.push_back(testing::FixtureCell::formulaOf("5*2", resultStored ? "10" : ""));
                else row.push_back(i == 0 ? testing::FixtureCell(c.code) : testing::FixtureCell(t.sampleRow[i]));
            }
            ExchangeCompany company;
            const auto rows = spreadsheetRowsOfWorkbook(testing::workbookBytes({{t.title, {row}}}));
            ASSERT_TRUE(rows);
            const ImportOutcome o = runMasterDataImport(company.input(c.kind, *rows));
            ASSERT_FALSE(o.error) << *o.error;
            if (!resultStored) {
                EXPECT_EQ(o.counters.failed, 1) << logText(o);
                EXPECT_TRUE(logHas(o, t.headers[c.column] + ": " + std::string(kFormulaWithoutResult))) << logText(o);
                EXPECT_EQ(company.count(c.made), 0);
            } else {
                EXPECT_EQ(o.counters.failed, 0) << logText(o);
                // Counting the record first shows that it was made once; the figure is then
                // compared with the stored 10.
                EXPECT_EQ(company.count(c.made), 1) << logText(o);
                EXPECT_EQ(company.number(c.stored), 10) << logText(o);
            }
        }
    }
}

// The log has a limit on the refused rows it spells out, so that a file in the wrong format does
// not flood it. The counter is not limited and still gives the full number.
TEST(ExchangeNumbers, AFileOfBadRowsListsTheFirstThousandAndCountsTheRest) {
    ExchangeCompany company;
    Rows2 rows;
    for (int i = 0; i < 1205; ++i) rows.push_back(itemRow({{1, "B" + std::to_string(i)}, {2, "صنف"}, {7, "15 ريال"}}));
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows));
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.counters.failed, 1205);
    std::size_t listed = 0;
    // Adds 1 for each line that begins with the item prefix, so the closing lines of the log are
    // not counted.
    for (const std::string& line : o.log) listed += line.rfind("الصنف «", 0) == 0;
    EXPECT_EQ(listed, 1000u);
    // 1205 refused less the 1000 listed leaves 205 for the closing line.
    EXPECT_TRUE(logHas(o, "ورُفض غير ذلك 205 أسطر لم يُذكر هنا")) << o.log.back();
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code LIKE 'B%'"), 0);
}

TEST(ExchangeNumbers, PartnersRefusedForTheirNumbersAreNotCreated) {
    ExchangeCompany company;
    // P1 is too large for a double, while P4 is a valid double that is still beyond the largest
    // amount. P2 and P3 break the opening balance, one by its sign and the other by being a word.
    // P5 is good and mixes Arabic digits with both Arabic separators.
    const Rows2 rows = {
        partnerRow({{1, "P1"}, {2, "حد لانهائي"}, {9, "1e309"}}),
        partnerRow({{1, "P2"}, {2, "رصيد سالب"}, {10, "-50"}}),
        partnerRow({{1, "P3"}, {2, "رصيد نصّي"}, {11, "ألف"}}),
        partnerRow({{1, "P4"}, {2, "رصيد ضخم"}, {10, "1e308"}}),
        partnerRow({{1, "P5"}, {2, "رصيد عربي"}, {10, "١٬٥٠٠٫٢٥"}, {9, "٢٠٠٠"}}),
    };
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::customers, rows));
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.counters.failed, 4) << logText(o);
    EXPECT_EQ(o.counters.ok, 1) << logText(o);
    for (const char* code : {"P1", "P2", "P3", "P4"})
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners WHERE code = ?", {std::string(code)}), 0) << code;
    // Each reason names the row, then the column, then the text as it was typed, so the user can
    // find the cell.
    EXPECT_TRUE(logHas(o, "سطر «حد لانهائي»: السقف الائتماني: «1e309» خارج الحدّ")) << logText(o);
    EXPECT_TRUE(logHas(o, "سطر «رصيد سالب»: رصيد افتتاحي مدين: «-50» سالب")) << logText(o);
    EXPECT_TRUE(logHas(o, "سطر «رصيد نصّي»: رصيد افتتاحي دائن: «ألف» ليس رقماً")) << logText(o);
    EXPECT_EQ(company.number("SELECT credit_limit FROM partners WHERE code = 'P5'"), 2000);
    // «١٬٥٠٠٫٢٥» is 1500.25: the thousands sign is dropped and the decimal sign kept, and the
    // amount reaches the customer's account as a debit.
    EXPECT_EQ(company.number("SELECT l.debit FROM journal_lines l JOIN partners p ON p.account_id = l.account_id WHERE p.code = 'P5'"),
              1500.25);
}

// Four blocks, each on new companies: rounding of small amounts, rows refused one by one, files
// refused as a whole, and the vertical layout. A chart import posts its openings as one journal,
// so whether that journal can be posted has to be known before the first account is created.
TEST(ExchangeNumbers, ChartOpeningsAreExactHalalasAndAFileThatCannotBalanceCreatesNothing) {
    // Thirty opening debits of 0.005: thirty halalas, one balanced journal.
    {
        ExchangeCompany company;
        Rows2 rows;
        // 0.005 is half a halala and is rounded up to one in each row, so thirty rows make 30
        // halalas. Adding first and rounding afterwards would give 0.15, which is 15, and a
        // balancing line that does not match.
        for (int i = 0; i < 30; ++i) rows.push_back({std::to_string(7100 + i), "حساب " + std::to_string(i), "", "مدين", "", "", "0.005", ""});
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, rows));
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(o.counters.ok, 30) << logText(o);
        EXPECT_FALSE(logHas(o, "غير متوازن")) << logText(o);
        ASSERT_EQ(company.count("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 1) << logText(o);
        // Each line is turned into whole halalas before the sum, so the check does not depend on
        // adding fractions in floating point.
        EXPECT_EQ(company.count("SELECT SUM(CAST(ROUND(debit * 100) AS INTEGER)) FROM journal_lines"), 30);
        EXPECT_EQ(company.count("SELECT SUM(CAST(ROUND(credit * 100) AS INTEGER)) FROM journal_lines"), 30);
    }
    // Rows refused for their amounts, and a header row in the middle: never accounts.
    {
        ExchangeCompany company;
        const Rows2 rows = {
            {"7201", "مدين ضخم 1", "", "", "", "", "1e308", ""},
            {"7202", "مدين ضخم 2", "", "", "", "", "1e308", ""},
            {"7203", "سالب", "", "", "", "", "-10", ""},
            {"inf", "اسم الحساب", "رمز الحساب الأب", "الطبيعة (مدين/دائن)", "التصنيف", "النوع", "رصيد افتتاحي مدين", "رصيد افتتاحي دائن"},
            {"7204", "سليم", "", "", "", "", "100", ""},
        };
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, rows));
        ASSERT_FALSE(o.error) << *o.error;
        // The failed rows are 7201, 7202 and 7203. The repeated header row is in neither count,
        // and 7204 after it is still saved.
        EXPECT_EQ(o.counters.failed, 3) << logText(o);
        EXPECT_EQ(o.counters.ok, 1) << logText(o);
        EXPECT_TRUE(logHas(o, "سطر «7201»: رصيد افتتاحي مدين: «1e308» خارج الحدّ")) << logText(o);
        EXPECT_TRUE(logHas(o, "سطر «7203»: رصيد افتتاحي مدين: «-10» سالب")) << logText(o);
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM accounts WHERE code IN ('7201', '7202', '7203', 'inf')"), 0);
        EXPECT_EQ(company.number("SELECT l.debit FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE a.code = '7204'"), 100);
    }
    // Openings that cannot make one journal: refused before any account is created.
    struct Refused {
        const char* what;
        Rows2 rows;
        // Changes the company before the run, so each case can bring about its own obstacle.
        std::function<void(ExchangeCompany&)> prepare;
        std::string reason;
    };
    // Each 999999999999 is acceptable on its own, but the two together pass the largest amount. In
    // the second case 100 debit needs a balancing line, and the accounts that could take it are
    // deleted. In the third the lock date lies far beyond the run's day.
    const std::vector<Refused> refused = {
        {"totals beyond the largest amount",
         {{"7301", "أ", "", "", "", "", "999999999999", ""}, {"7302", "ب", "", "", "", "", "999999999999", ""}},
         [](ExchangeCompany&) {}, "يتجاوز أكبر مبلغ"},
        {"a difference and no opening-balances account",
         {{"7311", "أ", "", "", "", "", "100", ""}},
         [](ExchangeCompany& c) { c.db->execute("DELETE FROM accounts WHERE code IN ('213', '211', '21')"); }, "غير متوازنة"},
        {"today in a locked period",
         {{"7321", "أ", "", "", "", "", "100", ""}},
         [](ExchangeCompany& c) { c.setSetting("system.lock_date", "2099-12-31"); }, "فترة مثبّتة"},
    };
    for (const Refused& r : refused) {
        ExchangeCompany company;
        r.prepare(company);
        // Counted after prepare, because the second case deletes accounts itself.
        const std::int64_t accountsBefore = company.count("SELECT COUNT(*) FROM accounts");
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, r.rows));
        // A problem of the whole journal is an error of the run, where a bad amount in one row is
        // just a failed row.
        ASSERT_TRUE(o.error) << r.what;
        EXPECT_NE(o.error->find(r.reason), std::string::npos) << r.what << ": " << *o.error;
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM accounts"), accountsBefore) << r.what;
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM journals"), 0) << r.what;
    }
    // The vertical layout reads its amounts the same way.
    {
        ExchangeCompany company;
        Rows2 rows = {{"8", "جذر", "ميزانية عمومية", "", "", "", ""}};
        // Codes 800 to 829 under the root 8, with the same half halala in Arabic digits: thirty
        // rows give 30 halalas again. 899 is kept clear of them for the refused row.
        for (int i = 0; i < 30; ++i) rows.push_back({std::to_string(800 + i), "فرع", "", "", "8", "٠٫٠٠٥", ""});
        rows.push_back({"899", "نصّي", "", "", "8", "15 ريال", ""});
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accountsVertical, rows));
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(o.counters.failed, 1) << logText(o);
        EXPECT_TRUE(logHas(o, "حساب «899»: الرصيد الافتتاحي (مدين): «15 ريال» ليس رقماً")) << logText(o);
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM accounts WHERE code = '899'"), 0);
        EXPECT_EQ(company.count("SELECT SUM(CAST(ROUND(debit * 100) AS INTEGER)) FROM journal_lines"), 30) << logText(o);
    }
}

// ---- Look-alike codes and names ----

TEST(ExchangeLookAlikes, CodesThatLookTheSameAreOneRecordInTheImportAndInTheServices) {
    // Marks that do not show on screen: signs for the writing direction, a zero-width space and
    // the byte order mark. The first entry is empty, so the plain code comes first and the marked
    // ones must be recognised as the same.
    const std::vector<std::string> marks = {"", "\u200F", "\u200E", "\u202E", "\u200B", "\u2066", "\xEF\xBB\xBF"};
    ExchangeCompany company;
    {
        Rows2 rows;
        // Seven rows, one visible code: the first creates C1 and the other six update it.
        for (std::size_t i = 0; i < marks.size(); ++i) rows.push_back(partnerRow({{1, marks[i] + "C1"}, {2, "عميل " + std::to_string(i)}}));
        rows.push_back(partnerRow({{1, "C2"}, {2, "\u200F"}}));
        // The length is given because the name holds a NUL, at which a plain literal would end: 6
        // bytes, the NUL and 8 bytes make 15.
        rows.push_back(partnerRow({{1, "C3"}, {2, std::string("اسم\0مخفي", 15)}}));
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::customers, rows));
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners WHERE code LIKE '%C1%'"), 1) << logText(o);
        EXPECT_EQ(company.text("SELECT code FROM partners WHERE code LIKE '%C1%'"), "C1");
        EXPECT_EQ(o.counters.updated, static_cast<int>(marks.size()) - 1);
        // C2, whose name is a mark alone and so counts as empty, and C3 with the NUL in its name.
        EXPECT_EQ(o.counters.failed, 2) << logText(o);
        EXPECT_TRUE(logHas(o, "سطر «‏»: اسم العميل فارغ")) << logText(o);
        EXPECT_TRUE(logHas(o, "NUL")) << logText(o);
        // The refusal names the row with the NUL shown as a mark, never the byte that cuts the line short.
        EXPECT_TRUE(logHas(o, "سطر «اسم\u2400مخفي»: ")) << logText(o);
        EXPECT_EQ(logText(o).find('\0'), std::string::npos);
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners WHERE code IN ('C2', 'C3')"), 0);
    }
    {
        Rows2 rows;
        // Marks on both sides of the code and around the name, so both ends have to be stripped,
        // and in the name as well.
        for (std::size_t i = 0; i < marks.size(); ++i) rows.push_back(itemRow({{1, marks[i] + "1001" + marks[i]}, {2, "\u200Fصنف\u200F"}}));
        rows.push_back(itemRow({{1, "1002"}, {2, "\u200E\u200B"}}));
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::items, rows));
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code LIKE '%1001%'"), 1) << logText(o);
        EXPECT_EQ(company.text("SELECT code || '|' || name FROM items WHERE code LIKE '%1001%'"), "1001|صنف");
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code = '1002'"), 0) << "a name of marks only is refused";
        EXPECT_EQ(o.counters.failed, 1) << logText(o);
    }
    {
        Rows2 rows;
        // The accounts have just two cells per row here, which also shows that the trailing
        // columns may be absent.
        for (std::size_t i = 0; i < marks.size(); ++i) rows.push_back({marks[i] + "7501", "حساب " + std::to_string(i)});
        const ImportOutcome o = runMasterDataImport(company.input(ImportKind::accounts, rows));
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(company.count("SELECT COUNT(*) FROM accounts WHERE code LIKE '%7501%'"), 1) << logText(o);
    }
    // The forms' save path: the services store what a user sees, and their unique rules compare that.
    const auto context = company.context();
    // The services are called directly on the company filled above, so a code with a mark meets
    // the stored 1001 and 7501.
    ItemService items(company.db.get(), context);
    Item look;
    look.code = "\u202E1001";
    look.name = "نسخة";
    // Just a refusal is asked for, not its type: it may come from a check in the service or from a
    // unique rule of the database.
    EXPECT_THROW(items.saveItem(look), std::exception) << "a second 1001";
    Item marksOnly;
    marksOnly.code = "1003";
    marksOnly.name = "\u200F\u2067";
    EXPECT_THROW(items.saveItem(marksOnly), ValidationError);
    Item nul;
    // Two literals, because \0 followed by 04 in one literal would be read as a single octal
    // escape. The length of 5 keeps the NUL in the code.
    nul.code = std::string("10\0" "04", 5);
    nul.name = "صنف";
    EXPECT_THROW(items.saveItem(nul), ValidationError);
    AccountService accounts(company.db.get(), context.ledger);
    Account account;
    account.code = "\u200B7501";
    account.name = "تكرار";
    EXPECT_THROW(accounts.saveAccount(account), std::exception) << "a second 7501";
    PartnerService partners(company.db.get(), context.ledger);
    Partner partner;
    partner.code = "\u200FC9\u200F";
    partner.name = "\u200Fعميل\u200E";
    partner.kind = "customer";
    const std::int64_t id = partners.savePartner(partner, false);
    // The partner's code is new, so the save succeeds, and what is stored is the visible text
    // without the marks.
    EXPECT_EQ(company.text("SELECT code || '|' || name FROM partners WHERE id = ?", {id}), "C9|عميل");
    // 1004 is what the code with the NUL would be if the byte were just dropped; it must be
    // refused and not repaired.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM items WHERE code IN ('1003', '1004')"), 0);
}

// ---- Rows sharing commits ----

// Fails the n-th journal a run writes (as the disk would fail it), and the first commit of the run when asked.
class FailingJournalsAndCommits : public testing::StandInGateway {
public:
    using StandInGateway::StandInGateway;
    // Counted from one. The counter is raised before the comparison, so 0 fails no journal.
    int failJournal = 0;
    bool failFirstCommit = false;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        // The prefix ends in "journals", so inserts into journal_lines do not count. It throws
        // before passing the statement on, so the file never sees that journal.
        if (sql.starts_with("INSERT INTO journals") && ++journals_ == failJournal) throw DbException("injected failure");
        return StandInGateway::execute(sql, args);
    }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        // Transactions can be nested, and an inner one is not yet a commit. The depth tells them
        // apart: 0 on entry means that this is the outer one.
        const bool outermost = depth_++ == 0;
        // Lowers the depth on the way out even when the body throws; otherwise later outer
        // transactions would pass for inner ones.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        StandInGateway::runTransaction(
            [&] {
                body();
                // Thrown after the body has done its work, where a failing commit would show. The
                // order of the two conditions matters: an inner transaction does not reach the
                // exchange and so does not use up the flag, and the exchange clears it so that one
                // commit fails and no more.
                if (outermost && std::exchange(failFirstCommit, false)) throw DbException("فشل التنفيذ", "COMMIT: disk I/O error");
            },
            onRetry);
    }

private:
    int journals_ = 0;
    int depth_ = 0;
};

// Several rows may share one commit, yet each must be undone alone. The file mixes a row that
// fails while being written with one refused for its content, and good rows stand before, between
// and after them.
TEST(ExchangeCommits, ARowFailedOnTheFileUndoesOnlyItselfAndTheRowsAroundItAreSaved) {
    ExchangeCompany company;
    FailingJournalsAndCommits gateway(*company.db);
    gateway.failJournal = 3;  // the third customer's opening journal
    Rows2 rows;
    // Each customer brings an opening, so the n-th journal belongs to Kn and the injected failure
    // hits K3.
    for (int i = 1; i <= 6; ++i) rows.push_back(partnerRow({{1, "K" + std::to_string(i)}, {2, "عميل " + std::to_string(i)}, {10, "100"}}));
    rows.push_back(partnerRow({{1, "K7"}, {2, "رصيد سالب"}, {10, "-5"}}));  // refused for what it holds
    rows.push_back(partnerRow({{1, "K8"}, {2, "عميل 8"}, {10, "100"}}));
    auto input = company.input(ImportKind::customers, rows);
    input.gateway = &gateway;
    const ImportOutcome o = runMasterDataImport(input);
    ASSERT_FALSE(o.error) << *o.error;
    // Saved are K1, K2, K4, K5, K6 and K8; failed are K3, by the database, and K7, by its negative
    // opening.
    EXPECT_EQ(o.counters.ok, 6) << logText(o);
    EXPECT_EQ(o.counters.failed, 2) << logText(o);
    EXPECT_TRUE(logHas(o, "سطر «عميل 3»")) << logText(o);
    // Seen from another connection: every saved row is committed, the failed one left nothing.
    LocalDatabase other(company.db->path(), {.separateConnection = true});
    other.open();
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM partners WHERE code IN ('K1', 'K2', 'K4', 'K5', 'K6', 'K8')"), 6);
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM partners WHERE code IN ('K3', 'K7')"), 0);
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 6);
    // The account is made before the journal that fails, so it would be left without a partner if
    // just the journal were undone.
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM accounts WHERE name = 'عميل 3'"), 0) << "its account went with it";
}

// When the commit itself fails, rows already written are lost together. They must move from saved
// to failed, and the run ends there, since a disk that refuses a commit will not take the
// following rows either.
TEST(ExchangeCommits, ACommitThatFailsCountsItsRowsFailedAndEndsTheRun) {
    ExchangeCompany company;
    FailingJournalsAndCommits gateway(*company.db);
    gateway.failFirstCommit = true;
    Rows2 rows;
    for (int i = 1; i <= 40; ++i) rows.push_back(partnerRow({{1, "L" + std::to_string(i)}, {2, "مورّد " + std::to_string(i)}}));
    auto input = company.input(ImportKind::vendors, rows);
    input.gateway = &gateway;
    const ImportOutcome o = runMasterDataImport(input);
    // Unlike the failure of a single row, this one is reported as the error of the run, with the
    // text the database gave.
    ASSERT_TRUE(o.error);
    EXPECT_NE(o.error->find("disk I/O error"), std::string::npos) << *o.error;
    // The first commit took at least its first row with it; nothing is reported saved that is not.
    EXPECT_EQ(o.counters.ok, 0);
    // How many rows share the first commit is not fixed by this test, so it asks for at least one.
    EXPECT_GE(o.counters.failed, 1);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM partners WHERE code LIKE 'L%'"), 0);
    EXPECT_TRUE(o.summary.error) << o.summary.text;
    // No import row is written for a run that ended by an error.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM audit_log WHERE action = 'import'"), 0);
}

// Two devices of a company on the data server import customers without codes at the same time, or one or
// both cut off: every row is its own save there, each customer gets a code and an account of its own and
// one opening journal, and nothing is listed as a conflict.
class ExchangeOnTwoDevices : public ::testing::TestWithParam<testing::Link> {};

TEST_P(ExchangeOnTwoDevices, CustomersWithoutCodesEachGetTheirOwnCodeAccountAndOpening) {
    testing::SyncedDevices devices;
    // The server's own database: it is seeded before the devices are set up and read at the end to
    // see what arrived.
    ServerDatabase& direct = *devices.direct;
    ensureSchema(direct);
    CompanyValues values;
    values.managerPassword = "Manager#2026";
    seedCompanyData(direct, values);
    auto settings = std::make_shared<LedgerSettings>();
    for (const Row& r : direct.query("SELECT k, v FROM settings")) (*settings)[r.text("k")] = r.text("v");
    LedgerContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    ImportOutcome outcomes[2];
    // Runs the import for device 0 and device 1 under the link state of the test case. Each call
    // writes its own element of outcomes, so the two do not touch the same result.
    const int done = testing::bothDo(devices, gateways, GetParam(), [&](std::size_t i) {
        Rows2 rows;
        for (int n = 1; n <= 4; ++n)
            rows.push_back(partnerRow({{2, "عميل " + std::to_string(i + 1) + "-" + std::to_string(n)}, {10, "10"}}));
        ImportRunInput in;
        in.kind = ImportKind::customers;
        in.rows = std::move(rows);
        in.gateway = gateways[i].get();
        in.context.ledger = contexts[i];
        // Both devices work from one copy of the server's settings, read before they start.
        in.context.ledger.settings = settings;
        in.userId = 1;
        in.today = "2026-03-10";
        outcomes[i] = runMasterDataImport(in);
    });
    // Both imports have to finish, even on a device that is cut off.
    EXPECT_EQ(done, 2);
    for (const ImportOutcome& o : outcomes) {
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(o.counters.ok, 4) << logText(o);
    }
    const auto serverInt = [&](const std::string& sql) { return queryInt(direct, sql); };
    // The underscores match one character each, as in «عميل 2-3». Two devices with four rows give
    // 8, so a code handed out on both would make the count smaller.
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM partners WHERE name LIKE 'عميل _-_'"), 8);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT p.account_id) FROM partners p JOIN accounts a ON a.id = p.account_id "
                        "WHERE p.name LIKE 'عميل _-_'"),
              8);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM journals WHERE source_type = 'opening'"), 8);
    // Entries for the sequences table are left out of the count; a conflict on a partner, an
    // account or a journal would fail the test and be printed.
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
}

// The same checks run with both devices connected, with the second cut off and with both cut off.
INSTANTIATE_TEST_SUITE_P(Links, ExchangeOnTwoDevices,
                         ::testing::Values(testing::Link::bothOnline, testing::Link::secondOffline, testing::Link::bothOffline));

// During an import the audit rows of the single saves are held back, and one row for the run is
// written at its end. The silence must belong to the thread of the run alone and must be lifted on
// each way out.
TEST(ExchangeAudit, TheRunSilencesOnlyItsOwnThreadAndWritesItsImportRowAfterANormalEnd) {
    ExchangeCompany company;
    bool otherWritten = false;
    ImportRunHooks hooks;
    hooks.progress = [&](std::size_t done) {
        // Acts once, after the first row, when the run is under way and its own audit rows are
        // held back.
        if (done != 1 || otherWritten) return;
        // Another screen deletes something meanwhile: its audit row must not be lost.
        std::thread other([] { writeAuditLog("delete", {.entity = "journals", .details = "from another screen"}); });
        // Waiting here puts the other thread's write inside the run and not after it.
        other.join();
        otherWritten = true;
    };
    const Rows2 rows = {{"C1", "عميل 1"}, {"C2", "عميل 2"}, {"C3", "عميل 3"}};
    const ImportOutcome o = runMasterDataImport(company.input(ImportKind::customers, rows), hooks);
    ASSERT_TRUE(otherWritten);
    EXPECT_EQ(o.counters.ok, 3);
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM audit_log WHERE action = 'delete' AND details = 'from another screen'"), 1);
    // One row besides the delete: the run's own. The three customers saved leave no rows of their
    // own.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM audit_log WHERE action <> 'delete'"), 1) << company.dump({"audit_log"});
    EXPECT_EQ(company.text("SELECT entity || ' ' || details FROM audit_log WHERE action = 'import'"), "customers ok=3 updated=0 failed=0");
    EXPECT_FALSE(auditSuspended());

    // A run without rows still reports, with three zeros.
    const ImportOutcome none = runMasterDataImport(company.input(ImportKind::vendors, {}));
    // An empty file is a normal end, so it gets its summary and its audit row like another.
    EXPECT_EQ(none.summary.text, "تم استيراد 0 سجل");
    EXPECT_EQ(company.text("SELECT details FROM audit_log WHERE action = 'import' AND entity = 'vendors'"), "ok=0 updated=0 failed=0");

    // A run that ends by an error writes no import row and lifts the suspension all the same.
    auto broken = company.input(ImportKind::accounts, {{"5", "x"}});
    // Removes the table the chart import depends on, so the run ends by an error and not by a
    // failed row.
    company.db->execute("DROP TABLE accounts");
    const ImportOutcome failed = runMasterDataImport(broken);
    EXPECT_TRUE(failed.error);
    EXPECT_FALSE(auditSuspended());
    // The two are the customers' run and the empty vendors' run; the broken one adds none.
    EXPECT_EQ(company.count("SELECT COUNT(*) FROM audit_log WHERE action = 'import'"), 2);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// ---- Every kind ----

// Every check an import makes of each row reads the rows it concerns through an index: none walks a table
// that grows with the company (its partners, accounts, items, their prices and stock, the journals), which
// would make an import of N rows read about N²/2 of them however quick it is on a few.
TEST(ExchangeImports, NoRowsCheckWalksAWholeTable) {
    // Twelve rows are enough because the test looks at how each statement finds its rows and not
    // at the time taken.
    constexpr int kRows = 12;
    struct Case {
        const char* name;
        ImportKind kind;
        std::function<std::vector<std::string>(const std::string& n)> row;
    };
    // Each row is new and brings an opening balance or opening stock, so the checks that belong to
    // the journals and the stock are run as well.
    const std::vector<Case> cases = {
        {"customers", ImportKind::customers,
         [](const std::string& n) { return partnerRow({{2, "عميل " + n}, {3, "0550000" + n}, {10, "150"}}); }},
        {"vendors", ImportKind::vendors, [](const std::string& n) { return partnerRow({{2, "مورّد " + n}, {11, "150"}}); }},
        {"accounts", ImportKind::accounts,
         [](const std::string& n) {
             return std::vector<std::string>{"1211" + n, "حساب " + n, "121", "مدين", "موجودات", "عادي", "100", "0"};
         }},
        {"items", ImportKind::items,
         [](const std::string& n) { return itemRow({{1, "N" + n}, {2, "صنف " + n}, {6, "4"}, {7, "6"}, {10, "10"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeCompany company;
        // Sits between the import and the file and records the statements, so the way each of them
        // reads its tables can be asked for afterwards.
        const auto recorder = std::make_shared<testing::PlanRecordingGateway>(*company.db);
        Rows2 rows;
        // Starts at 10 so that each suffix has two digits and the codes and phone numbers keep one
        // length.
        for (int i = 10; i < 10 + kRows; ++i) rows.push_back(c.row(std::to_string(i)));
        ImportRunInput in = company.input(c.kind, rows);
        in.gateway = recorder.get();
        const ImportOutcome o = runMasterDataImport(in);
        ASSERT_FALSE(o.error) << *o.error;
        EXPECT_EQ(o.counters.ok, kRows) << logText(o);
        // Guards the next check: if no statement had been repeated for the rows, the list of table
        // walks would be empty for want of anything to look at.
        EXPECT_GT(recorder->repeatedStatements(kRows), 0u) << "the rows' checks went through the recorder";
        // Half the number of rows is the threshold handed over for a repeated statement. The
        // result lists the walks found in the named tables, so a failure prints them, and an empty
        // list is the pass.
        EXPECT_EQ(recorder->repeatedTableWalks(*company.db, kRows / 2,
                                               {"partners", "accounts", "items", "item_prices", "item_units", "stock",
                                                "stock_moves", "cost_layers", "journals", "journal_lines"}),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tesvar
