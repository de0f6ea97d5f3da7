#pragma once
// The rules of the cashier's two line dialogs, without widgets: the line edit form (name, unit barcode,
// price before and after tax, discount, note, tax exemption, fabric, the item-card write-back) and what its
// save writes into the line; the tailoring fabric form (fabric rows, metres per garment, the whole-line and
// shortage figures, confirm). The fabrics they show are read from the company file by line_fabrics.h.
//
// Price and discount go through the cashier's LineChangeGate, so the dialog tests the same rights, holds the
// discount to the same ceiling and writes the same audit rows as the grid's cells.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pos/checkout/line_fabrics.h"
#include "accounting/common/ledger_context.h"
#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "trade/grid/line_change_gate.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kItemCardBoxLabel = "احفظ الاسم وسعر البيع في بطاقة الصنف";
inline constexpr std::string_view kWriteMetres = "اكتب أمتار الثوب";
inline constexpr std::string_view kCustomerFabric = "قماش الزبون";
inline constexpr std::string_view kDefaultFabricUnit = "متر";

// One warehouse's balance of the line's item.
struct WarehouseBalance {
    std::int64_t warehouseId = 0;
    std::string name;
    double qty = 0;
    bool operator==(const WarehouseBalance&) const = default;
};

// What the caller gives the line edit dialog.
struct LineEditInput {
    std::optional<Item> item;      // the line's item when it could be loaded
    double stock = 0;              // in the grid's warehouse
    bool discountDisabled = false; // pos.disable_discount
    bool pricesIncludeTax = false; // tax on and prices entered including tax
    std::string itemCardLabel = std::string(kItemCardBoxLabel);
    // The item-card write-back (with items.edit); empty: not offered. Its error text or none.
    std::function<std::optional<std::string>(const DocumentLine&)> itemCardSave;
    // The unit barcode change (with pos.barcode_edit, a line with an item); empty: not offered.
    std::function<std::optional<std::string>(int unit, const std::string& barcode)> barcodeChange;
    std::optional<LineFabric> fabric;  // loadLineFabric of the line
    // The item's balance per warehouse; none: no panel (no item, a service, no company file).
    std::optional<std::vector<WarehouseBalance>> balances;
    std::optional<std::int64_t> warehouseId;  // the grid's warehouse, marked in the panel
    const LineChangeGate* gate = nullptr;  // none: price and discount are written as typed (no gate)
};

// The outcome of a save.
struct LineEditSave {
    bool closed = false;                // the line was written; the dialog closes with true
    std::optional<std::string> error;   // shown as an error toast
};

class LineEditForm {
public:
    LineEditForm(const DocumentLine& line, LineEditInput input);

    const LineEditInput& input() const { return input_; }
    const DocumentLine& original() const { return line_; }

    // ---- The texts, as the fields hold them ----
    std::string nameText, barcodeText, priceText, priceWithTaxText, discountText, noteText, fabricMetresText;
    bool discountFixed = false;
    bool itemCardTicked = false;

    int unitNumber() const { return unit_; }
    const std::string& openingBarcode() const { return openingBarcode_; }
    bool exempt() const { return exempt_; }
    const std::optional<LineFabric>& fabric() const { return fabric_; }

    // A typed price before tax rewrites the price with tax (and the other way round), when it parses.
    void typePrice(const std::string& text);
    void typePriceWithTax(const std::string& text);
    void setExempt(bool exempt);
    // A fabric chosen in the fabric dialog: (fabric, metres per garment); the metres field shows the line's.
    void chooseFabric(const LineFabric& fabric, double metresPerGarment);
    // A metres chip: number × garments.
    void pickMetresPerGarment(double metres);

    // ---- Derived ----
    double effectiveVatRate() const;
    double appliedRate() const { return exempt_ ? 0 : effectiveVatRate(); }
    double taxFactor() const;
    double garments() const;  // quantity × factor, 1 when not above 0
    std::optional<std::int64_t> itemId() const;
    bool showsBarcode() const;
    bool showsExempt() const { return effectiveVatRate() > 0; }
    bool showsItemCard() const { return input_.itemCardSave && itemId().has_value(); }
    // The metres per garment typed in the fabric box (0 when not a number), for the fabric dialog.
    double fabricMetresPerGarment() const;

    // The save, in its order: rights first (nothing changes without them), the barcode, then name, fabric,
    // price, discount, note and VAT into `line`, then the item card. A refusal leaves `line` as it was.
    LineEditSave save(DocumentLine& line);

private:
    DocumentLine line_;
    LineEditInput input_;
    int unit_ = 1;
    std::string openingBarcode_;
    bool exempt_ = false;
    std::optional<LineFabric> fabric_;
};

// The garment chip captions: 3, 3.5, 4, 4.5.
const std::vector<double>& garmentMetreChips();
// "3", "3.5": no decimals when whole, else up to three without trailing zeros.
std::string metresCaption(double metres);
// The metres typed: trimmed, "٫" and Arabic-Indic digits read, grouping commas dropped; none when it is no
// number or negative.
std::optional<double> parseMetres(const std::string& text);

class FabricChoiceForm {
public:
    FabricChoiceForm(std::optional<std::int64_t> fabricId, double metresPerGarment, double garments);

    std::string metresText;
    const std::vector<FabricOption>& rows() const { return rows_; }
    void setRows(std::vector<FabricOption> rows) { rows_ = std::move(rows); }
    std::optional<std::int64_t> selected() const { return selected_; }
    void select(std::int64_t id) { selected_ = id; }
    // A fabric picked with "قماشٌ آخر…": selected and kept among the chips.
    void addOther(std::int64_t id);
    // The ids to load: the passed fabric, the selected one and the added ones, without repeats.
    std::vector<std::int64_t> idsToLoad() const;

    std::optional<double> metres() const { return parseMetres(metresText); }
    double garmentsUsed() const { return garments_ > 0 ? garments_ : 1; }
    std::optional<double> lineMetres() const;
    std::string unit() const;
    bool chipMarked(double metres) const;
    bool customerFabricMarked() const;
    // "للسطر كلِّه (3): 12 متر", when metres are given and the garments differ from 1 (`unitText`: the unit
    // as shown, unit() when empty).
    std::optional<std::string> wholeLineText(const std::string& unitText = {}) const;
    // "المتاح من «…» 10 متر", when the line's metres exceed the selected fabric's stock.
    std::optional<std::string> shortageText(const std::string& unitText = {}) const;
    bool done() const { return done_; }
    // "تمّ": (fabric, metres per garment); "اكتب أمتار الثوب" without metres; none once done.
    std::optional<std::variant<std::pair<std::optional<std::int64_t>, double>, std::string>> confirm();

private:
    const FabricOption* selectedRow() const;

    std::optional<std::int64_t> passed_, selected_;
    std::vector<std::int64_t> extra_;
    double garments_;
    std::vector<FabricOption> rows_;
    bool done_ = false;
};

}  // namespace tesvar
