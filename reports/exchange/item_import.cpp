// Catalogue items from the rows of the items template, written in batches of 500 rows, each batch all or
// nothing, falling back to one row at a time only for a batch that fails. New items are inserted without an
// id (the gateway gives it, from this device's block on a synced company) and everything else of the same
// batch names them by code. A stored item is updated from its stored row: only the cells the row fills change
// it and no cost is written, since costs belong to the stock engine. Opening stock of new items goes through
// the stock engine into the warehouse chosen on the screen, and under perpetual inventory its value is posted
// once per run against the opening-balances account.

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/opening_balances.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/format/exact_amount.h"
#include "core/text/import_numbers.h"
#include "core/text/visible_text.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "inventory/catalogue/item.h"
#include "inventory/stock/stock_engine.h"
#include "inventory/stock/stock_settings.h"
#include "inventory/warehouses/cost_adjustment.h"
#include "inventory/warehouses/warehouse_service.h"
#include "reports/exchange/import_kinds.h"
#include "reports/exchange/item_import.h"
#include "reports/exchange/opening_import.h"

namespace tesvar {

namespace {

constexpr std::size_t kItemImportBatchRows = 500;

std::string itemImportCell(const std::vector<std::string>& row, std::size_t column) {
    return std::string(utf8::trim(importCell(row, column)));
}

// The code of a row for finding its stored item; a code the row's reading refuses finds none.
std::string itemRowCode(const std::vector<std::string>& row) { return visibleCode(importCell(row, 1)); }

const std::string& itemHeader(std::size_t column) { return exchangeTemplateFor(ImportKind::items).headers[column - 1]; }

// How a refused row is named in the log: its code, else its name.
std::string itemRowLabel(const std::vector<std::string>& row) {
    const std::string code = itemImportCell(row, 1);
    return "الصنف «" + (code.empty() ? itemImportCell(row, 2) : code) + "»: ";
}

// One row's statements, and what they came to.
struct ItemRowGroup {
    std::vector<SqlStatement> statements;
    std::string code;
    bool inserts = false;
    double openingQty = 0;
    double unitCost = 0;
};

std::string itemImportPlaceholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

// The items a log line names: the first twenty, joined by Arabic commas, and how many more there are.
std::string namedItemsText(const std::vector<std::string>& items) {
    constexpr std::size_t kNamedAtMost = 20;
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < kNamedAtMost; ++i) out += (i ? "، " : "") + items[i];
    if (items.size() > kNamedAtMost) out += " و" + std::to_string(items.size() - kNamedAtMost) + " غيرها";
    return out;
}

}  // namespace

std::int64_t maxNumericItemCode(DataGateway& gateway) {
    std::int64_t best = 0;
    for (const Row& r : gateway.query("SELECT code FROM items")) {
        if (const auto n = parseIntOrNull(r.text("code")); n && *n > best) best = *n;
    }
    return best;
}

ItemImportPlan::ItemImportPlan(DataGateway& gateway, const LedgerContext& context) {
    const Rows groups = gateway.query("SELECT id, name FROM item_groups ORDER BY code");
    for (const Row& g : groups) groupsByName_.emplace(g.text("name"), g.integer("id"));
    if (!groups.empty()) {
        defaultGroup_ = groups.front().integer("id");
        defaultGroupName_ = groups.front().text("name");
    }
    taxEnabled_ = toBoolOrFalse(LooseValue(context.settingOr("tax.enabled", "1")));
    salePricesIncludeTax_ = taxEnabled_ && toBoolOrFalse(LooseValue(context.settingOr("tax.price_includes", "0")));
    defaultRate_ = taxEnabled_ ? toDoubleOrZero(LooseValue(context.settingOr("tax.rate", "15"))) : 0;
    codeCounter_ = maxNumericItemCode(gateway);
}

double ItemImportPlan::netPrice(const std::vector<std::string>& row, std::size_t plainColumn, std::size_t withTaxColumn,
                                double rate) const {
    const std::optional<double> plain = importNumberCell(row, plainColumn, itemHeader(plainColumn));
    if (const std::optional<double> withTax = importNumberCell(row, withTaxColumn, itemHeader(withTaxColumn)))
        return priceExcludingTax(*withTax, rate);
    return plain.value_or(0);
}

std::optional<ImportedItemRow> ItemImportPlan::itemFromImportRow(const std::vector<std::string>& row,
                                                                 const std::optional<Item>& stored) {
    if (itemImportCell(row, 2).empty()) return std::nullopt;
    refuseUnstoredFormulaCells(row, ImportKind::items);
    // A name of nothing but invisible marks is no name: the row is refused, never skipped without a word.
    const std::string name = importNameCell(row, 2);
    if (name.empty()) throw ImportRowError(std::string(itemHeader(2)) + " فارغ");
    ImportedItemRow out;
    Item& item = out.item;
    if (stored) item = *stored;
    std::string code = importCodeCell(row, 1);
    // Every number of the row is read before a code is drawn for it: a refused row takes no number.
    const std::optional<double> rateCell = importPercentCell(row, 8, itemHeader(8));
    const std::optional<double> minimum = importNumberCell(row, 9, itemHeader(9));
    const std::optional<double> openingQty = importNumberCell(row, 10, itemHeader(10));
    double rate = !taxEnabled_ ? 0.0 : rateCell ? *rateCell : stored ? stored->tax_rate : defaultRate_;
    const double purchase = netPrice(row, 6, 12, rate);
    const double plainSale = netPrice(row, 7, 11, rate);
    const std::optional<double> saleWithTaxCell = importNumberCell(row, 11, itemHeader(11));
    if (openingQty && *openingQty != 0 && exceedsLargestAmount(*openingQty * purchase))
        throw ImportRowError(std::string(itemHeader(10)) + ": قيمته بسعر الشراء تتجاوز أكبر مبلغ يقبله النظام (" +
                             largestAmountText() + ")");
    if (code.empty()) code = std::to_string(++codeCounter_);
    item.code = code;
    item.name = name;
    item.tax_rate = rate;
    const std::string group = itemImportCell(row, 3);
    // A new item without a known group goes to the first group; a stored one moves only to a group the cell names.
    const auto found = groupsByName_.find(group);
    if (found != groupsByName_.end()) item.group_id = found->second;
    else if (!stored) {
        item.group_id = defaultGroup_;
        if (!group.empty()) unknownGroups_[group].push_back(name + " (" + code + ")");
    }
    if (const std::string unit = itemImportCell(row, 4); !unit.empty()) item.unit1 = unit;
    else if (!stored) item.unit1 = "قطعة";
    if (const std::string barcode = itemImportCell(row, 5); !barcode.empty()) item.barcode1 = barcode;
    if (minimum || !stored) item.min_qty = minimum.value_or(0);
    const bool purchaseGiven = !visibleTrimmed(importCell(row, 6)).empty() || !visibleTrimmed(importCell(row, 12)).empty();
    const bool saleGiven = !visibleTrimmed(importCell(row, 7)).empty() || !visibleTrimmed(importCell(row, 11)).empty();
    if (!stored) {
        item.avg_cost = purchase;
        item.last_cost = purchase;
    }
    // While sale prices hold their VAT the stored price is the price with it, as the item card stores it: a
    // sale price given with VAT is kept as given, or the cashier would take the VAT out a second time.
    const double sale = salePricesIncludeTax_ && saleWithTaxCell ? *saleWithTaxCell : plainSale;
    if (saleGiven) item.levelPrices = {{1, sale}};
    else item.levelPrices.clear();
    out.openingQty = openingQty.value_or(0);
    out.unitCost = purchaseGiven || !stored ? purchase : item.avg_cost;
    return out;
}

void importItemsRun(ImportRunState& run) {
    DataGateway& db = run.gateway();
    const LedgerContext& ledger = run.ledger();
    const std::vector<std::vector<std::string>>& rows = run.input.allRows();
    // Only new items take opening stock, so only a new item's quantity asks for it (a file exported with the
    // quantities on hand imports again without it). The codes are looked up a few hundred at a time: nothing
    // of the catalogue or of the file is held beyond one lookup.
    bool anyOpening = false;
    {
        std::vector<std::string> withQuantity;
        const auto anyNew = [&] {
            std::unordered_set<std::string> unique(withQuantity.begin(), withQuantity.end());
            Args args(unique.begin(), unique.end());
            const std::int64_t stored =
                queryInt(db, "SELECT COUNT(*) FROM items WHERE code IN (" + itemImportPlaceholders(args.size()) + ")", args);
            withQuantity.clear();
            return stored < static_cast<std::int64_t>(args.size());
        };
        for (std::size_t i = 0; i < rows.size() && !anyOpening; ++i) {
            if (itemImportCell(rows[i], 2).empty()) continue;
            const ImportedNumber quantity = readImportedNumber(importCell(rows[i], 10));
            if (!quantity.value || *quantity.value <= 0) continue;
            const std::string code = itemRowCode(rows[i]);
            if (code.empty()) anyOpening = true;
            else withQuantity.push_back(code);
            if (withQuantity.size() >= 400) anyOpening = anyNew();
        }
        if (!anyOpening && !withQuantity.empty()) anyOpening = anyNew();
    }
    std::optional<std::int64_t> warehouse;
    if (anyOpening) {
        // Opening stock is a stock take's correction: its right, a warehouse of the user's and an open date,
        // all tested before anything is written.
        if (!run.input.context.allowed("stock.take.close")) throw ValidationError(std::string(kNoOpeningStockRight));
        WarehouseService warehouses(&db, run.input.context);
        for (const Warehouse& w : warehouses.listWarehouses(true, true))
            if (w.id && run.input.openingWarehouseId == w.id) warehouse = w.id;
        if (!warehouse) throw ValidationError(std::string(kNoOpeningWarehouse));
        if (isDateLocked(ledger.settingOr("system.lock_date"), run.input.today))
            throw ValidationError(std::string(kOpeningStockLocked));
        // Under perpetual inventory the stock's value is posted too: without the journal right the stock
        // would be worth more than the ledger says.
        if (isPerpetualInventoryOf(*ledger.settings) && !ledger.allowed("journals.edit"))
            throw ValidationError(std::string(kNoJournalsEditRight));
    }
    ItemImportPlan plan(db, ledger);
    // The items of the current batch as they now stand: read from the file for the batch's codes (earlier
    // batches are committed, so their items are read back like any stored one), then as the batch changes them.
    std::unordered_map<std::string, Item> known;
    std::map<std::int64_t, double> openingValueByItem;
    int inserted = 0, updated = 0, failed = 0;

    for (std::size_t start = 0; start < rows.size(); start += kItemImportBatchRows) {
        if (run.stopRequested()) break;
        const std::size_t end = std::min(start + kItemImportBatchRows, rows.size());
        // The stored rows of this batch's codes, read once.
        known.clear();
        std::vector<std::string> toLoad;
        {
            std::unordered_set<std::string> batchCodes;
            for (std::size_t i = start; i < end; ++i)
                if (std::string code = itemRowCode(rows[i]); !code.empty() && batchCodes.insert(code).second) toLoad.push_back(std::move(code));
        }
        for (std::size_t at = 0; at < toLoad.size(); at += 400) {
            const std::size_t n = std::min<std::size_t>(400, toLoad.size() - at);
            Args args(toLoad.begin() + static_cast<std::ptrdiff_t>(at), toLoad.begin() + static_cast<std::ptrdiff_t>(at + n));
            for (const Row& r : db.query("SELECT * FROM items WHERE code IN (" + itemImportPlaceholders(n) + ")", args)) {
                Item stored = itemFromRow(r);
                known[stored.code] = std::move(stored);
            }
        }
        std::vector<ItemRowGroup> groups;
        std::vector<SqlStatement> batch;
        std::vector<std::pair<std::string, std::optional<Item>>> before;  // to undo `known` for a failed row
        for (std::size_t i = start; i < end; ++i) {
            std::optional<Item> stored;
            const std::string cellCode = itemRowCode(rows[i]);
            if (const auto it = known.find(cellCode); !cellCode.empty() && it != known.end()) stored = it->second;
            std::optional<ImportedItemRow> mapped;
            if (isTemplateHeaderRow(rows[i], ImportKind::items)) {
                run.log("تُرك سطر عناوين «" + itemImportCell(rows[i], 1) + "» — العناوين لا تُستورد سجلاً");
                continue;
            }
            try {
                mapped = plan.itemFromImportRow(rows[i], stored);
            } catch (...) {
                // A row taken whole or refused with its reason: nothing of it is written.
                ++failed;
                run.logRefusal(itemRowLabel(rows[i]) + importErrorTextOf(std::current_exception()));
                continue;
            }
            if (!mapped) continue;
            const Item& item = mapped->item;
            ItemRowGroup group;
            group.code = item.code;
            group.inserts = !stored;
            if (group.inserts) {
                group.statements.push_back(buildInsertStatement("items", itemToRow(item)));
                group.openingQty = mapped->openingQty;
                group.unitCost = mapped->unitCost;
            } else {
                group.statements.push_back(buildUpdateStatement("items", itemToUpdateRow(item), "code = ?", {item.code}));
            }
            for (const auto& [level, price] : item.levelPrices) {
                if (price == 0) continue;
                group.statements.emplace_back(
                    "INSERT OR REPLACE INTO item_prices (item_id, level, price) VALUES ((SELECT id FROM items WHERE code = ?), ?, ?)",
                    Args{item.code, static_cast<std::int64_t>(level), price});
            }
            before.emplace_back(item.code, stored);
            known[item.code] = item;
            batch.insert(batch.end(), group.statements.begin(), group.statements.end());
            groups.push_back(std::move(group));
        }
        std::vector<const ItemRowGroup*> insertedNow;
        bool batchFailed = false;
        if (!batch.empty()) {
            try {
                db.batch(batch);
            } catch (const std::exception&) {
                batchFailed = true;
            }
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            bool saved = !batchFailed;
            if (batchFailed) {
                try {
                    db.batch(groups[g].statements);
                    saved = true;
                } catch (...) {
                    // The row left nothing behind: later rows of its code see the file as it is.
                    if (before[g].second) known[before[g].first] = *before[g].second;
                    else known.erase(before[g].first);
                    ++failed;
                    run.logRefusal("الصنف «" + groups[g].code + "»: " + importErrorTextOf(std::current_exception()));
                }
            }
            if (!saved) continue;
            if (groups[g].inserts) {
                ++inserted;
                if (groups[g].openingQty != 0) insertedNow.push_back(&groups[g]);
            } else {
                ++updated;
            }
        }
        if (!insertedNow.empty()) {
            // The new items' ids, as the gateway gave them, then their opening stock as one batch.
            std::unordered_map<std::string, std::int64_t> newIds;
            for (std::size_t at = 0; at < insertedNow.size(); at += 400) {
                const std::size_t n = std::min<std::size_t>(400, insertedNow.size() - at);
                Args args;
                for (std::size_t k = 0; k < n; ++k) args.emplace_back(insertedNow[at + k]->code);
                for (const Row& r : db.query("SELECT id, code FROM items WHERE code IN (" + itemImportPlaceholders(n) + ")", args))
                    newIds.emplace(r.text("code"), r.integer("id"));
            }
            try {
                db.transaction([&] {
                    StockEngine engine(db, ledger);
                    // The items' costing rows and balances in a few reads rather than a few per item.
                    StockDocument receipt;
                    receipt.kind = "stock_in";
                    receipt.doc_date = run.input.today;
                    receipt.warehouse_id = warehouse;
                    for (const ItemRowGroup* g : insertedNow) {
                        StockLine line;
                        line.item_id = newIds.at(g->code);
                        line.qty = g->openingQty;
                        receipt.lines.push_back(std::move(line));
                    }
                    engine.prefetchStockState(receipt);
                    std::vector<SqlStatement> statements;
                    for (const ItemRowGroup* g : insertedNow) {
                        StockMove move;
                        move.doc_date = run.input.today;
                        move.kind = "opening";
                        move.item_id = newIds.at(g->code);
                        move.qty = g->openingQty;
                        move.unit_cost = g->unitCost;
                        move.warehouse_id = *warehouse;
                        move.note = std::string(kImportedOpeningStockNote);
                        for (SqlStatement& s : engine.stockInSteps(move)) statements.push_back(std::move(s));
                    }
                    db.batch(statements);
                });
                for (const ItemRowGroup* g : insertedNow)
                    openingValueByItem[newIds.at(g->code)] += g->openingQty * g->unitCost;
            } catch (...) {
                run.log("لم يُسجَّل مخزون أول المدة لـ" + std::to_string(insertedNow.size()) +
                        " مادة من هذا الجزء: " + importErrorTextOf(std::current_exception()));
            }
        }
        run.setProgress(end);
    }
    run.outcome.counters.ok += inserted + updated;
    run.outcome.counters.updated += updated;
    run.outcome.counters.failed += failed;
    if (failed > 0) run.log("رُفض " + countText(static_cast<std::int64_t>(failed), kLinesNoun) + " — صحّح ما ذُكر لكلٍّ منها وأعد استيراد الملف");
    for (const auto& [group, items] : plan.unknownGroups())
        run.log("لا مجموعة باسم «" + group + "»: " + std::to_string(items.size()) +
                (plan.defaultGroupName().empty() ? std::string(" صنفاً بلا مجموعة — عرّفها ثم أعد الاستيراد")
                                                 : " صنفاً في «" + plan.defaultGroupName() + "» — عرّفها ثم انقلها إليها") +
                ": " + namedItemsText(items));
    run.setProgress(rows.size());
    if (!openingValueByItem.empty() && isPerpetualInventoryOf(*ledger.settings))
        postOpeningStockJournal(db, run.input.context, run.input.userId, run.input.today, openingValueByItem, run.outcome.log);
}

std::optional<std::int64_t> postOpeningStockJournal(DataGateway& gateway, const InventoryContext& context,
                                                    std::optional<std::int64_t> userId, const std::string& today,
                                                    const std::map<std::int64_t, double>& valueByItem,
                                                    std::vector<std::string>& log) {
    try {
        CostAdjustmentService costs(&gateway, context);
        std::map<std::int64_t, Halalas> byAccount;
        for (const auto& [itemId, value] : valueByItem) {
            const std::optional<std::int64_t> account = costs.inventoryAccountOf(itemId);
            if (!account) throw ValidationError(std::string(kStockAccountsMissing));
            byAccount[*account] += toHalalas(value);
        }
        AccountService accounts(&gateway, context.ledger);
        const std::optional<std::int64_t> opening = findOpeningBalanceAccount(accounts, context.ledger);
        if (!opening) throw ValidationError(missingOpeningAccountMessage(context.ledger));
        JournalVoucher voucher;
        voucher.doc_date = today;
        voucher.description = std::string(kImportedOpeningStockDescription);
        voucher.source_type = "opening";
        voucher.branch_id = context.ledger.currentBranchId();
        Halalas total = 0;
        for (const auto& [account, amount] : byAccount) {
            if (amount == 0) continue;
            JournalVoucherLine line{.account_id = account, .description = std::string(kImportedOpeningStockDescription)};
            if (amount > 0) line.debit = fromHalalas(amount);
            else line.credit = fromHalalas(-amount);
            voucher.lines.push_back(std::move(line));
            total += amount;
        }
        if (total == 0) return std::nullopt;
        JournalVoucherLine counter{.account_id = *opening, .description = std::string(kImportedOpeningBalancingLine)};
        if (total > 0) counter.credit = fromHalalas(total);
        else counter.debit = fromHalalas(-total);
        voucher.lines.push_back(std::move(counter));
        JournalService journals(&gateway, context.ledger);
        return journals.saveJournalVoucher(voucher, userId);
    } catch (...) {
        log.push_back("لم يُرحَّل قيد مخزون أول المدة: " + importErrorTextOf(std::current_exception()));
        return std::nullopt;
    }
}

}  // namespace tesvar
