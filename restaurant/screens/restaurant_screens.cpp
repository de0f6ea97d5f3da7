#include "restaurant/screens/restaurant_screens.h"

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "inventory/catalogue/inventory_session.h"
#include "restaurant/screens/addons_screen.h"
#include "restaurant/screens/kitchen_display_window.h"
#include "restaurant/screens/restaurant_tables_screen.h"
#include "restaurant/screens/section_printers_screen.h"
#include "printing/print/print_service.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/files/preferences.h"

namespace tesvar {
namespace {

// The kitchen display lives in a window of its own; its menu entry opens it (or raises the open one) and
// leaves in the tab only the way back to it.
QWidget* kitchenDisplayLauncherFor(CompanySession& session) {
    auto mayUse = [&session] {
        const auto user = session.user();
        return hasPermission(user.get(), "pos.use");
    };
    const QColor accent(QString::fromStdString(moduleColorText(AppModule::kitchen)));
    auto open = [&session, mayUse, accent] {
        KitchenDisplayWindow::openOrRaise(session.settingsStore().gateway(), mayUse, accent,
                                          std::make_shared<DevicePreferences>(devicePreferences()));
    };
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* text = new QLabel(trq("شاشة المطبخ تعمل في نافذتها — اسحبها إلى شاشة المطبخ واضغط F11 لملء الشاشة"));
    text->setWordWrap(true);
    v->addWidget(text);
    auto* show = new QPushButton(trq("إظهار شاشة المطبخ"));
    show->setObjectName("kitchenDisplayShow");
    QObject::connect(show, &QPushButton::clicked, page, open);
    v->addWidget(show, 0, Qt::AlignLeading);
    v->addStretch(1);
    open();
    return page;
}

}  // namespace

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
    registry.add("KitchenDisplayScreen", [&session](const ScreenRef&) -> QWidget* { return kitchenDisplayLauncherFor(session); });
}

}  // namespace tesvar
