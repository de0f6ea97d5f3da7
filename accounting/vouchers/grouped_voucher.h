#pragma once
// Grouped receipt and payment vouchers: money that one cash or bank account receives from, or pays to,
// several counter accounts, written as one journal with one voucher number. The amount typed on a line
// includes its VAT; the VAT is split out to the tax account and only the net reaches the counter account,
// so the invoices a line settles are settled with exactly what its counter account receives.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/vouchers/invoice_settlement.h"

namespace tesvar {

class DataGateway;
class JournalService;

struct GroupedVoucherLineInput {
    std::int64_t accountId = 0;
    double amount = 0;  // VAT included
    std::string note;   // as typed
    double taxRate = 0; // percentage
    std::optional<std::int64_t> costCenterId;
};

// The value rounded to halalas by the ledger's one rule (1.005 → 1.01), so the amounts a grouped voucher
// splits are the ones it posts and shows.
double roundToCents(double value);
// The value formatted with exactly four fixed decimals and read back.
double roundToFourDecimals(double value);

// The VAT contained in an amount at a percentage rate (0 when the rate is no rate: kNoVatRateAtOrBelow).
double includedTax(double amount, double ratePercent);
// What the counter account of one line receives: the amount rounded to cents less its VAT, in cents.
double groupedLineNet(double amount, double ratePercent);

// "سند قبض مجمع" or "سند صرف مجمع".
std::string groupedVoucherTitle(bool receipt);

// Writes the grouped voucher as one journal (one transaction) and returns its id. Refusals are
// ValidationError with the user's text; a failed save gives back the voucher number it took.
std::int64_t saveGroupedVoucher(JournalService& journals, DataGateway& gateway, std::int64_t cashAccountId,
                                const std::string& date, const std::string& description, bool receipt,
                                const std::vector<GroupedVoucherLineInput>& inputs, std::optional<std::int64_t> shiftId,
                                std::optional<std::int64_t> vatAccountId, std::optional<std::int64_t> userId);

// Invoice id → amount to settle for the valid lines of a grouped voucher: per counter account the sum of
// the lines' nets, spread over that account's open invoices oldest first. An account that carries a
// walk-in buyer's invoice gets nothing.
InvoiceAllocation groupedVoucherAllocationPlan(DataGateway& gateway, bool receipt,
                                               const std::vector<GroupedVoucherLineInput>& validInputs);

// This device's open point-of-sale shift, or none: the id of getOpenShift (open_shift.h).
std::optional<std::int64_t> openShiftId(DataGateway& gateway, const std::string& terminalCode);

}  // namespace tesvar
