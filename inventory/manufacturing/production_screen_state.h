#pragma once
// The production orders screen's state: the choices of the run panel (bill of materials, runs, the two
// warehouses, the cost centre), the executed orders, and the run action. The run goes through
// ManufacturingService, which re-tests "inv.transfer".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/manufacturing/bom_screen_state.h"

namespace tesvar {

class ProductionOrdersState {
public:
    ProductionOrdersState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                          std::optional<std::int64_t> userId);

    // The hint over the run panel, by system.inventory_method.
    std::string hint() const;

    // Bills, warehouses, cost centres (only when costcenter.enabled is on) and orders; then the warehouses
    // not chosen yet default to the first and the second (or the first again) of the list.
    void load();
    // True when the run succeeded (audit written, message left, screen loaded again).
    bool run();

    bool loading() const { return loading_; }
    bool running() const { return running_; }
    const std::vector<BillOfMaterials>& boms() const { return boms_; }
    const Rows& warehouses() const { return warehouses_; }
    const std::vector<CostCenter>& costCenters() const { return costCenters_; }
    const Rows& orders() const { return orders_; }
    // "code - name" of a bill in the dropdown.
    static std::string bomCaption(const BillOfMaterials& bom);

    std::optional<std::int64_t> bomId, materialWarehouseId, productionWarehouseId, costCenterId;
    std::string runsText = "1";
    // Whether the run panel holds choices not run: they differ from what the first load proposed or from the
    // order last run. A later reload keeps the choices and their standing.
    bool hasUnsavedChanges() const { return !loading_ && fingerprint() != filled_; }

    const std::optional<ManufacturingToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    ManufacturingService& service();
    std::string fingerprint() const;
    std::string filled_;

    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> userId_;
    std::optional<ManufacturingService> service_;
    bool loading_ = true;
    bool running_ = false;
    std::vector<BillOfMaterials> boms_;
    Rows warehouses_;
    std::vector<CostCenter> costCenters_;
    Rows orders_;
    std::optional<ManufacturingToast> toast_;
};

}  // namespace tesvar
