#pragma once
// Opening balances that an import brings with the records it creates (never with those it updates): one
// journal of source type "opening" whose lines debit or credit the imported accounts and whose balancing line
// goes to the company's opening-balances account. The journal is an ordinary, editable journal saved
// through the journal service, like one typed in the opening balances screen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "core/format/money.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kImportedOpeningDescription = "أرصدة افتتاحية — استيراد";
inline constexpr std::string_view kImportedOpeningLinePrefix = "رصيد افتتاحي - ";
inline constexpr std::string_view kImportedOpeningBalancingLine = "مقابل الأرصدة الافتتاحية";
inline constexpr std::string_view kNoOpeningBalancesAccountLog = "لا يوجد حساب «الأرصدة الافتتاحية» — لم تُرحَّل الأرصدة";

struct OpeningBalanceEntry {
    std::int64_t accountId = 0;
    Halalas debit = 0;  // as read from the row, rounded once
    Halalas credit = 0;
    std::string name;  // of the account or partner, for the line description
};

// Posts the entries as one journal dated `today` and returns its id; none when there is nothing to post
// (no entry, or no amount above zero) or no opening-balances account exists (a log line then). The
// balancing line is the difference in halalas, so the journal balances exactly. Errors of the journal service
// go to the caller.
std::optional<std::int64_t> postImportedOpeningBalances(DataGateway& gateway, const LedgerContext& context,
                                                        std::optional<std::int64_t> userId, const std::string& today,
                                                        const std::vector<OpeningBalanceEntry>& entries,
                                                        std::vector<std::string>& log);

// The one-entry journal of a new partner's opening balance, on the partner's ledger account. Nothing when
// neither amount is above zero; a log line when the partner has no account.
std::optional<std::int64_t> postPartnerOpeningBalance(DataGateway& gateway, const LedgerContext& context,
                                                      std::optional<std::int64_t> userId, const std::string& today,
                                                      const std::string& name, std::int64_t partnerId, Halalas debit,
                                                      Halalas credit, std::vector<std::string>& log);

// Why the opening balances of a file's new records cannot become one balanced journal, tested before any
// record is created: totals beyond the largest amount, a difference with no opening-balances account to take
// it, the journal right missing or today in a locked period. None when they can (or there is nothing to post).
std::optional<std::string> importedOpeningsRefusal(DataGateway& gateway, const LedgerContext& context,
                                                   const std::string& today, Halalas totalDebit, Halalas totalCredit);

// Adds an amount to a total of one side of the file's openings; false when the total would pass the largest
// amount (the total is then left as it was).
bool addOpeningAmount(Halalas& total, Halalas amount);

}  // namespace tesvar
