/*
 * Closes a fiscal year in the ledger. After checking rights and dates, the close runs as one
 * transaction: under periodic inventory it first posts the closing-stock journal, then the
 * year-close journal that brings the income accounts to zero and carries the result to capital,
 * and it moves the lock date forward. The stock lines pass in memory from the first step to the
 * second. Journal numbers drawn on the way are collected in drawn_, so that a close that fails or
 * is refused can give them back. The functions at the end propose and check the dates before a
 * close.
 */
#include "reports/closing/year_close.h"

#include <cmath>
#include <map>
#include <set>

#include "accounting/common/amounts.h"
#include "accounting/journals/opening_balances.h"
#include "accounting/ledger/account_service.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/statements/statement_sources.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

using namespace year_close_texts;

// A close that closes nothing unwinds its own unit (the closing-stock journal it wrote goes with it) and
// becomes the refusal it carries.
class CloseRefused : public std::runtime_error {
public:
    // The base class is built before the member, so result.message is read before result is moved
    // from.
    explicit CloseRefused(ToolRunResult result) : std::runtime_error(result.message), result_(std::move(result)) {}
    const ToolRunResult& result() const { return result_; }

private:
    ToolRunResult result_;
};

// The fixed length and dash positions matter beyond validity: days that pass can be compared as
// plain text, which the range checks and the lock date rely on. "2024-1-05" has nine characters
// and fails.
bool isIsoDay(const std::string& text) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && parseIsoDateTime(text).has_value();
}

// Zero padding keeps the text order equal to the date order: (2024, 3, 1) gives "2024-03-01".
std::string isoDay(int year, int month, int day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

// Returns no value both when no account has the code and when the id read is NULL, so callers test
// one condition.
std::optional<std::int64_t> idOfCode(DataGateway& gateway, const std::string& code) {
    if (auto v = queryScalar(gateway, "SELECT id FROM accounts WHERE code = ? LIMIT 1", {code}); v && !v->isNull())
        return valueToIntOrZero(v);
    return std::nullopt;
}

// Builds the inside of an SQL IN list: 3 gives "?, ?, ?". A count of 0 gives an empty text, so the
// callers here build the query only for a set that is not empty, and bind the ids in the same
// position as the marks.
std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i ? ", ?" : "?";
    return out;
}

std::int64_t intOf(const Row& row, std::string_view column) { return valueToIntOrZero(row[column]); }
double realOf(const Row& row, std::string_view column) { return valueToDoubleOrZero(row[column]); }

// The debit and credit totals of one income account, kept unrounded; the difference of the two is
// what the close reverses.
struct Movement {
    std::string name;
    double debit = 0;
    double credit = 0;
};

}  // namespace

std::string alreadyClosedMessage(const std::string& end) {
    return "السنة مقفلة مسبقاً بتاريخ " + end + " — لم يتغيّر شيء.";
}

// Only the exact value "perpetual" turns periodic handling off; any other stored value counts as
// periodic and makes the year close post a closing-stock journal.
bool isPeriodicInventory(const LedgerContext& context) {
    return context.settingOr("system.inventory_method") != "perpetual";
}

// ---------------------------------------------------------------------------------------------------------
// The closing-stock journal

StockValuationService::StockValuationService(DataGateway* gateway, LedgerContext context)
    : base_(gateway, context), valuation_(gateway, std::move(context)) {}

// The setting holds an account code, not an id. When no account has that code, the account is
// looked up by its exact name, and the lowest code wins if several share it.
std::optional<std::int64_t> StockValuationService::stockAccountIdFor(std::string_view settingKey,
                                                                     std::string_view defaultCode,
                                                                     std::string_view accountName) {
    if (auto id = idOfCode(base_.gateway(), base_.settingOr(settingKey, defaultCode))) return id;
    if (auto v = queryScalar(base_.gateway(), "SELECT id FROM accounts WHERE name = ? ORDER BY code LIMIT 1",
                             {std::string(accountName)});
        v && !v->isNull())
        return valueToIntOrZero(v);
    return std::nullopt;
}

// Works out the lines without writing anything. Amounts are signed, positive for debit and
// negative for credit, and lines are added in pairs that cancel out, so the journal balances by
// construction. With a book balance of 1000 and stock valued at 1500, the opening-stock account is
// debited 1000 and inventory credited 1000, then inventory is debited 1500 and the closing-stock
// account credited 1500. Income gains 500.
ClosingStockLines StockValuationService::closingStockLines(bool useCurrentStock, const std::string& endDate,
                                                          const std::optional<std::string>& periodStart) {
    const auto opening = stockAccountIdFor("acc.opening_stock", "71", "بضاعة أول المدة");
    const auto closing = stockAccountIdFor("acc.closing_stock", "72", "بضاعة آخر المدة");
    if (!opening || !closing) throw ValidationError(kNoStockAccounts);

    // Without a date the valuation is of the stock as it stands now; with one it is of the stock
    // at the end date.
    const auto values = valuation_.stockValueByInventoryAccount(useCurrentStock ? std::nullopt : std::optional(endDate));
    std::set<std::int64_t> valued;
    for (const auto& [account, value] : values) valued.insert(account);
    std::set<std::int64_t> inventory = valuation_.inventoryAccountIds(valued);
    // The two stock result accounts must not be in the inventory set: a pair would then debit and
    // credit the same account and cancel itself out.
    inventory.erase(*opening);
    inventory.erase(*closing);

    std::map<std::int64_t, double> book;
    if (!inventory.empty()) {
        Args args;
        for (std::int64_t id : inventory) args.emplace_back(id);
        args.emplace_back(endDate);
        args.emplace_back(std::string(journal_sources::kClosingStock));
        for (const Row& r : base_.gateway().query(
                 "SELECT l.account_id AS a, COALESCE(SUM(l.debit - l.credit), 0) AS b FROM journal_lines l "
                 "JOIN journals j ON j.id = l.journal_id WHERE l.account_id IN (" + placeholders(inventory.size()) +
                     ") AND j.doc_date <= ? AND j.source_type <> ? GROUP BY l.account_id",
                 args))
            book[intOf(r, "a")] = roundToHalalas(realOf(r, "b"));
    }

    ClosingStockLines out;
    double openingTotal = 0, closingTotal = 0;
    for (std::int64_t account : inventory) {
        const auto it = book.find(account);
        const double b = it == book.end() ? 0.0 : it->second;
        // A balance that rounds to zero halalas gets no pair, which keeps empty lines out of the
        // journal.
        if (toHalalas(b) == 0) continue;
        out.lines.push_back({*opening, b, "بضاعة أول المدة"});
        out.lines.push_back({account, -b, "إقفال رصيد المخزون في بضاعة أول المدة"});
        openingTotal += b;
    }
    // An inventory account with a book balance but no valued stock is skipped here. It has only
    // its opening pair from the loop above, which takes that balance off it.
    for (std::int64_t account : inventory) {
        const auto it = values.find(account);
        const double v = it == values.end() ? 0.0 : it->second;
        if (toHalalas(v) == 0) continue;
        out.lines.push_back({account, v, "إثبات مخزون آخر المدة"});
        out.lines.push_back({*closing, -v, "بضاعة آخر المدة"});
        closingTotal += v;
    }
    // Opening stock recorded in the period by an item card or an import writes stock moves and no journal
    // (under periodic inventory); what an opening journal of the period already put on the inventory
    // accounts is not counted twice.
    if (periodStart && !inventory.empty()) {
        // Both sides are compared in whole halalas, so equal amounts compare as equal without
        // floating-point noise. With opening moves of 800.00 and 500.00 already journalled, 300.00
        // is unbooked: the opening-stock account is debited 300.00 and the opening-balance account
        // credited the same. If the journals cover the moves or exceed them, nothing is added.
        Halalas moved = 0;
        for (const auto& [account, value] : valuation_.openingMoveValues(*periodStart, endDate))
            if (inventory.count(account)) moved += toHalalas(value);
        Args args;
        for (std::int64_t id : inventory) args.emplace_back(id);
        args.emplace_back(*periodStart);
        args.emplace_back(endDate);
        args.emplace_back(std::string(journal_sources::kOpening));
        const Halalas journalled = toHalalas(queryDouble(
            base_.gateway(),
            "SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM journal_lines l JOIN journals j ON j.id = l.journal_id "
            "WHERE l.account_id IN (" + placeholders(inventory.size()) + ") AND j.doc_date >= ? AND j.doc_date <= ? "
            "AND j.source_type = ?",
            args));
        if (moved > journalled) {
            // The opening-balance account is looked up only once there is something to book on it,
            // so a ledger without one is refused only in that case.
            AccountService accounts(&base_.gateway(), base_.context());
            const auto openingBalances = findOpeningBalanceAccount(accounts, base_.context());
            if (!openingBalances) throw ValidationError(missingOpeningAccountMessage(base_.context()));
            const double unbooked = fromHalalas(moved - journalled);
            out.lines.push_back({*opening, unbooked, "بضاعة أول المدة المسجّلة بلا قيد"});
            out.lines.push_back({*openingBalances, -unbooked, "مخزون أول المدة من بطاقات المواد والاستيراد"});
            openingTotal += unbooked;
        }
    }
    // Only the reported totals are rounded here; the valuation lines keep the amounts as the
    // valuation gave them.
    out.closingTotal = roundToHalalas(closingTotal);
    out.openingTotal = roundToHalalas(openingTotal);
    return out;
}

// Matches the exact end date, so closing-stock journals of other dates stay. Lines go before their
// journal, so no line is left pointing at a journal that is gone.
void StockValuationService::deleteClosingStockJournals(const std::string& endDate) {
    DataGateway& gateway = base_.gateway();
    gateway.transaction([&] {
        for (const Row& r : gateway.query("SELECT id FROM journals WHERE source_type = ? AND doc_date = ? ORDER BY id",
                                          {std::string(journal_sources::kClosingStock), endDate})) {
            const std::int64_t id = intOf(r, "id");
            gateway.execute("DELETE FROM journal_lines WHERE journal_id = ?", {id});
            gateway.execute("DELETE FROM journals WHERE id = ?", {id});
        }
    });
}

// Posting again for the same end date replaces the earlier journal instead of adding a second one.
// Delete, calculation and write share one transaction, so a refusal such as a missing stock
// account also brings the old journal back. If there are no lines to write, the old journal is
// still removed and the result has no journal id and no document number, which callers test for.
ClosingStockResult StockValuationService::postClosingStockJournal(const std::string& endDate,
                                                                  std::optional<std::int64_t> userId,
                                                                  bool useCurrentStock,
                                                                  const std::optional<std::string>& periodStart) {
    DataGateway& gateway = base_.gateway();
    return gateway.transaction([&] {
        deleteClosingStockJournals(endDate);
        ClosingStockLines computed = closingStockLines(useCurrentStock, endDate, periodStart);
        if (computed.lines.empty()) return ClosingStockResult{};
        GeneratedJournal journal;
        journal.docDate = endDate;
        journal.description = "قيد بضاعة أول المدة وآخرها — جرد دوري حتى " + endDate;
        journal.sourceType = std::string(journal_sources::kClosingStock);
        journal.sourceId = 0;
        for (const auto& l : computed.lines) {
            GeneratedJournalLine line;
            line.accountId = l.accountId;
            // Splits the signed amount into the two columns: -1500 becomes credit 1500 and debit
            // 0.
            line.debit = l.amount > 0 ? l.amount : 0;
            line.credit = l.amount < 0 ? -l.amount : 0;
            line.description = l.description;
            journal.lines.push_back(std::move(line));
        }
        const WrittenJournal written = writeGeneratedJournal(base_, journal, userId);
        // The lines are handed back with the totals because postYearCloseJournal adds them to its
        // sums itself, having left this journal out of its query.
        return ClosingStockResult{computed.closingTotal, written.id, computed.openingTotal, std::move(computed.lines),
                                  written.docNo};
    });
}

// ---------------------------------------------------------------------------------------------------------
// The year close

LedgerMaintenanceService::LedgerMaintenanceService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), base_(gateway, std::move(context)) {}

// Unlike stockAccountIdFor, this has no fallback by name: an account missing under its code stops
// the close.
std::optional<std::int64_t> LedgerMaintenanceService::yearCloseAccountId(std::string_view settingKey,
                                                                         std::string_view defaultCode) {
    return idOfCode(*gateway_, base_.settingOr(settingKey, defaultCode));
}

// Reverses each income account's movement and carries the difference to capital. With revenue of
// 5000 credit and expenses of 3000 debit, revenue is debited 5000, expenses are credited 3000 and
// the result is 2000 profit, credited to capital. Nothing to close comes back as a result with ok
// false and nothing written by this method; missing accounts or an unbalanced journal throw
// ValidationError.
ToolRunResult LedgerMaintenanceService::postYearCloseJournal(const std::string& from,
                                                             const std::optional<ClosingStockResult>& stock,
                                                             const std::string& to, std::optional<std::int64_t> userId) {
    DataGateway& gateway = *gateway_;
    // The period's movement per income account, in account order. A closing-stock journal of the end date
    // that this unit replaced is read from the lines handed in, not from the file, so the sums are the same
    // whether or not the unit's reads see its own writes.
    const bool stockReplaced = stock.has_value();
    std::map<std::int64_t, Movement> movement;
    // Earlier year-close journals inside the period are part of these sums, so accounts that were
    // already closed net to zero and are skipped below.
    for (const Row& r : gateway.query(
             "SELECT a.id AS id, a.name AS name, COALESCE(SUM(l.debit), 0) AS d, COALESCE(SUM(l.credit), 0) AS c "
             "FROM accounts a JOIN journal_lines l ON l.account_id = a.id JOIN journals j ON j.id = l.journal_id "
             "WHERE a.category IN ('revenue', 'expense', 'trading', 'closing') AND j.doc_date >= ? AND j.doc_date <= ? "
             "AND NOT (? = 1 AND j.source_type = ? AND j.doc_date = ?) GROUP BY a.id, a.name, a.category",
             {from, to, std::int64_t{stockReplaced ? 1 : 0}, std::string(journal_sources::kClosingStock), to}))
        movement[intOf(r, "id")] = Movement{r.text("name"), realOf(r, "d"), realOf(r, "c")};
    if (stockReplaced && stock->journalId && !stock->lines.empty()) {
        // A set, because the same account can appear on several stock lines and is needed only
        // once in the query.
        std::set<std::int64_t> ids;
        for (const auto& l : stock->lines) ids.insert(l.accountId);
        Args args(ids.begin(), ids.end());
        std::map<std::int64_t, std::pair<std::string, std::string>> accounts;
        for (const Row& r : gateway.query("SELECT id, name, category FROM accounts WHERE id IN (" +
                                              placeholders(ids.size()) + ")",
                                          args))
            accounts[intOf(r, "id")] = {r.text("name"), r.text("category")};
        // Only the lines on income accounts count here; the inventory side of each pair is passed
        // over. An opening-stock line of +1000 adds 1000 to that account's debit, and a
        // closing-stock line of -1500 adds 1500 to the credit. An account with no other movement
        // in the period gets its entry here.
        for (const auto& l : stock->lines) {
            const auto it = accounts.find(l.accountId);
            if (it == accounts.end() || !isIncomeAccountCategory(it->second.second)) continue;
            Movement& m = movement[l.accountId];
            m.name = it->second.first;
            (l.amount > 0 ? m.debit : m.credit) += std::fabs(l.amount);
        }
    }
    // No income account moved at all. Accounts that moved but net to zero are told apart further
    // down, with their own message.
    if (movement.empty()) return {kTitle, kNoMovement, false};

    const auto profitLoss = yearCloseAccountId("acc.profit_loss", "92");
    const auto capital = yearCloseAccountId("acc.capital", "2111");
    if (!profitLoss || !capital) throw ValidationError(kNoResultAccounts);

    GeneratedJournal journal;
    journal.docDate = to;
    journal.description = "قيد إقفال السنة المالية " + from + " → " + to;
    journal.sourceType = std::string(journal_sources::kYearClose);
    journal.sourceId = 0;
    double result = 0;
    for (const auto& [id, m] : movement) {
        // A positive difference is a net debit and is closed by a credit, a negative one by a
        // debit. Subtracting it from result makes income raise the result and expenses lower it.
        const double t = m.debit - m.credit;
        if (toHalalas(t) == 0) continue;
        GeneratedJournalLine line;
        line.accountId = id;
        line.debit = t < 0 ? -t : 0;
        line.credit = t > 0 ? t : 0;
        line.description = "إقفال " + m.name;
        journal.lines.push_back(std::move(line));
        result -= t;
    }
    if (journal.lines.empty()) return {kTitle, kAllClosed, false};

    // The sign and the text follow the result as the ledger rounds it; the lines keep it exact.
    const bool profit = roundToHalalas(result) >= 0;
    // A result of exactly zero is worded as a profit, and the three lines below are then added
    // with zero amounts.
    const double r = result;
    // The profit and loss account is only passed through: this line takes the result in and the
    // next one moves it out, so the journal leaves that account's balance unchanged while showing
    // the result on it.
    journal.lines.push_back({*profitLoss, r > 0 ? r : 0, r < 0 ? -r : 0, profit ? "صافي الربح" : "صافي الخسارة"});
    journal.lines.push_back({*profitLoss, r < 0 ? -r : 0, r > 0 ? r : 0, "ترحيل النتيجة إلى رأس المال"});
    journal.lines.push_back({*capital, r < 0 ? -r : 0, r > 0 ? r : 0,
                             profit ? "إضافة صافي الربح لرأس المال" : "تحميل الخسارة على رأس المال"});
    double debit = 0, credit = 0;
    for (const auto& l : journal.lines) {
        debit += l.debit;
        credit += l.credit;
    }
    // Checked before the transaction starts, so an unbalanced journal is refused before a document
    // number is drawn or the lock date touched.
    if (!isBalancedDifference(debit - credit)) throw ValidationError(kUnbalanced);

    std::string lock = to;
    std::string number;
    WrittenJournal written;
    try {
        written = gateway.transaction([&] {
        WrittenJournal w = writeGeneratedJournal(base_, journal, userId);
        number = w.docNo;
        drawn_.push_back(w.docNo);
        // The lock only moves forward: closing an earlier year after a later one keeps the later one locked.
        const std::string stored = queryScalar(gateway, "SELECT v FROM settings WHERE k = 'system.lock_date'")
                                       .value_or(Value{})
                                       .toText();
        // Only the first ten characters of the stored value count, so a time after the day is
        // ignored. With 2025-12-31 stored, closing 2024-12-31 keeps 2025-12-31; an empty or
        // unreadable value is replaced by the end date.
        lock = isIsoDay(stored.substr(0, 10)) && stored.substr(0, 10) > to ? stored.substr(0, 10) : to;
        gateway.execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('system.lock_date', ?)", {lock});
        return w;
        });
    } catch (...) {
        if (!number.empty()) {
            // A failure while giving the number back is swallowed, so the exception that stopped
            // the close is the one that goes on to the caller.
            try {
                base_.numbering().giveBackDocumentNumber("journal", number);
            } catch (...) {
            }
        }
        throw;
    }

    std::string message = std::string(profit ? "صافي ربح" : "صافي خسارة") + " " + formatAmount(std::fabs(result)) +
                          " — رُحّل إلى رأس المال بالسند " + written.docNo + "، وضُبط تاريخ تثبيت العمليات على " + lock + ".";
    if (stock && stock->journalId)
        message += "\nوقُيّدت بضاعةُ آخر المدة " + formatAmount(stock->closingTotal) + " (وأول المدة " +
                   formatAmount(stock->openingTotal) + ") — جرد دوري.";
    return {kTitle, message, true};
}

// Goes from the last number drawn to the first, so the year-close number is handled before the
// closing-stock one. Each failure is ignored on its own: the remaining numbers are still tried,
// and the refusal or exception being handled by the caller is not replaced.
void LedgerMaintenanceService::giveBackDrawnNumbers() noexcept {
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
        try {
            base_.numbering().giveBackDocumentNumber("journal", *it);
        } catch (...) {
        }
    }
    drawn_.clear();
}

// Any year-close journal dated inside the range counts, not only one on the last day, and the
// latest date is returned. MAX over no rows yields one NULL row, so the null check is what detects
// a year that is still open.
std::optional<std::string> LedgerMaintenanceService::closedIn(const std::string& from, const std::string& to) {
    const auto at = queryScalar(*gateway_,
                                "SELECT MAX(doc_date) FROM journals WHERE source_type = ? AND doc_date >= ? AND doc_date <= ?",
                                {std::string(journal_sources::kYearClose), from, to});
    if (!at || at->isNull()) return std::nullopt;
    return at->toText();
}

// Missing rights and bad dates throw ValidationError before anything is read from the ledger. A
// year already closed, or one with nothing to close, comes back as a result with ok false. Other
// failures are rethrown after the drawn numbers are given back.
ToolRunResult LedgerMaintenanceService::closeFiscalYear(const std::string& from, const std::string& to,
                                                        std::optional<std::int64_t> userId) {
    const LedgerContext& context = base_.context();
    // The screens offer the close only to those who may; any other caller is held to the same rights.
    if (!context.allowed("journals.edit")) throw ValidationError(std::string(kNoJournalsEditRight));
    if (!context.allowed("settings.edit")) throw ValidationError(std::string(kNoSettingsEditRight));
    // Comparing the two as text is valid only because both have passed isIsoDay first. A period of
    // a single day is accepted.
    if (!isIsoDay(from) || !isIsoDay(to) || to < from) throw ValidationError(kBadDates);

    DataGateway& gateway = *gateway_;
    ToolRunResult result;
    drawn_.clear();
    try {
        result = gateway.transaction([&] {
            // The body can run more than once, so each run starts with an empty list of numbers.
            drawn_.clear();
            // Read inside the unit: on the data server the commit checks this read again, so a close that
            // another device committed meanwhile makes this one run again and find it.
            if (const auto closedAt = closedIn(from, to))
                return ToolRunResult{kTitle, alreadyClosedMessage(*closedAt), false};
            std::optional<ClosingStockResult> stock;
            if (isPeriodicInventory(context)) {
                StockValuationService stockService(gateway_, context);
                // Stock is valued at the end date rather than as it stands today, and the start of
                // the year is passed on so that opening stock recorded without a journal is picked
                // up.
                stock = stockService.postClosingStockJournal(to, userId, false, from);
                // The number is empty when no closing-stock journal was needed, and there is then
                // nothing to give back.
                if (!stock->docNo.empty()) drawn_.push_back(stock->docNo);
            }
            ToolRunResult r = postYearCloseJournal(from, stock, to, userId);
            // Returning the refusal normally would commit the transaction and keep the
            // closing-stock journal posted just above; throwing rolls it back.
            if (!r.ok) throw CloseRefused(r);
            return r;
        }, [this] {
            // A checked commit that met another device's change runs the body again on fresh data: what the
            // attempt drew was never taken on the server.
            drawn_.clear();
        });
    } catch (const CloseRefused& refused) {
        // Reached only after the transaction has unwound, so the journals that carried these
        // numbers are gone by now.
        giveBackDrawnNumbers();
        // Where reads are not one snapshot (a data server without the checked commit), a close that another
        // device committed meanwhile shows as income already at zero: it is told as the close it is.
        if (const auto closedAt = closedIn(from, to)) return ToolRunResult{kTitle, alreadyClosedMessage(*closedAt), false};
        return refused.result();
    } catch (...) {
        giveBackDrawnNumbers();
        throw;
    }
    // Written after the transaction has ended and only for a close that went through, so a refused
    // or repeated close leaves no audit entry.
    if (result.ok) context.writeAudit("year_close", "journals", std::nullopt, "إقفال السنة المالية " + from + " → " + to);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// The close dialog

std::pair<std::string, std::string> previousFiscalYear(const std::string& fiscalStart, const std::string& today) {
    // Returns the first and last day of the last complete fiscal year before today. Only the month
    // and day of the fiscal start matter. With a start of 1 April and today 2025-02-10, the
    // current year began on 2024-04-01, so the answer is 2023-04-01 to 2024-03-31; from 2025-04-01
    // on it is 2024-04-01 to 2025-03-31.
    const auto now = parseIsoDateTime(today.substr(0, 10));
    const int year = now ? now->year : localNow().year;
    const std::string start = fiscalStart.substr(0, std::min<std::size_t>(10, fiscalStart.size()));
    const auto fs = isIsoDay(start) ? parseIsoDateTime(start) : std::nullopt;
    // A start that is unset, unreadable or 1 January gives the previous calendar year. So does an
    // unreadable today, with the year then taken from the local clock.
    if (!now || !fs || (fs->month == 1 && fs->day == 1))
        return {isoDay(year - 1, 1, 1), isoDay(year - 1, 12, 31)};
    // 29 February does not exist in most years, so such a start is treated as the 28th, which can
    // be built for any year.
    const int day = fs->month == 2 && fs->day == 29 ? 28 : fs->day;
    const bool startedThisYear = now->month > fs->month || (now->month == fs->month && now->day >= day);
    const int currentStart = startedThisYear ? year : year - 1;
    const std::string current = isoDay(currentStart, fs->month, day);
    // The end is taken as the day before the current year's start, which gets month lengths and
    // leap years right without a table.
    return {isoDay(currentStart - 1, fs->month, day), addDaysIso(current, -1)};
}

// No value means the dates can be used. An end date equal to today is accepted; only a later one
// is refused as not ended. Spaces around the dates are tolerated here but not in closeFiscalYear,
// so the caller has to pass it trimmed text.
std::optional<std::string> yearCloseDatesRefusal(const std::string& from, const std::string& to, const std::string& today) {
    const std::string f = trimmed(from), t = trimmed(to);
    if (!isIsoDay(f) || !isIsoDay(t) || t < f) return std::string(kBadDates);
    if (t > today.substr(0, 10)) return std::string(kNotEnded);
    return std::nullopt;
}

}  // namespace tesvar
