#pragma once
// The read-only queries of the ledger reports, the dashboards and the payment dialogs: the cash and bank
// accounts a user may pay from, an account's sub-tree, the sales by item with their profit, the stock value
// of the user's warehouses and the trial balance. It writes nothing and keeps nothing but the gateway and the
// user's scopes, so any screen may make one when it needs it and several may run at once. Every typed text is
// a bound argument; the only values written into SQL are integers and program constants. Database errors
// reach the caller as DbException.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "accounting/reports/ledger_rows.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// The trial balance lists the accounts down to this level; deeper accounts count in their ancestor there.
inline constexpr int kTrialBalanceDeepestLevel = 9;

class StatementQueryService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit StatementQueryService(std::shared_ptr<DataGateway> gateway, DataScopes scopes = {});

    DataGateway& gateway() const { return *gateway_; }

    // Active leaf accounts coded 131… or 132… (the groups 131 and 132 themselves left out), in code order: id,
    // code, name. A user limited to some cash boxes gets only those of them.
    Rows listCashAndBankAccounts();
    // The account first, then the accounts below it, level by level; a cash or bank account outside the
    // user's cash boxes is left out with everything below it. Each account once, also in a loop of parents.
    std::vector<std::int64_t> accountSubtreeIds(std::int64_t accountId);
    // Per item: code, name, qty (base units sold less returned), amount (net of taxes and the document
    // discount) and profit (amount less line cost), highest amount first, at most `limit` rows. Drafts are
    // left out; a document whose total_before is 0 gives its items a quantity but no amount and no profit.
    Rows salesByItemWithProfit(int limit, const std::optional<std::string>& from = std::nullopt);
    // The value of the stock in the user's warehouses (quantity × average cost).
    double stockValueAllowedWarehouses();

    // One row per account, in code order, with the keys of trialBalanceRowFigures. Every account with
    // movement up to `to` is listed, an inactive one too, and every active account down to the deepest level;
    // a deeper account's movement counts in its ancestor at that level, so the rows together hold every line
    // once. `from` empty: nothing is opening and the period starts at the first journal; `to` empty: no end.
    // Dates compare as text. A branch limits the lines to those of the branch (see branch_scope.h).
    std::vector<LedgerRow> loadTrialBalanceRows(std::optional<std::int64_t> branchId, const std::string& from,
                                                const std::string& to);
    bool isOnlyActiveBranch(std::int64_t branchId);

private:
    std::shared_ptr<DataGateway> gateway_;
    DataScopes scopes_;
};

// The one-pass form of the trial balance sums: every account with its four sums, lines joined to their
// journals (the effective branch computed from both when a branch is given). Arguments in order: `from`
// three times (when given), `to` (when given), `from` again (when given), `to` (when given), the branch (when
// given), `to` (when given). The service runs it for dates that are not plain "yyyy-MM-dd"; for plain dates
// it reads whole months from the ledger totals and the days around them from the lines, with the same result.
SqlStatement trialBalanceQueryStatement(std::optional<std::int64_t> branchId, const std::string& from,
                                        const std::string& to);

}  // namespace tesvar
