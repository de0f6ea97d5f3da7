/*
 * Builds the main menu for users with chosen permissions and switched-off modules, then compares
 * the sections, entries, colours, tab keys and shortcuts that come out. A test makes a
 * ShellContext, mostly through contextFor, hands it to buildMainMenu and reads the result with the
 * small lookup helpers at the top. The registry tests pass that menu on through
 * onlyBuildableEntries, which drops entries whose screen or report is not available. The edition
 * test takes its settings from a freshly seeded company database instead of a prepared context.
 * Expected titles are the Arabic texts the menu carries, so a renamed title has to be changed here
 * as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "database/schema/permission_catalogue.h"
#include "access/modules/module_catalogue.h"
#include "app/shell/main_menu.h"
#include "reports/engine/report_sets.h"
#include "reports/screens/generic_report_screen.h"
#include "ui/shell/screen_registry.h"
#include "app/start/edition.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "app/tests/shell_test_support.h"
#include "access/settings/settings_store.h"

namespace tesvar {
namespace {

using namespace shelltest;

// Keeps the menu's order, so comparing the result with a list checks the order of the sections as
// well as their presence.
std::vector<std::string> sectionTitles(const std::vector<MenuSection>& menu) {
    std::vector<std::string> out;
    for (const auto& s : menu) out.push_back(s.title);
    return out;
}

// The pointer leads into the menu passed in: keep that menu in a variable for as long as the
// section is used. Null means the menu has no section of this title, which several tests use as
// their check.
const MenuSection* findSection(const std::vector<MenuSection>& menu, const std::string& title) {
    for (const auto& s : menu)
        if (s.title == title) return &s;
    return nullptr;
}

// A null section gives an empty list, so findSection's result can be passed straight in. An absent
// section and one without entries therefore look the same to the caller.
std::vector<std::string> entryTitles(const MenuSection* section) {
    std::vector<std::string> out;
    if (section)
        for (const auto& e : section->entries) out.push_back(e.title);
    return out;
}

// False when the section is absent as well as when it lacks the entry; a test expecting false
// accepts either.
bool hasEntry(const std::vector<MenuSection>& menu, const std::string& section, const std::string& entry) {
    const auto titles = entryTitles(findSection(menu, section));
    return std::find(titles.begin(), titles.end(), entry) != titles.end();
}

// The administrator with no module switched off is the widest menu here, and the other tests use
// it as their baseline.
TEST(MainMenu, AnAdministratorSeesEverySectionInItsFixedOrder) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    const std::vector<std::string> expected = {
        "الفندق", "تقارير الفندق", "الأبنية", "تقارير الأبنية", "العيادات", "المستشفى", "العلاج الطبيعي",
        "علاقات العملاء", "العمرة والحج", "التأمين الطبي", "الحسابات", "المبيعات", "المنتجات", "المشتريات",
        "المستودعات", "التصنيع", "المصاريف", "التقارير", "المطاعم", "الأقساط", "الموارد البشرية", "المطبخ",
        "النظام"};
    // One comparison covers all 23 titles: a missing, added or moved section fails it.
    EXPECT_EQ(sectionTitles(menu), expected);
    // Colours: a module's colour, the accounting colour for the reports, grey for the system section.
    EXPECT_EQ(findSection(menu, "المبيعات")->color, std::string(moduleColor(AppModule::sales)));
    EXPECT_EQ(findSection(menu, "التقارير")->color, std::string(moduleColor(AppModule::accounting)));
    // The reports section borrows the accounting colour but belongs to no module, so its module is
    // an empty optional.
    EXPECT_FALSE(findSection(menu, "التقارير")->module.has_value());
    EXPECT_EQ(findSection(menu, "النظام")->color, "#4A4A4A");
    // Entry counts of the full tables (tourism and WhatsApp on).
    const std::map<std::string, std::size_t> counts = {
        {"الفندق", 9},    {"تقارير الفندق", 32}, {"الأبنية", 6},        {"تقارير الأبنية", 12}, {"العيادات", 14},
        {"المستشفى", 5},  {"العلاج الطبيعي", 1}, {"علاقات العملاء", 8}, {"العمرة والحج", 8},  {"التأمين الطبي", 2},
        {"الحسابات", 24}, {"المبيعات", 17},      {"المنتجات", 8},       {"المشتريات", 10},    {"المستودعات", 12},
        {"التصنيع", 2},   {"المصاريف", 2},       {"التقارير", 22},      {"المطاعم", 4},       {"الأقساط", 2},
        {"الموارد البشرية", 14}, {"المطبخ", 2},  {"النظام", 17}};
    // The map holds the same 23 titles as the list above, which is what lets the section be read
    // without a null check. The map walks its titles in key order, not menu order, which makes no
    // difference to the counts.
    for (const auto& [title, n] : counts) EXPECT_EQ(findSection(menu, title)->entries.size(), n) << title;
}

TEST(MainMenu, AUserWithoutAnyPermissionGetsAnEmptyMenu) {
    // Sections left without entries are not kept as bare headings: the whole menu is empty.
    EXPECT_TRUE(buildMainMenu(contextFor(userWith({}))).empty());
    // Nobody signed in: the same.
    EXPECT_TRUE(buildMainMenu(ShellContext({}, nullptr)).empty());
}

// One row of the table below. The two initializer lists don't own their elements; their arrays
// live as long as the brace-initialised table, so a case copied out of it must not outlive it.
struct SectionCase {
    const char* name;
    std::initializer_list<const char*> permissions;
    std::initializer_list<const char*> modulesOff;
    std::vector<std::string> sections;
};

// The expected titles are complete lists, so a row also proves which sections stay away. With
// vouchers.edit and journals.edit, for example, sales, purchases and expenses appear but the
// accounts do not, since those wait for accounts.view. An empty list means that the permission
// opens nothing at all once its module is off.
TEST(MainMenu, SectionConditionsFollowModulesAndPermissions) {
    const SectionCase cases[] = {
        {"vouchers without accounts.view hide the accounts", {"vouchers.edit", "journals.edit"}, {},
         {"المبيعات", "المشتريات", "المصاريف"}},
        {"accounts.view with accounting off", {"accounts.view"}, {"accounting"}, {}},
        {"accounts.view alone", {"accounts.view"}, {}, {"الحسابات"}},
        {"items.view opens products and warehouses", {"items.view"}, {"manufacturing"}, {"المنتجات", "المستودعات"}},
        {"audit.view alone shows the reports", {"audit.view"}, {}, {"التقارير"}},
        {"a report key alone shows the reports", {"rpt.sales"}, {}, {"التقارير"}},
        {"settings.edit everywhere it stands", {"settings.edit"}, {"hr"},
         {"المطاعم", "المطبخ", "النظام"}},
        {"the system section needs one of its keys", {"backup.manage"}, {}, {"النظام"}},
        {"hospital with the module off", {"hosp.view"}, {"hospital"}, {}},
        {"hospital with the module on", {"hosp.view"}, {}, {"المستشفى"}},
        {"physiotherapy", {"physio.sessions"}, {}, {"العلاج الطبيعي"}},
        {"insurance", {"ins.claims"}, {}, {"التأمين الطبي"}},
        {"hotel report key without the hotel", {"hotel.rpt.cashier"}, {"hotel"}, {}},
        {"property report key", {"property.rpt.due"}, {}, {"تقارير الأبنية"}},
    };
    for (const SectionCase& c : cases) {
        // userWith hands out a user that can't be changed, so the cast opens the same object for
        // the inserts below; nothing is copied. Calling it again in every pass keeps the
        // permissions of one row out of the next.
        std::shared_ptr<SignedInUser> user = std::const_pointer_cast<SignedInUser>(userWith({}));
        for (const char* p : c.permissions) user->permissions.insert(p);
        EXPECT_EQ(sectionTitles(buildMainMenu(contextFor(user, c.modulesOff))), c.sections) << c.name;
    }
}

// The 18 modules account for 21 of the 23 sections, as hotel, property and inventory take two
// each. The general reports and the system section are in no row: they stay whichever of these
// modules is off.
TEST(MainMenu, EveryModuleSectionDisappearsWithItsModule) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"hotel", {"الفندق", "تقارير الفندق"}},
        {"property", {"الأبنية", "تقارير الأبنية"}},
        {"clinic", {"العيادات"}},
        {"hospital", {"المستشفى"}},
        {"physio", {"العلاج الطبيعي"}},
        {"crm", {"علاقات العملاء"}},
        {"umrah", {"العمرة والحج"}},
        {"insurance", {"التأمين الطبي"}},
        {"accounting", {"الحسابات"}},
        {"sales", {"المبيعات"}},
        {"inventory", {"المنتجات", "المستودعات"}},
        {"purchase", {"المشتريات"}},
        {"manufacturing", {"التصنيع"}},
        {"expenses", {"المصاريف"}},
        {"restaurant", {"المطاعم"}},
        {"installments", {"الأقساط"}},
        {"hr", {"الموارد البشرية"}},
        {"kitchen", {"المطبخ"}},
    };
    // The full list is taken from the menu itself, so this test needs no second copy of the fixed
    // order.
    const auto all = sectionTitles(buildMainMenu(contextFor(adminUser())));
    for (const auto& [module, gone] : cases) {
        auto expected = all;
        // Every title in the row must be present in the full list, because erase needs a real
        // position and not end(). Erasing leaves the others in order: switching inventory off must
        // give the remaining 21 titles unchanged.
        for (const std::string& g : gone) expected.erase(std::find(expected.begin(), expected.end(), g));
        EXPECT_EQ(sectionTitles(buildMainMenu(contextFor(adminUser(), {module}))), expected) << module;
    }
}

// Holding a profit report's own key is not enough, because the figures reveal costs. The same user
// is built twice, and cost.view is the one permission that differs.
TEST(MainMenu, ProfitReportsAlsoNeedCostView) {
    const char* profit[] = {"rpt.pnl", "rpt.trading", "rpt.profit_loss", "rpt.profitability"};
    for (const char* key : profit) {
        // Checks that these four are among the profit keys, not that there are no others. The
        // iterators come from separate calls, so profitReportKeys has to return the same container
        // each time.
        EXPECT_NE(std::find(profitReportKeys().begin(), profitReportKeys().end(), key), profitReportKeys().end()) << key;
    }
    const auto without = buildMainMenu(contextFor(
        userWith({"accounts.view", "rpt.pnl", "rpt.trading", "rpt.profit_loss", "rpt.profitability", "rpt.trial"})));
    // The chart of accounts comes from accounts.view and the trial balance from rpt.trial, which
    // is no profit report and so shows without cost.view.
    EXPECT_EQ(entryTitles(findSection(without, "الحسابات")), (std::vector<std::string>{"دليل الحسابات", "ميزان المراجعة"}));
    // No entry is left for the general reports, so the list is empty even though three more report
    // keys are held.
    EXPECT_EQ(entryTitles(findSection(without, "التقارير")), std::vector<std::string>{});
    EXPECT_FALSE(hasEntry(without, "المبيعات", "تحليل الربحية"));

    const auto with = buildMainMenu(contextFor(userWith({"accounts.view", "rpt.pnl", "rpt.trading", "rpt.profit_loss",
                                                         "rpt.profitability", "rpt.trial", "cost.view"})));
    // Adding cost.view brings five of the checked entries: two here after the trial balance, two
    // in the general reports and one under sales.
    EXPECT_EQ(entryTitles(findSection(with, "الحسابات")),
              (std::vector<std::string>{"دليل الحسابات", "ميزان المراجعة", "الحسابات الختامية", "الأرباح والخسائر"}));
    EXPECT_EQ(entryTitles(findSection(with, "التقارير")),
              (std::vector<std::string>{"تقرير الربح / الخسارة", "حساب المتاجرة"}));
    EXPECT_TRUE(hasEntry(with, "المبيعات", "تحليل الربحية"));
}

TEST(MainMenu, VendorEntriesNeedThePurchaseSide) {
    // vouchers.edit opens the purchases section without giving any right to purchase documents.
    // The exact list then shows that the vendors and their ageing report stay hidden although
    // partners.view and rpt.aging_vendors are both held.
    const auto noPurchase = buildMainMenu(contextFor(userWith({"partners.view", "rpt.aging_vendors", "vouchers.edit"})));
    EXPECT_EQ(entryTitles(findSection(noPurchase, "المشتريات")), std::vector<std::string>{"فواتير المشتريات الآجلة"});
    // Any one of the three keys counts as the purchase side, so each is tried alone.
    for (const char* key : {"inv.purchase.view", "inv.purchase.edit", "inv.return"}) {
        const auto menu = buildMainMenu(contextFor(userWith({"partners.view", "rpt.aging_vendors", key})));
        EXPECT_TRUE(hasEntry(menu, "المشتريات", "الموردون")) << key;
        EXPECT_TRUE(hasEntry(menu, "المشتريات", "أعمار الذمم")) << key;
    }
}

TEST(MainMenu, TheWorkLogAloneMakesAOneEntryReportsSection) {
    const auto menu = buildMainMenu(contextFor(userWith({"audit.view"})));
    // Stops the test here if the menu has another size, since the next lines read its first
    // section directly.
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(entryTitles(&menu[0]), std::vector<std::string>{"سجل العمل بالبرنامج"});
    EXPECT_EQ(menu[0].entries[0].screen.screen, "GenericReportScreen");
    // The generic screen serves many reports; the argument tells it which one, and for this entry
    // that is the entry's own title.
    EXPECT_EQ(menu[0].entries[0].screen.arg("report"), "سجل العمل بالبرنامج");
}

TEST(MainMenu, TourismEntriesFollowTheTourismModule) {
    const auto on = buildMainMenu(contextFor(userWith({"ntmp.send", "accounts.view"})));
    // ntmp.send is no general hotel right, yet it is enough for a hotel section holding just the
    // upload. The accounts show the same two tourism entries, so the user can reach them from
    // either place.
    EXPECT_EQ(entryTitles(findSection(on, "الفندق")), std::vector<std::string>{"رفع القيود لوزارة السياحة"});
    EXPECT_EQ(entryTitles(findSection(on, "تقارير الفندق")), std::vector<std::string>{"تقارير وزارة السياحة"});
    EXPECT_TRUE(hasEntry(on, "الحسابات", "رفع القيود لوزارة السياحة"));
    EXPECT_TRUE(hasEntry(on, "الحسابات", "تقارير وزارة السياحة"));

    const auto off = buildMainMenu(contextFor(userWith({"ntmp.send", "accounts.view"}), {"tourism"}));
    // With tourism off both hotel sections lose their single entry and vanish with it, while
    // accounts.view keeps the accounts.
    EXPECT_EQ(sectionTitles(off), std::vector<std::string>{"الحسابات"});
    EXPECT_FALSE(hasEntry(off, "الحسابات", "رفع القيود لوزارة السياحة"));
    // The system section's tourism entry and the WhatsApp entry follow their modules too.
    EXPECT_FALSE(hasEntry(buildMainMenu(contextFor(adminUser(), {"tourism"})), "النظام", "الرفع المالي لوزارة السياحة"));
    EXPECT_FALSE(hasEntry(buildMainMenu(contextFor(adminUser(), {"whatsapp"})), "النظام", "واتساب"));
}

TEST(MainMenu, AHotelCashierSeesOnlyTheCashierReport) {
    const auto menu = buildMainMenu(contextFor(userWith({"hotel.rpt.cashier"})));
    // The whole list is compared, so the key must not open the hotel's own section; of the 32
    // hotel reports an administrator sees, one remains.
    ASSERT_EQ(sectionTitles(menu), std::vector<std::string>{"تقارير الفندق"});
    EXPECT_EQ(entryTitles(&menu[0]), std::vector<std::string>{"تقرير الكاشير"});
    EXPECT_EQ(menu[0].entries[0].screen.screen, "GenericReportScreen");
}

// The staff entry belongs to the hotel while that module is on, and moves to the buildings section
// when it is off. With both modules on it must not be listed twice.
TEST(MainMenu, TheStaffEntryStandsOnceWhereItsModuleIs) {
    const auto both = buildMainMenu(contextFor(adminUser()));
    EXPECT_TRUE(hasEntry(both, "الفندق", "الموظفون"));
    EXPECT_FALSE(hasEntry(both, "الأبنية", "الموظفون"));
    const auto propertyOnly = buildMainMenu(contextFor(userWith({"property.maintenance"}), {"hotel"}));
    ASSERT_TRUE(hasEntry(propertyOnly, "الأبنية", "الموظفون"));
    // Positions count just the entries this user sees, not the full table. Under the buildings
    // section the second one must ask for the property permission, as a user of that module may
    // hold no hotel right.
    EXPECT_EQ(findSection(propertyOnly, "الأبنية")->entries[1].permission, "property.maintenance");
}

TEST(MainMenu, TheHospitalEntriesOpenOneScreenAtFiveViews) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    const MenuSection* hospital = findSection(menu, "المستشفى");
    // The loop below reads through this pointer, so a missing section has to end the test here.
    ASSERT_NE(hospital, nullptr);
    std::set<std::string> keys;
    std::vector<std::string> views;
    for (const MenuEntry& e : hospital->entries) {
        EXPECT_EQ(e.screen.screen, "HospitalScreen");
        views.push_back(e.screen.arg("view"));
        // The five entries share one screen name. If the tab key were built from the screen alone,
        // opening admissions would land on the tab of the beds; five different keys in the set
        // rule that out.
        keys.insert(menuTabKey(*hospital, e));
    }
    EXPECT_EQ(views, (std::vector<std::string>{"beds", "admissions", "er", "surgery", "setup"}));
    EXPECT_EQ(keys.size(), 5u);
}

TEST(MainMenu, EntriesCarryTabKeysArgumentsAndShortcuts) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    const MenuSection* sales = findSection(menu, "المبيعات");
    // A tab key is normally the section's title, a slash and the entry's title.
    EXPECT_EQ(menuTabKey(*sales, sales->entries[0]), "المبيعات/فاتورة مبيعات");
    EXPECT_EQ(sales->entries[0].screen, (ScreenRef{"DocumentEditorScreen", {{"kind", "sale"}}}));
    // One page offered in two sections is one tab: the items directory, the journal book.
    const MenuSection* products = findSection(menu, "المنتجات");
    const MenuSection* stores = findSection(menu, "المستودعات");
    EXPECT_EQ(menuTabKey(*products, products->entries[3]), "المنتجات/دليل المواد");
    // The warehouses' entry carries the products' key, not one starting with its own section.
    // Opening it after the products' entry therefore leads to the same tab, which fits because
    // both open an equal ScreenRef, name and arguments alike.
    EXPECT_EQ(menuTabKey(*stores, stores->entries[0]), "المنتجات/دليل المواد");
    EXPECT_EQ(products->entries[3].screen, stores->entries[0].screen);
    const MenuSection* accounts = findSection(menu, "الحسابات");
    const MenuSection* expenses = findSection(menu, "المصاريف");
    ASSERT_TRUE(accounts && expenses);
    // Looks the journal book up by title, so its place among the expenses entries may change.
    for (const MenuEntry& e : expenses->entries)
        if (e.title == "دفتر اليومية") EXPECT_EQ(menuTabKey(*expenses, e), "الحسابات/دفتر اليومية");
    // A different page under its own title keeps its own tab, even on the same screen.
    EXPECT_EQ(menuTabKey(*products, products->entries[1]), "المنتجات/إضافة مادة");

    // A row names the entry by section and title, the settings key of its shortcut and the
    // combination used by default.
    struct Shortcut {
        const char* section;
        const char* entry;
        const char* key;
        const char* fallback;
    };
    const Shortcut shortcuts[] = {{"الحسابات", "قيد يومية", "key.journal", "ctrl+6"},
                                  {"الحسابات", "سند قبض", "key.receipt", "ctrl+4"},
                                  {"الحسابات", "سند دفع", "key.payment", "ctrl+5"},
                                  {"المبيعات", "فاتورة مبيعات", "key.sale", "ctrl+2"},
                                  {"المبيعات", "نقطة البيع", "key.pos", "ctrl+1"},
                                  {"المشتريات", "فاتورة مشتريات", "key.purchase", "ctrl+3"}};
    // Counts the shortcuts over the whole menu. With the lookups below, a total of six means that
    // exactly the entries in the table have one; a new shortcut needs a new row.
    std::size_t withShortcut = 0;
    for (const auto& s : menu)
        for (const auto& e : s.entries) withShortcut += e.shortcutKey.empty() ? 0 : 1;
    EXPECT_EQ(withShortcut, std::size(shortcuts));
    for (const Shortcut& s : shortcuts) {
        const MenuSection* section = findSection(menu, s.section);
        auto it = std::find_if(section->entries.begin(), section->entries.end(),
                               [&](const MenuEntry& e) { return e.title == s.entry; });
        // Must stop before the iterator is read when the entry isn't found.
        ASSERT_NE(it, section->entries.end()) << s.entry;
        EXPECT_EQ(it->shortcutKey, s.key);
        EXPECT_EQ(it->defaultShortcut, s.fallback);
    }
    // The two web-leads entries share their key and open two tabs.
    EXPECT_EQ(findSection(menu, "العيادات")->entries[4].permission, "clinic.leads");
    // The same permission stands at different positions, the fifth clinic entry and the fourth CRM
    // entry, so inserting an entry before either one shifts these numbers.
    EXPECT_EQ(findSection(menu, "علاقات العملاء")->entries[3].permission, "clinic.leads");
}

TEST(MainMenu, EveryEntryPermissionIsACatalogueKey) {
    // findPermission gives null for an unknown key, so a misspelt permission in the menu tables
    // shows up here with its section and entry. The administrator's menu is used because it
    // reaches the full tables.
    for (const auto& s : buildMainMenu(contextFor(adminUser())))
        for (const auto& e : s.entries) EXPECT_NE(findPermission(e.permission), nullptr) << s.title << " / " << e.title;
}

TEST(MainMenu, ReportPermissionKeysAreTheReportKeysInCatalogueOrder) {
    const auto keys = reportPermissionKeys();
    EXPECT_EQ(keys.size(), 34u);
    std::vector<std::string> expected;
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test. rpt.sales passes, while hotel.rpt.cashier and property.rpt.due don't, although they
    // contain the same letters.
    for (const auto& k : allPermissionKeys())
        if (k.rfind("rpt.", 0) == 0) expected.push_back(k);
    EXPECT_EQ(keys, expected);
}

TEST(ScreenRegistry, EntriesWithoutAScreenAreHiddenAndEmptySectionsDropped) {
    // A registry of its own, so that the screens the program registers have no influence. The
    // factories return null: filtering asks whether a screen is registered and doesn't need to
    // build one.
    ScreenRegistry registry;
    registry.add("PosScreen", [](const ScreenRef&) { return nullptr; });
    registry.add("HospitalScreen", [](const ScreenRef&) { return nullptr; });
    const auto menu = onlyBuildableEntries(buildMainMenu(contextFor(adminUser())), registry);
    // The menu's order decides, not the order of registration: the point of sale was added first
    // but its section comes second.
    EXPECT_EQ(sectionTitles(menu), (std::vector<std::string>{"المستشفى", "المبيعات"}));
    // Filtering works entry by entry. Sales drops from 17 entries to one, while the hospital keeps
    // all five because they share the registered screen.
    EXPECT_EQ(entryTitles(findSection(menu, "المبيعات")), std::vector<std::string>{"نقطة البيع"});
    EXPECT_EQ(findSection(menu, "المستشفى")->entries.size(), 5u);
    EXPECT_TRUE(onlyBuildableEntries(buildMainMenu(contextFor(adminUser())), ScreenRegistry{}).empty());
}

// The generic report screen is registered before every module has added its reports: an entry whose report
// no set holds stays hidden, the others of the same section show, and a set added later brings its entries.
TEST(ScreenRegistry, ReportEntriesShowOnlyOnceTheirDefinitionExists) {
    ScreenRegistry registry;
    // The third argument is an extra check on the ScreenRef. A screen name alone would show every
    // report entry at once, so the check looks for the definition of the report asked for.
    registry.add("GenericReportScreen", [](const ScreenRef&) { return nullptr; }, genericReportAvailable);
    // Builds and filters the menu anew on every call, so each result reflects the report sets
    // present at that moment.
    const auto propertyReports = [&] {
        return entryTitles(findSection(onlyBuildableEntries(buildMainMenu(contextFor(adminUser())), registry),
                                       "تقارير الأبنية"));
    };
    // A set exists under this name but returns null for every key, which must count the same as
    // having no definition.
    addReportDefinitionSet("property", [](const std::string&) { return ReportDefinitionPtr{}; });
    EXPECT_TRUE(propertyReports().empty());
    // An empty definition is enough, since availability depends on the pointer being non-null and
    // not on the content.
    const auto rentRoll = std::make_shared<const ReportDefinition>();
    // Uses the same name again, so this set answers in place of the first. The lambda holds its
    // own shared pointer, which keeps the definition alive for as long as the set does.
    addReportDefinitionSet("property", [rentRoll](const std::string& key) {
        return key == "property.rpt.rent_roll" ? rentRoll : ReportDefinitionPtr{};
    });
    EXPECT_EQ(propertyReports(), std::vector<std::string>{"سجل الإيجارات"});
    // Report sets are kept outside this test, so the name gets an empty function at the end;
    // otherwise the rent roll would still be found by tests that run later in the same process.
    addReportDefinitionSet("property", {});
}

// Mostly a progress list: the number of missing screens is printed and never compared, so
// unfinished screens don't fail the test. What can fail is the last loop, when the filter lets
// through an entry whose screen isn't registered.
TEST(ScreenRegistry, ListsTheMenuEntriesStillWithoutAScreen) {
    const ScreenRegistry& registry = screenRegistry();
    std::size_t missing = 0;
    std::set<std::string> screens;
    for (const auto& s : buildMainMenu(contextFor(adminUser())))
        for (const auto& e : s.entries) {
            if (registry.has(e.screen.screen)) continue;
            ++missing;
            // The set counts a screen once however many entries open it. If HospitalScreen were
            // missing, it would add five to the entries and one to the screens.
            screens.insert(e.screen.screen);
            std::cout << "without a screen: " << s.title << "/" << e.title << "  -> " << e.screen.screen << "\n";
        }
    std::cout << "menu entries without a screen: " << missing << " (" << screens.size() << " screens)\n";
    // Hidden from the menu, every one of them.
    for (const auto& s : onlyBuildableEntries(buildMainMenu(contextFor(adminUser())), registry))
        for (const auto& e : s.entries) EXPECT_TRUE(registry.has(e.screen.screen));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A new company of each edition, made through the real seed: a shop (the accounting edition, or none) shows
// no clinic or CRM menu, a clinic does; what is off can be switched on again.
TEST(MainMenu, ANewCompanyStartsWithTheModulesOfItsEdition) {
    // The flags say which sections must be present. CRM does not depend on the clinic: the umrah
    // edition has it without the clinic section.
    const struct {
        std::optional<std::string> edition;
        bool clinic, crm, restaurant, hotel;
    } cases[] = {
        {std::nullopt, false, false, false, false}, {"accounting", false, false, false, false},
        {"clinic", true, true, false, false},       {"restaurant", false, false, true, false},
        {"hotel", false, false, false, true},       {"umrah", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition.value_or("no edition"));
        // Every edition gets a company of its own. It is declared before the state, so the state
        // that opened its database is destroyed first.
        testing::NewCompany company;
        AppState state;
        CompanyValues values;
        values.companyName = "متجر الحي";
        values.managerPassword = testing::kManagerPassword;
        // The edition's choice has to be in the values before the database is opened, because the
        // new company's settings are seeded from them.
        values.modulesOff = newCompanyModulesOff(c.edition);
        openCompanyDatabase(state, company.profile(), true, values, company.opening());
        // Reads the settings back from the store, so the menu below rests on what the seed really
        // wrote and not on the list passed in.
        const SettingsSnapshot settings = state.settingsStore().snapshot();
        // A copy the test may edit; the change made further down reaches neither the snapshot nor
        // the database.
        ShellContext::Settings map(settings->begin(), settings->end());
        const auto menu = buildMainMenu(ShellContext(map, adminUser()));
        EXPECT_EQ(findSection(menu, "العيادات") != nullptr, c.clinic);
        EXPECT_EQ(findSection(menu, "علاقات العملاء") != nullptr, c.crm);
        EXPECT_EQ(findSection(menu, "المطاعم") != nullptr, c.restaurant);
        EXPECT_EQ(findSection(menu, "الفندق") != nullptr, c.hotel);
        // Trading, stock and accounting are every company's.
        for (const char* title : {"الحسابات", "المبيعات", "المنتجات", "المشتريات", "المستودعات", "النظام"})
            EXPECT_NE(findSection(menu, title), nullptr) << title;
        if (!c.clinic) {
            // The seed switched the module off by a setting, so overriding that one value must
            // bring the section back with nothing else changed.
            map["module.clinic.enabled"] = "1";
            EXPECT_NE(findSection(buildMainMenu(ShellContext(map, adminUser())), "العيادات"), nullptr);
        }
    }
}

// The upload stands under the hotel and under the accounts. The set collapses equal keys, so one
// element means one tab, and it would be empty if no entry opened the screen. The key carries the
// accounts' title although the hotel comes first in the menu: the shared name doesn't simply
// follow menu order.
TEST(MainMenu, TheMinistryUploadOpensOneTabFromEveryMenu) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    std::set<std::string> keys;
    for (const MenuSection& section : menu)
        for (const MenuEntry& e : section.entries)
            if (e.screen.screen == "NtmpUploadScreen") keys.insert(menuTabKey(section, e));
    EXPECT_EQ(keys, (std::set<std::string>{"الحسابات/رفع القيود لوزارة السياحة"}));
}

// The same rule for the ministry's reports, offered under the hotel reports and the accounts:
// whichever entry is used, the key is the accounts' one.
TEST(MainMenu, TheMinistryReportsOpenOneTabFromEveryMenu) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    std::set<std::string> keys;
    for (const MenuSection& section : menu)
        for (const MenuEntry& e : section.entries)
            if (e.screen.screen == "TourismReportsScreen") keys.insert(menuTabKey(section, e));
    EXPECT_EQ(keys, (std::set<std::string>{"الحسابات/تقارير وزارة السياحة"}));
}

}  // namespace
}  // namespace tesvar
