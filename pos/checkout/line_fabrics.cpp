/*
 * Reads the fabrics for the cashier's line dialog. loadLineFabric settles which fabric a garment
 * line uses and how much of it, taking name and unit through loadFabricItem; loadFabricOptions
 * lists given fabrics with their stock, and searchFabricItems narrows the general item search to
 * possible fabrics.
 */
#include "pos/checkout/line_fabrics.h"

#include "access/settings/settings_store.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

std::vector<FabricOption> loadFabricOptions(DataGateway& db, const std::vector<std::int64_t>& ids,
                                            std::optional<std::int64_t> warehouse) {
    if (ids.empty()) return {};
    std::string marks;
    Args args;
    // The warehouse goes in first because its placeholder sits in the stock subquery, ahead of the
    // id list: warehouse 2 with ids 7 and 9 gives the arguments 2, 7, 9 and the marks "?, ?".
    if (warehouse) args.emplace_back(*warehouse);
    for (const std::int64_t id : ids) {
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(id);
    }
    const Rows rows = db.query(std::string("SELECT i.id, i.name, i.unit1, (SELECT COALESCE(SUM(s.qty), 0) FROM stock s "
                                           "WHERE s.item_id = i.id") +
                                   (warehouse ? " AND s.warehouse_id = ?" : "") + ") AS avail FROM items i WHERE i.id IN (" +
                                   marks + ") ORDER BY i.name",
                               args);
    std::vector<FabricOption> out;
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.push_back({r.number("avail"), r.integer("id"), r.text("name"), r.text("unit1")});
    return out;
}

std::optional<LineFabric> loadFabricItem(DataGateway& db, std::int64_t id) {
    const Rows rows = db.query("SELECT name, unit1 FROM items WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    // The quantity per garment depends on the garment, not on the fabric, so it stays 0 until
    // loadLineFabric sets it.
    return LineFabric{id, rows.front().text("name"), rows.front().text("unit1"), 0};
}

std::optional<LineFabric> loadLineFabric(DataGateway& db, const LedgerSettings& settings, const DocumentLine& line) {
    if (!getFlagSetting(settings, "tailor.fabric") || !line.item_id) return std::nullopt;
    std::optional<std::int64_t> fabric = line.consume_item_id;
    std::optional<double> metres = line.consume_qty;
    // Fabric and quantity fall back to the item card separately: a line naming fabric 7 without a
    // quantity keeps fabric 7 and takes the card's consume_qty.
    if (!fabric || !metres) {
        const Rows rows = db.query("SELECT consume_item_id, consume_qty FROM items WHERE id = ?", {*line.item_id});
        if (rows.empty()) return std::nullopt;
        if (!fabric && !rows.front()["consume_item_id"].isNull()) fabric = rows.front().integer("consume_item_id");
        if (!metres) metres = rows.front().number("consume_qty");
    }
    if (!fabric || *fabric == *line.item_id) return std::nullopt;
    auto found = loadFabricItem(db, *fabric);
    if (found) found->metresPerGarment = metres.value_or(0);
    return found;
}

std::vector<Item> searchFabricItems(DataGateway& db, const InventoryContext& context, const std::string& text) {
    ItemService service(&db, context);
    ItemSearchOptions options;
    options.text = text;
    // The cap counts matches before the filter below, so the list returned can be shorter.
    options.limit = 500;
    std::vector<Item> found = service.searchItems(options);
    std::erase_if(found, [](const Item& i) { return i.item_type != "stock" || i.consume_item_id.has_value(); });
    return found;
}

}  // namespace tesvar
