// The operations dashboard's property panel: its figures read on a worker only with the module on and
// property.view, drawn in the property slot, a tapped lease handed to the lease card, and the figures read
// again once the card has closed; a picture of the panel in both languages when TESVAR_SHOT_DIR is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <cstdlib>

#include "app/screens/home/sales_dashboard.h"
#include "core/text/translation.h"
#include "property/screens/property_panel.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"

namespace tesvar {
namespace {

using namespace testing;

// The four unit counts cover the total (21 leased + 3 hotel + 15 vacant + 1 in maintenance = 40).
// The first test's expected card texts and lease ids come from these values, so a change here has
// to be carried over there.
PropertyFigures sampleFigures() {
    PropertyFigures f;
    f.unitsTotal = 40;
    f.unitsLeased = 21;
    f.unitsHotel = 3;
    f.unitsVacant = 15;
    f.unitsMaintenance = 1;
    f.arrearsTotal = 18500;
    f.arrearsLeases = 3;
    f.collectedThisMonth = 42750.5;
    f.openMaintenance = 2;
    const auto columns = std::make_shared<Row::Columns>(
        Row::Columns{"lease_id", "lease_no", "tenant", "unit_no", "building_name", "due", "oldest"});
    f.topArrears.emplace_back(columns, std::vector<Value>{Value(std::int64_t{7}), Value("L-2025-0007"), Value("مؤسسة الريان"),
                                                          Value("G3"), Value("مجمع الورد التجاري"), Value(12500.0),
                                                          Value("2025-03-01")});
    f.topArrears.emplace_back(columns, std::vector<Value>{Value(std::int64_t{3}), Value("L-2025-0003"), Value("سالم العتيبي"),
                                                          Value("104"), Value("برج النخيل"), Value(6000.0), Value("2025-05-01")});
    // The lease's id stands under id here, not under lease_id as in the arrears rows, so the two
    // lists need different names to reach it.
    const auto ending = std::make_shared<Row::Columns>(Row::Columns{"id", "lease_no", "end_date", "tenant", "unit_no", "building_name"});
    f.endingSoon.emplace_back(ending, std::vector<Value>{Value(std::int64_t{9}), Value("L-2024-0009"), Value("2025-07-31"),
                                                         Value("فهد الدوسري"), Value("101"), Value("برج النخيل")});
    return f;
}

// The returned callbacks hold references to the caller's variables, so these must outlive the
// dashboard. The counter is atomic because the loader adds to it on a worker while the test reads
// it.
SalesDashboardSources panelSources(std::atomic<int>& reads, std::vector<std::int64_t>& opened,
                                   std::function<void()>& closeCard) {
    SalesDashboardSources sources;
    sources.countPending = [] { return std::int64_t{0}; };
    sources.hour = [] { return 9; };
    sources.may = [](std::string_view key) { return key == "property.view"; };
    sources.loadPropertyFigures = [&reads] {
        ++reads;
        return sampleFigures();
    };
    // No card is opened: the id is noted and the close callback kept, so the test decides when the
    // card closes. A second tap replaces the callback kept from the first.
    sources.openLease = [&opened, &closeCard](QWidget*, std::int64_t leaseId, std::function<void()> closed) {
        opened.push_back(leaseId);
        closeCard = std::move(closed);
    };
    return sources;
}

TEST(PropertyPanelOnTheDashboard, FillsTheSlotAndLoadsAgainWhenTheLeaseCardCloses) {
    qtApplication();
    std::atomic<int> reads = 0;
    std::vector<std::int64_t> opened;
    std::function<void()> closeCard;
    HomeOperationsDashboard dashboard(panelSources(reads, opened, closeCard));
    dashboard.resize(1280, 900);
    dashboard.show();
    ASSERT_NE(dashboard.propertySlot(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return dashboard.propertyLoadsShown() >= 1; }));
    auto* panel = dashboard.propertySlot()->findChild<PropertyPanel*>();
    ASSERT_NE(panel, nullptr);
    // Occupancy counts leased and hotel units together: (21 + 3) / 40 = 60%.
    EXPECT_EQ(panel->cardValues(), (QStringList{"60%", "15", "18,500.00", "42,750.50", "1", "2"}));
    ASSERT_EQ(panel->leaseRows().size(), 3u);
    // Arrears rows come first, then the leases ending soon: index 0 is lease 7, index 2 is lease
    // 9.
    panel->leaseRows()[0]->click();
    ASSERT_EQ(opened, std::vector<std::int64_t>{7});
    panel->leaseRows()[2]->click();
    ASSERT_EQ(opened, (std::vector<std::int64_t>{7, 9}));
    const int before = reads;
    // Calling an empty std::function throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(closeCard);
    closeCard();
    ASSERT_TRUE(waitUntil([&] { return dashboard.propertyLoadsShown() >= 2; }));
    EXPECT_EQ(reads, before + 1);
    settleBackground();
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        dashboard.grab().save(QString::fromUtf8(dir) + "/property-panel-ar.png");
        setUiLanguage("en");
        QApplication::setLayoutDirection(Qt::LeftToRight);
        // Built only after the language and direction were switched. Its own read also raises the
        // counter, which is why the pictures come after the count was checked.
        HomeOperationsDashboard english(panelSources(reads, opened, closeCard));
        english.resize(1280, 900);
        english.show();
        waitUntil([&] { return english.propertyLoadsShown() >= 1; });
        settleBackground();
        english.grab().save(QString::fromUtf8(dir) + "/property-panel-en.png");
        // Language and direction hold for the whole process; left in English, they would break the
        // later test that looks for Arabic texts.
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
}

TEST(PropertyPanelOnTheDashboard, NoPanelWithoutTheRightOrWithTheModuleOff) {
    qtApplication();
    std::atomic<int> reads = 0;
    std::vector<std::int64_t> opened;
    std::function<void()> closeCard;
    SalesDashboardSources noRight = panelSources(reads, opened, closeCard);
    noRight.may = [](std::string_view key) { return key == "hotel.view"; };
    HomeOperationsDashboard withoutRight(noRight);
    withoutRight.show();
    // With no panel there is no property load to wait for, so the end of the dashboard's loading
    // is the sign used here.
    ASSERT_TRUE(waitUntil([&] { return !withoutRight.loading(); }));
    EXPECT_EQ(withoutRight.propertySlot(), nullptr);

    SalesDashboardSources off = panelSources(reads, opened, closeCard);
    // The right is granted again, so the module setting alone keeps the panel away.
    off.settings["module.property.enabled"] = "0";
    HomeOperationsDashboard moduleOff(off);
    moduleOff.show();
    ASSERT_TRUE(waitUntil([&] { return !moduleOff.loading(); }));
    EXPECT_EQ(moduleOff.propertySlot(), nullptr);
    settleBackground();
    // Both dashboards count into the same variable, so zero rules out a read by either, even one
    // whose result was never shown.
    EXPECT_EQ(reads, 0);
}

TEST(PropertyPanelOnTheDashboard, NoUnitsAndEmptyLists) {
    qtApplication();
    PropertyPanel panel(PropertyFigures{}, {});
    // With no units the share would be 0 / 0, and the card has to show 0% instead.
    EXPECT_EQ(panel.cardValues().front(), QStringLiteral("0%"));
    QStringList notes;
    for (QLabel* l : panel.findChildren<QLabel*>(QStringLiteral("note"))) notes << l->text();
    EXPECT_TRUE(notes.contains(QString::fromUtf8("0 من 0 وحدة")));
    EXPECT_TRUE(panel.leaseRows().empty());
    int nothing = 0;
    for (QLabel* l : panel.findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("لا شيء")) ++nothing;
    // One for each empty list: arrears and leases ending soon.
    EXPECT_EQ(nothing, 2);
}

}  // namespace
}  // namespace tesvar
