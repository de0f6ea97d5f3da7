/*
 * Works out whether the lines of a journal about to be written would leave a cash or bank account
 * below zero. checkCashBelowZero asks cashBelowZeroOfLines for the text, which nets the lines per
 * account, takes off what a replaced journal already paid, and compares the rest with the stored
 * balance. It must run before the write, since that balance is read from journal_lines.
 */
#include "accounting/common/cash_warning.h"

#include <map>

#include "access/context/service_context.h"
#include "accounting/ledger/account.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

double cashAccountBalance(DataGateway& gateway, std::int64_t accountId) {
    const Rows rows = gateway.query("SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) AS b FROM journal_lines WHERE account_id = ?",
                                    {accountId});
    // An account without lines sums to 0 through COALESCE.
    return rows.empty() ? 0.0 : roundToHalalas(rows.front().number("b"));
}

std::optional<std::string> cashBelowZeroWarning(double balance, double paying) {
    // Both sides are rounded before subtracting: 10.00 paying 10.004 leaves 0 and no warning,
    // while paying 10.01 leaves -1 halala and warns.
    const Halalas after = toHalalas(balance) - toHalalas(paying);
    if (after >= 0) return std::nullopt;
    return "رصيد الحساب " + formatAmount(balance) + " لا يكفي: يصير بعد الصرف " + formatAmount(fromHalalas(after)) +
           " — تأكّد من الحساب قبل الصرف";
}

std::optional<std::string> cashBelowZeroOfLines(DataGateway& gateway, const std::vector<CashCheckLine>& lines,
                                                std::optional<std::int64_t> replacedJournalId) {
    // The map is ordered by account id, which fixes the order of the warnings.
    std::map<std::int64_t, Halalas> paidOut;  // net credit per account
    // Lines on one account offset each other: a credit of 100 and a debit of 30 count as 70 paid
    // out.
    for (const CashCheckLine& l : lines) paidOut[l.accountId] += l.credit - l.debit;
    std::string warnings;
    for (const auto& [account, paying] : paidOut) {
        if (paying <= 0) continue;
        const Rows code = gateway.query("SELECT code FROM accounts WHERE id = ?", {account});
        if (code.empty() || !isCashOrBankAccountCode(code.front().text("code"))) continue;
        Halalas before = 0;
        // The sum has no GROUP BY, so it gives one row even when the replaced journal never
        // touched the account. A journal that debited the box gives a negative figure, which
        // raises the increase below.
        if (replacedJournalId)
            before = toHalalas(gateway.query("SELECT COALESCE(SUM(credit), 0) - COALESCE(SUM(debit), 0) AS c FROM journal_lines "
                                             "WHERE journal_id = ? AND account_id = ?",
                                             {*replacedJournalId, account})
                                   .front()
                                   .number("c"));
        // Only the increase is tested. With a balance of 50 after a stored payment of 100, an edit
        // to 120 takes 20 more and leaves 30; an edit to 160 takes 60 more and leaves -10, which
        // warns.
        if (paying <= before) continue;
        if (const auto warning = cashBelowZeroWarning(cashAccountBalance(gateway, account), fromHalalas(paying - before)))
            warnings += (warnings.empty() ? "" : "\n") + *warning;
    }
    if (warnings.empty()) return std::nullopt;
    return warnings;
}

void checkCashBelowZero(DataGateway& gateway, const ServiceContext& context, const std::vector<CashCheckLine>& lines,
                        std::optional<std::int64_t> replacedJournalId) {
    if (!context.askBeforeCashBelowZero) return;
    if (const auto warning = cashBelowZeroOfLines(gateway, lines, replacedJournalId)) throw CashBelowZeroError(*warning);
}

}  // namespace tesvar
