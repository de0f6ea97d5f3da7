/*
 * Pins down the module catalogue and the two filters built on it: the stored on/off switches and
 * the user's permissions. Switches come as a map of text values in which a missing key means on,
 * and permissions come as a callback asked by key. Document kinds pass through both filters, so a
 * kind is listed only if its module is on and the callback grants its permission.
 */
#include <gtest/gtest.h>

#include <set>

#include "access/modules/module_catalogue.h"

namespace tesvar {
namespace {

// The lambda owns the set, so the check stays valid after this function returns. The key is copied
// to a std::string because a plain std::set<std::string> cannot look up a string_view.
PermissionCheck grants(std::set<std::string> keys) {
    return [keys = std::move(keys)](std::string_view k) { return keys.count(std::string(k)) > 0; };
}

const PermissionCheck kAdministrator = [](std::string_view) { return true; };

TEST(ModuleCatalogue, TwentyOneModulesInCatalogueOrder) {
    const auto& c = moduleCatalogue();
    // An ASSERT, because the indexing below would read past the end of a shorter catalogue.
    ASSERT_EQ(c.size(), 21u);
    EXPECT_EQ(c.front().key, "sales");
    EXPECT_EQ(c[9].key, "installments");
    EXPECT_EQ(c[10].key, "tourism");
    EXPECT_EQ(c.back().key, "umrah");
    std::set<std::string_view> keys;
    for (const ModuleInfo& m : c) {
        keys.insert(m.key);
        EXPECT_EQ(moduleInfoFor(m.module).key, m.key);
        EXPECT_EQ(appModuleText(m.module), "AppModule." + std::string(m.key));
        EXPECT_NE(moduleColor(m.module), "#4A4A4A");
    }
    // A set drops duplicates, so 21 entries here prove that no two modules share a key.
    EXPECT_EQ(keys.size(), 21u);
    EXPECT_EQ(moduleInfoFor(AppModule::accounting).title, "الشجرة المحاسبية");
    EXPECT_EQ(moduleColor(AppModule::hospital), "#B0413E");
    EXPECT_EQ(moduleSwitchKey(AppModule::hotel), "module.hotel.enabled");
}

TEST(ModuleSwitches, StoredValues) {
    struct Case {
        const char* stored;
        bool on;
    };
    // Only "1" and "true" in any of the tried letter cases switch a module on. An empty stored
    // value is off, unlike a missing key, which the loop below shows to be on.
    for (const Case& c : {Case{"1", true}, Case{"true", true}, Case{"TRUE", true}, Case{"True", true},
                          Case{"0", false}, Case{"no", false}, Case{"", false}, Case{"yes", false}}) {
        EXPECT_EQ(isModuleOn({{"module.crm.enabled", c.stored}}, AppModule::crm), c.on) << c.stored;
    }
    for (const ModuleInfo& m : moduleCatalogue()) EXPECT_TRUE(isModuleOn({}, m.module)) << m.key;
}

TEST(ModuleSwitches, HotelOrPropertyAndWhatsapp) {
    // Only hotel is switched off here; property has no entry and so counts as on, which is enough.
    EXPECT_TRUE(hotelOrPropertyEnabled({{"module.hotel.enabled", "0"}}));
    EXPECT_FALSE(hotelOrPropertyEnabled({{"module.hotel.enabled", "0"}, {"module.property.enabled", "0"}}));
    EXPECT_FALSE(isWhatsappModuleOn({{"module.whatsapp.enabled", "0"}}));
}

TEST(DocumentKinds, ModulesAndPermissionsDecide) {
    struct Case {
        SettingsMap settings;
        PermissionCheck perms;
        std::vector<std::string> visible;
    };
    // Expected lists are compared as vectors, so the order counts too: a filtered list keeps the
    // order given here.
    const std::vector<std::string> all = {"sale",     "sale_return",     "quote",          "sale_order",
                                          "purchase", "purchase_return", "purchase_order", "transfer",
                                          "stock_in", "stock_out"};
    const Case cases[] = {
        {{}, kAdministrator, all},
        {{{"module.purchase.enabled", "0"}},
         kAdministrator,
         {"sale", "sale_return", "quote", "sale_order", "transfer", "stock_in", "stock_out"}},
        {{}, grants({"inv.sale.view", "inv.purchase.view"}),
         {"sale", "sale_return", "quote", "sale_order", "purchase", "purchase_return", "purchase_order"}},
        {{}, grants({"inv.transfer"}), {"transfer", "stock_in", "stock_out"}},
        {{{"module.inventory.enabled", "0"}}, grants({"inv.transfer"}), {}},
        {{}, grants({}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(visibleDocumentKinds(c.settings, c.perms), c.visible);
    // A kind name outside the list above is also opened by inv.transfer, the key that covers
    // transfer, stock_in and stock_out.
    EXPECT_TRUE(canOpenDocumentKind({}, grants({"inv.transfer"}), "anything_else"));
}

}  // namespace
}  // namespace tesvar
