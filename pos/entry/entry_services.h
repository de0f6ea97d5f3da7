#pragma once
// What the cashier's entry needs from the company file and what it does to the cart around each item:
// the look-ups (exact code or barcode, the text search, the code-prefix list, stock figures), the reading of
// scans no item carries (medicine packs, weighing-scale labels), the two ways an item becomes a line (the
// entry row's and the cashier's own), the unit cost kept for the profit figure, the add-on groups, and the
// two writes back to the catalogue (a line's name and price, a unit's barcode), each re-testing its right.
//
// EntryLookups only reads and may run on a worker; CashierAdditions changes the cart and runs where the
// cart lives (the UI thread).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/catalogue/serial_entry_state.h"
#include "inventory/catalogue/unit_barcode.h"
#include "pos/addons/addons_picker_state.h"
#include "pos/entry/entry_cart.h"
#include "pos/entry/scale_label.h"

namespace tesvar {

class DataGateway;

// The settings and screen values an addition reads.
struct EntrySettings {
    int priceLevel = 1;
    bool taxEnabled = true;
    bool pricesIncludeTax = false;  // tax.price_includes and tax.enabled both on
    std::string addMethod = "increase_qty";
    bool tailorFabric = false;
    bool enableSerials = true;
    std::string costMethod = "weighted";
    std::optional<std::int64_t> warehouseId;
    ScaleLabelFormat scale;
};
EntrySettings entrySettingsFrom(const LedgerSettings& settings, int priceLevel, std::optional<std::int64_t> warehouseId);

// The most rows the code-prefix list returns.
inline constexpr int kCodePrefixLimit = 200;

// A scan the item look-up does not know that the cashier consumed: a pack or a weighed item to add, or a
// refusal to show.
struct SpecialScan {
    enum class Kind { pack, scale, refusal };
    Kind kind = Kind::refusal;
    Item item;
    double quantity = 1;
    std::optional<DrugPack> pack;
    std::string message;
};

inline constexpr std::string_view kPackDispensedBefore = "هذه العلبة صُرفت من قبل ({})";
inline constexpr std::string_view kScaleCodeShared = "رمز الميزان «{}» يحمله أكثر من صنف — صحّحه في دليل المواد";
inline constexpr std::string_view kScaleCodeUnknown =
    "ملصق ميزان: الصنف «{}» غير مسجّل. إن كانت علبةً عاديةً فسجّل باركودها كاملاً في بطاقة الصنف.";
// The text with its "{}" replaced by the value.
std::string fillText(std::string_view pattern, std::string_view value);

class EntryLookups {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    EntryLookups(DataGateway* gateway, InventoryContext context);

    BarcodeMatches findItemsByBarcode(std::string_view text) const;
    std::vector<Item> searchItems(std::string_view text, int securityLevel, std::optional<int> limit = std::nullopt) const;
    // Active items whose code or a barcode begins with the text, in code order, within the user's security
    // level, at most kCodePrefixLimit.
    std::vector<Item> searchItemsByCodePrefix(std::string_view text) const;
    std::map<std::int64_t, double> stockByItems(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> warehouseId) const;
    std::optional<Item> getItemById(std::int64_t id) const;
    // The excise part of the item's active taxes.
    double exciseRateOf(const Item& item) const;
    // The one unit cost rule: last or max cost when above 0 under those methods, else the warehouse
    // average when above 0, else the item's average.
    double lineCostFor(std::int64_t itemId, std::string_view method, std::optional<std::int64_t> warehouseId) const;
    double averageCostOf(std::int64_t itemId, std::optional<std::int64_t> warehouseId) const;
    // Packs and scale labels; none when the normal look-up should go on.
    std::optional<SpecialScan> resolveSpecialScan(std::string_view text, const ScaleLabelFormat& scale) const;

    DataGateway& gateway() const { return *gateway_; }
    const InventoryContext& context() const { return context_; }

private:
    DataGateway* gateway_;
    InventoryContext context_;
};

// The first choice sets the line's quantity, appends its labels to the note and adds its extra price; every
// further choice becomes a line of the same item and unit at the base price plus its own extra. With prices
// counting tax-inclusive an extra is listed with its tax, so it is taken back before tax as a price is.
void applyAddonChoices(GridLines& lines, std::size_t index, const std::vector<AddonChoice>& choices,
                       bool pricesIncludeTax = false);

// The dialogs an addition may open; an empty function is a dialog closed without a result.
struct EntryDialogs {
    std::function<std::optional<std::vector<std::string>>(const DocumentLine& line, int count, bool required)> serials;
    std::function<std::optional<WarrantySerialResult>(const DocumentLine& line, const std::vector<WarrantyPolicy>& policies,
                                                      std::optional<std::int64_t> policyId, int count, bool required)>
        warranty;
    std::function<std::optional<std::vector<AddonChoice>>(const Item& item, const std::vector<AddonGroup>& groups, double qty)> addons;
    std::function<void(const std::string& text, bool error)> toast;
};

class CashierAdditions {
public:
    CashierAdditions(const EntryLookups& lookups, EntryCart& cart, EntrySettings settings, EntryDialogs dialogs);

    EntrySettings& settings() { return settings_; }
    EntryDialogs& dialogs() { return dialogs_; }

    // The entry row's addition: merged into the first line of the same item and unit (a quantity not above 0
    // counts as 1 there too) unless the item is a tailoring garment; a new line takes the unit price before
    // tax (or the given price) and the item's VAT and excise. Then the after-add steps. Returns the line.
    std::size_t addItemToLines(const Item& item, double quantity = 1, std::optional<double> price = std::nullopt,
                               std::optional<int> unit = std::nullopt, std::optional<std::string> chosenUnitName = std::nullopt);
    // The cashier's own addition (product grid, packs, scale labels): merged only under "increase_qty".
    std::size_t addItemFromCashier(const Item& item, double quantity = 1, std::optional<int> unit = std::nullopt);
    // A pack or a weighed item joins the cart; a refusal is shown. Always consumes the scan.
    void applySpecialScan(const SpecialScan& scan);

    // The cost cache of every line's item, by the same rule as a new line.
    void refreshCartCosts();
    std::vector<AddonGroup> addonGroupsForItem(std::int64_t itemId, std::optional<std::int64_t> groupId) const;
    // The excise percent of the item's taxes, looked up once per item for the cart.
    double exciseRateFor(const Item& item);
    bool isTailorGarment(const Item& item) const;

    // Writes the line's name and price (tax-inclusive when prices include tax) to the item card at the
    // screen's price level and unit; the error text, or none. Needs "items.edit".
    std::optional<std::string> saveLineToItemCard(const DocumentLine& line);
    // Sets barcode<unit> of the item, refusing a barcode another item carries; audited "item_barcode";
    // every line of the item takes the new code. Needs "pos.barcode_edit".
    std::optional<std::string> saveItemBarcode(std::int64_t itemId, int unit, std::string_view barcode);

private:
    void afterGridAdd(const Item& item, std::size_t index);
    void editLineSerials(std::size_t index);
    void editLineWarranty(const Item& item, std::size_t index);
    double exciseOf(const Item& item);
    void remember(const Item& item);
    std::size_t appendLine(const Item& item, int unit, double quantity, std::optional<double> price, double excise);

    const EntryLookups& lookups_;
    EntryCart& cart_;
    EntrySettings settings_;
    EntryDialogs dialogs_;
};

inline constexpr std::string_view kItemCardItemMissing = "الصنف غير موجود";
inline constexpr std::string_view kItemCardSaveFailed = "تعذّر الحفظ في بطاقة الصنف: ";

}  // namespace tesvar
