/*
 * Posts the lines of a grouped receipt or payment as one balanced journal and, separately, works
 * out which credit invoices those lines settle. Both paths take a line's net from groupedLineNet,
 * so what reaches an account and what is spread over its invoices agree. The checks on the lines
 * come before a voucher number is taken; the number and the journal are then written inside one
 * transaction.
 */
#include "accounting/vouchers/grouped_voucher.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "accounting/vouchers/open_shift.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

// Goes through text, so the result is the double read from the printed decimals; snprintf and
// strtod follow the same C locale and agree on the decimal mark.
double roundFixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
}

}  // namespace

double roundToCents(double value) { return roundToHalalas(value); }
double roundToFourDecimals(double value) { return roundFixed(value, 4); }

// Divides the tax out instead of taking a percentage of the amount: 115 at 15 gives 115 - 115 /
// 1.15 = 15. The result is not rounded.
double includedTax(double amount, double ratePercent) {
    return ratePercent > kNoVatRateAtOrBelow ? amount - amount / (1 + ratePercent / 100) : 0.0;
}

// Rounds before and after the split, so the net is in whole halalas: 10 at 15 gives 10 - 1.304 =
// 8.70, and saveGroupedVoucher books the remaining 1.30 as tax.
double groupedLineNet(double amount, double ratePercent) {
    const double v = roundToCents(amount);
    const double b = ratePercent > kNoVatRateAtOrBelow ? v - v / (ratePercent / 100 + 1) : 0.0;
    return roundToCents(v - b);
}

std::string groupedVoucherTitle(bool receipt) { return receipt ? "سند قبض مجمع" : "سند صرف مجمع"; }

std::int64_t saveGroupedVoucher(JournalService& journals, DataGateway& gateway, std::int64_t cashAccountId,
                                const std::string& date, const std::string& description, bool receipt,
                                const std::vector<GroupedVoucherLineInput>& inputs, std::optional<std::int64_t> shiftId,
                                std::optional<std::int64_t> vatAccountId, std::optional<std::int64_t> userId) {
    // Lines under one halala, negative ones included, drop out here and take no part in the later
    // checks.
    std::vector<GroupedVoucherLineInput> kept;
    for (const auto& in : inputs)
        if (toHalalas(in.amount) > 0) kept.push_back(in);
    if (kept.empty()) throw ValidationError("أدخل سطراً واحداً على الأقل بحسابه ومبلغه");
    for (const auto& in : kept)
        if (in.accountId == cashAccountId) throw ValidationError("حساب الصندوق لا يكون طرفاً في سطرٍ من أسطر سنده");
    // Guards the dereference of vatAccountId further down: a line without a rate has a net equal
    // to its rounded amount, so its tax is 0 and it never needs the account.
    if (!vatAccountId) {
        for (const auto& in : kept)
            if (in.taxRate > kNoVatRateAtOrBelow)
                throw ValidationError(std::string("حدّد حساب ضريبة ") + (receipt ? "المخرجات" : "المدخلات") +
                                      " في الإعدادات قبل سندٍ بضريبة");
    }

    // The set gives one placeholder per distinct account: lines on 7, 9 and 7 make "?,?". As kept
    // is not empty, the IN list has at least one.
    std::set<std::int64_t> accountIds;
    for (const auto& in : kept) accountIds.insert(in.accountId);
    std::string marks;
    Args args;
    for (auto id : accountIds) {
        marks += marks.empty() ? "?" : ",?";
        args.emplace_back(id);
    }
    std::map<std::int64_t, std::int64_t> partnerOf;
    for (const auto& r : gateway.query("SELECT id, account_id FROM partners WHERE account_id IN (" + marks + ")", args))
        partnerOf[r.integer("account_id")] = r.integer("id");
    auto partner = [&](std::int64_t account) -> std::optional<std::int64_t> {
        auto it = partnerOf.find(account);
        if (it == partnerOf.end()) return std::nullopt;
        return it->second;
    };

    const std::string trimmedText = trimmed(description);
    const std::string voucherText = trimmedText.empty() ? groupedVoucherTitle(receipt) : trimmedText;
    // Sums the rounded amounts, as the counter lines do: 1.005 twice gives 2.02, where rounding
    // only the sum would give 2.01 and leave the journal unbalanced.
    double total = 0;
    for (const auto& in : kept) total += roundToCents(in.amount);
    total = roundToCents(total);

    JournalVoucher v;
    v.description = voucherText;
    v.source_type = receipt ? "receipt" : "payment";
    v.doc_date = date;
    v.shift_id = shiftId;
    v.rate = 1.0;
    auto line = [](std::int64_t account, double debit, double credit, std::string text,
                   std::optional<std::int64_t> costCenter, std::optional<std::int64_t> partnerId) {
        JournalVoucherLine l;
        l.account_id = account;
        l.debit = debit;
        l.credit = credit;
        l.description = std::move(text);
        l.cost_center_id = costCenter;
        l.partner_id = partnerId;
        return l;
    };
    JournalVoucherLine cash = line(cashAccountId, receipt ? total : 0, receipt ? 0 : total, voucherText, {}, {});
    // Cash leads a receipt and closes a payment, which puts the debit side first in both.
    if (receipt) v.lines.push_back(cash);
    for (const auto& in : kept) {
        const double value = roundToCents(in.amount);
        const double net = groupedLineNet(in.amount, in.taxRate);
        // Tax is the remainder of the line, not a separate calculation, so net and tax add up to
        // the value to the halala and the journal balances against total.
        const double tax = roundToCents(value - net);
        const std::string note = trimmed(in.note);
        const std::string text = note.empty() ? voucherText : note;
        const auto partnerId = partner(in.accountId);
        v.lines.push_back(line(in.accountId, receipt ? 0 : net, receipt ? net : 0, text, in.costCenterId, partnerId));
        // A tax that rounds to nothing gets no line: 0.03 at 15 already has a net of 0.03.
        if (toHalalas(tax) > 0)
            v.lines.push_back(line(*vatAccountId, receipt ? 0 : tax, receipt ? tax : 0,
                                   std::string(receipt ? "ضريبة مستحقّة" : "ضريبة مدخلات") + ": " + text,
                                   in.costCenterId, partnerId));
    }
    if (!receipt) v.lines.push_back(cash);

    const char* sequence = receipt ? "receipt" : "payment";
    // Declared outside the lambda so the handler can tell whether a number was taken before the
    // failure.
    std::string number;
    try {
        return gateway.transaction([&] {
            number = journals.numbering().nextDocumentNumber(sequence);
            v.doc_no = number;
            return journals.saveJournalVoucher(v, userId);
        });
    } catch (...) {
        if (!number.empty()) {
            try {
                // An error while giving the number back is swallowed, so the caller still receives
                // the one that stopped the save.
                journals.numbering().giveBackDocumentNumber(sequence, number);
            } catch (...) {
            }
        }
        throw;
    }
}

InvoiceAllocation groupedVoucherAllocationPlan(DataGateway& gateway, bool receipt,
                                               const std::vector<GroupedVoucherLineInput>& validInputs) {
    // Keeps accounts in the order of their first line; the map alone would go by id.
    std::vector<std::int64_t> order;
    std::map<std::int64_t, double> share;
    for (const auto& in : validInputs) {
        if (!share.count(in.accountId)) order.push_back(in.accountId);
        // Lines on the same account are pooled: 115 at 15 and 50 without tax give 150 to spread.
        share[in.accountId] = roundToCents(share[in.accountId] + groupedLineNet(in.amount, in.taxRate));
    }
    InvoiceAllocation plan;
    for (auto account : order) {
        Rows rows = listCreditInvoices(gateway, !receipt, account);
        if (rows.empty()) continue;
        bool walkIn = false;
        for (const auto& r : rows) walkIn = walkIn || isWalkInInvoiceRow(r);
        // One walk-in row excludes the whole account, its other invoices included.
        if (walkIn) continue;
        for (auto& entry : allocateToInvoices(rows, share[account])) plan.push_back(entry);
    }
    return plan;
}

std::optional<std::int64_t> openShiftId(DataGateway& gateway, const std::string& terminalCode) {
    const auto shift = getOpenShift(gateway, terminalCode);
    if (!shift) return std::nullopt;
    return shift->id;
}

}  // namespace tesvar
