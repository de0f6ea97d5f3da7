#pragma once
// The read-only queries of the ledger reports, the dashboards and the payment dialogs: the cash and bank
// accounts a user may pay from, an account's sub-tree, the sales by item with their profit, the stock value
// of the user's warehouses and the trial balance. It writes nothing and keeps nothing but the gateway and the
// user's scopes, so any screen may make one when it needs it and several may run at once. Every typed text is
// a bound argument; the only values written into SQL are integers and program constants. Database errors
// reach the caller as DbException.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "accounting/reports/ledger_rows.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

// One unsettled document of a partner: its journal's date, number, source and description, the partner's
// term, the document's net amount on the account and what is left of it, its age from its date and the
// days past its due date (0 or less when not overdue), in whole calendar days.
// The count and totals of a stock balances list.
struct StockBalancesSummary {
    std::int64_t rows = 0;
    double quantity = 0;
    double value = 0;
    bool operator==(const StockBalancesSummary&) const = default;
};

struct PartnerOpenItem {
    std::string party, docDate, docNo, source, note;
    std::int64_t termDays = 0;
    double base = 0, remaining = 0;
    std::int64_t ageDays = 0, overdueDays = 0;
};

struct PartnerAgeing {
    bool isVendor = false;
    LedgerRow row;
};

// The trial balance lists the accounts down to this level; deeper accounts count in their ancestor there.
inline constexpr int kTrialBalanceDeepestLevel = 9;

// The groupings of the sales analysis. Each maps to constant SQL (its join, key and name); nothing typed
// reaches the statement's text.
enum class SalesDimension { partner, item, costCenter, branch, user };
// "partner", "item", "cost_center", "branch", "user"; any other text is the partner.
SalesDimension salesDimensionFromName(std::string_view name);
std::string_view salesDimensionName(SalesDimension dimension);

inline constexpr int kSalesAnalysisGroupLimit = 200;
// The days without an issue after which an item in stock counts as stagnant.
inline constexpr int kStagnantDays = 90;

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
    // left out; a document whose total_before is 0 gives its items a quantity but no amount and no profit. A
    // user bound to a branch sees only that branch's sales.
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
    // The journals dated after `to` that the trial balance up to `to` leaves out (of the branch, as above):
    // how many, and the date of the last. None when `to` is empty or no journal lies after it.
    struct LaterJournals {
        std::int64_t count = 0;
        std::string lastDate;
    };
    std::optional<LaterJournals> journalsAfter(std::optional<std::int64_t> branchId, const std::string& to);

    // The account's statement over accountSubtreeIds (the user's cash boxes only). Both read the account set
    // as one bound list, however many sub-accounts it holds. The branch is the bound user's, else the one
    // chosen, and none when it is the company's only active branch. With a display currency, amounts in it
    // use statementDisplayRateSql's rate; a line whose rate is 0 adds nothing in that currency.
    //
    // The balance of the lines dated before `from`: (base, display currency); (0, 0) for an empty `from`.
    std::pair<double, double> accountOpeningBalance(std::int64_t accountId, const std::string& from,
                                                    std::optional<std::int64_t> branchId,
                                                    std::optional<std::int64_t> displayCurrencyId);
    // The lines from `from` to `to` (each bound empty: open), in date, journal and line order, mapped by
    // StatementLinesBuilder from the two opening balances, each line built as its row is read.
    std::vector<AccountStatementLine> accountStatementLines(std::int64_t accountId,
                                                            std::optional<std::int64_t> branchId,
                                                            const std::string& from,
                                                            std::optional<std::int64_t> displayCurrencyId,
                                                            const std::string& to, double openingDisplayBalance,
                                                            double openingBalance);

    // One page of the same statement in base currency, for a screen that shows a page at a time: about `lines`
    // lines, whole journals, of those whose (date, journal) comes after `after` (none: the period's first), in
    // the statement's order, their running balance carried from the lines before the page. The opening and the
    // period's debit and credit are sums of month totals and of the index, so a page costs about the same
    // whatever the period holds. `next` is the key to pass for the following page, none after the last.
    struct StatementPageKey {
        std::string date;
        std::int64_t journalId = 0;
    };
    struct StatementPage {
        double opening = 0;
        double startBalance = 0;
        double debit = 0;
        double credit = 0;
        std::vector<AccountStatementLine> lines;
        std::optional<StatementPageKey> next;
    };
    // With `balanceBefore`, the running balance after the line before `after` (a screen holds the lines before
    // the page), a further page reads its lines alone: its opening, debit and credit are left 0.
    StatementPage accountStatementPage(std::int64_t accountId, std::optional<std::int64_t> branchId,
                                       const std::string& from, const std::string& to,
                                       const std::optional<StatementPageKey>& after, std::int64_t lines,
                                       std::optional<double> balanceBefore = std::nullopt);

    // Ageing of receivables ("customer") or payables ("vendor"): one row per ledger account of a partner of
    // the kind that still has unsettled amounts, largest `total` first, with the keys id (the account's
    // partner of lowest id, whose name, credit limit and term the row takes), account_id, name,
    // credit_limit, current, d30, d60, d90, over90 and total (the five buckets' sum). Partners sharing one
    // account are one row, so every riyal counts once. Journals dated after `asOf` are left out; an empty
    // `asOf` ages every journal as of today. A user bound to a branch ages his branch's lines only. Any
    // other kind throws ValidationError.
    std::vector<LedgerRow> ageingByPartner(const std::string& kind, const std::string& asOf = {},
                                           std::optional<std::int64_t> accountId = std::nullopt);
    // The read behind it for one account, or for accounts whose journals are matched one by one: the lines on
    // the partners' accounts (or on one account, or on the listed ones) in account, date and journal order with their dates and amounts, as of the date and in the branch when given.
    static std::pair<std::string, Args> ageingLinesQuery(const std::string& kind, std::optional<std::int64_t> accountId,
                                                         const std::string& asOf, std::optional<std::int64_t> branch,
                                                         const std::vector<std::int64_t>* accounts = nullptr);
    // The unsettled documents on the account of partners of the kind, oldest first.
    std::vector<PartnerOpenItem> listPartnerOpenItems(std::int64_t accountId, const std::string& asOf,
                                                      const std::string& kind);
    // The ageing row of the account's customer, else of its vendor; none when neither owes or is owed.
    std::optional<PartnerAgeing> partnerAgeingForAccount(std::int64_t accountId, const std::string& asOf);

    // ---- The stock reports and the sales analysis ----
    // Every stock row that is not zero (negative stock listed) in the user's warehouses, optionally one
    // warehouse, whose item's name or code contains the search text (a blank text limits nothing): item_id,
    // warehouse_id, code, name, unit1, warehouse, qty, avg_cost, value; by item code.
    Rows queryStockBalances(const std::string& search, std::optional<std::int64_t> warehouseId);
    // The same list `limit` rows at a time from row `offset`, in the same order: a screen reads what it shows.
    Rows queryStockBalancesPage(const std::string& search, std::optional<std::int64_t> warehouseId, std::size_t offset,
                                std::size_t limit);
    // How many rows that list has and their total quantity and value, read without reading the rows.
    StockBalancesSummary queryStockBalancesSummary(const std::string& search, std::optional<std::int64_t> warehouseId);
    // Active stock items at or below their minimum (true) or at or above their maximum (false), counting
    // only the stock of the user's warehouses (0 without any); a limit of 0 is no limit. code, name, min_qty,
    // max_qty, qty; by code.
    Rows queryStockLimitAlerts(bool belowMinimum);
    // Active items in stock (in the user's warehouses) last issued before the cut-off, kStagnantDays
    // calendar days before `today`, or never issued; never issued first, then by the last issue. code,
    // name, qty, last_out.
    Rows queryStagnantItems(const std::string& today);
    // The cut-off of queryStagnantItems for a local date "yyyy-MM-dd".
    static std::string stagnantCutOff(const std::string& today);
    // Net sales, cost and profit of the sales and sales returns that are not drafts, dated from `from` to
    // `to` (each empty: open), grouped by the dimension: name ("غير محدّد" without one), invoices (sales
    // documents, returns not counted), sales, cost, profit; largest profit first, at most
    // kSalesAnalysisGroupLimit groups. Amounts in riyals; a user bound to a branch sees only that branch.
    Rows querySalesProfitBy(SalesDimension dimension, const std::string& from, const std::string& to);

private:
    std::shared_ptr<DataGateway> gateway_;
    DataScopes scopes_;
};

// The display-currency rate of a statement line on its journal's date (alias j): the latest rate of the
// currency on or before that date, else the currency's own rate, else 1. A stored 0 stays 0, so the line is
// left out of the display-currency figures. Two placeholders, both the currency id.
std::string statementDisplayRateSql();

// The one-pass form of the trial balance sums: every account with its four sums in halalas (each line as the
// ledger totals count it), lines joined to their journals (the effective branch computed from both when a
// branch is given). Arguments in order: `from`
// three times (when given), `to` (when given), `from` again (when given), `to` (when given), the branch (when
// given), `to` (when given). The service runs it for dates that are not plain "yyyy-MM-dd"; for plain dates
// it reads whole months from the ledger totals and the days around them from the lines, with the same result.
SqlStatement trialBalanceQueryStatement(std::optional<std::int64_t> branchId, const std::string& from,
                                        const std::string& to);

}  // namespace tesvar
