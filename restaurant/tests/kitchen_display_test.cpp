// The kitchen display over a real company file: oldest first, takeaway cards, the line's note under its
// item, a card turning green when marked ready (and back to amber "قيد التحضير"), an order written through
// another connection shown by the next poll, reloads that never overlap, and where the window opens for a
// given list of screens. With TESVAR_SHOT_DIR set, a picture of the window in both languages.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "accounting/tests/company_fixture.h"
#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/testing/thread_recording_gateway.h"
#include "restaurant/screens/kitchen_display_window.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::CompanyFile;

// Waits, event by event, until the feed has finished `count` reloads in all and nothing runs.
void settleKitchen(KitchenDisplayWindow& window, int count) {
    while (window.feed().reloads() < count || window.feed().busy() || window.running() > 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct KitchenOrdersFixture {
    CompanyFile file;
    std::int64_t table = 0, early = 0, late = 0;
    KitchenOrdersFixture() {
        DataGateway& db = file.db();
        db.execute("INSERT INTO rest_tables (code, name) VALUES ('3', 'طاولة 3')");
        table = queryInt(db, "SELECT id FROM rest_tables WHERE code = '3'");
        const std::int64_t item = file.addItem("SH");
        db.execute("UPDATE items SET name = 'شاورما' WHERE id = ?", {item});
        db.execute("INSERT INTO rest_orders (order_no, table_id, status, opened_at) VALUES ('R-8', NULL, 'open', '2026-01-01 12:10')");
        late = queryInt(db, "SELECT id FROM rest_orders WHERE order_no = 'R-8'");
        db.execute("INSERT INTO rest_orders (order_no, table_id, status, opened_at) VALUES ('R-7', ?, 'open', '2026-01-01 12:00')", {table});
        early = queryInt(db, "SELECT id FROM rest_orders WHERE order_no = 'R-7'");
        db.execute("INSERT INTO rest_orders (order_no, status, opened_at) VALUES ('R-1', 'closed', '2026-01-01 11:00')");
        db.execute("INSERT INTO rest_order_lines (order_id, item_id, qty, note) VALUES (?, ?, 2, 'بدون بصل + جبنة')", {early, item});
        db.execute("INSERT INTO rest_order_lines (order_id, item_id, qty) VALUES (?, ?, 1.5)", {early, item});
    }
};

TEST(KitchenFeedLoad, OpenOrdersOldestFirstWithTheirNotes) {
    KitchenOrdersFixture f;
    const auto orders = loadKitchenOrders(&f.file.db());
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(kitchenCardTitle(orders[0]), "R-7 — طاولة 3");
    EXPECT_EQ(kitchenCardTitle(orders[1]), "R-8 — سفري/توصيل");
    ASSERT_EQ(orders[0].lines.size(), 2u);
    EXPECT_EQ(orders[0].lines[0], (KitchenOrderLine{2, "شاورما", "بدون بصل + جبنة"}));
    EXPECT_TRUE(orders[1].lines.empty());
    EXPECT_EQ(kitchenOrdersCountText(orders.size()), "طلبان مفتوحان");
    EXPECT_THROW(loadKitchenOrders(nullptr), DbException);
}

TEST(KitchenDisplay, CardsStatusesAndAnotherConnectionsOrder) {
    KitchenOrdersFixture f;
    bool mayUse = true;
    KitchenDisplayWindow window(testing::unowned(f.file.db()), [&] { return mayUse; }, QColor("#7A4E9C"), nullptr, 50ms);
    EXPECT_TRUE(window.isWindow());
    settleKitchen(window, 1);
    EXPECT_EQ(window.findChild<QLabel*>("kitchenCount")->text(), QString::fromUtf8("طلبان مفتوحان"));
    auto* note = window.findChild<QLabel*>("kitchenLineNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QString::fromUtf8("بدون بصل + جبنة"));
    auto cardColour = [&](std::int64_t id) {
        auto* card = window.findChild<QFrame*>(QString("kitchenCard%1").arg(id));
        return card ? card->property("cardColour").toString() : QString("<none>");
    };
    EXPECT_EQ(cardColour(f.early), QColor("#7A4E9C").name());

    window.findChild<QPushButton*>(QString("kitchenReady%1").arg(f.early))->click();
    settleKitchen(window, window.feed().reloads() + 1);
    EXPECT_EQ(cardColour(f.early), QColor(27, 110, 75).name());
    EXPECT_EQ(queryScalar(f.file.db(), "SELECT kitchen_status FROM rest_orders WHERE id = ?", {f.early})->toText(), "ready");
    window.findChild<QPushButton*>(QString("kitchenCooking%1").arg(f.early))->click();
    settleKitchen(window, window.feed().reloads() + 1);
    EXPECT_EQ(cardColour(f.early), QColor("#7A4E9C").name());
    EXPECT_TRUE(window.findChild<QPushButton*>(QString("kitchenCooking%1").arg(f.early))->styleSheet().contains("#8a6a1f"));

    // Without the right nothing is written.
    mayUse = false;
    window.markOrder(f.early, kKitchenReady);
    EXPECT_EQ(queryScalar(f.file.db(), "SELECT kitchen_status FROM rest_orders WHERE id = ?", {f.early})->toText(), "cooking");

    // An order from another device's connection shows by a later poll, with no press here.
    {
        LocalDatabase other(f.file.path(), {.separateConnection = true});
        other.open();
        other.execute("INSERT INTO rest_orders (order_no, status, opened_at) VALUES ('R-9', 'open', '2026-01-01 12:20')");
    }
    while (window.feed().orders().size() < 3) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(window.feed().orders().back().orderNo, "R-9");

    // Many requests at once: one reload at a time, and one more after it.
    for (int i = 0; i < 20; ++i) window.feed().reloadNow();
    settleKitchen(window, window.feed().reloads() + 2);
    EXPECT_EQ(window.feed().mostAtOnce(), 1);

    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        for (const char* language : {"ar", "en"}) {
            setUiLanguage(language);
            KitchenDisplayWindow shot(testing::unowned(f.file.db()), {}, QColor("#7A4E9C"), nullptr, 1h);
            shot.resize(1000, 480);
            settleKitchen(shot, 1);
            shot.grab().save(QString("%1/kitchen_display_%2.png").arg(dir, language));
        }
        setUiLanguage("ar");
    }
}

TEST(KitchenDisplay, EscapeClosesTheWindow) {
    KitchenOrdersFixture f;
    KitchenDisplayWindow window(testing::unowned(f.file.db()), [] { return true; }, QColor("#7A4E9C"), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // The first load reads the fixture's file on a worker; it ends before the file does.
    settleKitchen(window, 1);
}

TEST(KitchenDisplayPlace, SavedScreenOrThePrimaryOne) {
    const std::vector<KitchenScreen> two{{"HDMI-1", 0, 0, 1920, 1040, true}, {"DP-2", 1920, 0, 1280, 1000, false}};
    const std::vector<KitchenScreen> one{{"HDMI-1", 0, 0, 1920, 1040, true}};
    const KitchenWindowPlace onSecond{"DP-2", 2000, 50, 1000, 800, true};
    struct Case {
        const char* what;
        std::optional<KitchenWindowPlace> saved;
        std::vector<KitchenScreen> screens;
        KitchenWindowPlace expected;
    } cases[] = {
        {"saved screen present", onSecond, two, onSecond},
        {"saved screen gone: the primary one", onSecond, one, {"HDMI-1", 0, 0, 1920, 1040, true}},
        {"nothing saved", std::nullopt, two, {"HDMI-1", 0, 0, 1920, 1040, false}},
        {"kept inside its screen", KitchenWindowPlace{"DP-2", 3000, 900, 1000, 800, false}, two,
         {"DP-2", 2200, 200, 1000, 800, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(kitchenWindowPlacement(c.saved, c.screens), c.expected) << c.what;
    EXPECT_EQ(parseKitchenPlace(kitchenPlaceText(onSecond)), onSecond);
    EXPECT_EQ(parseKitchenPlace("nonsense"), std::nullopt);
}

}  // namespace
}  // namespace tesvar
