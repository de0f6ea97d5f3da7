/*
 * Builds the trading account, the profit and loss account and the balance sheet of one period from
 * the ledger. A run reads the chart, sorts the accounts into groups, values the stock, sums the
 * journals before and within the period, and then turns those sums into rows. Amounts are debit
 * minus credit in Micro until the end, when each side is rounded to cents against its own total.
 * The steps share the run's members and depend on their order: groups come before trading paths,
 * and both before any profit and loss row. Each request uses a fresh run.
 */
#include "reports/statements/financial_statements_builder.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "accounting/common/account_tree.h"
#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "reports/statements/inventory_valuation.h"
#include "reports/statements/statement_sources.h"

namespace tesvar {

namespace {

using StmtAccountId = std::int64_t;

// One row of the chart with its nulls already replaced. An empty parentId marks a root, and
// closingAccountId names the account this one is closed into, when it has one.
struct StmtChartAccount {
    StmtAccountId id = 0;
    std::string code, name;
    std::optional<StmtAccountId> parentId;
    std::string category;
    std::string nature = "debit";
    std::optional<StmtAccountId> closingAccountId;
};

// Decides which statement an account belongs to. Any other category, an empty one included, counts
// as a result account and ends up in trading, in profit and loss or in the carried result.
bool stmtIsBalanceSheetCategory(std::string_view c) { return c == "asset" || c == "liability" || c == "equity"; }

bool stmtContainsText(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Per account: the movement of each source type.
using StmtSourceParts = std::map<std::string, Micro, std::less<>>;

// Amounts are debit minus credit, so a credit balance is negative.
struct StmtLedgerSums {
    std::unordered_map<StmtAccountId, Micro> before;         // every line dated before `from`
    std::unordered_map<StmtAccountId, StmtSourceParts> period;   // the lines of the period, per source type
};

// "yyyy-MM" of the month after.
std::string statementNextMonth(std::string_view month) {
    // The text is cut by position, so it must start with "yyyy-MM". "2024-12" raises the month to
    // 13, which wraps to 1 and moves the year on: "2025-01".
    int y = std::stoi(std::string(month.substr(0, 4)));
    int m = std::stoi(std::string(month.substr(5, 2)));
    if (++m > 12) {
        m = 1;
        ++y;
    }
    // Seven characters and the terminator: exactly enough for a four-digit year.
    char text[8];
    std::snprintf(text, sizeof text, "%04d-%02d", y, m);
    return text;
}

// The mirror of the function above: "2025-01" drops to month 0, which wraps to 12 of the year
// before and gives "2024-12".
std::string statementPreviousMonth(std::string_view month) {
    int y = std::stoi(std::string(month.substr(0, 4)));
    int m = std::stoi(std::string(month.substr(5, 2)));
    if (--m < 1) {
        m = 12;
        --y;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04d-%02d", y, m);
    return text;
}

// True only for a date that is already in its normal "yyyy-MM-dd" form. readLedgerSums cuts months
// out of such dates by position and compares them as text, so a date with a time or another layout
// must not get that far.
bool stmtIsPlainIsoDate(std::string_view d) {
    return d.size() == 10 && d[4] == '-' && d[7] == '-' && normalizeDateText(d).value_or("") == d;
}

// The working state of a single build. The row maps are only added to and never cleared, so
// calling build twice on one object would mix two periods.
class StatementsRun {
public:
    // The gateway and the context are kept by reference and must outlive the run; the options are
    // copied.
    StatementsRun(DataGateway& gateway, const LedgerContext& context, const FinalStatementsOptions& options)
        : db_(gateway), context_(context), options_(options) {}

    FinalStatements build(const std::string& from, const std::string& to);

private:
    // Reading.
    void readAccounts();
    void readItemAccounts();
    StmtLedgerSums readLedgerSums(const std::string& from, const std::string& to);
    void addLineSums(StmtLedgerSums& sums, const std::string& from, const std::string& untilBefore, bool intoPeriod);

    // The chart.
    bool known(StmtAccountId id) const { return accounts_.count(id) > 0; }
    const StmtChartAccount* account(StmtAccountId id) const {
        auto it = accounts_.find(id);
        return it == accounts_.end() ? nullptr : &it->second;
    }
    std::optional<StmtAccountId> accountIdForSetting(std::string_view key, std::string_view code) const;
    // Gives "trading", "pl", or none when the closing account settles nothing.
    std::optional<std::string> closingSectionOf(StmtAccountId id) const;
    std::optional<std::string> groupOf(StmtAccountId id) const;
    bool isTradingAccount(const StmtChartAccount& a) const;
    StmtAccountId profitLossRowAccount(StmtAccountId id) const;
    StmtAccountId topEquityAccount(StmtAccountId id) const;
    StmtAccountId sectionAccount(StmtAccountId id) const;
    StmtAccountId rowAccount(StmtAccountId id) const;

    // Statement rows.
    void ruleP(StmtAccountId id, Micro m);
    void extraTradingRow(const StmtChartAccount& a, Micro m);

    struct WorkingSection {
        std::string side;
        std::string label;
        std::string sortKey;
        std::map<std::string, WorkingRow> rows;
    };
    WorkingRow& sectionRow(const std::string& sectionKey, const std::string& side, const std::string& label,
                           const std::string& sortKey, const std::string& rowKey, const std::string& rowLabel,
                           const std::string& rowSortCode);
    WorkingRow& accountSectionRow(const std::string& side, StmtAccountId id);

    // From here on come the inputs, then the chart and its groupings, then the rows being
    // collected.
    DataGateway& db_;
    const LedgerContext& context_;
    FinalStatementsOptions options_;

    std::unordered_map<StmtAccountId, StmtChartAccount> accounts_;
    // Accounts in the order they were read. Lookups by code walk this list, because the hash map
    // has no dependable order.
    std::vector<StmtAccountId> readOrder_;
    AccountParentLinks links_;
    std::set<StmtAccountId> itemSales_, itemPurchases_, itemCogs_, itemDepreciation_;
    // A list and not a map: an account can fall into several groups, and the first one that holds
    // it wins.
    std::vector<std::pair<std::string, std::unordered_set<StmtAccountId>>> groups_;
    // Trading accounts together with all their ancestors. profitLossRowAccount does not climb onto
    // these.
    std::unordered_set<StmtAccountId> tradingPath_;

    // The fixed lines of the trading account by key, each with the sign it has on its own side, so
    // a normal sales figure is positive.
    std::map<std::string, Micro, std::less<>> lines_;
    std::map<std::pair<char, std::string>, WorkingRow> extraTrading_;  // (side, sort code + id)
    // The side is part of the key, so one parent account can have a row among the expenses and
    // another among the revenues.
    std::map<std::pair<char, StmtAccountId>, WorkingRow> profitLoss_;
    // Keys start with "a:" for the assets side and "l:" for the liabilities side, followed by an
    // account id or a fixed word.
    std::map<std::string, WorkingSection> sections_;
};

void StatementsRun::readAccounts() {
    for (const auto& r : db_.query("SELECT id, code, name, parent_id, category, nature, closing_account_id FROM accounts")) {
        StmtChartAccount a;
        a.id = r.integer("id");
        a.code = r["code"].isNull() ? std::string() : r.text("code");
        a.name = r["name"].isNull() ? std::string() : r.text("name");
        const StmtAccountId parent = r.integer("parent_id");
        // A parent of 0 or the account itself makes it a root; a self-reference would otherwise
        // make the account its own ancestor.
        if (!r["parent_id"].isNull() && parent != 0 && parent != a.id) a.parentId = parent;
        a.category = r["category"].isNull() ? std::string() : r.text("category");
        a.nature = r["nature"].isNull() ? std::string("debit") : r.text("nature");
        const StmtAccountId closing = r.integer("closing_account_id");
        if (!r["closing_account_id"].isNull() && closing != 0) a.closingAccountId = closing;
        // readOrder_ takes an id only when the account is new, so it never lists one twice.
        if (accounts_.emplace(a.id, a).second) readOrder_.push_back(a.id);
        links_.add(a.id, a.parentId);
    }
}

// Collects the accounts that items and item groups name for themselves, so that postings to them
// are recognised besides the default accounts. Groups have no depreciation account, hence the NULL
// that keeps the two halves of the UNION the same width.
void StatementsRun::readItemAccounts() {
    for (const auto& r : db_.query(
             "SELECT DISTINCT sales_account_id AS s, purchase_account_id AS p, cogs_account_id AS c, accum_depr_account_id AS d "
             "FROM items UNION SELECT sales_account_id, purchase_account_id, cogs_account_id, NULL FROM item_groups")) {
        auto put = [&](std::set<StmtAccountId>& set, const Value& v) {
            // An id of 0 means that no account is named.
            if (auto id = toIntOrZero(v); id != 0) set.insert(id);
        };
        put(itemSales_, r["s"]);
        put(itemPurchases_, r["p"]);
        put(itemCogs_, r["c"]);
        put(itemDepreciation_, r["d"]);
    }
}

// The setting holds an account code, not an id, and code is the fallback when it is missing. The
// first account read with that code is taken; none means the chart has no such account.
std::optional<StmtAccountId> StatementsRun::accountIdForSetting(std::string_view key, std::string_view code) const {
    const std::string wanted = context_.settingOr(key, code);
    for (StmtAccountId id : readOrder_)
        if (accounts_.at(id).code == wanted) return id;
    return std::nullopt;
}

// Finds where an account is closed by walking from it towards the root. The nearest account that
// names a closing account decides alone: if that one is unknown or is neither trading nor profit
// and loss, the answer is none and the ancestors above are not asked.
std::optional<std::string> StatementsRun::closingSectionOf(StmtAccountId id) const {
    for (StmtAccountId p : links_.pathToRoot(id)) {
        const auto& a = accounts_.at(p);
        if (!a.closingAccountId) continue;
        const StmtChartAccount* closing = account(*a.closingAccountId);
        if (!closing) return std::nullopt;
        // Trading is tested first, so a closing account whose name mentions both trading and
        // profits counts as trading.
        if (stmtContainsText(closing->name, "متاجرة")) return "trading";
        if (closing->code == "91") return "trading";
        if (stmtContainsText(closing->name, "أرباح") || stmtContainsText(closing->name, "خسائر")) return "pl";
        if (closing->code == context_.settingOr("acc.profit_loss", "92")) return "pl";
        return std::nullopt;
    }
    return std::nullopt;
}

// Groups overlap, and the order of groups_ settles it: an account under both the cost of goods and
// the purchases goes to the cost of goods, which is registered earlier.
std::optional<std::string> StatementsRun::groupOf(StmtAccountId id) const {
    for (const auto& [key, ids] : groups_)
        if (ids.count(id)) return key;
    return std::nullopt;
}

// The closing account has the first word, then the default-account groups, then the category. An
// account closed into profit and loss is therefore not trading even when its category says so.
bool StatementsRun::isTradingAccount(const StmtChartAccount& a) const {
    const auto section = closingSectionOf(a.id);
    if (section == "pl") return false;
    if (section == "trading") return true;
    if (groupOf(a.id)) return true;
    return a.category == "trading";
}

// Chooses the account whose name a profit and loss row carries. It climbs while the next ancestor
// is neither a root nor on the way to a trading account. With the path 5011, 501, 50, 5 the row is
// 50; if a trading account also lies under 50, the climb stops at 501. tradingPath_ must be
// complete before the first call.
StmtAccountId StatementsRun::profitLossRowAccount(StmtAccountId id) const {
    const auto path = links_.pathToRoot(id);
    if (path.empty()) return id;
    std::size_t i = 0;
    while (i + 1 < path.size() && links_.parentOf(path[i + 1]) && !tradingPath_.count(path[i + 1])) ++i;
    return path[i];
}

// Climbs to the highest ancestor reached through equity accounts only, so sub-accounts of capital
// add up in one row.
StmtAccountId StatementsRun::topEquityAccount(StmtAccountId id) const {
    const auto path = links_.pathToRoot(id);
    if (path.empty()) return id;
    std::size_t i = 0;
    while (i + 1 < path.size() && accounts_.at(path[i + 1]).category == "equity") ++i;
    return path[i];
}

// The account just below the root, which heads a section of the balance sheet. For the path 1111,
// 111, 11, 1 that is 11; a root stands for itself.
StmtAccountId StatementsRun::sectionAccount(StmtAccountId id) const {
    const auto path = links_.pathToRoot(id);
    return path.size() >= 2 ? path[path.size() - 2] : id;
}

// Two levels below the root: 111 for the path 1111, 111, 11, 1. A shorter path has no such level,
// and the account is its own row.
StmtAccountId StatementsRun::rowAccount(StmtAccountId id) const {
    const auto path = links_.pathToRoot(id);
    return path.size() >= 3 ? path[path.size() - 3] : id;
}

// Adds a movement to the profit and loss account. The category picks the side and the nature
// decides when the category is neither expense nor revenue. The side does not depend on the sign,
// so a net credit on an expense account stays among the expenses as a negative amount.
void StatementsRun::ruleP(StmtAccountId id, Micro m) {
    const StmtChartAccount* a = account(id);
    char side = 'd';
    if (a) {
        if (a->category == "expense") side = 'd';
        else if (a->category == "revenue") side = 'c';
        else side = a->nature != "credit" ? 'd' : 'c';
    }
    const StmtAccountId rowId = a ? profitLossRowAccount(id) : id;
    auto [it, fresh] = profitLoss_.try_emplace({side, rowId});
    WorkingRow& row = it->second;
    if (fresh) {
        if (const StmtChartAccount* r = account(rowId)) {
            row.label = r->name;
            row.sortCode = r->code;
        } else {
            // A movement on an account that is not in the chart is still shown, under its id. The
            // "~" sorts it after codes made of digits and letters.
            row.label = "#" + std::to_string(rowId);
            row.sortCode = "~" + std::to_string(rowId);
        }
        // The side is kept as the row's key, by which build later separates expenses from
        // revenues.
        row.key = std::string(1, side);
    }
    // m is debit minus credit, so a revenue movement of -500 adds 500 to its row.
    row.amountMicro += side == 'd' ? m : -m;
}

// Gives a trading account outside the fixed groups a row of its own, without rolling it up into a
// parent. The side follows the nature of the account.
void StatementsRun::extraTradingRow(const StmtChartAccount& a, Micro m) {
    const char side = a.nature != "credit" ? 'd' : 'c';
    // The id after the separator keeps two accounts with the same code apart, while the rows still
    // sort by code.
    auto [it, fresh] = extraTrading_.try_emplace({side, a.code + "\x1f" + std::to_string(a.id)});
    WorkingRow& row = it->second;
    if (fresh) {
        row.label = a.name;
        row.sortCode = a.code;
        row.key = side == 'd' ? "od" : "oc";
    }
    row.amountMicro += side == 'd' ? m : -m;
}

// Finds or creates a row, and its section with it. Labels and sort keys count only on creation;
// later calls with the same keys just get the row back. The reference stays valid while other rows
// are added, since map nodes do not move.
WorkingRow& StatementsRun::sectionRow(const std::string& sectionKey, const std::string& side, const std::string& label,
                                      const std::string& sortKey, const std::string& rowKey, const std::string& rowLabel,
                                      const std::string& rowSortCode) {
    auto [sit, freshSection] = sections_.try_emplace(sectionKey);
    if (freshSection) {
        sit->second.side = side;
        sit->second.label = label;
        sit->second.sortKey = sortKey;
    }
    auto [rit, freshRow] = sit->second.rows.try_emplace(rowKey);
    if (freshRow) {
        rit->second.label = rowLabel;
        rit->second.sortCode = rowSortCode;
    }
    return rit->second;
}

WorkingRow& StatementsRun::accountSectionRow(const std::string& side, StmtAccountId id) {
    const StmtChartAccount& section = accounts_.at(sectionAccount(id));
    const StmtChartAccount& row = accounts_.at(rowAccount(id));
    // The chart has no field for long-term items, so the section's name tells. The prefix puts
    // current sections first: a current section 12 sorts as "012", ahead of a fixed section 11 as
    // "111". Equity and losses use "2" and come last.
    const bool longTerm = stmtContainsText(section.name, "ثابت") || stmtContainsText(section.name, "طويل");
    return sectionRow(side + ":" + std::to_string(section.id), side, section.name, (longTerm ? "1" : "0") + section.code,
                      "a:" + std::to_string(row.id), row.name, row.code);
}

// The lines of journals dated from `from` up to before `untilBefore`, summed per account (and source type when
// they go into the period). The journals of those days are found by their date and their lines by journal:
// walking the lines by account instead would visit every line of the ledger.
void StatementsRun::addLineSums(StmtLedgerSums& sums, const std::string& from, const std::string& untilBefore, bool intoPeriod) {
    std::string sql =
        "SELECT jl.account_id AS a, COALESCE(j.source_type, '') AS s, SUM(jl.debit - jl.credit) AS v FROM journals j "
        "CROSS JOIN journal_lines jl ON jl.journal_id = j.id WHERE j.doc_date < ?";
    // The arguments follow the order of the placeholders: the upper bound first, then the lower
    // one when there is one. An empty from means from the beginning of the ledger.
    Args args{untilBefore};
    if (!from.empty()) {
        sql += " AND j.doc_date >= ?";
        args.push_back(from);
    }
    // A net of zero is not the same as no movement: an account debited and credited by equal
    // amounts is kept for the period, and only groups without either are dropped.
    sql += intoPeriod ? " GROUP BY jl.account_id, j.source_type HAVING SUM(jl.debit) <> 0 OR SUM(jl.credit) <> 0"
                      : " GROUP BY jl.account_id";
    for (const auto& r : db_.query(sql, args)) {
        const StmtAccountId a = r.integer("a");
        // Adding rather than assigning matters twice: several date ranges go into the same sums,
        // and journals with a null source type and those with an empty one come back as separate
        // rows with the same key.
        if (intoPeriod) sums.period[a][r.text("s")] += toMicro(r["v"]);
        else sums.before[a] += toMicro(r["v"]);
    }
}

// Sums the ledger either from lines alone or from monthly totals completed with lines at the
// edges. From 2024-01-15 to 2024-03-20, the months before January and the whole of February come
// from totals; 1 to 14 January, 15 to 31 January and 1 to 20 March come from lines.
StmtLedgerSums StatementsRun::readLedgerSums(const std::string& from, const std::string& to) {
    StmtLedgerSums sums;
    const std::string toEnd = to + "~";  // the whole of the last day, also a date that carries a time
    // Without totals, or with a date that cannot be cut into months, everything comes from lines.
    if (!options_.useLedgerTotals || !stmtIsPlainIsoDate(from) || !stmtIsPlainIsoDate(to)) {
        addLineSums(sums, {}, from, false);
        addLineSums(sums, from, toEnd, true);
        return sums;
    }
    const std::string fromMonth = from.substr(0, 7);
    const std::string toMonth = to.substr(0, 7);
    // Before the period: whole months from the totals, the days of the first month before `from` from lines.
    for (const auto& r : db_.query("SELECT account_id AS a, SUM(debit - credit) AS v FROM _ledger_totals "
                                   "WHERE month <> '' AND month < ? GROUP BY account_id",
                                   {fromMonth}))
        sums.before[r.integer("a")] += r.integer("v") * 10'000;
    // When the period starts on the first of a month, the totals already cover everything before
    // it.
    if (from.substr(8) != "01") addLineSums(sums, fromMonth + "-01", from, false);
    // The period: its whole months from the totals, the days around them from lines.
    const std::string firstFull = from.substr(8) == "01" ? fromMonth : statementNextMonth(fromMonth);
    // The first day of the next month less one gives the month's last day, leap years included.
    const std::string lastDayOfToMonth = addDaysIso(statementNextMonth(toMonth) + "-01", -1);
    // The last month counts as whole only when the period reaches its last day; otherwise the
    // month before is the last whole one.
    const std::string lastFull = to >= lastDayOfToMonth ? toMonth : statementPreviousMonth(toMonth);
    // No whole month lies inside: from 2024-01-15 to 2024-02-10 the first would be February and
    // the last January. The period then comes from lines alone.
    if (firstFull > lastFull) {
        addLineSums(sums, from, toEnd, true);
        return sums;
    }
    for (const auto& r : db_.query("SELECT account_id AS a, source_type AS s, SUM(debit - credit) AS v FROM _ledger_totals "
                                   "WHERE month >= ? AND month <= ? GROUP BY account_id, source_type "
                                   "HAVING SUM(debit) <> 0 OR SUM(credit) <> 0",
                                   {firstFull, lastFull}))
        sums.period[r.integer("a")][r.text("s")] += r.integer("v") * 10'000;
    // The two edges: from the start up to the first whole month, and from the day after the last
    // whole month to the end. Neither overlaps the totals, so no day is counted twice.
    if (firstFull != fromMonth) addLineSums(sums, from, firstFull + "-01", true);
    if (lastFull != toMonth) addLineSums(sums, statementNextMonth(lastFull) + "-01", toEnd, true);
    return sums;
}

// Runs the numbered steps in order; each one reads what the earlier ones left in the members.
// Signs stay debit minus credit in the sums and are turned only when an amount is put on a credit
// side.
FinalStatements StatementsRun::build(const std::string& from, const std::string& to) {
    namespace src = statement_sources;
    // 1. The day before, for the opening stock values.
    const std::string dayBefore = normalizeDateText(from) ? addDaysIso(from, -1) : from;

    // 2–3. The chart and the accounts named on items and groups.
    readAccounts();
    readItemAccounts();

    // 4. The default-account groups, in the order they are consulted.
    auto group = [&](std::string key, std::string_view setting, std::string_view code, const std::set<StmtAccountId>* items) {
        std::vector<StmtAccountId> ids;
        if (auto id = accountIdForSetting(setting, code)) ids.push_back(*id);
        if (items) ids.insert(ids.end(), items->begin(), items->end());
        const auto all = links_.withDescendants(ids);
        groups_.emplace_back(std::move(key), std::unordered_set<StmtAccountId>(all.begin(), all.end()));
    };
    // The order is a rule and not a matter of layout, because groupOf returns the first match.
    group("opening", "acc.opening_stock", "71", nullptr);
    group("closing", "acc.closing_stock", "72", nullptr);
    group("cogs", "acc.cogs", "73", &itemCogs_);
    group("sales_return", "acc.sales_return", "42", nullptr);
    group("purchase_return", "acc.purchase_return", "62", nullptr);
    group("purchase_expense", "acc.purchase_expense", "63", nullptr);
    group("discount_given", "acc.discount_given", "508", nullptr);
    group("discount_earned", "acc.discount_earned", "43", nullptr);
    group("purchases", "acc.purchases", "61", &itemPurchases_);
    group("sales", "acc.sales", "411", &itemSales_);

    // 5. The stock-out account and the accounts on the way to a trading account.
    const auto stockOut = accountIdForSetting("acc.stock_out", "44");
    // Needs the groups above, since isTradingAccount consults them, and must finish before step 10
    // creates profit and loss rows. The path starts with the account itself, so trading accounts
    // are in the set too.
    for (StmtAccountId id : readOrder_) {
        const auto& a = accounts_.at(id);
        if (stmtIsBalanceSheetCategory(a.category) || !isTradingAccount(a)) continue;
        for (StmtAccountId p : links_.pathToRoot(id)) tradingPath_.insert(p);
    }

    // 6. Inventory.
    const bool perpetual = context_.settingOr("system.inventory_method") == "perpetual";
    // With the perpetual method the three maps stay empty, and the stock figures come from the
    // balances of the inventory accounts instead.
    InventoryValuationService valuation(&db_, context_);
    std::map<StmtAccountId, double> closingValues, openingValues, openingMoves;
    if (!perpetual) {
        // Both days are asked for in one call, and the results come back in the same order: the
        // closing day first.
        auto values = valuation.stockValuesAtDays({to, dayBefore});
        closingValues = std::move(values[0]);
        openingValues = std::move(values[1]);
        openingMoves = valuation.openingMoveValues(from, to);
    }
    std::set<StmtAccountId> valued;
    for (const auto& [id, v] : closingValues) valued.insert(id);
    for (const auto& [id, v] : openingValues) valued.insert(id);
    std::set<StmtAccountId> inventory;
    // Only asset accounts remain, and those in the opening and closing stock groups are dropped,
    // because step 10 or the ordinary asset rows deal with them.
    for (StmtAccountId id : valuation.inventoryAccountIds(valued)) {
        const StmtChartAccount* a = account(id);
        if (!a || a->category != "asset") continue;
        const auto g = groupOf(id);
        if (g == "opening" || g == "closing") continue;
        inventory.insert(id);
    }

    // 7–9. The ledger's sums: before the period, and the period per source type.
    const StmtLedgerSums sums = readLedgerSums(from, to);
    // The year's closing entry and the closing stock journal are left out of the period's
    // movements, since they would cancel or repeat the result that these statements work out
    // themselves.
    auto isPeriodSource = [](std::string_view s) { return s != src::kYearClose && s != src::kClosingStock; };
    // Balances leave out only the closing entry of the period itself. Closing entries dated before
    // it are part of sums.before and stay, as does a closing stock journal of the period.
    std::unordered_map<StmtAccountId, Micro> balances = sums.before;
    for (const auto& [id, parts] : sums.period)
        for (const auto& [s, v] : parts)
            if (s != src::kYearClose) balances[id] += v;
    Micro openingInventory = 0;
    if (perpetual)
        for (StmtAccountId id : inventory)
            if (auto it = sums.before.find(id); it != sums.before.end()) openingInventory += it->second;

    for (const char* key : {"opening", "purchases", "sales_return", "stock_in", "discount_given", "purchase_expense", "cogs",
                            "adjust_d", "sales", "purchase_return", "stock_out", "discount_earned", "closing", "adjust_c"})
        lines_[key] = 0;

    // 10. The period's movements into lines.
    Micro postedCogs = 0;
    auto partOf = [](const StmtSourceParts& parts, std::string_view s) {
        auto it = parts.find(s);
        return it == parts.end() ? Micro{0} : it->second;
    };
    std::vector<StmtAccountId> moved;
    for (const auto& [id, parts] : sums.period) moved.push_back(id);
    // Hash maps have no fixed order; sorting the ids makes each run visit the accounts in the same
    // sequence.
    std::sort(moved.begin(), moved.end());
    for (StmtAccountId id : moved) {
        const StmtSourceParts& parts = sums.period.at(id);
        Micro m = 0;
        bool hasMovement = false, onlyDisposal = true;
        for (const auto& [s, v] : parts) {
            if (!isPeriodSource(s)) continue;
            hasMovement = true;
            m += v;
            if (s != src::kAssetDisposal) onlyDisposal = false;
        }
        // An account touched only by excluded journals gets no row at all.
        if (!hasMovement) continue;
        const StmtChartAccount* a = account(id);
        // Asset, liability and equity accounts reach the balance sheet through balances in step
        // 15, not here.
        if (a && stmtIsBalanceSheetCategory(a->category)) continue;
        if (!a) {
            ruleP(id, m);
            continue;
        }
        // A disposal's gain or loss is never trading, whatever the category of the account it is posted to.
        if (parts.count(src::kAssetDisposal)) {
            const Micro d = partOf(parts, src::kAssetDisposal);
            ruleP(id, d);
            m -= d;
            // With nothing but a disposal on the account, m is now zero, and going on would create
            // an empty row for it.
            if (onlyDisposal) continue;
        }
        const auto section = closingSectionOf(id);
        // Being closed into profit and loss overrides group membership.
        std::optional<std::string> g = section == "pl" ? std::nullopt : groupOf(id);
        // Only the stock-out journals on this account go to the stock-out line. With a movement of
        // -300, of which -200 comes from such journals, the line gets 200 and the remaining -100
        // is placed like any other movement.
        if (stockOut && id == *stockOut && !g && section != "pl") {
            const Micro o = partOf(parts, src::kStockOut);
            lines_["stock_out"] -= o;
            m -= o;
        }
        // Stock-in journals posted to purchases are shown on their own line: of 1,000, with 150
        // from stock-in, purchases keep 850.
        if (g == "purchases") {
            const Micro i = partOf(parts, src::kStockIn);
            lines_["stock_in"] += i;
            m -= i;
        }
        // With the perpetual method the posted cost is not a line of its own. It is held back for
        // step 11, which spells it out as opening stock, purchases, closing stock and an
        // adjustment.
        if (g == "cogs" && perpetual) {
            postedCogs += m;
            continue;
        }
        if (g) {
            // These four lines stand on the credit side, so their sign is turned to make a normal
            // amount positive.
            if (*g == "closing" || *g == "purchase_return" || *g == "discount_earned" || *g == "sales") lines_[*g] -= m;
            else lines_[*g] += m;
            continue;
        }
        if (section == "trading" || a->category == "trading") extraTradingRow(*a, m);
        else ruleP(id, m);
    }

    // 11. Stock.
    Micro closingBalance = 0;  // B₁
    // What the ledger says the stock is worth at the end of the period. The periodic method sets
    // the valuation against it through stockDifference.
    for (StmtAccountId id : inventory)
        if (auto it = balances.find(id); it != balances.end()) closingBalance += it->second;
    Micro stockValue = 0;  // V
    if (!perpetual) {
        Micro opening = 0;
        // Step 10 passes over asset accounts, so movements booked straight to inventory accounts
        // enter the trading account here, in the opening stock line.
        for (StmtAccountId id : inventory) {
            if (auto it = sums.period.find(id); it != sums.period.end())
                for (const auto& [s, v] : it->second)
                    if (isPeriodSource(s)) opening += v;
        }
        for (const auto& [id, v] : openingValues) opening += toMicro(v);
        // Opening stock recorded in the period (an item card's or an import's) writes no journal; what an opening
        // journal of the period already put on the inventory accounts is not counted twice.
        Micro recordedOpening = 0, openingMoved = 0;
        for (StmtAccountId id : inventory)
            if (auto it = sums.period.find(id); it != sums.period.end()) recordedOpening += partOf(it->second, src::kOpening);
        for (const auto& [id, v] : openingMoves) openingMoved += toMicro(v);
        // Only the excess is added: 800 moved with 500 already journalled adds 300, and 400 moved
        // with 500 journalled adds nothing.
        if (openingMoved > recordedOpening) opening += openingMoved - recordedOpening;
        for (const auto& [id, v] : closingValues) stockValue += toMicro(v);
        lines_["opening"] += opening;
        // The same value goes into the trading account here and into the stock row of the balance
        // sheet, so the two always agree.
        lines_["closing"] += stockValue;
    } else {
        Micro p = 0, r = 0, i = 0;
        for (StmtAccountId id : inventory) {
            auto it = sums.period.find(id);
            if (it == sums.period.end()) continue;
            p += partOf(it->second, src::kPurchase);
            r += partOf(it->second, src::kPurchaseReturn);
            i += partOf(it->second, src::kStockIn);
        }
        lines_["opening"] += openingInventory;
        lines_["purchases"] += p;
        lines_["purchase_return"] -= r;
        lines_["stock_in"] += i;
        lines_["closing"] += closingBalance;
        // Chosen so that the stock lines together come to the posted cost. Opening 1,000,
        // purchases 500, returns r = -100 and closing 900 explain a cost of 500; if 520 was
        // posted, the adjustment is 20 on the debit side. A negative one goes to the credit side
        // with its sign turned.
        const Micro adjustment = postedCogs + closingBalance - openingInventory - p - i - r;
        if (adjustment >= 0) lines_["adjust_d"] += adjustment;
        else lines_["adjust_c"] -= adjustment;
    }

    // 12. The trading account.
    struct FixedLine {
        const char* key;
        const char* label;
        bool always;
    };
    static const FixedLine kDebitLines[] = {{"opening", "بضاعة أول المدة", true},
                                            {"purchases", "المشتريات", true},
                                            {"sales_return", "مردود المبيعات", true},
                                            {"stock_in", "الإدخال", true},
                                            {"discount_given", "الخصم الممنوح", true},
                                            {"purchase_expense", "مصاريف الشراء", false},
                                            {"cogs", "تكلفة البضاعة المباعة", false},
                                            {"adjust_d", "تسويات المخزون", false}};
    static const FixedLine kCreditLines[] = {{"sales", "المبيعات", true},
                                             {"purchase_return", "مردود المشتريات", true},
                                             {"stock_out", "الإخراج", true},
                                             {"discount_earned", "الخصم المكتسب", true},
                                             {"closing", "بضاعة آخر المدة", true},
                                             {"adjust_c", "تسويات المخزون", false}};
    // Fixed lines come first in their table order, then the other trading accounts by code. Lines
    // marked always appear even at zero; the rest only when the amount is more than a rounding
    // difference.
    auto sideRows = [&](const auto& fixed, char side) {
        std::vector<WorkingRow> rows;
        for (const auto& f : fixed) {
            const Micro amount = lines_[f.key];
            if (!f.always && !isBalancedMicroDifference(amount)) {
                rows.push_back({f.label, amount, std::string(f.key), {}, std::nullopt});
            } else if (f.always) {
                rows.push_back({f.label, amount, std::string(f.key), {}, std::nullopt});
            }
        }
        std::vector<WorkingRow> extra;
        for (const auto& [k, row] : extraTrading_)
            if (k.first == side) extra.push_back(row);
        std::stable_sort(extra.begin(), extra.end(), [](const WorkingRow& x, const WorkingRow& y) { return x.sortCode < y.sortCode; });
        rows.insert(rows.end(), extra.begin(), extra.end());
        return rows;
    };
    auto microSum = [](const std::vector<WorkingRow>& rows) {
        Micro s = 0;
        for (const auto& r : rows) s += r.amountMicro;
        return s;
    };
    FinalStatements out;
    out.from = from;
    out.to = to;
    const auto tradingDebit = sideRows(kDebitLines, 'd');
    const auto tradingCredit = sideRows(kCreditLines, 'c');
    // The total is rounded from the exact sum and passed along, because adding up rows rounded one
    // by one could differ from it by a few cents.
    out.trading.debitLines = toStatementLines(tradingDebit, microToCents(microSum(tradingDebit)), true);
    out.trading.creditLines = toStatementLines(tradingCredit, microToCents(microSum(tradingCredit)), true);
    const Cents gross = out.trading.result();

    // 13. The profit and loss account.
    std::vector<WorkingRow> plRows;
    for (const auto& [k, row] : profitLoss_) plRows.push_back(row);
    std::stable_sort(plRows.begin(), plRows.end(), [](const WorkingRow& x, const WorkingRow& y) { return x.sortCode < y.sortCode; });
    std::vector<WorkingRow> plDebit, plCredit;
    // ruleP set the key to "d" or "c"; anything but "d" belongs to the revenues.
    for (const auto& r : plRows) (r.key == "d" ? plDebit : plCredit).push_back(r);
    out.expenseLines = toStatementLines(plDebit, microToCents(microSum(plDebit)));
    out.revenueLines = toStatementLines(plCredit, microToCents(microSum(plCredit)));
    // A gross loss opens the debit side and a gross profit the credit side; exactly zero counts as
    // a profit. The expense and revenue lists were filled before and do not contain this line.
    if (gross < 0) out.profitLoss.debitLines.push_back({"إجمالي الخسارة المنقول من المتاجرة", -gross, std::string("gross")});
    out.profitLoss.debitLines.insert(out.profitLoss.debitLines.end(), out.expenseLines.begin(), out.expenseLines.end());
    if (gross >= 0) out.profitLoss.creditLines.push_back({"إجمالي الربح المنقول من المتاجرة", gross, std::string("gross")});
    out.profitLoss.creditLines.insert(out.profitLoss.creditLines.end(), out.revenueLines.begin(), out.revenueLines.end());

    // 14. Net sales.
    for (const auto* side : {&out.trading.debitLines, &out.trading.creditLines})
        for (const auto& l : *side) {
            if (l.key == "sales" || l.key == "stock_out") out.netSalesCents += l.amountCents;
            else if (l.key == "sales_return" || l.key == "discount_given") out.netSalesCents -= l.amountCents;
        }

    // 15. The balance sheet.
    const auto fixedAssets = accountIdForSetting("acc.fixed_assets", "11");
    std::vector<StmtAccountId> depreciationRoots(itemDepreciation_.begin(), itemDepreciation_.end());
    // Accounts named by items and the default one are treated alike; their descendants count too.
    if (auto d = accountIdForSetting("acc.accum_depreciation", "223")) depreciationRoots.insert(depreciationRoots.begin(), *d);
    const auto depreciationList = links_.withDescendants(depreciationRoots);
    const std::unordered_set<StmtAccountId> depreciation(depreciationList.begin(), depreciationList.end());
    // The employees' own accounts hold both what an employee owes (an advance, a loan) and what he is owed (a
    // salary or a final settlement not yet paid). An account whose balance is a credit is a debt of the company:
    // it is shown among the current liabilities, never as a negative asset. Each employee's account stands on
    // its own, so one's dues never hide another's advance.
    std::unordered_set<StmtAccountId> employeeAccounts;
    const auto employeesParent = accountIdForSetting("acc.employees", "");
    if (employeesParent)
        for (StmtAccountId id : links_.withDescendants({*employeesParent})) employeeAccounts.insert(id);
    const auto employeesDue = [&](StmtAccountId parent) -> WorkingRow& {
        // Joins the section of the liability account with code 22 when the chart has one, using
        // the same key as accountSectionRow. Otherwise it opens a section of its own, whose sort
        // key "0~" places it after the other current ones.
        for (const auto& [id, a] : accounts_)
            if (a.code == "22" && a.category == "liability") {
                const bool longTerm = stmtContainsText(a.name, "ثابت") || stmtContainsText(a.name, "طويل");
                return sectionRow("l:" + std::to_string(a.id), "l", a.name, (longTerm ? "1" : "0") + a.code, "employees-due",
                                  "مستحقات الموظفين", accounts_.at(parent).code);
            }
        return sectionRow("l:employees-due", "l", "مستحقات الموظفين", "0~", "employees-due", "مستحقات الموظفين",
                          accounts_.at(parent).code);
    };
    Micro earlier = 0;  // E
    Micro allBalances = 0;
    std::vector<StmtAccountId> balanced;
    for (const auto& [id, b] : balances) balanced.push_back(id);
    std::sort(balanced.begin(), balanced.end());
    for (StmtAccountId id : balanced) {
        const Micro b = balances.at(id);
        // Adds up each account without exception, known or not. In double entry this comes to
        // zero, which step 16 checks.
        allBalances += b;
        const StmtChartAccount* a = account(id);
        if (!a || !stmtIsBalanceSheetCategory(a->category)) {
            // Result accounts have no row on the balance sheet. Their balances gather here with
            // the sign turned, so a net credit of 700 becomes a profit of 700 that covers the
            // period as well as the time before it.
            earlier -= b;
            continue;
        }
        // The inventory accounts appear later as one stock row.
        if (inventory.count(id)) continue;
        if (a->category == "asset" && b < 0 && employeeAccounts.count(id)) {
            // A balance of -2,000 becomes 2,000 among the liabilities. All such accounts share the
            // one row.
            employeesDue(*employeesParent).amountMicro -= b;
        } else if (a->category == "asset") {
            accountSectionRow("a", id).amountMicro += b;
        } else if (a->category == "liability" && depreciation.count(id)) {
            if (fixedAssets && known(*fixedAssets)) {
                const StmtChartAccount& section = accounts_.at(sectionAccount(*fixedAssets));
                const bool longTerm = stmtContainsText(section.name, "ثابت") || stmtContainsText(section.name, "طويل");
                sectionRow("a:" + std::to_string(section.id), "a", section.name, (longTerm ? "1" : "0") + section.code,
                           "depr", "مجمع الاهتلاك", "~")
                    .amountMicro += b;
            } else {
                sectionRow("a:fixed", "a", "الأصول الثابتة", "1", "depr", "مجمع الاهتلاك", "~").amountMicro += b;
            }
        } else if (a->category == "equity") {
            const StmtChartAccount& top = accounts_.at(topEquityAccount(id));
            // Equity is grouped by its top account, in the section that also receives the carried
            // and the net result.
            sectionRow("l:equity", "l", "حقوق الملكية", "2", "a:" + std::to_string(top.id), top.name, top.code).amountMicro -= b;
        } else {
            accountSectionRow("l", id).amountMicro -= b;
        }
    }
    if (!inventory.empty()) {
        // The stock row needs one place in the chart: that of the inventory account with the
        // lowest code, whatever the number of accounts.
        StmtAccountId first = *inventory.begin();
        for (StmtAccountId id : inventory)
            if (accounts_.at(id).code < accounts_.at(first).code) first = id;
        const StmtChartAccount& section = accounts_.at(sectionAccount(first));
        const bool longTerm = stmtContainsText(section.name, "ثابت") || stmtContainsText(section.name, "طويل");
        sectionRow("a:" + std::to_string(section.id), "a", section.name, (longTerm ? "1" : "0") + section.code, "stock",
                   "بضاعة آخر المدة", accounts_.at(rowAccount(first)).code)
            .amountMicro += perpetual ? closingBalance : stockValue;
    }
    // The perpetual method shows the ledger balance itself, so nothing differs. The periodic one
    // shows the valuation, and the gap to the ledger has to reach equity for the sheet to balance.
    const Micro stockDifference = perpetual ? 0 : stockValue - closingBalance;  // Δ
    const Micro periodResult = microSum(tradingCredit) - microSum(tradingDebit) + microSum(plCredit) - microSum(plDebit);  // N
    // What is left of the accumulated result once the period's own is taken out. With earlier 700,
    // a stock difference of 300 and a period result of 450, 550 is carried forward; carried and
    // period result together make the full 1,000.
    const Micro carried = earlier + stockDifference - periodResult;  // Q
    // A loss is listed among the assets and a profit within equity. The sort codes "~0" and "~1"
    // keep the carried result before the net one, both after the accounts.
    if (carried < 0)
        sectionRow("a:losses", "a", "الخسائر", "2", "carried", "خسائر مدوّرة (قبل الفترة)", "~0").amountMicro = -carried;
    else
        sectionRow("l:equity", "l", "حقوق الملكية", "2", "carried", "أرباح مدوّرة (قبل الفترة)", "~0").amountMicro = carried;
    const Cents net = out.profitLoss.result();
    WorkingRow& netRow = net < 0 ? sectionRow("a:losses", "a", "الخسائر", "2", "net", "صافي الخسارة (منقولة من الأرباح والخسائر)", "~1")
                                 : sectionRow("l:equity", "l", "حقوق الملكية", "2", "net", "صافي الربح (منقول من الأرباح والخسائر)", "~1");
    netRow.amountMicro = periodResult < 0 ? -periodResult : periodResult;
    // The profit and loss account's rounded result travels beside the exact amount, because
    // rounding the exact amount afresh could show a different cent.
    netRow.fixedCents = net < 0 ? -net : net;

    // 16. Rounding and the balance check.
    auto sideSections = [&](const std::string& side) {
        std::vector<WorkingSection*> list;
        for (auto& [k, s] : sections_)
            if (s.side == side) list.push_back(&s);
        std::stable_sort(list.begin(), list.end(), [](const WorkingSection* x, const WorkingSection* y) { return x->sortKey < y->sortKey; });
        std::vector<std::pair<WorkingSection*, std::vector<WorkingRow>>> ordered;
        for (WorkingSection* s : list) {
            std::vector<WorkingRow> rows;
            for (const auto& [k, r] : s->rows) rows.push_back(r);
            std::stable_sort(rows.begin(), rows.end(), [](const WorkingRow& x, const WorkingRow& y) { return x.sortCode < y.sortCode; });
            ordered.emplace_back(s, std::move(rows));
        }
        return ordered;
    };
    const bool journalsBalance = isBalancedMicroDifference(allBalances);
    auto roundSide = [&](const std::vector<std::pair<WorkingSection*, std::vector<WorkingRow>>>& ordered,
                         std::optional<Cents> target) {
        std::vector<WorkingRow> all;
        // Rows of all sections are rounded together against one total, so the cents of the whole
        // side add up to it.
        for (const auto& [s, rows] : ordered) all.insert(all.end(), rows.begin(), rows.end());
        const Cents total = target ? *target : microToCents(microSum(all));
        const auto cents = roundRowsToTotal(all, total);
        std::vector<StatementSection> out;
        std::size_t at = 0;
        for (const auto& [s, rows] : ordered) {
            StatementSection section{s->label, {}};
            for (const auto& r : rows) {
                // The index moves on for a zero row too, although the row is not printed;
                // otherwise the following amounts would slip to the wrong labels. A section left
                // without lines is dropped.
                const Cents c = cents[at++];
                if (c != 0) section.lines.push_back({r.label, c, std::nullopt});
            }
            if (!section.lines.empty()) out.push_back(std::move(section));
        }
        return std::pair{out, total};
    };
    auto [assets, assetsTotal] = roundSide(sideSections("a"), std::nullopt);
    out.assetSections = std::move(assets);
    // With balanced journals both sides are equal before rounding, so the liabilities are rounded
    // to the assets' total and cannot miss it by a cent. Otherwise each side keeps its own total
    // and the difference stays visible.
    out.liabilitySections = roundSide(sideSections("l"), journalsBalance ? std::optional<Cents>(assetsTotal) : std::nullopt).first;
    if (!journalsBalance) {
        out.journalDifferenceCents = microToCents(allBalances);
        // Names the journals behind the difference: those up to the last day that are out by at
        // least 0.005, earliest first and at most twenty.
        for (const auto& r : db_.query(
                 "SELECT j.doc_no AS n, j.doc_date AS d, SUM(jl.debit) - SUM(jl.credit) AS v FROM journals j JOIN journal_lines jl "
                 "ON jl.journal_id = j.id WHERE j.doc_date < ? GROUP BY j.id "
                 "HAVING ABS(ROUND((SUM(jl.debit) - SUM(jl.credit)) * 1000000)) >= 5000 ORDER BY j.doc_date, j.id LIMIT 20",
                 {to + "~"}))
            out.unbalancedJournals.push_back(r.text("n") + " · " + r.text("d") + " · " + formatAmount(r["v"]));
    }
    // A period that stops before postings already made (a payroll journal dated the last day of the month, a
    // closing entry) shows a result those postings would change: the screen says so.
    for (const auto& r : db_.query("SELECT COUNT(*) AS c, MAX(doc_date) AS d FROM journals WHERE doc_date >= ?", {to + "~"})) {
        out.laterJournals = r.integer("c");
        // MAX gives null when nothing matches, so the day is read only after the count. Ten
        // characters keep the date and drop any time.
        if (out.laterJournals > 0) out.lastLaterJournalDay = r.text("d").substr(0, 10);
    }
    return out;
}

}  // namespace

FinancialStatementsBuilder::FinancialStatementsBuilder(DataGateway* gateway, LedgerContext context, FinalStatementsOptions options)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)), options_(options) {}

FinalStatements FinancialStatementsBuilder::buildFinalStatements(const std::string& from, const std::string& to) {
    // A new run for each call, so no rows of an earlier period carry over. It refers to the
    // builder's own context, which outlives it.
    StatementsRun run(*gateway_, context_, options_);
    return run.build(from, to);
}

}  // namespace tesvar
