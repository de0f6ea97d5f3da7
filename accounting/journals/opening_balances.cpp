/*
 * Finds the account that absorbs the difference of an opening journal and keeps one balancing line
 * on it. The account id from findOpeningBalanceAccount is what rebalanceOnOpeningAccount expects;
 * when none is found, missingOpeningAccountMessage supplies the refusal text.
 */
#include "accounting/journals/opening_balances.h"

#include <algorithm>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"

namespace tesvar {

std::string openingAccountSettingCode(const LedgerContext& context) {
    return trimmed(context.settingOr("acc.opening", "213"));
}

std::string missingOpeningAccountMessage(const LedgerContext& context) {
    std::string code = openingAccountSettingCode(context);
    // A setting that is blank after trimming still names a code the user can create.
    if (code.empty()) code = "213";
    return "لا يوجد حساب «الأرصدة الافتتاحية» (" + code + ")";
}

std::optional<std::int64_t> findOpeningBalanceAccount(AccountService& accounts, const LedgerContext& context) {
    for (const std::string& code : {openingAccountSettingCode(context), std::string("213"), std::string("211"), std::string("21")}) {
        // A blank setting is skipped, so the search goes straight to the fixed codes.
        if (code.empty()) continue;
        if (auto account = accounts.findAccountByCode(code); account && account->id) return account->id;
    }
    return std::nullopt;
}

bool isBalancingLine(const JournalVoucherLine& line, std::int64_t openingAccountId) {
    return line.account_id && *line.account_id == openingAccountId && line.description == kBalancingLineDescription;
}

void rebalanceOnOpeningAccount(std::vector<JournalVoucherLine>& lines, std::int64_t openingAccountId) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const JournalVoucherLine& l) { return isBalancingLine(l, openingAccountId); }),
                lines.end());
    // The difference in the halalas the ledger stores, the same the editor's balance test uses: the
    // balancing line closes the journal exactly, whatever the typed amounts carry beyond the halala.
    JournalVoucher remaining;
    // The old balancing lines must be gone by now, or their amounts would hide part of the
    // difference.
    remaining.lines = lines;
    const Halalas difference = journalImbalanceHalalas(remaining);
    JournalVoucherLine balancing;
    balancing.account_id = openingAccountId;
    balancing.description = std::string(kBalancingLineDescription);
    // Dr 100.00 against Cr 60.00 leaves 4000 halalas, so the new line gets a credit of 40.00.
    if (difference > 0) balancing.credit = fromHalalas(difference);
    if (difference < 0) balancing.debit = fromHalalas(-difference);
    // The line is added even when the difference is zero; with both sides 0, journalValidLines
    // leaves it out.
    lines.push_back(std::move(balancing));
}

}  // namespace tesvar
