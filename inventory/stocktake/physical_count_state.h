#pragma once
// The quick count of one warehouse without a counting session, as plain dialog state: every active stock
// item with its book quantity and a counted field, a filter by code or name, and the settlement of the typed
// counts at once. The settlement runs as a stock take of its own, so under a perpetual inventory its value
// is posted like any stock take, and under FIFO a shortage leaves the oldest layers.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "inventory/warehouses/state_toast.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

class DataGateway;

class PhysicalCountState {
public:
    static constexpr std::string_view kTitle = "الجرد الفعلي وتسوية الفروقات";
    static constexpr std::string_view kNoDifferences = "لا فروقات — الرصيد الدفتري مطابق للفعلي.";
    static constexpr std::string_view kNoMatches = "لا أصناف مطابقة";
    // The entry the maintenance tools keep of a count that was carried out.
    static constexpr std::string_view kToolTitle = "الجرد الفعلي";
    static constexpr std::string_view kToolMessage = "نُفِّذت تسوية الجرد — راجع حركة المواد.";

    struct Row {
        std::int64_t id = 0;
        std::string code, name;
        double qty = 0;  // the book quantity in the selected warehouse
    };

    PhysicalCountState(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId);

    // The active warehouses within the user's scope; the first is selected and its rows are read.
    void loadWarehouses();
    const std::vector<Warehouse>& warehouses() const { return warehouses_; }
    std::optional<std::int64_t> selectedWarehouse() const { return selected_; }
    // Reads the rows of another warehouse; every typed count is forgotten.
    void selectWarehouse(std::int64_t warehouseId);
    const std::vector<Row>& rows() const { return rows_; }

    std::string search;
    // The rows whose code or name holds the trimmed search text, in any letter case.
    std::vector<const Row*> filteredRows() const;

    // The counted field of a row, made with the book quantity the first time the row is shown.
    const std::string& fieldText(std::int64_t itemId);
    void typeCount(std::int64_t itemId, const std::string& text);
    // A field whose text is no count of 0 or more: it is marked, and nothing is settled while it stays.
    bool fieldInvalid(std::int64_t itemId) const;

    bool busy() const { return busy_; }
    bool canExecute() const { return !busy_ && selected_.has_value(); }

    // What the settlement would do, for its confirmation: the items it changes, those it takes to zero and
    // the value difference at the current averages. None (with an error toast) when a field is no count.
    struct Preview {
        int changed = 0;
        int toZero = 0;
        double valueChange = 0;
    };
    std::optional<Preview> preview();
    static std::string confirmText(const Preview& p);

    // Settles the typed counts: the fields shown since the last load whose text the user changed (an emptied
    // field counts 0); an untouched field keeps its item as it is, so a book quantity shown rounded is never
    // taken for a change. True on success with the result's toast; false with an error toast.
    bool execute();

    const std::optional<StateToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    // The counts to settle, or none when a field is no count.
    std::optional<std::vector<std::pair<std::int64_t, double>>> counts();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> userId_;
    std::vector<Warehouse> warehouses_;
    std::optional<std::int64_t> selected_;
    std::vector<Row> rows_;
    std::vector<std::int64_t> fieldOrder_;          // the order the fields were made
    std::map<std::int64_t, std::string> fields_;    // item → typed text
    std::map<std::int64_t, std::string> initial_;   // item → the text the field was made with
    bool busy_ = false;
    std::optional<StateToast> toast_;
};

}  // namespace tesvar
