/*
 * Stores and reads bills of materials, estimates their cost, proposes codes and supplies the lists
 * and the entry point for production orders. A bill is one boms row plus its bom_lines rows;
 * loadBom reads both, and saveBom and deleteBom change both inside one transaction so they stay in
 * step. Those two test the edit right before anything else and write the audit entry only after
 * their transaction has returned. The rules and sums come from the bill of materials functions,
 * while running an order is left to ProductionRun, which gets its bill through loadBom.
 */
#include "inventory/manufacturing/manufacturing_service.h"

#include <algorithm>
#include <map>

#include "access/permissions/permission_check.h"
#include "core/dates/dates.h"
#include "accounting/posting/posting_engine.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "inventory/manufacturing/production_run.h"

namespace tesvar {

namespace {

// The left join keeps a bill whose product is unset or no longer in items; its item_name is then
// null and reads as an empty text.
constexpr const char* kBomHeader = "SELECT b.*, i.name AS item_name FROM boms b LEFT JOIN items i ON i.id = b.item_id";

// An unset optional becomes a default Value, so it is not stored as 0 or as an empty text.
Value optionalValue(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }
Value optionalValue(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

}  // namespace

ManufacturingService::ManufacturingService(DataGateway* gateway, InventoryContext context)
    : db_(requireGateway(gateway)), context_(std::move(context)) {}

// The bills come without their lines, so they serve for listing only; costing or editing one needs
// loadBom.
std::vector<BillOfMaterials> ManufacturingService::listBoms() {
    std::vector<BillOfMaterials> out;
    for (const Row& r : db_.query(std::string(kBomHeader) + " ORDER BY b.code")) out.push_back(bomFromRow(r));
    return out;
}

std::optional<BillOfMaterials> ManufacturingService::loadBom(std::int64_t id) {
    auto rows = db_.query(std::string(kBomHeader) + " WHERE b.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    BillOfMaterials bom = bomFromRow(rows.front());
    for (const Row& r : db_.query("SELECT l.*, i.name AS item_name FROM bom_lines l LEFT JOIN items i ON i.id = l.item_id "
                                  "WHERE l.bom_id = ? ORDER BY l.id",
                                  {id}))
        bom.lines.push_back(bomLineFromRow(r));
    return bom;
}

// The average of the given warehouse wins when it is above 0; otherwise the item's overall average
// is used. With a warehouse average of 0 and an item average of 4.2 the result is 4.2.
double ManufacturingService::materialUnitCost(std::int64_t itemId, std::optional<std::int64_t> warehouseId) {
    if (warehouseId) {
        double avg = queryDouble(db_, "SELECT COALESCE(avg_cost,0) FROM stock WHERE item_id = ? AND warehouse_id = ?",
                                 {itemId, *warehouseId});
        if (avg > 0) return avg;
    }
    return queryDouble(db_, "SELECT COALESCE(avg_cost,0) FROM items WHERE id = ?", {itemId});
}

// No warehouse is passed, so materials are valued at the item averages. A material line without an
// item adds nothing, in line with bomContentProblem, which lets such a line through.
BomCostEstimate ManufacturingService::estimateBomCost(const BillOfMaterials& bom) {
    double materials = 0;
    for (const auto& l : bom.lines)
        if (l.isMaterial() && l.itemId) materials += materialUnitCost(*l.itemId, std::nullopt) * l.qty;
    return bomCostEstimate(materials, bomExpensesPerRun(bom), bomOutputPerRun(bom));
}

// Creates or replaces a bill and writes the id and the effective split factor back into the
// caller's record. A missing right or a content problem is thrown before the database is touched.
std::int64_t ManufacturingService::saveBom(BillOfMaterials& bom) {
    if (!context_.allowed("items.edit")) throw ValidationError(std::string(kNoItemsEditRight));
    if (auto problem = bomContentProblem(bom)) throw ValidationError(*problem);
    // An id of 0 counts as unsaved, like no id.
    const bool isNew = !bom.id || *bom.id == 0;
    ValueMap header{{"code", bom.code},
                    {"name", bom.name},
                    {"item_id", optionalValue(bom.itemId)},
                    {"out_qty", bom.outQty},
                    {"divide_factor", effectiveDivideFactor(bom.divideFactor)},
                    {"fixed_cost", bom.fixedCost},
                    {"notes", optionalValue(bom.notes)}};
    const std::int64_t id = db_.transaction([&]() -> std::int64_t {
        std::int64_t bomId;
        if (isNew) {
            auto st = buildInsertStatement("boms", header);
            // For an insert execute returns the new row's id, which the lines need; for an update
            // it returns the number of changed rows, which the branch below tests.
            bomId = db_.execute(st.sql, st.args);
        } else {
            auto st = buildUpdateStatement("boms", header, "id = ?", {*bom.id});
            // A bill deleted on another computer meanwhile would get lines without a header.
            if (db_.execute(st.sql, st.args) == 0) throw ValidationError("نموذج التصنيع غير موجود");
            bomId = *bom.id;
        }
        // The stored lines are deleted and all current ones inserted again, so removed, changed
        // and added lines need no comparison. Line ids therefore change with every save and must
        // not be kept as references.
        std::vector<SqlStatement> statements{{"DELETE FROM bom_lines WHERE bom_id = ?", {bomId}}};
        for (const auto& l : bom.lines)
            statements.push_back(buildInsertStatement("bom_lines", {{"bom_id", bomId},
                                                                    {"item_id", optionalValue(l.itemId)},
                                                                    {"qty", l.qty},
                                                                    {"line_kind", l.kind},
                                                                    {"cost", l.cost},
                                                                    {"account_id", optionalValue(l.accountId)},
                                                                    {"note", optionalValue(l.note)}}));
        db_.batch(statements);
        return bomId;
    });
    // The record is changed only after the transaction, so a failed save leaves its id unset. When
    // the call sits inside an outer transaction that runs again, the id from the first run is
    // still there, and the caller has to reset it.
    bom.id = id;
    bom.divideFactor = effectiveDivideFactor(bom.divideFactor);
    context_.ledger.writeAudit(isNew ? "create" : "update", "boms", id, bom.code + " · " + bom.name);
    return id;
}

// A missing right is thrown, while a bill in use is an expected answer and comes back as text. No
// value means the bill was deleted.
std::optional<std::string> ManufacturingService::deleteBom(std::int64_t id) {
    if (!context_.allowed("items.edit")) throw ValidationError(std::string(kNoItemsEditRight));
    // The check and the delete share the transaction: no order can start using the bill in between.
    auto refusal = db_.transaction([&]() -> std::optional<std::string> {
        if (queryInt(db_, "SELECT COUNT(*) FROM prod_orders WHERE bom_id = ?", {id}) > 0)
            return std::string(kNoBomDeleteWithOrders);
        // Lines go before their header, so no line refers to a missing bill at any step.
        db_.batch({{"DELETE FROM bom_lines WHERE bom_id = ?", {id}}, {"DELETE FROM boms WHERE id = ?", {id}}});
        return std::nullopt;
    });
    if (!refusal) context_.ledger.writeAudit("delete", "boms", id, "");
    return refusal;
}

std::string ManufacturingService::nextBomCode() {
    // A device working apart from the others cannot see the bills they add meanwhile: its codes carry its own
    // part ("0002-1") and count among its own, which are all on its copy. Online, inside a save, the codes
    // read are the save's condition: a device that gave the same code meanwhile makes the save read afresh.
    const std::string apartPart = apartNumberPart(db_);
    // Stays unset until a code parses as a number, so a table without numeric codes starts at 1.
    // Other codes are skipped: "3", "12" and "A7" give "13". With an apart part of "0002-", the
    // codes "0002-4" and "17" give "0002-5", because only codes with that prefix count.
    std::optional<std::int64_t> highest;
    if (!apartPart.empty()) {
        for (const Row& r : db_.query("SELECT code FROM boms"))
            if (const std::string code = r.text("code"); code.starts_with(apartPart))
                if (auto n = parseIntOrNull(code.substr(apartPart.size())); n && (!highest || *n > *highest)) highest = n;
        return apartPart + std::to_string(highest ? *highest + 1 : 1);
    }
    for (const Row& r : queryCondition(db_, "SELECT code FROM boms", {}, OnceOnlyAct{"boms", Value(), "رمز نموذج تصنيع أُعطي مرتين"}))
        if (auto n = parseIntOrNull(r.text("code")); n && (!highest || *n > *highest)) highest = n;
    return std::to_string(highest ? *highest + 1 : 1);
}

// Newest first, with the id settling the order within one date. The left joins keep an order in
// the list even when its bill or product cannot be found.
Rows ManufacturingService::listProductionOrders() {
    return db_.query(
        "SELECT o.*, b.name AS bom_name, i.name AS item_name FROM prod_orders o LEFT JOIN boms b ON b.id = o.bom_id "
        "LEFT JOIN items i ON i.id = b.item_id ORDER BY o.doc_date DESC, o.id DESC LIMIT " +
        std::to_string(kProductionOrdersListLimit));
}

// Lists active warehouses of the current branch together with those tied to no branch; without a
// current branch that filter is dropped. The query is built by appending, so the fixed WHERE must
// come first and ORDER BY last.
Rows ManufacturingService::listProductionWarehouses() {
    std::string sql = "SELECT * FROM warehouses WHERE is_active = 1";
    Args args;
    if (auto branch = context_.ledger.currentBranchId()) {
        sql += " AND (branch_id IS NULL OR branch_id = ?)";
        // Added together with its placeholder, so the arguments match the question marks in either
        // case.
        args.push_back(*branch);
    }
    sql += allowedWarehousesClause(context_.dataScopes(), "id") + " ORDER BY code";
    return db_.query(sql, args);
}

std::vector<CostCenter> ManufacturingService::listProductionCostCenters() {
    return CostCenterService(&db_, context_.ledger).listCostCenters(true);
}

std::optional<std::int64_t> ManufacturingService::productionAccountId(std::string_view settingKey,
                                                                      std::string_view fallbackCode) {
    return DocumentPostingEngine(&db_, context_.ledger).defaultAccountId(settingKey, fallbackCode);
}

// The bill is handed over as a loader and not as a record, so the run reads it through loadBom,
// lines included, at the moment it asks. The loader captures this, which is fine because the run
// object does not outlive the call.
std::int64_t ManufacturingService::runProductionOrder(std::int64_t bomId, std::optional<std::int64_t> costCenterId,
                                                      std::int64_t productionWarehouseId, std::int64_t materialWarehouseId,
                                                      std::optional<std::int64_t> userId, double runs) {
    ProductionRun run(db_, context_);
    return run.execute({.bomId = bomId,
                        .costCenterId = costCenterId,
                        .productionWarehouseId = productionWarehouseId,
                        .materialWarehouseId = materialWarehouseId,
                        .userId = userId,
                        .runs = runs},
                       [this](std::int64_t id) { return loadBom(id); });
}

}  // namespace tesvar
