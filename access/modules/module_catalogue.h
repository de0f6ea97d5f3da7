#pragma once
// The 21 modules of the program: their catalogue (key, title, icon, description), their colours and the
// per-company switch "module.<key>.enabled". A switched-off module disappears from menus, dashboards and
// screens; its data stays untouched.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

enum class AppModule {
    sales, purchase, accounting, manufacturing, inventory, restaurant, expenses, addons, kitchen, hotel,
    property, hr, clinic, tourism, installments, crm, whatsapp, umrah, insurance, physio, hospital
};

struct ModuleInfo {
    AppModule module;
    std::string_view key;
    std::string_view title;        // Arabic, shown through tr
    std::string_view icon;
    std::string_view description;  // Arabic
};

// The 21 records in catalogue order, which is also the order module lists are shown in.
const std::vector<ModuleInfo>& moduleCatalogue();
const ModuleInfo& moduleInfoFor(AppModule module);
// "AppModule." followed by the value name.
std::string appModuleText(AppModule module);
// The colour as "#RRGGBB".
std::string_view moduleColor(AppModule module);
// The same as a string, as the screens take it.
std::string moduleColorText(AppModule module);
// "module.<key>.enabled".
std::string moduleSwitchKey(AppModule module);

// The same settings map type as the settings store's, so both headers can be included together.
using SettingsMap = std::map<std::string, std::string, std::less<>>;
using PermissionCheck = std::function<bool(std::string_view permissionKey)>;

// On unless the company stored a switch that is neither "1" nor "true" (any letter case).
bool isModuleSwitchedOn(const SettingsMap& settings, AppModule module);
bool isModuleOn(const SettingsMap& settings, AppModule module);
bool hotelOrPropertyEnabled(const SettingsMap& settings);
bool isWhatsappModuleOn(const SettingsMap& settings);
bool canUseModuleFeature(const SettingsMap& settings, const PermissionCheck& hasPermission, AppModule module,
                         std::string_view permissionKey);
bool canOpenDocumentKind(const SettingsMap& settings, const PermissionCheck& hasPermission, std::string_view kind);
// Of "sale", "sale_return", "quote", "sale_order", "purchase", "purchase_return", "purchase_order",
// "transfer", "stock_in", "stock_out", in this order, those canOpenDocumentKind allows.
std::vector<std::string> visibleDocumentKinds(const SettingsMap& settings, const PermissionCheck& hasPermission);

}  // namespace tesvar
