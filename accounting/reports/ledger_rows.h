#pragma once
// The ledger arithmetic that statements and reports share: the title of a journal's source, amounts in the
// display currency, trial-balance rows and their roll-up, statement lines with a running balance, and the
// order of ageing rows.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

struct DisplayCurrency {
    std::int64_t id = 0;
    std::string symbol;
    double rate = 0;
    std::string code;
};

// A row as a map from column name to value, in column order.
using LedgerRow = ValueMap;

const Value& ledgerRowValue(const LedgerRow& row, std::string_view key);
void setLedgerRowValue(LedgerRow& row, std::string_view key, Value value);
LedgerRow ledgerRowFrom(const Row& row);

std::string journalSourceTitle(std::string_view sourceType);
// Empty without a display currency, with a rate not above 0 or for an amount below 1e-7; otherwise the
// amount in that currency, a space and its symbol.
std::string displayCurrencyText(double amount, const std::optional<DisplayCurrency>& currency);

// The trial balance's sums per account: account_id, open_d and open_c (the lines dated before `from`),
// per_d and per_c (from `from` to `to`), over the lines of one branch when given; dates as YYYY-MM-DD, an
// empty `from` puts every line up to `to` in the period. The lines carry their journal's date and branch,
// so they are grouped alone, in account order, from the covering index of accounts, dates, branches and
// amounts: no line is joined to its journal.
SqlStatement trialBalanceSumsStatement(const std::string& from, const std::string& to,
                                       std::optional<std::int64_t> branchId = std::nullopt);

// Copies id, code, name, parent_id, category, nature, level and adds open/period/current/closing figures.
LedgerRow trialBalanceRowFigures(const Row& queryRow);
// The four sums of one account in halalas: debits and credits before the period and within it.
struct TrialBalanceSums {
    std::int64_t openDebit = 0, openCredit = 0, periodDebit = 0, periodCredit = 0;
    bool any() const { return openDebit != 0 || openCredit != 0 || periodDebit != 0 || periodCredit != 0; }
    TrialBalanceSums& operator+=(const TrialBalanceSums& o);
};
// The same row from an account row (its id, code, name, parent_id, category, nature, level) and its sums.
LedgerRow trialBalanceRowFigures(const Row& account, const TrialBalanceSums& sums);

struct TrialBalanceRollUp {
    // Parent id (none for the roots) → child rows sorted by code.
    std::map<std::optional<std::int64_t>, std::vector<LedgerRow>> groups;
    // Account id → the eight figures of the row with its descendants, in figure order.
    std::map<std::int64_t, std::vector<double>> totals;
};
// The figure keys, in order: open_d, open_c, per_d, per_c, cur_d, cur_c, end_d, end_c.
const std::vector<std::string>& trialBalanceFigureKeys();
// A row is a root when its parent is empty or not among the rows. Rows whose parents form a loop (left by an
// import) become roots where the walk from the real roots cannot reach them, so every row is counted once.
TrialBalanceRollUp rollUpTrialBalance(const std::vector<LedgerRow>& rows);

// Code and name of each account of a statement, by id.
using AccountLabels = std::unordered_map<std::int64_t, std::pair<std::string, std::string>>;

// One line of an account statement as its screen, its print and its export read it: the journal's date as
// written, the document column (the journal's entry number, else its document number), the description (the
// source's title, the number, the line's or the journal's note and, on a statement of several accounts, the
// line's account), the amounts and the running balance after the line. `fx` holds the line's figures in the
// display currency when one is asked for and its rate on the line's date is above 0. The source and the
// journal say what a tapped line opens.
struct AccountStatementFx {
    double debit = 0, credit = 0, balance = 0;
    bool operator==(const AccountStatementFx&) const = default;
};
struct AccountStatementLine {
    std::string docDate, docNo, description;
    std::string sourceType;
    std::int64_t sourceId = 0, journalId = 0, accountId = 0;
    std::string accountCode, accountName;
    double debit = 0, credit = 0, balance = 0;
    std::optional<AccountStatementFx> fx;
    // The title of the journal's source, as the description begins.
    std::string kindLabel() const { return journalSourceTitle(sourceType); }
    bool operator==(const AccountStatementLine&) const = default;
};

// The lines of a statement from its query rows, in their order. The rows are read by column name: doc_date,
// doc_no, entry_no, source_type, source_id, journal_id, description, journal_note, debit, credit, account_id
// and, without labels, account_code and account_name, and fx_rate with a display currency; a missing one
// reads as empty. With labels the account's code and name are looked up by account_id (a statement over
// many accounts then joins no line to its account); with rates, the display rate of each query row (by its
// index) is taken from them in place of fx_rate.
std::vector<AccountStatementLine> buildStatementLines(const Rows& queryRows, const std::vector<std::int64_t>& accountIds,
                                                      double openingBalance, double openingDisplayBalance,
                                                      std::optional<std::int64_t> displayCurrencyId,
                                                      const AccountLabels* labels = nullptr);
// The same over the query rows in `order` (their indexes): a statement sorted by the program rather than by
// the query. The query rows are let go one by one as they are read, so a long statement does not hold both
// at once.
std::vector<AccountStatementLine> buildStatementLines(Rows&& queryRows, const std::vector<std::size_t>& order,
                                                      const std::vector<std::int64_t>& accountIds, double openingBalance,
                                                      double openingDisplayBalance,
                                                      std::optional<std::int64_t> displayCurrencyId,
                                                      const AccountLabels* labels = nullptr,
                                                      const std::vector<double>* rates = nullptr);

// A statement's lines built from its query rows one at a time as they are read (the rows need not be kept),
// then put in order and given their running balance. Each row is read as buildStatementLines reads it; its
// display rate is `rate` when given, else its fx_rate. The labels are read up to finish: they must outlive it.
class StatementLinesBuilder {
public:
    StatementLinesBuilder(const std::vector<std::int64_t>& accountIds, const AccountLabels* labels,
                          std::size_t expected = 0);
    ~StatementLinesBuilder();
    StatementLinesBuilder(const StatementLinesBuilder&) = delete;
    StatementLinesBuilder& operator=(const StatementLinesBuilder&) = delete;

    void add(const Row& queryRow, std::optional<double> rate = std::nullopt);
    // The same from a view of the row: read as the row itself would be.
    void add(const RowView& queryRow, std::optional<double> rate = std::nullopt);
    std::size_t size() const noexcept { return size_; }
    // The lines, in `order` when given (the indexes of the rows as they were added, each once), with their
    // running balance from the openings. The builder is empty after.
    std::vector<AccountStatementLine> finish(const std::vector<std::size_t>* order, double openingBalance,
                                             double openingDisplayBalance,
                                             std::optional<std::int64_t> displayCurrencyId);

private:
    struct Reading;
    bool severalAccounts_;
    const AccountLabels* labels_;
    std::unique_ptr<Reading> reading_;
    // What is read of each line, in blocks that never move: their count is known only at the end, and a
    // single growing vector would touch its memory twice over (a new process pays for every page it touches
    // first). finish makes the lines from them.
    struct Pending;
    struct Block;
    std::vector<Block> blocks_;
    std::size_t expected_ = 0, size_ = 0;
};

// True when a's total is larger than b's (larger totals first).
bool compareByTotalDescending(const LedgerRow& a, const LedgerRow& b);

}  // namespace tesvar
