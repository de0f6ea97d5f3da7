/*
 * Holds the choices of the run panel and takes a run from typed text to the service and back to
 * the screen as a toast. Loading fills the lists and proposes warehouses; running checks the
 * choices, calls the service, writes the audit entry and loads again. Standard exceptions in
 * either become an error toast. The two share a fingerprint of the choices, stored after the first
 * load and after a successful run, against which unsaved changes are judged.
 */
#include "inventory/manufacturing/production_screen_state.h"

#include "access/settings/default_company_settings.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
std::string messageOf(const std::exception& e) { return userErrorText(e); }
}  // namespace

ProductionOrdersState::ProductionOrdersState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                             std::optional<std::int64_t> userId)
    : gateway_(std::move(gateway)), context_(std::move(context)), userId_(userId) {}

// Built on first use because the service throws for a null gateway: both callers sit in a try
// block, which turns that into a toast. After a throw service_ stays empty and the next call tries
// again.
ManufacturingService& ProductionOrdersState::service() {
    if (!service_) service_.emplace(gateway_.get(), context_);
    return *service_;
}

// An order is never deleted or reversed on this screen, so the hint does not promise that it can be.
std::string ProductionOrdersState::hint() const {
    if (context_.ledger.settingOr("system.inventory_method") == "perpetual")
        return "التنفيذ يفعل أربعة بضغطة: يصرف المواد من مستودعها · يُدخل المنتج التام بتكلفته المحتسبة · يعدّل متوسط "
               "تكلفته · ويُقيّد محاسبياً. الكمية هنا = كم مرة تُنفَّذ الوصفة.";
    return "التنفيذ يفعل ثلاثة بضغطة: يصرف المواد من مستودعها · يُدخل المنتج التام بتكلفته المحتسبة · يعدّل متوسط "
           "تكلفته. ولا قيدَ له في الجرد الدوري. الكمية هنا = كم مرة تُنفَّذ الوصفة.";
}

std::string ProductionOrdersState::bomCaption(const BillOfMaterials& bom) { return bom.code + " - " + bom.name; }

void ProductionOrdersState::load() {
    try {
        auto boms = service().listBoms();
        auto warehouses = service().listProductionWarehouses();
        std::vector<CostCenter> centers;
        if (companyFlagOn(*context_.ledger.settings, "costcenter.enabled")) centers = service().listProductionCostCenters();
        auto orders = service().listProductionOrders();
        // The lists are replaced only after all reads succeeded, so a failed reload leaves the
        // earlier ones on screen.
        boms_ = std::move(boms);
        warehouses_ = std::move(warehouses);
        costCenters_ = std::move(centers);
        orders_ = std::move(orders);
        if (!materialWarehouseId && !warehouses_.empty()) materialWarehouseId = warehouses_.front().integer("id");
        if (!productionWarehouseId)
            productionWarehouseId = warehouses_.size() >= 2 ? std::optional(warehouses_[1].integer("id"))
                                                            : materialWarehouseId;
    } catch (const std::exception& e) {
        toast_ = ManufacturingToast{messageOf(e), true};
    }
    // Only the first load sets the baseline; doing it on a reload would mark choices not yet run
    // as saved.
    if (loading_) filled_ = fingerprint();
    loading_ = false;
}

// Bill 5, warehouses 1 and 2, no cost centre and "1" run give "5", "1", "2", "-" and "1" on
// separate lines. The separator keeps ids 1 and 12 distinct from 11 and 2.
std::string ProductionOrdersState::fingerprint() const {
    std::string out;
    for (const std::optional<std::int64_t>& id : {bomId, materialWarehouseId, productionWarehouseId, costCenterId})
        out += (id ? std::to_string(*id) : std::string("-")) + '\n';
    return out + runsText;
}

bool ProductionOrdersState::run() {
    if (!bomId || !materialWarehouseId || !productionWarehouseId) {
        toast_ = ManufacturingToast{"حدّد النموذج والمستودعين", true};
        return false;
    }
    // Stops a second call that arrives while a run is under way from producing a second order.
    if (running_) return false;
    running_ = true;
    bool ok = false;
    try {
        // Text that does not read as a number arrives as 0, which the run refuses.
        const std::int64_t id = service().runProductionOrder(*bomId, costCenterId, *productionWarehouseId,
                                                             *materialWarehouseId, userId_, toDoubleOrZero(runsText));
        context_.ledger.writeAudit("production", "prod_orders", id, "");
        toast_ = ManufacturingToast{"نُفّذ أمر التشغيل: صُرفت المواد وأُدخل الإنتاج التام بتكلفته", false};
        ok = true;
    } catch (const std::exception& e) {
        toast_ = ManufacturingToast{messageOf(e), true};
    }
    running_ = false;
    if (ok) {
        filled_ = fingerprint();
        auto message = toast_;
        load();
        // An error from the reload stays visible in place of the success message; the result is
        // still true, since the order was executed.
        if (!toast_ || !toast_->error) toast_ = message;
    }
    return ok;
}

}  // namespace tesvar
