// Printing a stored journal: it is read back from a real company file by its id, so a grouped voucher with
// VAT prints the halalas that were posted (not the form's four-decimal tax), and a simple receipt prints as
// its voucher.
#include <gtest/gtest.h>

#include <cmath>

#include "accounting/journals/journal_service.h"
#include "accounting/vouchers/grouped_voucher.h"
#include "printing/tests/gui_environment.h"
#include "printing/vouchers/journal_print.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

std::int64_t accountId(testing::TradeBook& book, const std::string& code) {
    const Rows rows = book.rows("SELECT id FROM accounts WHERE code = ?", {code});
    return rows.empty() ? 0 : toIntOrZero(rows.front()["id"]);
}

TEST(StoredJournalPrint, AGroupedVoucherPrintsThePostedHalalas) {
    testing::ensureGuiApplication();
    testing::TradeBook book;
    JournalService journals(&book.db(), book.context().ledger);
    const std::int64_t cash = accountId(book, "1311"), vat = accountId(book, "224");
    const Rows leaves = book.rows(
        "SELECT id FROM accounts a WHERE code NOT IN ('1311', '224') AND NOT EXISTS "
        "(SELECT 1 FROM accounts c WHERE c.parent_id = a.id) ORDER BY code LIMIT 2");
    ASSERT_GT(cash, 0);
    ASSERT_GT(vat, 0);
    ASSERT_EQ(leaves.size(), 2u);
    // 100 and 33.33 with 15 % inside: 13.0434… and 4.3473… of VAT, which the form showed to four decimals.
    const std::vector<GroupedVoucherLineInput> inputs = {{toIntOrZero(leaves[0]["id"]), 100, "أتعاب", 15, {}},
                                                         {toIntOrZero(leaves[1]["id"]), 33.33, "نقل", 15, {}}};
    const std::int64_t id = saveGroupedVoucher(journals, book.db(), cash, "2026-03-01", "تحصيل مجمّع", true, inputs,
                                               std::nullopt, vat, std::nullopt);
    const auto printout = loadJournalPrintout(book.db(), id);
    ASSERT_TRUE(printout);
    const VoucherSheet& sheet = printout->sheet;
    EXPECT_EQ(sheet.title, "سند قبض");
    EXPECT_FALSE(sheet.number.empty());
    EXPECT_EQ(sheet.date, "2026-03-01");
    // Every printed figure is whole halalas, as posted, and the sheet balances.
    for (const VoucherSheetLine& line : sheet.lines) {
        EXPECT_NEAR(line.debit * 100, std::round(line.debit * 100), 1e-6) << line.accountName;
        EXPECT_NEAR(line.credit * 100, std::round(line.credit * 100), 1e-6) << line.accountName;
    }
    const Rows posted = book.rows("SELECT SUM(debit) AS d, SUM(credit) AS c FROM journal_lines WHERE journal_id = ?", {id});
    EXPECT_NEAR(sheetTotalDebit(sheet), toDoubleOrZero(posted.front()["d"]), 1e-9);
    EXPECT_NEAR(sheetTotalCredit(sheet), toDoubleOrZero(posted.front()["c"]), 1e-9);
    EXPECT_TRUE(sheetBalanced(sheet));
    EXPECT_NEAR(sheetTotalDebit(sheet), 133.33, 1e-9);
    EXPECT_FALSE(printout->voucher);  // several counter lines: a sheet, not a cash voucher
    EXPECT_FALSE(loadJournalPrintout(book.db(), id + 1000));
}

TEST(StoredJournalPrint, ASimpleReceiptPrintsAsItsVoucher) {
    testing::TradeBook book;  // rows as the file gives them
    const Row journal = book.rows(
        "SELECT 'receipt' AS source_type, 'R-15' AS doc_no, 'J-40' AS entry_no, '2026-03-02' AS doc_date, "
        "'دفعة من الحساب' AS description, 'سارة' AS user_name").front();
    const Row cash = book.rows("SELECT '1311' AS acc_code, 'الصندوق' AS acc_name, 250.0 AS debit, 0.0 AS credit").front();
    const Row counter = book.rows("SELECT '1211' AS acc_code, 'العملاء' AS acc_name, 0.0 AS debit, 250.0 AS credit").front();
    const Row manual = book.rows(
        "SELECT 'manual' AS source_type, '7' AS doc_no, 'J-40' AS entry_no, '2026-03-02' AS doc_date").front();
    const JournalPrintout printout = journalPrintoutOf(journal, {cash, counter});
    ASSERT_TRUE(printout.voucher);
    EXPECT_TRUE(printout.voucher->isReceipt);
    EXPECT_EQ(printout.voucher->number, "R-15");
    EXPECT_DOUBLE_EQ(printout.voucher->amount, 250);
    EXPECT_EQ(printout.voucher->partyAccount, "1211 - العملاء");
    EXPECT_EQ(printout.voucher->cashAccount, "1311 - الصندوق");
    EXPECT_EQ(printout.voucher->createdBy, "سارة");
    EXPECT_EQ(printout.sheet.entryNumber, "J-40");
    const JournalPrintout sheetOnly = journalPrintoutOf(manual, {cash, counter});
    EXPECT_FALSE(sheetOnly.voucher);
    EXPECT_EQ(sheetOnly.sheet.title, "سند قيد");
    EXPECT_TRUE(sheetOnly.sheet.entryNumber.empty());
}

}  // namespace
}  // namespace tesvar
