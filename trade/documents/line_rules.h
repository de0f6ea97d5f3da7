#pragma once
// How a catalogue item becomes a line of a trading document: the unit it takes, the price or cost it
// carries, the code it shows, when a repeated item adds to the line it already has, the buy-N-get-M gift line
// that follows a paid line, the locked dates, and the lines that carry no value. Pure rules over the record,
// so the document editor, the point of sale and the restaurant grid share them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

// The note that marks a free gift line.
inline constexpr std::string_view kGiftNote = "هدية";

// Unit N's name (unit 1's for a number outside 2..6 or a unit without a name) and factor (1 outside 2..6,
// and for a factor not above 0).
std::string itemUnitNameOf(const Item& item, int unit);
double itemUnitFactorOf(const Item& item, int unit);

// The item's default unit when it is one of its defined units, else 1.
int itemDefaultUnitIndex(const Item& item);
// The first defined unit (1..6) whose name is exactly the given one; 1 when none is.
int itemUnitIndexByName(const Item& item, std::string_view unitName);
// The stored unit price of the level (else of level 1) when above 0; else the level price × the factor.
double itemUnitPrice(const Item& item, int unit, int priceLevel);
// The stored unit cost when above 0, else last_cost × the factor.
double unitCostForGrid(const Item& item, int unit);
// The trimmed first barcode, else the item's code.
std::string itemLineCode(const Item& item);

// The shared line grid's pricing: its level, whether its prices include tax, and its own price function
// (none, or a function giving none, falls back to the item's unit price).
struct LineGridPricing {
    int priceLevel = 1;
    bool pricesIncludeTax = false;
    std::function<std::optional<double>(const Item&, int unit)> priceOf;
};
// The unit price a new line takes; a tax-inclusive listed price loses its VAT and the given excise together.
double unitPriceBeforeTax(const LineGridPricing& grid, const Item& item, int unit, double exciseRate = 0);

// The price a new line of the kind starts with: the unit price on the sales side, the unit cost for
// purchases and stock notes, 0 for a transfer.
double linePriceForKind(std::string_view kind, const Item& item, int unit, int priceLevel);

bool isGiftLine(const DocumentLine& line);
// The first gift line of the same item and unit name; -1 when there is none.
int findGiftLineIndex(const std::vector<DocumentLine>& lines, const DocumentLine& line);
// Keeps the gift line of the paid line at `index` in step with its quantity (inserting it right after the
// paid line, updating or removing it).
void syncGiftLine(std::vector<DocumentLine>& lines, std::size_t index, const std::optional<Item>& item);

// What adding an item needs of its editor.
struct LineEntry {
    const LedgerSettings* settings = nullptr;  // sales.add_method, tax.enabled, tailor.fabric
    bool taxOn = false;                        // the editor's tax switch, for the stock notes
    double qty = 1;
    std::optional<int> unit;
};
// Adds the item to the document: merged into a line of the same item and unit name when the setting
// sales.add_method is "increase_qty" (not for a tailoring line), else appended as a new line; the gift line
// follows for sales, quotes and sales orders, also after a merge. Returns the index of the line.
std::size_t addItemAsDocumentLine(TradeDocument& document, const Item& item, const LineEntry& entry);
// A sale in tailoring mode whose item uses another item's cloth.
bool isTailorFabricLine(std::string_view kind, const LedgerSettings& settings, const Item& item);

// system.lock_date as a "yyyy-MM-dd" date, none when it is empty or unreadable.
std::optional<std::string> lockDate(const LedgerSettings& settings);
// A date on or before the lock date is locked.
bool isDateLocked(const LedgerSettings& settings, std::string_view date);

// The lines with an item, a quantity above 0 and a value that rounds to no halala (isZeroAmount).
std::vector<DocumentLine> zeroValueLines(const std::vector<DocumentLine>& lines);

}  // namespace tesvar
