#pragma once
// A bill of materials: the recipe of one run — which materials and how much of each go in, which expenses
// one run carries, which catalogue item comes out and how many units. Saving one moves no stock; stock and
// ledger change only when a production order runs it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

inline constexpr std::string_view kBomMaterial = "material";
inline constexpr std::string_view kBomDirect = "direct";
inline constexpr std::string_view kBomIndirect = "indirect";

struct BomLine {
    std::optional<std::int64_t> itemId;  // material lines; none on expense lines
    std::string itemName;                // the material's name from the items table; not stored
    double qty = 0;                      // material used by one run; 1 on expense lines
    std::string kind = std::string(kBomMaterial);
    double cost = 0;  // value of an expense line for one run; 0 on material lines
    std::optional<std::int64_t> accountId;
    std::optional<std::string> note;  // the description of an expense line

    bool isMaterial() const { return kind == kBomMaterial; }
};

struct BillOfMaterials {
    std::optional<std::int64_t> id;  // none until saved
    std::string code;
    std::string name;
    std::optional<std::int64_t> itemId;  // the product
    std::string itemName;                // not stored
    double outQty = 1;
    double divideFactor = 1;
    double fixedCost = 0;
    std::optional<std::string> notes;
    std::vector<BomLine> lines;
};

struct BomCostEstimate {
    double materials = 0;
    double expenses = 0;
    double total = 0;
    double unitCost = 0;
};

// Rows of "SELECT b.*, i.name AS item_name …" and "SELECT l.*, i.name AS item_name …": a missing number
// reads 0, a missing text "", a null item or account stays null, a null line kind reads "material".
BillOfMaterials bomFromRow(const Row& row);
BomLine bomLineFromRow(const Row& row);

std::vector<BomLine> bomMaterialLines(const BillOfMaterials& bom);
// Every line that is not a material: direct and indirect expenses.
std::vector<BomLine> bomExpenseLines(const BillOfMaterials& bom);
// The expense lines' values plus the fixed expenses.
double bomExpensesPerRun(const BillOfMaterials& bom);
// The split factor as it counts: 1 when it is not above 0.
double effectiveDivideFactor(double divideFactor);
// Stock units one run yields: output quantity × split factor.
double bomOutputPerRun(const BillOfMaterials& bom);
// (materials + expenses) ÷ output, 0 when the output is not above 0.
BomCostEstimate bomCostEstimate(double materials, double expenses, double output);

// The label of a line kind on the card: "مادة أولية", "نفقة مباشرة" or "نفقة غير مباشرة".
std::string bomLineKindLabel(std::string_view kind);

// Why a bill may not be saved or run, or none. A product among its own materials would feed each run from
// its own output; a material quantity or output quantity that is not above 0, or an expense below 0, would
// turn a run into one that adds materials to stock or receives nothing for what it consumed. (A split
// factor that is not above 0 is no fault: it counts and is stored as 1.)
std::optional<std::string> bomContentProblem(const BillOfMaterials& bom);

}  // namespace tesvar
