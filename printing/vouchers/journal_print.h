#pragma once
// What a stored journal prints as: a receipt or payment written the way a single cash voucher writes it prints
// as the voucher printout, any other journal as a voucher sheet. Both are read back from the file by the
// journal's id, so the printout shows the amounts as they were posted (in halalas), never the form's figures.

#include <cstdint>
#include <optional>

#include "accounting/journals/journal_book_state.h"
#include "accounting/journals/journal_editor_state.h"
#include "database/gateway/sql_value.h"
#include "printing/vouchers/voucher_printout.h"
#include "printing/vouchers/voucher_sheet.h"

namespace tesvar {

class DataGateway;

struct JournalPrintout {
    std::optional<CashVoucherPrint> voucher;  // a simple receipt or payment
    VoucherSheet sheet;                       // every journal, for the sheet form
};

CashVoucherPrint cashVoucherPrintOf(const CashVoucherPrintData& data);
// The journal row (with user_name) and its lines (with acc_code, acc_name, partner_cr) as printed.
JournalPrintout journalPrintoutOf(const Row& journal, const Rows& lines);
// Reads journal `id` and its lines; none when there is no such journal.
std::optional<JournalPrintout> loadJournalPrintout(DataGateway& gateway, std::int64_t id);

}  // namespace tesvar
