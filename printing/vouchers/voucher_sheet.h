#pragma once
// A journal printed as a table of debit and credit lines: the page header with the company letterhead, the
// sheet's title, numbers, type, date and page; one row per journal line; the total with the amount in words
// when the sheet is balanced; signature captions; the created-by footer. The journal book, the journal entry
// editor and the grouped voucher screen fill it.

#include <string>
#include <vector>

#include "accounting/journals/journal_editor_state.h"
#include "printing/report/report_frame.h"

namespace tesvar {

// The sheet is the journal editor's own record of a printed journal (lines, numbers, signatures): the
// editor, the journal book and the grouped voucher screen hand theirs over as it is.
using VoucherSheetLine = JournalSheetLine;
using VoucherSheet = JournalEntrySheet;

double sheetTotalDebit(const VoucherSheet& sheet);
double sheetTotalCredit(const VoucherSheet& sheet);
// The totals differ by no halala (the difference rounds to 0.00).
bool sheetBalanced(const VoucherSheet& sheet);

// The sheet's title, a blank and its number, trimmed: the print job's title.
std::string voucherSheetJobTitle(const VoucherSheet& sheet);
// 620 wide, margins 20 / 18 / 20 / 14, no receipt form.
ReportPageLayout buildVoucherSheetLayout(const VoucherSheet& sheet);

}  // namespace tesvar
