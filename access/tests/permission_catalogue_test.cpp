/*
 * Pins the permission catalogue and the ready-made roles as data: how many keys there are, their
 * order, labels and groups, and which keys the role and report lists may use. The first tests
 * check the catalogue itself; the later ones walk the roles and the report groups and look their
 * keys up through inCatalogue(), so a key renamed or dropped in the catalogue also fails wherever
 * a list still names it. The expected values are written out by hand, so a deliberate change to
 * the data has to be repeated in these tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/schema/permission_catalogue.h"
#include "database/schema/role_permissions.h"

namespace tesvar {
namespace {

bool inCatalogue(std::string_view key) { return findPermission(key) != nullptr; }

TEST(PermissionCatalogueTest, HoldsTheKeysInOrderOnceEach) {
    const auto& keys = allPermissionKeys();
    // ASSERT rather than EXPECT, because front() and back() on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(keys.size(), 208u);
    EXPECT_EQ(keys.front(), "accounts.view");
    EXPECT_EQ(keys.back(), "property.rpt.deposits");
    // A set drops repeats, so its size falls below the list's as soon as one key occurs twice.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "a key appears twice";

    const auto catalogue = permissionCatalogue();
    ASSERT_EQ(catalogue.size(), keys.size());
    // Both lists must run in step: place i holds the same key in each. The size check above keeps
    // catalogue[i] in range.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(catalogue[i].key, keys[i]);
        EXPECT_FALSE(catalogue[i].label.empty()) << keys[i];
        // Keys are limited to lower-case ASCII letters, digits, dots and underscores:
        // inv.sale_return passes, while Inv.Sale or inv-sale would fail.
        EXPECT_TRUE(std::all_of(keys[i].begin(), keys[i].end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        })) << keys[i];
    }
}

TEST(PermissionCatalogueTest, EntriesSitAtTheirPlacesUnderTheirGroups) {
    struct Case {
        std::size_t entry;  // 1-based place in the catalogue
        const char* key;
        const char* label;
        const char* group;
    };
    // Samples spread over the catalogue, enough to notice a shift. An entry inserted at place 30
    // would leave entry 23 matching and break the samples from entry 31 on.
    const Case cases[] = {
        {1, "accounts.view", "عرض دليل الحسابات", "الدلائل"},
        {14, "inv.sale_return", "مرتجع مبيعات", "الحركات"},
        {22, "pos.use", "استخدام نقطة البيع", "الحركات"},
        {23, "pos.discount", "الخصم في نقطة البيع", "نقطة البيع"},
        {31, "items.delete", "حذف/تعطيل المواد", "الدلائل"},
        {36, "dash.sales", "مبيعات اليوم والشهر والسنة في الرئيسية", "التقارير"},
        {44, "rpt.pnl", "الأرباح والخسائر", "تقارير الأرباح"},
        {85, "restaurant.manage", "إعدادات المطاعم والطاولات", "النظام"},
        {87, "audit.view", "سجل العمل بالبرنامج", "التقارير"},
        {118, "clinic.bnpl", "الدفع بالتقسيط (تابي وتمارا): الدفع والتحصيل والاسترداد", "العيادات"},
        {159, "hotel.rpt.occupancy", "الإشغال والإيراد اليومي", "تقارير الفندق"},
        {190, "hotel.void", "تصحيح سطر مرحَّل بقيد عكسي", "الفنادق"},
        {208, "property.rpt.deposits", "التأمينات المحتفظ بها", "تقارير الأبنية"},
    };
    const auto catalogue = permissionCatalogue();
    for (const auto& c : cases) {
        ASSERT_LE(c.entry, catalogue.size());
        // Places count from 1 and indexes from 0, so entry 14 is read at catalogue[13].
        const auto& e = catalogue[c.entry - 1];
        EXPECT_EQ(e.key, c.key) << "entry " << c.entry;
        EXPECT_EQ(e.label, c.label) << c.key;
        EXPECT_EQ(e.group, c.group) << c.key;
        // Compares addresses, not contents. The local catalogue is a copy of what
        // permissionCatalogue() returns, so this holds only while that is a view over the same
        // stored entries findPermission() points into.
        EXPECT_EQ(findPermission(c.key), &e);
    }
    EXPECT_EQ(findPermission("x.y"), nullptr);
    EXPECT_EQ(findPermission(""), nullptr);
}

TEST(PermissionCatalogueTest, GroupsAreListedInTheOrderOfTheirFirstEntry) {
    // Entries of one group need not be adjacent: entries 1 and 31 share the first group although
    // 14 and 23 belong to others. A group is listed once, at the place its earliest entry gives
    // it.
    const std::vector<std::string_view> expected = {
        "الدلائل", "الحركات", "نقطة البيع", "الأقساط", "البيانات", "التقارير", "تقارير الحسابات", "تقارير الأرباح",
        "تقارير المبيعات والمشتريات", "تقارير الذمم", "تقارير الصناديق والمصاريف", "تقارير المخزون", "النظام",
        "المستودعات", "الموارد البشرية", "العيادات", "التأمين الطبي", "المستشفيات", "العلاج الطبيعي",
        "علاقات العملاء", "العمرة والحج", "الفنادق", "تقارير الفندق", "الأبنية والأملاك", "تقارير الأبنية"};
    EXPECT_EQ(permissionGroups(), expected);
}

TEST(PermissionCatalogueTest, ProfitReportsThatNeedCostViewAreCatalogueKeys) {
    // The order is part of the check. profitReportGroup() also has four keys but starts with
    // rpt.profit_loss, so the two lists can't stand in for each other here.
    EXPECT_EQ(profitReportKeys(), (std::vector<std::string>{"rpt.pnl", "rpt.trading", "rpt.profit_loss", "rpt.profitability"}));
    for (const auto& key : profitReportKeys()) EXPECT_TRUE(inCatalogue(key)) << key;
    EXPECT_TRUE(inCatalogue("cost.view"));
}

// ---- ready-made roles ----

TEST(DefaultRolesTest, TwentyEightRolesWithTheirIdsNamesAndKeyCounts) {
    struct Case {
        const char* name;
        int id;
        std::size_t keys;
    };
    // Ids run from 2 to 29 without a gap, in table order. The last number is how many keys the
    // role holds, so granting or removing one key in a role means changing its count here.
    const Case cases[] = {
        {"محاسب", 2, 68},
        {"أمين مستودع", 3, 23},
        {"كاشير", 4, 12},
        {"مشرف مبيعات", 5, 44},
        {"مسؤول موارد بشرية", 6, 12},
        {"موظف استقبال", 7, 16},
        {"كاشير فندق", 8, 12},
        {"مشرف تدبير", 9, 9},
        {"مراجع ليلي", 10, 39},
        {"مدير فندق", 11, 48},
        {"مدير أملاك", 12, 22},
        {"محصل إيجارات", 13, 9},
        {"مشرف صيانة", 14, 6},
        {"استقبال", 15, 12},
        {"طبيب", 16, 6},
        {"تمريض", 17, 3},
        {"مسؤول مطالبات", 18, 10},
        {"فني مختبر", 19, 3},
        {"فني أشعة", 20, 3},
        {"صيدلي", 21, 8},
        {"تمريض أقسام", 22, 5},
        {"مكتب الدخول", 23, 7},
        {"أخصائي علاج طبيعي", 24, 5},
        {"خدمة العملاء", 25, 10},
        {"التسويق", 26, 8},
        {"مدير عمرة", 27, 14},
        {"موظف حجوزات عمرة", 28, 7},
        {"مشرف ميداني", 29, 3},
    };
    const auto& roles = defaultRolePermissions();
    // The loop indexes cases by the position in roles, so unequal sizes have to stop the test
    // first.
    ASSERT_EQ(roles.size(), std::size(cases));
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const auto& role = roles[i];
        EXPECT_EQ(role.name, cases[i].name);
        EXPECT_EQ(role.id, cases[i].id) << cases[i].name;
        EXPECT_EQ(role.keys.size(), cases[i].keys) << cases[i].name;
        EXPECT_EQ(std::set<std::string>(role.keys.begin(), role.keys.end()).size(), role.keys.size())
            << cases[i].name << " holds a key twice";
        for (const auto& key : role.keys) EXPECT_TRUE(inCatalogue(key)) << cases[i].name << ": " << key;
        // Since roles is a reference, &role is the stored element itself, and the lookup has to
        // return that element and not a copy.
        EXPECT_EQ(findDefaultRole(role.name), &role);
    }
    // The administrator role is deliberately absent from the table of default roles, so code that
    // looks it up must expect null.
    EXPECT_EQ(findDefaultRole(kAdministratorRoleName), nullptr);
    EXPECT_EQ(findDefaultRole(" كاشير"), nullptr) << "the data lookup is exact; trimming belongs to the top-up";
}

TEST(DefaultRolesTest, EnglishNamesAndModules) {
    struct Case {
        const char* name;
        const char* english;
        const char* module;
    };
    // An empty module marks a role that belongs to no optional module, such as the accountant.
    const Case cases[] = {
        {"محاسب", "Accountant", ""},
        {"مشرف مبيعات", "Sales supervisor", ""},
        {"مسؤول موارد بشرية", "HR officer", "hr"},
        {"مراجع ليلي", "Night auditor", "hotel"},
        {"مشرف صيانة", "Maintenance supervisor", "property"},
        {"مسؤول مطالبات", "Claims officer", "insurance"},
        {"تمريض أقسام", "Ward nurse", "hospital"},
        {"أخصائي علاج طبيعي", "Physiotherapist", "physio"},
        {"التسويق", "Marketing", "crm"},
        {"مشرف ميداني", "Field supervisor", "umrah"},
    };
    for (const auto& c : cases) {
        const auto* role = findDefaultRole(c.name);
        ASSERT_NE(role, nullptr) << c.name;
        EXPECT_EQ(role->englishName, c.english);
        EXPECT_EQ(role->module, c.module);
    }
    const auto& modules = moduleRoleNames();
    // The 24 pairs fit the roles with ids 6 to 29: the first pair names role 6 and the last names
    // role 29.
    ASSERT_EQ(modules.size(), 24u);
    EXPECT_EQ(modules.front(), (std::pair<std::string_view, std::string_view>{"مسؤول موارد بشرية", "hr"}));
    EXPECT_EQ(modules.back(), (std::pair<std::string_view, std::string_view>{"مشرف ميداني", "umrah"}));
}

TEST(DefaultRolesTest, ReportGroupsAndTheRetiredKeysTheyReplace) {
    struct Case {
        const char* name;
        // A reference, so the loop reads the shared list itself and copies nothing.
        const std::vector<std::string>& keys;
        std::size_t size;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"financial", financialReportGroup(), 21, "rpt.ledger", "rpt.shifts"},
        {"stock", stockReportGroup(), 9, "rpt.product_purchases", "rpt.below_min"},
        {"profit", profitReportGroup(), 4, "rpt.profit_loss", "rpt.profitability"},
        {"hotel", hotelReportGroup(), 31, "hotel.rpt.occupancy", "hotel.rpt.tourism"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.keys.size(), c.size) << c.name;
        EXPECT_EQ(c.keys.front(), c.first) << c.name;
        EXPECT_EQ(c.keys.back(), c.last) << c.name;
        for (const auto& key : c.keys) EXPECT_TRUE(inCatalogue(key)) << c.name << ": " << key;
    }
    // The hotel group is exactly the catalogue's hotel report section, in catalogue order.
    std::vector<std::string> hotelSection;
    // Rebuilds the section from the catalogue instead of listing 31 keys again. A hotel report
    // added to the catalogue fails here until hotelReportGroup() has it at the same position.
    for (const auto& e : permissionCatalogue()) {
        if (e.group == "تقارير الفندق") hotelSection.emplace_back(e.key);
    }
    EXPECT_EQ(hotelSection, hotelReportGroup());

    const auto& legacy = legacyReportPermissionMap();
    ASSERT_EQ(legacy.size(), 3u);
    EXPECT_EQ(legacy[0].key, "reports.financial");
    // Checks identity, not equal contents: the retired key has to refer to the group's own list,
    // so a report added to the group is also part of what replaces the old key.
    EXPECT_EQ(&legacy[0].replacedBy, &financialReportGroup());
    EXPECT_EQ(legacy[1].key, "reports.stock");
    EXPECT_EQ(&legacy[1].replacedBy, &stockReportGroup());
    EXPECT_EQ(legacy[2].key, "reports.profit");
    EXPECT_EQ(&legacy[2].replacedBy, &profitReportGroup());
}

}  // namespace
}  // namespace tesvar
