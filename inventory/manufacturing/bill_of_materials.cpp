/*
 * Converts bill and line rows into records and holds the arithmetic and content rules that other
 * code applies to them, without touching the database. Costs flow from the lines: expense lines
 * and the fixed cost add up to the expenses of a run, output quantity and split factor give its
 * yield, and bomCostEstimate combines both with a materials total supplied by the caller. Whether
 * a line is a material or an expense rests on its kind alone, through isMaterial.
 */
#include "inventory/manufacturing/bill_of_materials.h"

#include "core/format/numbers.h"

namespace tesvar {

namespace {

// Null means no reference; a stored value that cannot be read as a number becomes 0, which still
// counts as a set id.
std::optional<std::int64_t> optionalId(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v.loose());
}

std::optional<std::string> optionalText(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.toText();
}

std::string lineName(const BomLine& line) {
    return line.isMaterial() ? line.itemName : line.note.value_or("");
}

}  // namespace

// Fills the header only; lines stays empty until the caller adds the line rows.
BillOfMaterials bomFromRow(const Row& row) {
    BillOfMaterials b;
    b.id = row.integer("id");
    b.code = row["code"].isNull() ? "" : row.text("code");
    b.name = row["name"].isNull() ? "" : row.text("name");
    b.itemId = optionalId(row["item_id"]);
    b.itemName = row["item_name"].isNull() ? "" : row.text("item_name");
    b.outQty = row.number("out_qty");
    b.divideFactor = row.number("divide_factor");
    b.fixedCost = row.number("fixed_cost");
    b.notes = optionalText(row["notes"]);
    return b;
}

BomLine bomLineFromRow(const Row& row) {
    BomLine l;
    l.itemId = optionalId(row["item_id"]);
    l.itemName = row["item_name"].isNull() ? "" : row.text("item_name");
    l.qty = row.number("qty");
    l.kind = row["line_kind"].isNull() ? std::string(kBomMaterial) : row.text("line_kind");
    l.cost = row.number("cost");
    l.accountId = optionalId(row["account_id"]);
    l.note = optionalText(row["note"]);
    return l;
}

// The result holds copies, so changing them does not change the bill.
std::vector<BomLine> bomMaterialLines(const BillOfMaterials& bom) {
    std::vector<BomLine> out;
    for (const auto& l : bom.lines)
        if (l.isMaterial()) out.push_back(l);
    return out;
}

std::vector<BomLine> bomExpenseLines(const BillOfMaterials& bom) {
    std::vector<BomLine> out;
    for (const auto& l : bom.lines)
        if (!l.isMaterial()) out.push_back(l);
    return out;
}

double bomExpensesPerRun(const BillOfMaterials& bom) {
    double sum = bom.fixedCost;
    for (const auto& l : bom.lines)
        if (!l.isMaterial()) sum += l.cost;
    return sum;
}

// A NaN also fails the comparison and gives 1, so the result is above 0 for every input.
double effectiveDivideFactor(double divideFactor) { return divideFactor > 0 ? divideFactor : 1; }

double bomOutputPerRun(const BillOfMaterials& bom) { return bom.outQty * effectiveDivideFactor(bom.divideFactor); }

// With materials 60, expenses 40 and an output of 10 × 2 = 20, the total is 100 and the unit cost
// 5. The output test keeps a bill without yield from dividing by 0.
BomCostEstimate bomCostEstimate(double materials, double expenses, double output) {
    BomCostEstimate e;
    e.materials = materials;
    e.expenses = expenses;
    e.total = materials + expenses;
    e.unitCost = output > 0 ? e.total / output : 0;
    return e;
}

std::string bomLineKindLabel(std::string_view kind) {
    if (kind == kBomDirect) return "نفقة مباشرة";
    if (kind == kBomIndirect) return "نفقة غير مباشرة";
    return "مادة أولية";
}

// Reports the first problem found, header before lines. A material line is checked for its
// quantity only and an expense line for its cost only, as the other number does not count for that
// kind.
std::optional<std::string> bomContentProblem(const BillOfMaterials& bom) {
    // Written as a negated comparison so that NaN is refused along with 0 and negative values.
    if (!(bom.outQty > 0)) return std::string("الكمية المنتجة يجب أن تكون أكبر من صفر");
    if (bom.fixedCost < 0) return std::string("النفقات الثابتة لا تكون سالبة");
    for (const auto& l : bom.lines) {
        if (l.isMaterial()) {
            if (!l.itemId) continue;  // counts nothing and moves nothing
            if (bom.itemId && *l.itemId == *bom.itemId)
                return "النموذج يستهلك مادته المصنّعة «" + lineName(l) + "» — احذفها من المواد الأولية";
            if (!(l.qty > 0)) return "كمية المادة «" + lineName(l) + "» يجب أن تكون أكبر من صفر";
        } else if (l.cost < 0) {
            return "قيمة النفقة «" + lineName(l) + "» لا تكون سالبة";
        }
    }
    return std::nullopt;
}

}  // namespace tesvar
