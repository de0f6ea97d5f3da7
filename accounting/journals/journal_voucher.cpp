/*
 * Starts a voucher and measures how far its debits and credits are apart. The totals and balance
 * tests all run over journalValidLines, so a row without an account or an amount does not affect
 * them. The difference is taken in three ways: as a plain binary sum, as an exact decimal sum
 * rounded once, and as a sum of amounts rounded one by one.
 */
#include "accounting/journals/journal_voucher.h"

#include <cmath>

#include "core/dates/dates.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"

namespace tesvar {

JournalVoucher initJournalVoucher() {
    JournalVoucher v;
    v.doc_date = todayIsoDate();
    return v;
}

std::vector<JournalVoucherLine> journalValidLines(const JournalVoucher& voucher) {
    std::vector<JournalVoucherLine> out;
    for (const auto& l : voucher.lines)
        if (l.account_id && *l.account_id != 0 && (l.debit != 0 || l.credit != 0)) out.push_back(l);
    return out;
}

double journalTotalDebit(const JournalVoucher& voucher) {
    double s = 0;
    for (const auto& l : journalValidLines(voucher)) s += l.debit;
    return s;
}

double journalTotalCredit(const JournalVoucher& voucher) {
    double s = 0;
    for (const auto& l : journalValidLines(voucher)) s += l.credit;
    return s;
}

double journalImbalance(const JournalVoucher& voucher) { return journalTotalDebit(voucher) - journalTotalCredit(voucher); }

bool isJournalBalanced(const JournalVoucher& voucher) {
    // The imbalance of the amounts as typed, rounded once: Dr 100.005 against Cr 100 is out by 0.005, a halala,
    // though the binary difference reads 0.00499…; Dr 0.004 twice against Cr 0.008 is balanced.
    ExactAmount imbalance;
    for (const auto& l : journalValidLines(voucher)) imbalance += ExactAmount::of(l.debit) - ExactAmount::of(l.credit);
    // When the exact sum yields no halala figure, the binary totals decide instead.
    if (const auto halalas = imbalance.halalas()) return *halalas == 0;
    return isZeroAmount(journalImbalance(voucher));
}

std::int64_t journalImbalanceHalalas(const JournalVoucher& voucher) {
    Halalas difference = 0;
    // Rounding comes before summing, so this can differ from isJournalBalanced: Dr 0.005 twice
    // against Cr 0.01 leaves 1 + 1 - 1 = 1 halala here, though the exact sum is zero.
    for (const auto& l : journalValidLines(voucher)) difference += toHalalas(l.debit) - toHalalas(l.credit);
    return difference;
}

bool isCashVoucherKind(std::string_view sourceType) { return sourceType == "receipt" || sourceType == "payment"; }

}  // namespace tesvar
