#include "restaurant/screens/restaurant_screens.h"

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "inventory/catalogue/inventory_session.h"
#include "restaurant/screens/addons_screen.h"
#include "restaurant/screens/restaurant_tables_screen.h"
#include "restaurant/screens/section_printers_screen.h"
#include "printing/print/print_service.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerRestaurantScreens(ScreenRegistry& registry, CompanySession& session) {
    // The menu gives these entries to users with their rights; each screen asks again before every change,
    // so a right taken away while the tab is open holds at once.
    registry.add("RestaurantTablesScreen", [&session](const ScreenRef&) -> QWidget* {
        auto mayManage = [&session] {
            const auto user = session.user();
            return hasPermission(user.get(), "restaurant.manage");
        };
        return new RestaurantTablesScreen(session.settingsStore().gateway(), mayManage,
                                          QColor(QString::fromStdString(moduleColorText(AppModule::restaurant))));
    });
    registry.add("AddonsScreen", [&session](const ScreenRef&) -> QWidget* {
        InventoryContext context = inventoryContextFor(session);
        context.ledger.hasPermission = [&session](std::string_view key) {
            const auto user = session.user();
            return hasPermission(user.get(), key);
        };
        return new AddonsScreen(session.settingsStore().gateway(), std::move(context),
                                QColor(QString::fromStdString(moduleColorText(AppModule::restaurant))));
    });
    registry.add("KitchenPrintersScreen", [&session](const ScreenRef&) -> QWidget* {
        auto mayEdit = [&session] {
            const auto user = session.user();
            return hasPermission(user.get(), "settings.edit");
        };
        return new SectionPrintersScreen(session.settingsStore(), [] { return directPrinter().listInstalledPrinters(); },
                                         mayEdit, QColor(QString::fromStdString(moduleColorText(AppModule::kitchen))));
    });
}

}  // namespace tesvar
