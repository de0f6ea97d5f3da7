#pragma once
// The item cost adjustment: a new unit cost for an item revalues its whole stock (or, for the stock take,
// one warehouse's) without moving any quantity — the warehouse averages and the open cost layers take the
// new cost, the item's average follows (and its last or highest cost under that cost policy) — and under
// perpetual inventory the change in stock value is posted between the item's inventory account and the
// stock differences account.
//
// Accounts: the inventory side is the item's own inventory account, else its group's, else the setting
// acc.inventory (code 1232), as the document postings resolve it, so the inventory accounts keep matching
// the stock valuation. Rights and dates: the adjustment needs "items.edit" and a date after the lock date.
// One adjustment is one transaction: a refusal or a failure leaves stock, layers, item costs and the ledger
// as they were.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_statement.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/stock/stock_engine.h"
#include "inventory/stock/stock_texts.h"
#include "inventory/warehouses/state_toast.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kNegativeCost = kNegativeCostText;
inline constexpr std::string_view kItemMissing = kItemMissingText;
inline constexpr std::string_view kStockAccountsMissing =
    "حسابُ المخزون أو «فروقات الجرد» غير موجود في الشجرة — اضبطهما في «الحسابات الافتراضية»";
inline constexpr std::string_view kCardReason = "من بطاقة الصنف";

struct CostAdjustOptions {
    std::optional<std::string> date;  // of the journal, "yyyy-MM-dd"; today when none
    // Given: the statements are appended here and nothing is run, no journal and no audit row written.
    std::vector<SqlStatement>* statements = nullptr;
    std::optional<std::int64_t> warehouseId;  // revalue this warehouse only
    // The stock engine of the caller's save, when it costs documents after the revaluation: they then see
    // the new cost. None: an engine of the adjustment's own.
    StockEngine* engine = nullptr;
};

// The statements that revalue an item and the change in stock value they make (the stock engine's).
using ItemRevaluation = StockRevaluation;

// A change in the stock value of one item, for a journal between the inventory and the stock differences.
struct StockValueChange {
    std::int64_t itemId = 0;
    double change = 0;  // positive: the stock is worth more
};

class CostAdjustmentService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway. Journals are numbered with
    // the settings' device.code and branch.code.
    CostAdjustmentService(DataGateway* gateway, InventoryContext context);
    ~CostAdjustmentService();

    // Returns the change in stock value. Refusals are ValidationError.
    double adjustItemCost(std::int64_t itemId, const std::string& reason, std::optional<std::int64_t> userId,
                          double newCost, const CostAdjustOptions& options = {});
    // The stock engine's revaluation (the given engine's, else one of the adjustment's own); refuses a
    // negative cost or a missing item with ValidationError.
    ItemRevaluation revalueItemCost(std::int64_t itemId, double newCost, std::optional<std::int64_t> warehouseId,
                                    StockEngine* engine = nullptr);
    // What adjustItemCost would change the stock value by in every warehouse (the revaluation's change), read
    // only.
    double previewCostChange(std::int64_t itemId, double newCost);
    // Posts the journal, or refuses when an account is missing; nothing for a change of half a halala or less.
    void postCostAdjustmentJournal(const std::string& date, const std::string& description, std::int64_t itemId,
                                   std::optional<std::int64_t> userId, double change);
    // One automatic journal for stock value changes of any number of items (the cost adjustment's, a stock
    // take's): per inventory account (the item's, its group's, else acc.inventory) the net change of its items,
    // debited when positive, and the opposite of their sum on acc.stock_diff, every line rounded once to
    // halalas so the journal balances exactly. Refuses a locked date and missing accounts; none when every
    // line rounds to 0.00 (no journal, no number). Runs in the caller's transaction where there is one.
    std::optional<std::int64_t> postStockValueJournal(const std::string& date, const std::string& description,
                                                      std::string_view sourceType, std::optional<std::int64_t> sourceId,
                                                      std::optional<std::int64_t> userId,
                                                      const std::vector<StockValueChange>& changes);
    // The account of the setting's code (the fallback code when the setting is missing or empty), or none.
    std::optional<std::int64_t> defaultAccountId(std::string_view settingKey, std::string_view fallbackCode);
    // The inventory account of an item: its own, its group's, else acc.inventory.
    std::optional<std::int64_t> inventoryAccountOf(std::int64_t itemId);

private:
    DataGateway& db_;
    InventoryContext context_;
};

// The cost shown for an item: last_cost under the policy "last", max_cost under "max", else avg_cost.
double itemCostByPolicy(const Item& item);

// The item card's cost price row ("سعر التكلفة") and the button beside it.
struct ItemCostRow {
    static constexpr std::string_view kLabel = "سعر التكلفة";
    static constexpr std::string_view kButton = "تعديل سعر التكلفة";
    // None for an unsaved item or without "cost.view".
    static std::optional<ItemCostRow> of(const Item& item, const InventoryContext& context);
    std::string value;  // formatAmount(cost) " / " unit (the view translates the unit)
    bool canAdjust = false;  // "items.edit"
};

// The dialog that takes the new cost, as plain state.
class CostAdjustDialogState {
public:
    static constexpr std::string_view kCancel = "إلغاء";
    static constexpr std::string_view kApply = "تعديل";

    // quantity: the sum of the card's stock rows; preview: the change for a new cost (the service's rule).
    CostAdjustDialogState(const Item& item, double quantity, bool perpetual, std::function<double(double)> preview = {});

    const Item& item() const { return item_; }
    std::string title() const;      // "تعديل سعر التكلفة — " name
    std::string fieldLabel() const; // "التكلفة الجديدة (" unit ")"
    std::string text;               // the field; starts with the current cost, four decimals, trailing zeros cut
    std::string stockLine() const;  // "الكمية في المخازن: … · التكلفة الحالية: …"
    // "فرق قيمة المخزون: …" while the text is a number and the quantity above 0, else none.
    std::optional<std::string> differenceText() const;
    bool differenceNegative() const;
    std::string note() const;
    // The number of the field when it is one of 0 or more (the apply button's rule).
    std::optional<double> newCost() const;
    bool canApply() const { return newCost().has_value(); }

    // The toast after a successful adjustment: "عُدّلت تكلفةُ " name " إلى " amount.
    std::string doneText(double cost) const;

private:
    std::optional<double> typed() const;
    Item item_;
    double quantity_;
    bool perpetual_;
    std::function<double(double)> preview_;
};

}  // namespace tesvar
