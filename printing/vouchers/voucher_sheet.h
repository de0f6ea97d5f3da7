#pragma once
// A journal printed as a table of debit and credit lines: the page header with the company letterhead, the
// sheet's title, numbers, type, date and page; one row per journal line; the total with the amount in words
// when the sheet is balanced; signature captions; the created-by footer. The journal book, the journal entry
// editor and the grouped voucher screen fill it.

#include <string>
#include <vector>

#include "printing/report/report_frame.h"

namespace tesvar {

struct VoucherSheetLine {
    std::string accountCode;
    std::string accountName;
    std::string description;
    double debit = 0;
    double credit = 0;
};

struct VoucherSheet {
    std::string title;
    std::string number;
    std::string entryNumber;
    std::string date;
    std::string type;
    std::string reference;
    std::string description;
    std::string commercialRegistration;
    std::string createdBy;
    std::vector<VoucherSheetLine> lines;
    std::vector<std::string> signatureCaptions;

    double totalDebit() const;
    double totalCredit() const;
    // The totals differ by less than 0.005.
    bool balanced() const;
};

// The sheet's title, a blank and its number, trimmed: the print job's title.
std::string voucherSheetJobTitle(const VoucherSheet& sheet);
// 620 wide, margins 20 / 18 / 20 / 14, no receipt form.
ReportPageLayout buildVoucherSheetLayout(const VoucherSheet& sheet);

}  // namespace tesvar
