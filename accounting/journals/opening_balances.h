#pragma once
// Opening balances are an ordinary journal of source type "opening": the user lists accounts with their
// balances, each on one side, and one line on the opening-balances account makes the journal balance.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/journals/journal_voucher.h"

namespace tesvar {

class AccountService;

inline constexpr std::string_view kOpeningSourceType = "opening";
inline constexpr std::string_view kBalancingLineDescription = "موازنة الأرصدة الافتتاحية";
inline constexpr std::string_view kOpeningBalancedToast = "وُوزن القيد بسطر «موازنة الأرصدة الافتتاحية»";
inline constexpr std::string_view kOpeningAmountsMissing = "أدخل مبالغ الأرصدة الافتتاحية";
inline constexpr std::string_view kOpeningBannerCurrent =
    "هذا القيد الافتتاحي القائم بأرصدته المرحَّلة — عدّل الحسابات والمبالغ واحفظ، ويُوازَن الفرق بحساب «الأرصدة "
    "الافتتاحية». و«جديد» لقيدٍ افتتاحيٍّ آخر.";
inline constexpr std::string_view kOpeningBannerNew =
    "أدخل الحسابات وأرصدتها على جانب واحد، ويوازنها البرنامج تلقائياً بحساب «الأرصدة الافتتاحية». أرصدة العملاء "
    "والصناديق والمخزون **مدينة**، وأرصدة الموردين والقروض **دائنة**.";
inline constexpr std::string_view kBalanceButtonLabel = "موازنة (Ctrl+=)";

// The setting acc.opening, or "213" when it is unset.
std::string openingAccountSettingCode(const LedgerContext& context);

// The refusal when no opening-balances account exists: it names the configured code.
std::string missingOpeningAccountMessage(const LedgerContext& context);

// The first existing account among acc.opening (default "213"), "213", "211", "21".
std::optional<std::int64_t> findOpeningBalanceAccount(AccountService& accounts, const LedgerContext& context);

// A line on the opening-balances account with exactly the balancing description. A line on that account
// with any other description is an ordinary line.
bool isBalancingLine(const JournalVoucherLine& line, std::int64_t openingAccountId);

// Removes every balancing line, then appends one that makes the remaining valid lines balance: a credit
// for a debit surplus, a debit for a credit surplus. The amount is the difference computed in halalas.
void rebalanceOnOpeningAccount(std::vector<JournalVoucherLine>& lines, std::int64_t openingAccountId);

}  // namespace tesvar
