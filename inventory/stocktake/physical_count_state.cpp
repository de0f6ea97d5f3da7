/*
 * Holds the state behind a dialog that lists one warehouse's stock items, takes typed counts and
 * settles them through StockTakeService. Choosing a warehouse refills the rows and drops the
 * fields; a field is then made on demand by fieldText, which also keeps its starting text. Both
 * preview and execute go through counts, which passes on the fields whose text changed and stops
 * at the first unreadable one. Exceptions thrown while loading, previewing or settling become an
 * error toast.
 */
#include "inventory/stocktake/physical_count_state.h"

#include <cmath>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stocktake/stock_take_service.h"
#include "inventory/stocktake/stock_take_states.h"
#include "inventory/warehouses/warehouse_service.h"

namespace tesvar {

PhysicalCountState::PhysicalCountState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                       std::optional<std::int64_t> userId)
    : gateway_(std::move(gateway)), context_(std::move(context)), userId_(userId) {
    requireGateway(gateway_.get());
}

// If the listing fails, the earlier warehouses, selection and rows stay as they were, since
// nothing is reset before it returns.
void PhysicalCountState::loadWarehouses() {
    try {
        warehouses_ = WarehouseService(gateway_.get(), context_).listWarehouses();
        selected_.reset();
        if (!warehouses_.empty() && warehouses_.front().id) selected_ = *warehouses_.front().id;
        if (selected_) selectWarehouse(*selected_);
        else rows_.clear();
    } catch (const std::exception& e) {
        toast_ = StateToast{errorText(e), true};
    }
}

void PhysicalCountState::selectWarehouse(std::int64_t warehouseId) {
    // The selection is set and the old rows and fields are dropped before the query, so a failed
    // read leaves an empty list and not the figures of the previous warehouse.
    selected_ = warehouseId;
    fields_.clear();
    initial_.clear();
    fieldOrder_.clear();
    rows_.clear();
    try {
        for (const tesvar::Row& r : gateway_->query(
                 "SELECT i.id, i.code, i.name, COALESCE(s.qty, 0) AS qty FROM items i LEFT JOIN stock s ON s.item_id = i.id "
                 "AND s.warehouse_id = ? WHERE i.is_active = 1 AND i.item_type = 'stock' AND COALESCE(i.security_level, 0) <= ? "
                 "ORDER BY i.code",
                 {warehouseId, context_.securityLevel()}))
            rows_.push_back({r.integer("id"), r["code"].isNull() ? "" : r.text("code"), r["name"].isNull() ? "" : r.text("name"),
                             r.number("qty")});
    } catch (const std::exception& e) {
        toast_ = StateToast{errorText(e), true};
    }
}

// The pointers lead into rows_, so they hold only until a warehouse is selected or the warehouses
// are loaded again.
std::vector<const PhysicalCountState::Row*> PhysicalCountState::filteredRows() const {
    const std::string needle = utf8::asciiLower(utf8::trim(search));
    std::vector<const Row*> out;
    for (const Row& r : rows_)
        if (needle.empty() || utf8::asciiLower(r.code).find(needle) != std::string::npos || utf8::asciiLower(r.name).find(needle) != std::string::npos)
            out.push_back(&r);
    return out;
}

// The returned reference stays good until selectWarehouse clears the map, as adding other fields
// does not move map entries. An item that is not among the rows starts from 0.
const std::string& PhysicalCountState::fieldText(std::int64_t itemId) {
    if (const auto it = fields_.find(itemId); it != fields_.end()) return it->second;
    double book = 0;
    for (const Row& r : rows_)
        if (r.id == itemId) book = r.qty;
    fieldOrder_.push_back(itemId);
    initial_[itemId] = formatNumberTrimmed(book);
    return fields_[itemId] = initial_[itemId];
}

void PhysicalCountState::typeCount(std::int64_t itemId, const std::string& text) {
    // Makes the field first if it was never shown, so that initial_ and fieldOrder_ know the item;
    // without this, counts would pass over the typed text.
    fieldText(itemId);
    fields_[itemId] = text;
}

bool PhysicalCountState::fieldInvalid(std::int64_t itemId) const {
    const auto it = fields_.find(itemId);
    return it != fields_.end() && !readCountText(it->second).valid;
}

std::optional<std::vector<std::pair<std::int64_t, double>>> PhysicalCountState::counts() {
    std::vector<std::pair<std::int64_t, double>> out;
    for (std::int64_t id : fieldOrder_) {
        const std::string& text = fields_[id];
        // The comparison is between texts, so a field that was changed and then typed back exactly
        // counts as untouched.
        if (text == initial_[id]) continue;
        const CountReading reading = readCountText(text);
        if (!reading.valid) {
            toast_ = StateToast{std::string(kNotANumber), true};
            return std::nullopt;
        }
        out.emplace_back(id, reading.count.value_or(0));
    }
    return out;
}

std::optional<PhysicalCountState::Preview> PhysicalCountState::preview() {
    if (!selected_) return std::nullopt;
    const auto c = counts();
    if (!c) return std::nullopt;
    try {
        const auto p = StockTakeService(gateway_.get(), context_).previewQuickCount(*c, *selected_);
        return Preview{p.changed, p.toZero, p.valueChange};
    } catch (const std::exception& e) {
        toast_ = StateToast{errorText(e), true};
        return std::nullopt;
    }
}

std::string PhysicalCountState::confirmText(const Preview& p) {
    std::string text = "ستُسوّى " + std::to_string(p.changed) + " مادة على الكميات المكتوبة";
    if (p.toZero > 0) text += "، منها " + std::to_string(p.toZero) + " إلى الصفر";
    text += "، وصافي فرق القيمة " + formatAmount(p.valueChange) + ".\nهل تريد المتابعة؟";
    return text;
}

bool PhysicalCountState::execute() {
    // Also guarantees that *selected_ below holds a value. From here on, each way out has to clear
    // busy_, or the dialog could not settle again.
    if (!canExecute()) return false;
    busy_ = true;
    const auto c = counts();
    if (!c) {
        busy_ = false;
        return false;
    }
    try {
        const StockTakeCloseResult r = StockTakeService(gateway_.get(), context_).applyQuickCount(*c, *selected_, userId_);
        busy_ = false;
        // No adjusted line is still a success: the user gets a plain toast and the method returns
        // true.
        if (r.adjustedLines == 0) toast_ = StateToast{std::string(kNoDifferences), false};
        else
            toast_ = StateToast{"سُوِّيت " + std::to_string(r.adjustedLines) + " مادة، صافي فرق القيمة " +
                                    formatAmount(r.surplusValue - r.shortageValue) + ".",
                                false};
        return true;
    } catch (const std::exception& e) {
        busy_ = false;
        toast_ = StateToast{errorText(e), true};
        return false;
    }
}

}  // namespace tesvar
