#pragma once
// The item card's state: the item under edit with the text of every box, its seven tabs, the price pairs
// (before and including tax) and the item's taxes, the save with its checks, the delete or deactivation,
// the opening stock of a warehouse and the item's balances per warehouse.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/admin/tax_rates.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/catalogue/serial_entry_state.h"

namespace tesvar {

class DataGateway;

// "«v» مستعمَل في «name» (code)" for the first code or barcode of the item that another item carries as
// code or barcode; none when every value is its own.
std::optional<std::string> findDuplicateItemCode(DataGateway& db, const Item& item);
// A VAT rate the e-invoicing authority accepts: zero, or within 0.005 of 15 or of 5.
bool isAcceptedVatRate(double rate);
// The shortest decimal text with at least one digit after the point: 0 → "0.0", 15 → "15.0", 2.25 → "2.25".
std::string plainDecimal(double value);
// The price times (1 + rate / 100) for a rate above 0, worked exactly and rounded to halalas (10.10 at 15 % is
// 11.615 → 11.62); without a rate the price rounded to 2 decimals.
double priceWithTax(double price, double ratePercent);

struct ItemStockRow {
    std::int64_t warehouseId = 0;
    std::string warehouse;
    double qty = 0;
    double avgCost = 0;
};

struct CardWarehouse {
    std::int64_t id = 0;
    std::string name;
};

// What an action ended with: nothing, or a message (an error when `error`).
struct CardMessage {
    std::string text;
    bool error = false;
};

class ItemCardState {
public:
    ItemCardState(DataGateway& db, InventoryContext context, std::optional<Item> item, std::optional<std::int64_t> groupId);

    static constexpr std::string_view kTitle = "بطاقة مادة";
    static constexpr std::string_view kNew = "جديدة";
    static constexpr std::string_view kNameRequired = "اسم المادة مطلوب";
    static constexpr std::string_view kNoBalances = "لا توجد أرصدة لهذه المادة";
    static constexpr std::string_view kQtyRequired = "أدخل كمية أكبر من صفر";
    static constexpr std::string_view kWarehouseRequired = "اختر المستودع";
    static constexpr std::string_view kTaxLimit = "حتى 3 ضرائب للصنف الواحد";
    static constexpr std::string_view kNoOpeningRight = "لا تملك صلاحية تسجيل مخزون أول المدة";
    static constexpr std::string_view kOpeningNote = "بضاعة أول المدة";
    static const std::vector<std::string>& tabLabels();
    static const std::vector<std::string>& levelLabels();

    void loadItemCard();
    bool loaded() const { return loaded_; }
    std::string title() const;
    int tab() const { return tab_; }
    void selectTab(int tab) { tab_ = tab; }

    Item& item() { return item_; }
    const Item& item() const { return item_; }
    // The text of a box by its field: code, name, name_lat, brand, shelf, drawer, min_qty, max_qty, reorder_qty,
    // gift_qty, gift_per, description, notes, barcode1..6, factor2..6, profit_rate, tax_rate, consume_qty,
    // price1..7 (level prices of unit 1), uprice<n>_<L> (unit n at level L), ucost<n> (purchase price of unit n).
    std::string box(const std::string& field) const;
    void setBox(const std::string& field, const std::string& text);
    bool hasBox(const std::string& field) const { return boxes_.count(field) > 0; }
    // Creates a unit price or purchase price box the first time it is shown.
    void ensurePriceBox(const std::string& field);

    // Prices with and without tax.
    double cardTaxRate() const;
    // The including-tax text of a before-tax box; and the before-tax text for a typed including-tax text.
    std::string withTaxText(const std::string& field) const;
    void setWithTaxText(const std::string& field, const std::string& typed);
    std::string taxLine() const;
    std::string unitColumnHeading(int unit) const;
    std::string gridNote() const;

    // Taxes.
    const std::vector<TaxRate>& taxRates() const { return taxRates_; }
    bool exempt() const;
    void setExempt(bool on);
    // Selects or deselects a tax chip; the refusal text when a fourth one is asked for.
    std::optional<std::string> toggleTax(std::int64_t id);

    // General tab.
    const Rows& groups() const { return groups_; }
    void chooseGroup(std::optional<std::int64_t> groupId);
    const std::vector<std::string>& unitNames() const { return unitNames_; }
    const std::vector<WarrantyPolicy>& warrantyPolicies() const { return policies_; }
    const std::optional<std::string>& fabricName() const { return fabricName_; }
    void chooseFabric(const Item& fabric);
    void clearFabric();

    bool showsFabric() const { return flag("tailor.fabric"); }
    // Stock items other than this one, for the fabric a garment consumes.
    std::vector<Item> searchFabricItems(const std::string& text);
    bool showsBrands() const { return flag("product.enable_brands"); }
    bool showsDescription() const { return flag("product.show_description"); }
    bool showsTaxRateBox() const { return flag("product.enable_tax_pricing"); }
    bool taxEnabled() const { return flag("tax.enabled", true); }
    const InventoryContext& context() const { return context_; }
    bool canEdit() const { return context_.allowed("items.edit"); }
    bool canSeeCost() const { return context_.allowed("cost.view"); }
    bool canCorrectStock() const { return context_.allowed("stock.take.close"); }

    // Validates, copies the boxes into the item and saves it; the refusal or error when not saved.
    std::optional<CardMessage> saveItemCard();
    // A text typed in a box of the card and not saved: it differs from what the box showed when the card
    // opened or was last saved (false for a user who may not edit).
    bool hasTypedChanges() const;
    // Deletes the item; the refusal text naming its first use when it is kept.
    std::optional<std::string> deleteItem();
    void deactivateItem();
    std::string deleteQuestion() const;
    std::string keepDialogTitle() const;
    std::string keepDialogBody() const;
    std::string deactivatedText() const;

    // Opening stock.
    const std::vector<CardWarehouse>& warehouses() const { return warehouses_; }
    std::optional<std::int64_t> openingWarehouse;
    std::string openingQty = "0";
    std::string openingCost;
    std::string openingDate;
    const std::string& openingMessage() const { return openingMessage_; }
    // Records the quantity into the chosen warehouse through the stock engine, in one transaction with its
    // audit row; a new item is saved first. The refusal or error, or none with the message set.
    std::optional<CardMessage> recordOpeningStock();

    const std::vector<ItemStockRow>& stockRows() const { return stockRows_; }
    void reloadStockRows();
    // After a balance correction: the item's cost figures read again, every other edit kept.
    void refreshCosts();

private:
    void fillBoxes();
    void recomputeRate();
    bool flag(std::string_view key, bool fallback = false) const;
    DataGateway& db_;
    InventoryContext context_;
    Item item_;
    std::string storedName_;
    bool loaded_ = false;
    int tab_ = 0;
    std::map<std::string, std::string> boxes_;
    std::map<std::string, std::string> filledBoxes_;  // the boxes as shown when opened or last saved
    // With «أسعار البيع شاملة الضريبة» on, a sale price is stored with its tax (what the customer pays, as
    // the cashier and the documents read it): the price boxes still show the price before tax, and this
    // holds the price with tax as typed or stored, so 115 stays 115 and not 100 × 1.15 read back.
    std::map<std::string, double> inclusive_;
    bool salePricesIncludeTax() const;
    static bool isSalePriceField(const std::string& field);
    std::string proposedCode_;
    Rows groups_;
    std::vector<std::string> unitNames_;
    std::vector<WarrantyPolicy> policies_;
    std::vector<TaxRate> taxRates_;
    std::vector<CardWarehouse> warehouses_;
    std::vector<ItemStockRow> stockRows_;
    std::optional<std::string> fabricName_;
    std::string openingMessage_;
};

}  // namespace tesvar
