#pragma once
// The catalogue item: one row of `items` with its rows in the three price tables, the unit model (up to six
// units with conversion factors and barcodes) and the small operations many callers share.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

struct Item {
    std::optional<std::int64_t> id;  // none or 0: not stored yet
    std::string code;
    std::string name;
    std::optional<std::string> name_lat;
    std::optional<std::int64_t> group_id;
    std::string item_type = "stock";
    std::string unit1 = "قطعة";
    std::optional<std::string> barcode1;
    std::optional<std::string> brand;
    std::vector<std::int64_t> tax_ids;
    std::optional<std::string> unit2;
    double factor2 = 0;
    std::optional<std::string> barcode2;
    std::optional<std::string> unit3;
    double factor3 = 0;
    std::optional<std::string> barcode3;
    std::optional<std::string> unit4;
    double factor4 = 0;
    std::optional<std::string> barcode4;
    std::optional<std::string> unit5;
    double factor5 = 0;
    std::optional<std::string> barcode5;
    std::optional<std::string> unit6;
    double factor6 = 0;
    std::optional<std::string> barcode6;
    bool factor_variable = false;
    std::int64_t default_unit = 1;
    double tax_rate = 15;
    std::string pricing_policy = "fixed";
    std::string cost_policy = "weighted";
    double profit_rate = 0;
    double min_qty = 0;
    double max_qty = 0;
    double reorder_qty = 0;
    double gift_qty = 0;
    double gift_per = 0;
    bool has_expiry = false;
    bool has_serial = false;
    bool force_serial_in = false;
    bool force_serial_out = false;
    bool is_assembly = false;
    std::optional<std::int64_t> sales_account_id;
    std::optional<std::int64_t> purchase_account_id;
    std::optional<std::int64_t> cogs_account_id;
    std::optional<std::int64_t> inventory_account_id;
    // Per base unit. Written by the stock engine, the cost adjustment and production; an item save inserts
    // them for a new item and never writes them back over an existing one.
    double avg_cost = 0;
    double last_cost = 0;
    double max_cost = 0;
    std::optional<std::string> description;
    std::optional<std::string> image_path;
    bool has_warranty = false;
    std::optional<std::int64_t> warranty_policy_id;
    std::optional<std::int64_t> consume_item_id;
    double consume_qty = 0;
    bool show_in_pos = true;
    std::int64_t pos_sort = 0;
    std::int64_t security_level = 0;
    bool is_active = true;
    std::optional<std::string> notes;
    std::optional<std::string> shelf;
    std::optional<std::string> drawer;

    // Price level (1..7) → price of one base unit.
    std::map<int, double> levelPrices;
    // Unit number → (price level → price of one such unit).
    std::map<int, std::map<int, double>> unitPrices;
    // Unit number → cost of one such unit.
    std::map<int, double> unitCosts;

    bool isNew() const { return !id || *id == 0; }
    // Unit k (1..6): its name, factor (1 for unit 1) and barcode.
    std::optional<std::string> unitName(int unit) const;
    double unitFactor(int unit) const;
    const std::optional<std::string>& barcode(int unit) const;
};

// The six barcode columns, barcode1 to barcode6.
const std::array<std::string_view, 6>& itemBarcodeColumns();

Item itemFromRow(const Row& row);
// The 60 columns of an INSERT or UPDATE of `items`, in the order of an INSERT, without `id`.
ValueMap itemToRow(const Item& item);
// The columns an update of an existing item writes: itemToRow without the three costs, which belong to the
// stock engine; writing back the figures read when a card opened would undo every receipt saved meanwhile.
ValueMap itemToUpdateRow(const Item& item);

// The level price, else the level-1 price, else 0.
double itemPriceForLevel(const Item& item, int level);
// 1, then each of 2..6 whose trimmed unit name is not empty.
std::vector<int> itemUnitNumbers(const Item& item);
// price / (1 + rate / 100) for a rate above 0, else the price; rounded to 4 decimals.
double priceExcludingTax(double price, double ratePercent);

// The number of the first defined unit whose trimmed barcode equals the trimmed text; none for an empty text.
std::optional<int> unitForBarcode(const Item& item, std::string_view text);

// A weighing-scale label read: the item code and the quantity.
struct ScaleBarcode {
    std::string code;
    double quantity = 0;
    bool operator==(const ScaleBarcode&) const = default;
};
// The code and quantity of a scale label: prefix, code digits, quantity digits (the last fractionDigits of
// them decimals), optionally one check digit; digits only. None for anything else, for an empty prefix, an
// impossible split or a quantity that is not above 0.
std::optional<ScaleBarcode> parseScaleBarcode(std::string_view text, int fractionDigits, std::string_view prefix,
                                              int quantityDigits, int codeDigits);

}  // namespace tesvar
