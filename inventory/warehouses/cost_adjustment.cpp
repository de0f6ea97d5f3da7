/*
 * Changes an item's cost, revalues its stock and, under the perpetual method, posts the difference
 * in stock value to the ledger. The stock engine works out the change and the SQL statements;
 * adjustItemCost either hands these to a caller's own unit of work or runs them in a transaction
 * with the journal. postStockValueJournal also takes changes of several items and nets them per
 * inventory account. The last part holds the item card's cost row and the dialog state, which
 * read, preview and validate the typed cost but write nothing.
 */
#include "inventory/warehouses/cost_adjustment.h"

#include <cmath>
#include <map>

#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/posting_engine.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

// The pointer is checked while db_ is being initialised, so a null gateway throws DbException here
// and the other methods can use db_ without a check.
CostAdjustmentService::CostAdjustmentService(DataGateway* gateway, InventoryContext context)
    : db_([gateway]() -> DataGateway& {
          if (!gateway) throw DbException(kNoDatabaseMessage);
          return *gateway;
      }()),
      context_(std::move(context)) {}

CostAdjustmentService::~CostAdjustmentService() = default;

// Computes the revaluation without running its statements; that is left to the caller. A rule the
// engine refuses arrives as a ValidationError with the same message, the type adjustItemCost
// throws for its own refusals.
ItemRevaluation CostAdjustmentService::revalueItemCost(std::int64_t itemId, double newCost,
                                                       std::optional<std::int64_t> warehouseId, StockEngine* engine) {
    std::optional<StockEngine> own;
    // Without a caller's engine one is built inside the local optional and lives until the return.
    // An engine passed in is used as it is and stays with the caller.
    if (!engine) engine = &own.emplace(db_, context_.ledger);
    try {
        return engine->revalueItemCost(itemId, newCost, warehouseId);
    } catch (const DocumentRuleError& e) {
        throw ValidationError(e.message());
    }
}

// Calls the engine directly and not through revalueItemCost, because that wrapper would turn the
// DocumentRuleError caught below into a ValidationError. Other errors, such as a failing database,
// still reach the caller.
double CostAdjustmentService::previewCostChange(std::int64_t itemId, double newCost) {
    // The adjustment's own figure (under FIFO the open layers' change), its statements left unrun; a cost the
    // adjustment would refuse, or an item that is gone, previews from the averages.
    try {
        StockEngine engine(db_, context_.ledger);
        return engine.revalueItemCost(itemId, newCost).change;
    } catch (const DocumentRuleError&) {
        // Rows with no stock or a negative quantity are left out. With 10 pieces at an average of
        // 5 and 2 at 6, a new cost of 7 gives 20 + 2 = 22. COALESCE makes the result 0 when no row
        // matches.
        return queryDouble(db_, "SELECT COALESCE(SUM((? - avg_cost) * qty), 0) FROM stock WHERE item_id = ? AND qty > 0",
                           {newCost, itemId});
    }
}

// Works in two modes. With options.statements it only appends the SQL and returns the change;
// otherwise it checks, writes, posts and audits the adjustment itself. Both return the change in
// stock value, negative when the stock loses value.
double CostAdjustmentService::adjustItemCost(std::int64_t itemId, const std::string& reason,
                                             std::optional<std::int64_t> userId, double newCost,
                                             const CostAdjustOptions& options) {
    // This branch returns before the right, date and lock checks and before the journal and audit
    // entry, so all of these are up to the caller that passes the list.
    if (options.statements) {
        // The stock take collects the statements into its own unit of work and accounts for the change.
        ItemRevaluation r = revalueItemCost(itemId, newCost, options.warehouseId, options.engine);
        options.statements->insert(options.statements->end(), r.statements.begin(), r.statements.end());
        return r.change;
    }
    if (!context_.allowed("items.edit")) throw ValidationError(std::string(kNoItemsEditRight));
    std::string date = todayIsoDate();
    if (options.date) {
        const std::optional<std::string> normal = normalizeDateText(*options.date);
        if (!normal) throw ValidationError(invalidDateMessage(*options.date));
        // Only the first ten characters are kept, the length of a date like 2025-01-31, so a time
        // after the date does not reach the lock check or the journal.
        date = normal->substr(0, 10);
    }
    // Checked before the transaction opens, so a locked date is refused before anything is
    // computed or written.
    if (isDateLocked(context_.ledger.settingOr("system.lock_date"), date)) throw ValidationError(std::string(kLockedPeriodSave));

    // Declared outside the transaction because the audit text and the return value need it
    // afterwards.
    ItemRevaluation r;
    // Cost statements and journal share one transaction, so an error in the journal, such as a
    // missing account, also undoes the new costs.
    db_.transaction([&] {
        r = revalueItemCost(itemId, newCost, options.warehouseId, options.engine);
        db_.batch(r.statements);
        // Under other inventory methods the costs change without a journal. A change that counts
        // as zero posts nothing either.
        if (context_.ledger.settingOr("system.inventory_method") == "perpetual" && !isZeroAmount(r.change)) {
            postCostAdjustmentJournal(date,
                                      "تعديل تكلفة " + r.name + ": من " + formatAmount(r.oldAverage) + " إلى " + formatAmount(newCost),
                                      itemId, userId, r.change);
        }
    });
    std::string details = r.name + ": " + formatAmount(r.oldAverage) + " ← " + formatAmount(newCost);
    if (!reason.empty()) details += " · " + reason;
    // Reached only when the transaction has finished without an exception, so a refused adjustment
    // leaves no audit entry.
    context_.ledger.writeAudit("cost_adjust", "items", itemId, details);
    return r.change;
}

// The setting holds an account code, not an id, so the code is looked up on each call. The result
// is empty when no account has that code, and the caller has to handle this.
std::optional<std::int64_t> CostAdjustmentService::defaultAccountId(std::string_view settingKey, std::string_view fallbackCode) {
    AccountService accounts(&db_, context_.ledger);
    const std::optional<Account> account = accounts.findAccountByCode(context_.ledger.settingOr(settingKey, fallbackCode));
    return account ? account->id : std::nullopt;
}

// Leaves the choice to the posting engine's lookup for this item, so two items in one call can end
// up on different inventory accounts.
std::optional<std::int64_t> CostAdjustmentService::inventoryAccountOf(std::int64_t itemId) {
    DocumentPostingEngine postings(&db_, context_.ledger);
    return postings.itemPostingAccount(itemId, "inventory_account_id", "acc.inventory", "1232");
}

// Posts the change of a single item with the item itself as the journal's source. The journal id
// is not passed on.
void CostAdjustmentService::postCostAdjustmentJournal(const std::string& date, const std::string& description,
                                                      std::int64_t itemId, std::optional<std::int64_t> userId, double change) {
    postStockValueJournal(date, description, "cost_adjust", itemId, userId, {StockValueChange{itemId, change}});
}

// Posts one balanced journal for any number of item changes and returns its id, or nothing when
// every account nets to zero. Example: +10 and +5 on account A and -4 on B give A 1500 and B -400
// halalas. The differences account takes -1100, so A is debited 15.00 while B is credited 4.00 and
// differences 11.00.
std::optional<std::int64_t> CostAdjustmentService::postStockValueJournal(const std::string& date, const std::string& description,
                                                                         std::string_view sourceType,
                                                                         std::optional<std::int64_t> sourceId,
                                                                         std::optional<std::int64_t> userId,
                                                                         const std::vector<StockValueChange>& changes) {
    if (isDateLocked(context_.ledger.settingOr("system.lock_date"), date)) throw ValidationError(std::string(kLockedPeriodSave));
    // Looked up once for all changes, but a missing account is reported only inside the loop, so
    // an empty list of changes returns without an error.
    const std::optional<std::int64_t> differences = defaultAccountId("acc.stock_diff", "511");
    // Net change per inventory account, in halalas, in the order the accounts first appear.
    std::vector<std::pair<std::int64_t, Halalas>> perAccount;
    // Changes are collected unrounded and rounded once per account. Three changes of 0.004 make
    // 0.012 and so 1 halala, where rounding each one first would lose them all.
    std::map<std::int64_t, std::vector<double>> sums;
    // The map is sorted by account id, so this list keeps the order of first appearance for the
    // journal lines.
    std::vector<std::int64_t> order;
    for (const StockValueChange& c : changes) {
        const std::optional<std::int64_t> inventory = inventoryAccountOf(c.itemId);
        if (!inventory || !differences) throw ValidationError(std::string(kStockAccountsMissing));
        // Has to come before the next line, because sums[...] creates the key and the account
        // would then never enter the order.
        if (!sums.count(*inventory)) order.push_back(*inventory);
        sums[*inventory].push_back(c.change);
    }
    Halalas net = 0;
    for (std::int64_t account : order) {
        double total = 0;
        for (double v : sums[account]) total += v;
        const Halalas h = toHalalas(total);
        // An account whose changes cancel out gets no journal line.
        if (h == 0) continue;
        perAccount.emplace_back(account, h);
        net += h;
    }
    if (perAccount.empty()) return std::nullopt;
    // The differences account takes the opposite of the inventory lines, so the journal balances exactly.
    perAccount.emplace_back(*differences, -net);
    // All entries add up to zero, so the positive ones equal the negative ones in size. One sum
    // can therefore fill both total_debit and total_credit.
    Halalas totalDebit = 0;
    for (const auto& [account, h] : perAccount)
        if (h > 0) totalDebit += h;
    DocumentNumbering numbering = documentNumberingFor(&db_, *context_.ledger.settings);
    // Kept outside the transaction so the catch block can tell whether a number had been drawn
    // before the failure.
    std::string number;
    try {
        // When called from adjustItemCost this runs inside that method's transaction, so the
        // gateway has to accept a nested call.
        return db_.transaction([&] {
            number = numbering.nextDocumentNumber("journal");
            const std::optional<std::int64_t> branch = context_.ledger.currentBranchId();
            const std::int64_t journalId = db_.execute(
                "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, total_credit, "
                "user_id, created_at, branch_id) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
                {number, date, description, std::string(sourceType), sourceId, fromHalalas(totalDebit), fromHalalas(totalDebit),
                 userId, nowIsoText(), branch});
            std::vector<SqlStatement> lines;
            int no = 0;
            // Debits first, then credits.
            for (const bool debitSide : {true, false}) {
                for (const auto& [account, h] : perAccount) {
                    // The test for 0 matters for the differences line: +5 on one account and -5 on
                    // another leave it at 0, and without the test it would enter the credit pass
                    // as an empty line.
                    if ((h > 0) != debitSide || h == 0) continue;
                    lines.push_back(buildInsertStatement("journal_lines", {{"journal_id", journalId},
                                                                           {"line_no", ++no},
                                                                           {"account_id", account},
                                                                           {"debit", h > 0 ? fromHalalas(h) : 0.0},
                                                                           {"credit", h < 0 ? fromHalalas(-h) : 0.0},
                                                                           {"doc_date", date},
                                                                           {"description", description},
                                                                           {"branch_id", branch}}));
                }
            }
            db_.batch(lines);
            return std::optional<std::int64_t>(journalId);
        });
    } catch (...) {
        // An empty number means the failure came before one was drawn, so there is nothing to give
        // back.
        if (!number.empty()) {
            try {
                // An error while giving the number back is swallowed, so the caller receives the
                // first exception, which the bare throw below passes on unchanged.
                numbering.giveBackDocumentNumber("journal", number);
            } catch (...) {
            }
        }
        throw;
    }
}

// ---- the item card's row and dialog ----

double itemCostByPolicy(const Item& item) {
    // Any policy other than "last" and "max", an empty one included, falls back to the average
    // cost.
    if (item.cost_policy == "last") return item.last_cost;
    if (item.cost_policy == "max") return item.max_cost;
    return item.avg_cost;
}

// Gives no row for an item not yet stored or a user without the cost right, so the card has
// nothing to show. Seeing the cost and changing it are separate rights: a viewer without
// items.edit gets the row with canAdjust false.
std::optional<ItemCostRow> ItemCostRow::of(const Item& item, const InventoryContext& context) {
    if (item.isNew() || !context.allowed("cost.view")) return std::nullopt;
    ItemCostRow row;
    row.value = formatAmount(itemCostByPolicy(item)) + " / " + item.unit1;
    row.canAdjust = context.allowed("items.edit");
    return row;
}

// The field opens with the cost the item's policy selects. The preview function is optional;
// without it the dialog works out the difference from the average cost and the quantity.
CostAdjustDialogState::CostAdjustDialogState(const Item& item, double quantity, bool perpetual,
                                             std::function<double(double)> preview)
    : text(formatCompactNumber(itemCostByPolicy(item))),
      item_(item),
      quantity_(quantity),
      perpetual_(perpetual),
      preview_(std::move(preview)) {}

std::string CostAdjustDialogState::title() const { return "تعديل سعر التكلفة — " + item_.name; }

std::string CostAdjustDialogState::fieldLabel() const { return "التكلفة الجديدة (" + item_.unit1 + ")"; }

std::string CostAdjustDialogState::stockLine() const {
    return "الكمية في المخازن: " + formatNumberTrimmed(quantity_) + " · التكلفة الحالية: " + formatAmount(itemCostByPolicy(item_));
}

// Parses the field again on each call, so the difference, its sign and the new cost follow the
// current text. Unreadable text gives an empty result.
std::optional<double> CostAdjustDialogState::typed() const { return parseAmountText(text); }

std::optional<std::string> CostAdjustDialogState::differenceText() const {
    const std::optional<double> cost = typed();
    if (!cost || quantity_ <= 0) return std::nullopt;
    // The preview takes precedence when there is one. Otherwise an average of 5, a quantity of 4
    // and a typed 7 give (7 - 5) * 4 = 8.
    const double change = preview_ ? preview_(*cost) : (*cost - item_.avg_cost) * quantity_;
    return "فرق قيمة المخزون: " + formatAmount(change);
}

// Repeats the figure of differenceText as a number, since the sign cannot be taken from the
// formatted text. A change of 0 or unreadable text counts as not negative.
bool CostAdjustDialogState::differenceNegative() const {
    const std::optional<double> cost = typed();
    if (!cost) return false;
    const double change = preview_ ? preview_(*cost) : (*cost - item_.avg_cost) * quantity_;
    return change < 0;
}

// Mentions a journal only for the perpetual method, matching the condition under which
// adjustItemCost posts one.
std::string CostAdjustDialogState::note() const {
    return perpetual_ ? "يُعاد تقييمُ الرصيد في كلّ المستودعات، ويُرحَّل الفرقُ بقيدٍ بين المخزون وفروقات الجرد."
                      : "يُعاد تقييمُ الرصيد في كلّ المستودعات، وبه تُحسب تكلفةُ ما يُباع بعده.";
}

std::optional<double> CostAdjustDialogState::newCost() const {
    const std::optional<double> cost = typed();
    // NaN needs its own test because NaN < 0 is false and would pass. A cost of 0 is accepted.
    if (!cost || std::isnan(*cost) || *cost < 0) return std::nullopt;
    return cost;
}

// Takes the cost as an argument, so the message names the applied value even if the field has
// changed since.
std::string CostAdjustDialogState::doneText(double cost) const {
    return "عُدّلت تكلفةُ " + item_.name + " إلى " + formatAmount(cost);
}

}  // namespace tesvar
