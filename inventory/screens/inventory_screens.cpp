/*
 * Fills the screen registry with a factory for each inventory and manufacturing screen, keyed by
 * the name that a ScreenRef carries. A factory takes the gateway and the inventory context from
 * the session when it runs, not at registration. The items list and the stock take list also get
 * callbacks that open further tabs through openScreenTab. Those callbacks hold their list through
 * a QPointer, so a call after the list is gone does nothing.
 */
#include "inventory/screens/inventory_screens.h"

#include <QColor>
#include <QPointer>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "core/format/numbers.h"
#include "inventory/catalogue/inventory_session.h"
#include "inventory/screens/bom_screen.h"
#include "inventory/screens/item_movement_screen.h"
#include "inventory/screens/item_stock_adjust_dialog.h"
#include "inventory/screens/items_list_screen.h"
#include "inventory/screens/items_screen.h"
#include "inventory/screens/production_screen.h"
#include "inventory/screens/stock_take_screens.h"
#include "inventory/screens/units_screen.h"
#include "inventory/screens/warehouses_screen.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"

namespace tesvar {

namespace {
// The module's accent as a QColor. Without an argument it is the inventory colour; the bills of
// materials and production orders pass manufacturing.
QColor inventoryModuleColour(AppModule module = AppModule::inventory) {
    return QColor(QString::fromStdString(moduleColorText(module)));
}
}  // namespace

// The factories capture `session` by reference, so it must outlive every use of the registry's
// entries, and of the stock adjustment hook that holds it too.
void registerInventoryScreens(ScreenRegistry& registry, SessionView& session) {
    registry.add("UnitsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new UnitsScreen(session.settingsStore().gateway(), inventoryContextFor(session), inventoryModuleColour());
    });
    // The first directory of groups and items; the menu opens the items list below, which holds the item card.
    registry.add("ItemsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ItemsScreen(session.settingsStore().gateway(), inventoryContextFor(session), inventoryModuleColour());
    });
    // The items list with its pages, balances and move counts; "new_item" opens the card of a new item right
    // after it is shown, "item" the card of that item.
    registry.add("ItemsListScreen", [&session](const ScreenRef& ref) -> QWidget* {
        // Stays empty when "item" does not parse as a number, and the list is then built without
        // an item to open.
        std::optional<std::int64_t> itemId;
        if (const auto id = parseIntOrNull(ref.arg("item"))) itemId = *id;
        // openLabel is set only if the label screen is registered at the moment a list is built,
        // so the order of registration doesn't matter. Otherwise the hook stays empty.
        ItemsListHooks hooks;
        // The hooks are handed to the list's constructor, before there is a pointer to capture.
        // This shared holder is captured empty and filled once the list exists. It holds a
        // QPointer, so it doesn't own the list and turns null when the list is destroyed.
        auto screen = std::make_shared<QPointer<QWidget>>();
        // The label page of one item opens as a tab of the shell, once the label screen is there.
        if (screenRegistry().has("LabelPrintScreen"))
            hooks.openLabel = [screen](std::int64_t id) {
                if (!*screen) return;
                // Item 42 gives the argument item_id "42" and the tab key "label-item-42", so each
                // item has a key of its own.
                const ScreenRef label{"LabelPrintScreen", {{"item_id", std::to_string(id)}}};
                openScreenTab(screen->data(), "label-item-" + std::to_string(id), "ملصق مادة",
                              moduleColorText(AppModule::inventory), label);
            };
        // The card's stock rows open the adjustment of one item in one warehouse.
        hooks.adjustStock = [&session](QWidget* from, std::int64_t item, const std::string& itemName, std::int64_t warehouse,
                                       const std::string& warehouseName) {
            // The context and the user id are read when an adjustment is opened, not when the list
            // was built.
            return adjustItemStockDialog(from, session.settingsStore().gateway(), inventoryContextFor(session),
                                         signedInUserId(session), item, itemName, warehouse, warehouseName);
        };
        // Only the exact text "1" counts as a request for a new item; any other value leaves the
        // flag false.
        auto* list = new ItemsListScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                         inventoryModuleColour(), ref.arg("new_item") == "1", itemId, std::move(hooks));
        *screen = list;
        return list;
    });
    // These names must stay the same as the arguments the factory above reads with ref.arg.
    registry.addOpensOnce("ItemsListScreen", {"new_item", "item"});
    registry.add("WarehousesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new WarehousesScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                    inventoryModuleColour());
    });
    registry.add("ItemMovementScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ItemMovementScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                      inventoryModuleColour());
    });
    registry.add("BillsOfMaterialsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new BillsOfMaterialsScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                          inventoryModuleColour(AppModule::manufacturing));
    });
    // Unlike the bills of materials, this screen is also given the id of the signed-in user.
    registry.add("ProductionOrdersScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ProductionOrdersScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                          signedInUserId(session), inventoryModuleColour(AppModule::manufacturing));
    });
    registry.add("StockTakesScreen", [&session](const ScreenRef&) -> QWidget* {
        // Kept as text because openScreenTab takes the colour in that form, while the screen
        // itself needs a QColor.
        const std::string color = moduleColorText(AppModule::inventory);
        auto* screen = new StockTakeSessionsScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                                   signedInUserId(session), QColor(QString::fromStdString(color)));
        // A session opens as a tab of the shell the list sits in.
        QPointer<QWidget> list = screen;
        // The callback is assigned after construction, so a plain QPointer copy is enough here. It
        // captures by value because the factory's locals are gone by the time a session is opened.
        screen->openSession = [list, color](std::int64_t takeId) {
            if (!list) return;
            // The screen name and the "takeId" key must match the registration below. Session 7
            // travels as the text "7", is parsed back to 7 there, and its tab key is
            // "stock_take:7".
            const ScreenRef takeSession{"StockTakeSessionScreen", {{"takeId", std::to_string(takeId)}}};
            openScreenTab(list.data(), "stock_take:" + std::to_string(takeId), "جرد", color, takeSession);
        };
        return screen;
    });
    // A "takeId" that does not parse as a number becomes 0, so the screen is still built, with 0
    // as its session id.
    registry.add("StockTakeSessionScreen", [&session](const ScreenRef& ref) -> QWidget* {
        return new StockTakeSessionScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                          signedInUserId(session), parseIntOrNull(ref.arg("takeId")).value_or(0),
                                          inventoryModuleColour());
    });
}

}  // namespace tesvar
