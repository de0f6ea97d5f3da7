/*
 * Turns a bill and a number of runs into an order row, stock movements, costs and, under perpetual
 * inventory, a balanced journal. Rights, scopes and the lock date are checked before the
 * transaction opens; the bill, the stock levels and the writes of rows and moves belong inside it,
 * so an exception at any step undoes them together. The order row comes first because the moves
 * need its id, then the issues, the receipt priced from their costs, and last the journal built
 * from those same costs. Document numbers are held outside the transaction's lambda so that the
 * handler at the end can give them back.
 */
#include "inventory/manufacturing/production_run.h"

#include <cmath>
#include <algorithm>

#include "access/permissions/permission_check.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/posting/posting_engine.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "inventory/manufacturing/manufacturing_service.h"
#include "inventory/manufacturing/production_stock.h"

namespace tesvar {

namespace {

constexpr std::string_view kMissingAccounts =
    "حساب المخزون أو «نفقات التصنيع» غير موجود في الشجرة — اضبطهما في «الحسابات الافتراضية»";

Value productionRunOptionalValue(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }

// An absent scope allows every id; a scope that is present but empty allows none.
bool allowedIn(const IdScope& scope, std::int64_t id) { return !scope || scope->count(id) > 0; }

// One credit or debit of the order's journal before it is written.
struct JournalPart {
    std::int64_t accountId = 0;
    Halalas amount = 0;
    std::string description;
};

}  // namespace

// Lines of 2 and 3 of one material at 4 runs become one need of 20, which a stock of 15 refuses
// although 8 and 12 would each pass alone. Merging also gives one issue per material: the issue
// statements are written later in one batch, so a second issue of the same item would be costed
// without seeing the first.
std::vector<MaterialNeed> materialNeeds(const BillOfMaterials& bom, double runs) {
    std::vector<MaterialNeed> needs;
    for (const auto& l : bomMaterialLines(bom)) {
        // A material line with no item chosen has nothing to issue and is passed over.
        if (!l.itemId) continue;
        auto it = std::find_if(needs.begin(), needs.end(), [&](const MaterialNeed& n) { return n.itemId == *l.itemId; });
        if (it == needs.end()) needs.push_back({*l.itemId, l.itemName, l.qty * runs});
        else it->qty += l.qty * runs;
    }
    return needs;
}

std::string shortMaterialMessage(const std::string& name, double need, double available) {
    return "الرصيد لا يكفي للمادة «" + name + "» — المطلوب " + formatNumberTrimmed(need) + " والمتاح " +
           formatNumberTrimmed(available);
}

std::int64_t ProductionRun::execute(const ProductionRunRequest& request,
                                    const std::function<std::optional<BillOfMaterials>(std::int64_t)>& loadBom) {
    if (!context_.allowed("inv.transfer")) throw ValidationError(std::string(kNoProductionRight));
    const double runs = request.runs;
    // Written as a negated comparison so that NaN, which fails every comparison, is refused with
    // zero and negative numbers; the second test stops infinity.
    if (!(runs > 0) || !std::isfinite(runs)) throw ValidationError("كمية التنفيذ يجب أن تكون أكبر من صفر");
    const auto& settings = context_.ledger;
    for (std::int64_t warehouse : {request.materialWarehouseId, request.productionWarehouseId})
        if (!allowedIn(context_.warehouses, warehouse))
            throw ValidationError("هذا المستودع غير مسموح لك — راجع مدير النظام");
    if (request.costCenterId && !allowedIn(settings.scopes.allowedCostCenters, *request.costCenterId))
        throw ValidationError("مركز الكلفة هذا غير مسموح لك — راجع مدير النظام");
    // Read once, so the order, its moves and its journal carry the same day even when the run
    // crosses midnight.
    const std::string today = todayIsoDate();
    if (isDateLocked(settings.settingOr("system.lock_date"), today)) throw ValidationError(std::string(kLockedPeriodSave));
    // Any value but "perpetual" leaves the run without a journal; stock and costs are handled
    // alike in both cases.
    const bool perpetual = settings.settingOr("system.inventory_method") == "perpetual";
    const bool negativeAllowed = settings.settingOr("system.negative_stock") == "1";

    DocumentNumbering numbering(db_, *settings.settings);
    // An empty string means the number was not drawn yet, which is how the handler below knows
    // what there is to give back.
    std::string orderNo, journalNo;
    try {
        return db_.transaction([&]() -> std::int64_t {
            // Everything is read inside the transaction: what is checked is what is moved.
            auto found = loadBom(request.bomId);
            if (!found) throw ValidationError("نموذج التصنيع غير موجود");
            const BillOfMaterials& bom = *found;
            if (!bom.itemId) throw ValidationError("النموذج بلا مادة مصنّعة — حدّدها في البطاقة");
            if (auto problem = bomContentProblem(bom)) throw ValidationError(*problem);

            const auto needs = materialNeeds(bom, runs);
            if (!negativeAllowed)
                for (const auto& n : needs) {
                    double available = queryDouble(db_, "SELECT COALESCE(qty,0) FROM stock WHERE item_id = ? AND warehouse_id = ?",
                                                   {n.itemId, request.materialWarehouseId});
                    // Needing exactly what is available passes; only a larger need is refused. The
                    // throw happens before an order number is drawn.
                    if (n.qty > available) throw ValidationError(shortMaterialMessage(n.name, n.qty, available));
                }

            const double expenseCost = bomExpensesPerRun(bom) * runs;
            // With 1 unit out per run, 3 runs and an effective factor of 12, 36 units are
            // received; a total cost of 180 then makes each cost 5.
            const double produced = bom.outQty * runs * effectiveDivideFactor(bom.divideFactor);

            orderNo = numbering.nextDocumentNumber("prod_order");
            // The qty column holds the number of runs, not the units produced. The costs start at
            // zero because the issues that determine them need this row's id; the update below
            // fills them in.
            const std::int64_t orderId = db_.execute(
                "INSERT INTO prod_orders (doc_no, doc_date, bom_id, qty, raw_warehouse_id, out_warehouse_id, cost_center_id, "
                "status, material_cost, expense_cost, total_cost, unit_cost, user_id, notes) VALUES (?, ?, ?, ?, ?, ?, ?, "
                "'done', 0, 0, 0, 0, ?, NULL)",
                {orderNo, today, request.bomId, runs, request.materialWarehouseId, request.productionWarehouseId,
                 productionRunOptionalValue(request.costCenterId), productionRunOptionalValue(request.userId)});

            ProductionStock stock(db_, context_);
            double materialCost = 0;
            std::vector<std::pair<std::int64_t, double>> materialCosts;  // item → cost, in need order
            for (const auto& n : needs) {
                const double cost =
                    stock.issue(n.itemId, request.materialWarehouseId, n.qty, orderId, today, "صرف مواد أمر التشغيل " + orderNo);
                materialCosts.emplace_back(n.itemId, cost);
                materialCost += cost;
            }
            const double total = materialCost + expenseCost;
            // Nothing produced means no unit to spread the cost over, so the unit cost is 0 and
            // the division is avoided.
            const double unitCost = produced > 0 ? total / produced : 0;
            // The receipt also makes the order's unit cost the product's latest cost.
            stock.receive(*bom.itemId, request.productionWarehouseId, produced, unitCost, orderId, today,
                          "إنتاج تام من أمر التشغيل " + orderNo);
            std::vector<SqlStatement> statements = stock.statements();
            statements.push_back({"UPDATE prod_orders SET material_cost = ?, expense_cost = ?, total_cost = ?, unit_cost = ? WHERE id = ?",
                                  {materialCost, expenseCost, total, unitCost, orderId}});
            // The moves and the order's costs are written here, before any account is looked up. A
            // missing account found later still throws inside the transaction and takes these
            // writes back with it.
            db_.batch(statements);

            // Under periodic inventory, or when the run cost nothing, the order is complete here
            // and keeps no journal id.
            if (!perpetual || !(total > 0)) return orderId;

            // Materials leave the inventory accounts their purchases were debited to (the item's own, else
            // its group's, else the default), and the product enters its own in the same way.
            DocumentPostingEngine accounts(&db_, context_.ledger);
            auto inventoryAccount = [&](std::int64_t item) {
                auto id = accounts.itemPostingAccount(item, "inventory_account_id", "acc.inventory", "1232");
                if (!id) throw ValidationError(std::string(kMissingAccounts));
                return *id;
            };
            // Summed per account before rounding: the journal rounds what the stock moved, once.
            std::vector<JournalPart> credits;
            // Runs parallel to credits: exact[i] is the unrounded sum behind credits[i], so both
            // must grow together. Three materials of 10.004 on one account sum to 30.012 and post
            // 30.01, where rounding each first would post 30.00.
            std::vector<double> exact;
            for (const auto& [item, cost] : materialCosts) {
                const std::int64_t account = inventoryAccount(item);
                auto it = std::find_if(credits.begin(), credits.end(), [&](const JournalPart& p) { return p.accountId == account; });
                if (it != credits.end()) {
                    exact[static_cast<std::size_t>(it - credits.begin())] += cost;
                    continue;
                }
                credits.push_back({account, 0, "صرف مواد أولية — أمر " + orderNo});
                exact.push_back(cost);
            }
            // Must come before the expense credit is added, because that credit has no entry in
            // exact.
            for (std::size_t i = 0; i < credits.size(); ++i) credits[i].amount = toHalalas(exact[i]);
            if (Halalas expenses = toHalalas(expenseCost); expenses > 0) {
                auto account = accounts.defaultAccountId("acc.production_expense", "63");
                if (!account) throw ValidationError(std::string(kMissingAccounts));
                credits.push_back({*account, expenses, "نفقات تصنيع — أمر " + orderNo});
            }
            // An amount that rounded to nothing would only give an empty journal line.
            std::erase_if(credits, [](const JournalPart& p) { return p.amount == 0; });
            // The debit is the sum of the rounded credits, not the rounded total, so the two sides
            // are equal by construction. Credits of 10.004 on two accounts post 10.00 each and a
            // debit of 20.00, while their total of 20.008 would round to 20.01.
            Halalas debit = 0;
            for (const auto& c : credits) debit += c.amount;
            // Less than half a halala of value has nothing to post.
            if (debit <= 0) return orderId;
            const std::int64_t productAccount = inventoryAccount(*bom.itemId);

            // Drawn only once there is something to post and the accounts are known, so a run
            // without a journal uses no journal number.
            journalNo = numbering.nextDocumentNumber("journal");
            const auto branch = settings.currentBranchId();
            const std::int64_t journalId = db_.execute(
                "INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, is_auto, total_debit, "
                "total_credit, branch_id, user_id, created_at) VALUES (?, ?, ?, 'production', ?, 1, ?, ?, ?, ?, ?)",
                {journalNo, today, "تكلفة أمر التشغيل " + orderNo, orderId, fromHalalas(debit), fromHalalas(debit),
                 productionRunOptionalValue(branch), productionRunOptionalValue(request.userId), nowIsoText()});
            std::vector<SqlStatement> lines;
            // The line number comes from the count of statements so far: the product's debit gets
            // 1 and the credits follow from 2. Other statements may therefore be added only after
            // the last line.
            auto line = [&](std::int64_t account, Halalas dr, Halalas cr, const std::string& description) {
                lines.push_back(buildInsertStatement("journal_lines", {{"journal_id", journalId},
                                                                       {"line_no", static_cast<std::int64_t>(lines.size() + 1)},
                                                                       {"account_id", account},
                                                                       {"debit", fromHalalas(dr)},
                                                                       {"credit", fromHalalas(cr)},
                                                                       {"description", description},
                                                                       {"cost_center_id", productionRunOptionalValue(request.costCenterId)},
                                                                       {"branch_id", productionRunOptionalValue(branch)},
                                                                       {"doc_date", today}}));
            };
            line(productAccount, debit, 0, "إنتاج تام — أمر " + orderNo);
            for (const auto& c : credits) line(c.accountId, 0, c.amount, c.description);
            lines.push_back({"UPDATE prod_orders SET journal_id = ? WHERE id = ?", {journalId, orderId}});
            db_.batch(lines);
            return orderId;
        });
    } catch (...) {
        // Reached after the transaction has failed, with the journal's number returned before the
        // order's.
        for (const auto& [kind, number] : {std::pair<std::string_view, std::string&>{"journal", journalNo},
                                           std::pair<std::string_view, std::string&>{"prod_order", orderNo}}) {
            if (number.empty()) continue;
            try {
                // A failure to return one number is swallowed, so the other still gets its turn
                // and the caller receives the error that stopped the run.
                numbering.giveBackDocumentNumber(kind, number);
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace tesvar
