#include "accounting/common/cash_warning.h"

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

double cashAccountBalance(DataGateway& gateway, std::int64_t accountId) {
    const Rows rows = gateway.query("SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) AS b FROM journal_lines WHERE account_id = ?",
                                    {accountId});
    return rows.empty() ? 0.0 : roundToHalalas(rows.front().number("b"));
}

std::optional<std::string> cashBelowZeroWarning(double balance, double paying) {
    const Halalas after = toHalalas(balance) - toHalalas(paying);
    if (after >= 0) return std::nullopt;
    return "رصيد الحساب " + formatAmount(balance) + " لا يكفي: يصير بعد الصرف " + formatAmount(fromHalalas(after)) +
           " — تأكّد من الحساب قبل الصرف";
}

}  // namespace tesvar
