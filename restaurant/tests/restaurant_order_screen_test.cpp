// The restaurant order screen over a real company file: a failing start load with its retry, the menu and
// tables it shows, items added with their add-ons, the pay and price keys against the switches, the right
// and the user's ceiling, the captions that follow the order, and with TESVAR_SHOT_DIR set a picture of it
// in both languages.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/testing/thread_recording_gateway.h"
#include "pos/keys/pos_key_bindings.h"
#include "pos/shifts/cashier_shift_steps.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "pos/shifts/shift_service.h"
#include "restaurant/screens/restaurant_order_dialogs.h"
#include "restaurant/screens/restaurant_order_screen.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

void settleOrderScreen(RestaurantOrderScreen& screen) {
    while (screen.running() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

std::vector<std::string> orderToasts(QWidget& screen) {
    std::vector<std::string> shown;
    MessageArea* area = MessageArea::of(&screen);
    while (area->current()) {
        shown.push_back(area->current()->text);
        area->advance();
    }
    return shown;
}

QString orderLabel(QWidget& screen, const QString& name) {
    auto* label = screen.findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
}

// A menu of a burger (a required size, an optional sauce) and a juice in the drinks group; two tables, the
// first with an open order.
struct OrderRig {
    CompanyFile file;
    std::int64_t burger = 0, juice = 0, busyTable = 0;
    std::vector<std::string> audits;
    bool mayUse = true;
    bool mayManage = true;

    OrderRig() {
        DataGateway& db = file.db();
        const auto drinks = db.execute("INSERT INTO item_groups (code, name, color) VALUES ('G1', 'مشروبات', 'teal')");
        burger = file.addItem("B1");
        juice = file.addItem("J1");
        db.execute("UPDATE items SET name = 'برجر لحم', tax_rate = 15 WHERE id = ?", {burger});
        db.execute("UPDATE items SET name = 'عصير برتقال', tax_rate = 15, group_id = ? WHERE id = ?", {drinks, juice});
        db.execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 25), (?, 1, 12)", {burger, juice});
        const auto size = db.execute("INSERT INTO addon_groups (name, is_multi, is_required) VALUES ('الحجم', 0, 1)");
        const auto sauces = db.execute("INSERT INTO addon_groups (name) VALUES ('صلصات')");
        db.execute("INSERT INTO addons (group_id, name, price) VALUES (?, 'كبير', 5), (?, 'جبنة', 3)", {size, sauces});
        db.execute("INSERT INTO addon_links (group_id, item_id) VALUES (?, ?), (?, ?)", {size, burger, sauces, burger});
        busyTable = db.execute("INSERT INTO rest_tables (code, name, area, seats) VALUES ('1', 'طاولة 1', 'الصالة', 4)");
        db.execute("INSERT INTO rest_tables (code, name, area, seats, status) VALUES ('2', 'طاولة 2', 'الصالة', 4, 'reserved')");
        db.execute("INSERT INTO rest_orders (order_no, table_id, status) VALUES ('R-1', ?, 'open')", {busyTable});
        db.execute("INSERT INTO held_orders (label, terminal, created_at) VALUES ('انتظار', 'T1', '2026-01-01 10:00:00')");
    }

    // The screen's hooks with the opening-cash question answered at once (put away).
    static RestaurantOrderHooks quietHooks() {
        RestaurantOrderHooks h;
        h.dialogs.askOpeningCash = [](const std::optional<PosShift>&, std::function<void(std::optional<double>)> done) {
            done(std::nullopt);
        };
        return h;
    }

    RestaurantOrderSetup setup(LedgerSettings settings, double cap = 0) {
        RestaurantOrderSetup s;
        s.gateway = testing::unowned(file.db());
        s.context.ledger.settings = std::make_shared<LedgerSettings>(std::move(settings));
        s.context.ledger.hasPermission = [this](std::string_view key) {
            if (key == "restaurant.manage") return mayManage;
            return key != "pos.use" || mayUse;
        };
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        s.rights.maxDiscount = cap;
        s.audit = [this](std::string_view action, std::optional<std::int64_t>, std::string) { audits.emplace_back(action); };
        return s;
    }
};

const Item* menuItem(const RestaurantOrderScreen& screen, std::int64_t id) {
    for (const Item& item : screen.data().menuItems)
        if (item.id == id) return &item;
    return nullptr;
}

// A tap on the grid's tile of the item, as the cashier's finger gives it.
void tapTile(RestaurantOrderScreen& screen, std::int64_t id) {
    QListView* grid = screen.menuGrid();
    for (std::size_t i = 0; i < screen.gridItems().size(); ++i) {
        if (screen.gridItems()[i].id != id) continue;
        const QRect r = grid->visualRect(grid->model()->index(int(i), 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        settleOrderScreen(screen);
        return;
    }
    ADD_FAILURE() << "no tile of item " << id;
}

TEST(RestaurantOrderScreen, AFailingStartLoadShowsItsErrorAndARetry) {
    OrderRig rig;
    int calls = 0;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.load = [&calls] {
        if (++calls == 1) throw DbException("تعذّر فتح ملف الشركة");
        return RestaurantOrderScreenData{};
    };
    RestaurantOrderScreen screen(rig.setup({}), QColor("#8A4B2A"), hooks);
    screen.resize(1200, 700);
    screen.show();
    settleOrderScreen(screen);
    EXPECT_FALSE(screen.loaded());
    EXPECT_TRUE(orderLabel(screen, "rest-load-error").contains(QString::fromUtf8("تعذّر فتح ملف الشركة")));
    auto* retry = screen.findChild<QPushButton*>("rest-load-retry");
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text().toStdString(), tr("إعادة المحاولة"));
    retry->click();
    settleOrderScreen(screen);
    EXPECT_TRUE(screen.loaded());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(screen.findChild<QWidget*>("rest-menu-empty")->isVisible()) << "an empty menu says where items come from";
}

TEST(RestaurantOrderScreen, TheMenuTheTablesAndItemsAddedWithTheirAddons) {
    OrderRig rig;
    std::vector<std::string> pickerItems;
    std::optional<std::vector<AddonChoice>> answer;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.askAddons = [&](QWidget*, const std::vector<AddonGroup>& groups, const std::string& item, const AddonsPickerOptions&) {
        pickerItems.push_back(item + ":" + std::to_string(groups.size()));
        return answer;
    };
    RestaurantOrderScreen screen(rig.setup({{"tax.enabled", "0"}}), QColor("#8A4B2A"), hooks);
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    ASSERT_TRUE(screen.loaded());
    EXPECT_EQ(screen.gridItems().size(), 2u);
    // The tiles: as many columns as the panel holds at 120 pixels, none lower than the text needs.
    QListView* grid = screen.menuGrid();
    const int columns = orderMenuColumns(grid->viewport()->width());
    const QRect first = grid->visualRect(grid->model()->index(0, 0));
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    EXPECT_EQ(first.top(), second.top()) << "two tiles share the first row";
    EXPECT_LE(first.width() * columns, grid->viewport()->width() + 8);
    EXPECT_GE(first.height(), 69 + 8) << "a tile and its gap";
    EXPECT_EQ(screen.data().heldCount, 1);
    EXPECT_EQ(screen.findChild<QPushButton*>("rest-held")->text().toStdString(), tr("الطلبات المعلّقة") + " (1)");

    // The group bar and the search narrow the grid.
    screen.chooseGroup(menuItem(screen, rig.juice)->group_id);
    ASSERT_EQ(screen.gridItems().size(), 1u);
    EXPECT_EQ(screen.gridItems()[0].id, rig.juice);
    screen.chooseGroup(std::nullopt);
    screen.setSearchText("برجر");
    ASSERT_EQ(screen.gridItems().size(), 1u);
    EXPECT_EQ(screen.gridItems()[0].id, rig.burger);
    screen.setSearchText("لا شيء بهذا الاسم");
    EXPECT_TRUE(screen.findChild<QWidget*>("rest-menu-empty")->isVisible());
    EXPECT_EQ(screen.findChild<EmptyStateView*>("rest-menu-empty")->textLabel()->text().toStdString(), tr("لا صنف في هذا التصنيف"));
    screen.setSearchText("");

    // A table with an open order shows busy whatever it stored; the strip goes with takeaway.
    auto* strip = screen.findChild<QScrollArea*>("rest-tables-strip");
    ASSERT_TRUE(strip->isVisible());
    auto* busy = strip->findChild<QWidget*>(QString("rest-table-%1").arg(rig.busyTable));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->findChild<QLabel*>("rest-table-status")->text().toStdString(), tr("مشغولة"));
    screen.findChild<QPushButton*>("rest-type-takeaway")->click();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(orderLabel(screen, "rest-order-title").toStdString(), tr("سفري"));
    screen.findChild<QPushButton*>("rest-type-dine_in")->click();
    EXPECT_TRUE(strip->isVisible());

    // The juice has no add-ons: a tap adds it at once, twice gives one line of 2.
    tapTile(screen, rig.juice);
    tapTile(screen, rig.juice);
    ASSERT_EQ(screen.cart().lines().size(), 1u);
    EXPECT_EQ(screen.cart().lines()[0].line.qty, 2);
    EXPECT_EQ(orderLabel(screen, "rest-line-qty-0"), "2");
    EXPECT_TRUE(pickerItems.empty());
    EXPECT_EQ(orderLabel(screen, "rest-grand-total").toStdString(), "24.00");

    // Taps keep their order while an earlier item's add-ons are read: the burger is looked up, the juice
    // is known already, and still the burger comes first.
    screen.cart().resetAfterCheckout("dine_in");
    answer = std::vector<AddonChoice>{{{"صغير"}, 0, 1}};
    screen.addMenuItemToOrder(*menuItem(screen, rig.burger));
    screen.addMenuItemToOrder(*menuItem(screen, rig.juice));
    settleOrderScreen(screen);
    ASSERT_EQ(screen.cart().lines().size(), 2u);
    EXPECT_EQ(screen.cart().lines()[0].line.item_id, rig.burger);
    EXPECT_EQ(screen.cart().lines()[1].line.item_id, rig.juice);
    screen.cart().resetAfterCheckout("dine_in");
    tapTile(screen, rig.juice);
    tapTile(screen, rig.juice);
    pickerItems.clear();
    screen.cart().addonGroupsByItem.erase(rig.burger);
    answer.reset();

    // The burger's size is required: closing the picker adds nothing; a choice adds the sized burger.
    tapTile(screen, rig.burger);
    EXPECT_EQ(pickerItems, (std::vector<std::string>{"برجر لحم:2"}));
    EXPECT_EQ(screen.cart().lines().size(), 1u) << "a closed picker skips no required choice";
    answer = std::vector<AddonChoice>{{{"كبير"}, 5, 1}};
    tapTile(screen, rig.burger);
    ASSERT_EQ(screen.cart().lines().size(), 2u);
    EXPECT_EQ(screen.cart().lines()[1].line.note, "كبير");
    EXPECT_NEAR(screen.cart().lines()[1].line.price, 30, 1e-9);
    EXPECT_TRUE(orderLabel(screen, "rest-line-subtitle-1").contains(QString::fromUtf8("كبير")));
    // The line's button offers the add-ons of its optional group, then the kitchen has it all: refused.
    ASSERT_TRUE(screen.findChild<QPushButton*>("rest-line-addons-1"));
    answer = std::vector<AddonChoice>{{{"جبنة"}, 3, 1}};
    screen.findChild<QPushButton*>("rest-line-addons-1")->click();
    ASSERT_EQ(screen.cart().lines().size(), 2u) << "the line's one portion became the cheese burger";
    EXPECT_EQ(screen.cart().lines()[1].line.note, "كبير · جبنة");
    screen.cart().markOrderLinesSent();
    orderToasts(screen);
    screen.editLineAddons(screen.cart().lines()[1].key);
    EXPECT_EQ(orderToasts(screen), (std::vector<std::string>{tr(kLineSentInFull)}));
    // The minus key does not take back what the kitchen has, but for a manager of the restaurant.
    rig.mayManage = false;
    screen.findChild<QToolButton*>("rest-line-minus-0")->click();
    EXPECT_EQ(screen.cart().lines()[0].line.qty, 2);
    EXPECT_EQ(orderToasts(screen), (std::vector<std::string>{tr(kVoidNeedsManager)}));
    rig.mayManage = true;
    screen.findChild<QToolButton*>("rest-line-minus-0")->click();
    EXPECT_EQ(screen.cart().lines()[0].line.qty, 1);
}

// The till open in its tab while a new item is made in the items screen of another tab: back on the till,
// the item has its tile, the group chosen stays chosen and the order in progress keeps its line.
TEST(RestaurantOrderScreen, AnItemMadeInAnotherTabHasItsTileWhenTheTillIsBack) {
    OrderRig rig;
    RestaurantOrderScreen screen(rig.setup({{"tax.enabled", "0"}}), QColor("#8A4B2A"), OrderRig::quietHooks());
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    ASSERT_TRUE(screen.loaded());
    ASSERT_EQ(screen.gridItems().size(), 2u);
    tapTile(screen, rig.juice);
    ASSERT_EQ(screen.cart().lines().size(), 1u);
    const std::optional<std::int64_t> drinks = menuItem(screen, rig.juice)->group_id;
    screen.chooseGroup(drinks);
    ASSERT_EQ(screen.gridItems().size(), 1u);

    screen.hide();  // the items screen's tab: a lemonade among the drinks
    const auto lemonade = rig.file.addItem("L1");
    rig.file.db().execute("UPDATE items SET name = 'ليموناضة', tax_rate = 15, group_id = ? WHERE id = ?", {*drinks, lemonade});
    rig.file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 10)", {lemonade});
    screen.show();
    settleOrderScreen(screen);
    ASSERT_NE(menuItem(screen, lemonade), nullptr) << "the new item is on the menu";
    EXPECT_EQ(screen.gridItems().size(), 2u) << "the drinks show both";
    EXPECT_EQ(screen.cart().lines().size(), 1u) << "the order keeps its line";
    screen.chooseGroup(std::nullopt);
    EXPECT_EQ(screen.gridItems().size(), 3u);
}

// Lines not yet sent to the kitchen exist only in the cart: closing the tab asks first, keeps them when the
// cashier stays, and asks nothing of an empty order.
TEST(RestaurantOrderScreen, ClosingWithLinesNotSentToTheKitchenAsksFirst) {
    OrderRig rig;
    std::vector<std::string> asked;
    bool answer = false;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.dialogs.confirm = [&](const std::string& title, const std::string& message, const std::string& button) {
        asked.push_back(title + " | " + message + " | " + button);
        return answer;
    };
    RestaurantOrderScreen screen(rig.setup({{"tax.enabled", "0"}}), QColor("#8A4B2A"), hooks);
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    ASSERT_TRUE(screen.loaded());
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_TRUE(asked.empty()) << "an empty order is left without a question";

    tapTile(screen, rig.juice);
    ASSERT_EQ(screen.cart().lines().size(), 1u);
    EXPECT_TRUE(screen.hasUnsavedChanges());
    EXPECT_FALSE(screen.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "نقطة بيع المطاعم | في الطلب أصناف لم تُرسل إلى المطبخ — أتتركها؟ | اتركها");
    EXPECT_EQ(screen.cart().lines().size(), 1u) << "staying keeps the order";
    answer = true;
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

// The screen opened with no shift asks «فتح وردية جديدة»: «لاحقاً» opens none (no shift at 0.00 for a
// drawer that holds cash), «بدء الوردية» opens one with the cash typed.
TEST(RestaurantOrderScreen, TheOpenShiftQuestionDeclinedOpensNoShift) {
    struct Case {
        const char* answer;
        std::optional<double> opened;
    };
    for (const Case& c : {Case{"open-shift-later", std::nullopt}, Case{"open-shift-start", 175.94}}) {
        OrderRig rig;
        RestaurantOrderScreen screen(rig.setup({{"tax.enabled", "0"}}), QColor("#8A4B2A"), RestaurantOrderHooks{});
        screen.resize(1280, 760);
        screen.show();
        settleOrderScreen(screen);
        ASSERT_TRUE(screen.loaded());
        OpenShiftDialog* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (OpenShiftDialog* d : screen.findChildren<OpenShiftDialog*>())
                if (d->isVisible()) question = d;
            return question != nullptr;
        }, 60000)) << c.answer;
        question->cashField()->setText("175.94");
        if (const char* folder = std::getenv("TESVAR_SCREENSHOTS"); folder && *folder && !c.opened)
            for (const QSize size : {QSize(1280, 720), QSize(1600, 975)}) {
                screen.resize(size);
                QApplication::processEvents();
                const QString at = QString::fromUtf8(folder) + QStringLiteral("/restaurant-open-shift-%1").arg(size.width());
                screen.grab().save(at + QStringLiteral(".png"));
                question->grab().save(at + QStringLiteral("-question.png"));
            }
        auto* button = question->findChild<QPushButton*>(c.answer);
        ASSERT_TRUE(button) << c.answer;
        button->click();
        settleOrderScreen(screen);
        const Rows shifts = rig.file.db().query("SELECT opening_cash FROM pos_shifts");
        ASSERT_EQ(shifts.size(), c.opened ? 1u : 0u) << c.answer;
        EXPECT_EQ(screen.data().openShift.has_value(), c.opened.has_value()) << c.answer;
        if (c.opened) EXPECT_EQ(toHalalas(shifts.front().number("opening_cash")), toHalalas(*c.opened)) << c.answer;
    }
}

// The shift closed and counted at the general till while the restaurant's screen is open: «تفاصيل الشفت»
// shows no details of it, says it was closed and asks for the next shift, whose details it then shows.
TEST(RestaurantOrderScreen, TheShiftDetailsOfAShiftClosedElsewhereAskForTheNextShift) {
    OrderRig rig;
    ShiftService shifts(&rig.file.db(), {}, [](std::string_view) { return true; });
    const PosShift first = shifts.openShift("T1", std::nullopt, "سارة", 100);
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    std::vector<std::int64_t> detailed;
    hooks.shiftDetails = [&](QWidget*, const PosShift& shift) { detailed.push_back(shift.id); };
    hooks.dialogs.askOpeningCash = [](const std::optional<PosShift>&, std::function<void(std::optional<double>)> done) { done(40.0); };
    RestaurantOrderScreen screen(rig.setup({{"tax.enabled", "0"}}), QColor("#8A4B2A"), hooks);
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    ASSERT_TRUE(screen.loaded());
    ASSERT_TRUE(screen.data().openShift);
    ASSERT_EQ(screen.data().openShift->id, first.id);
    shifts.closeShift(first, "", 100);
    auto* details = screen.findChild<QPushButton*>("rest-shift-details");
    ASSERT_TRUE(details);
    details->click();
    settleOrderScreen(screen);
    EXPECT_TRUE(detailed.empty()) << "no details of a closed shift";
    EXPECT_EQ(orderToasts(screen).front(), tr(std::string(kShiftClosedElsewhere)));
    ASSERT_TRUE(screen.data().openShift);
    EXPECT_NE(screen.data().openShift->id, first.id);
    details->click();
    settleOrderScreen(screen);
    EXPECT_EQ(detailed, std::vector<std::int64_t>{screen.data().openShift->id});
}

TEST(RestaurantOrderScreen, PayAndPriceKeysKeepTheSettingsPromise) {
    OrderRig rig;
    std::vector<std::string> paid, asked;
    std::optional<double> typed;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.pay = [&paid](const std::string& method) { paid.push_back(method); };
    hooks.askNumber = [&](QWidget*, const LineNumberDialog& d) {
        asked.push_back(d.title);
        return typed;
    };
    hooks.askNote = [](QWidget*, const std::optional<std::string>&) { return std::optional<std::string>("بدون بصل"); };
    LedgerSettings settings{{"pos.pay.cash", "1"}, {"pos.pay.card", "0"}, {"rest.enable_price_edit", "1"},
                            {"tax.enabled", "1"}, {"rest.enable_note", "1"}};
    RestaurantOrderScreen screen(rig.setup(settings, 10), QColor("#8A4B2A"), hooks);
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    ASSERT_TRUE(screen.loaded());

    // Empty order: the pay key does nothing, the quantity key says so.
    QTest::keyClick(&screen, Qt::Key_F9);
    QTest::keyClick(&screen, Qt::Key_F2);
    EXPECT_TRUE(paid.empty());
    EXPECT_EQ(orderToasts(screen), (std::vector<std::string>{tr(kOrderEmpty)}));

    tapTile(screen, rig.juice);
    QTest::keyClick(&screen, Qt::Key_F9);
    QTest::keyClick(&screen, Qt::Key_F10);
    EXPECT_EQ(paid, (std::vector<std::string>{"cash"})) << "a key whose method is off charges nothing";
    EXPECT_EQ(orderToasts(screen), (std::vector<std::string>{paymentMethodOffMessage("card")}));
    rig.mayUse = false;
    QTest::keyClick(&screen, Qt::Key_F9);
    EXPECT_EQ(paid.size(), 1u) << "nor without the right to sell";
    EXPECT_EQ(orderToasts(screen).size(), 1u);
    rig.mayUse = true;
    // The buttons show what the switches allow: cash alone, no several payments.
    EXPECT_TRUE(screen.findChild<QPushButton*>("rest-pay-cash"));
    EXPECT_FALSE(screen.findChild<QPushButton*>("rest-pay-card"));
    EXPECT_FALSE(screen.findChild<QPushButton*>("rest-pay-split"));

    // The price key: under the 10 % ceiling (12 × 1.15 = 13.80 listed, 12.42 the lowest) it is held.
    typed = 10;
    QTest::keyClick(&screen, Qt::Key_F3);
    EXPECT_EQ(asked, (std::vector<std::string>{"سعر عصير برتقال (شامل الضريبة)"}));
    EXPECT_NEAR(screen.cart().lines()[0].line.price, 12, 1e-9);
    const auto held = orderToasts(screen);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].starts_with("سقف الخصم المسموح لك 10٪")) << held[0];
    EXPECT_TRUE(rig.audits.empty());
    typed = 13.225;
    QTest::keyClick(&screen, Qt::Key_F3);
    EXPECT_NEAR(screen.cart().lines()[0].line.price, 11.5, 1e-9);
    EXPECT_EQ(rig.audits, (std::vector<std::string>{"pos_price"}));
    // The quantity key: 0 counts as 1.
    typed = 0;
    QTest::keyClick(&screen, Qt::Key_F2);
    EXPECT_EQ(screen.cart().lines()[0].line.qty, 1);

    // The captions that follow the order.
    screen.findChild<QPushButton*>("rest-note")->click();
    EXPECT_EQ(screen.findChild<QPushButton*>("rest-note")->text().toStdString(), tr("ملاحظة ✓"));
    screen.cart().setDiscount(12.5, 0);
    screen.chooseOrderType("dine_in");
    EXPECT_EQ(orderLabel(screen, "rest-discount-label").toStdString(), tr("الخصم") + " 12.5%");
    screen.cart().setDiscount(0, 1);
    screen.chooseOrderType("dine_in");
    EXPECT_EQ(orderLabel(screen, "rest-discount-label").toStdString(), tr("الخصم"));
}

// Cash handed over is typed under the total and the change shows as at the point of sale; cash below the
// total is refused before anything is charged, and the next order starts with nothing handed over.
TEST(RestaurantOrderScreen, CashHandedOverShowsTheChangeAndLessIsRefused) {
    OrderRig rig;
    std::vector<std::string> paid;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.pay = [&paid](const std::string& method) { paid.push_back(method); };
    LedgerSettings settings{{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"tax.enabled", "1"}};
    RestaurantOrderScreen screen(rig.setup(settings, 10), QColor("#8A4B2A"), hooks);
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    ASSERT_TRUE(screen.loaded());
    tapTile(screen, rig.juice);  // 12 + 15 % = 13.80
    auto* tendered = screen.findChild<QLineEdit*>("rest-tendered");
    ASSERT_NE(tendered, nullptr);
    EXPECT_EQ(orderLabel(screen, "rest-change"), QString()) << "nothing handed over, nothing shown";

    tendered->setText(QString::fromUtf8("١٠"));
    EXPECT_EQ(orderLabel(screen, "rest-change").toStdString(), "3.80");
    screen.findChild<QPushButton*>("rest-pay-cash")->click();
    EXPECT_TRUE(paid.empty());
    EXPECT_EQ(orderToasts(screen), (std::vector<std::string>{"المدفوع أقل من الإجمالي بـ 3.80"}));
    screen.findChild<QPushButton*>("rest-pay-card")->click();
    EXPECT_EQ(paid, (std::vector<std::string>{"card"})) << "the card is charged the total whatever was typed";

    tendered->setText(QStringLiteral("20"));
    EXPECT_EQ(orderLabel(screen, "rest-change").toStdString(), "6.20");
    screen.findChild<QPushButton*>("rest-pay-cash")->click();
    EXPECT_EQ(paid, (std::vector<std::string>{"card", "cash"}));

    screen.findChild<QToolButton*>("rest-line-minus-0")->click();
    ASSERT_TRUE(screen.cart().lines().empty());
    EXPECT_TRUE(tendered->text().isEmpty());
}

TEST(RestaurantOrderScreen, AnUnreadableKeyTextLeavesTheActionWithoutAKey) {
    OrderRig rig;
    std::vector<std::string> paid;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.pay = [&paid](const std::string& method) { paid.push_back(method); };
    RestaurantOrderScreen screen(rig.setup({{"pos.pay.cash", "1"}, {"pos.key_pay_cash", "ctrl+"}, {"pos.key_pay_card", "f12"}}),
                                 QColor("#8A4B2A"), hooks);
    screen.show();
    settleOrderScreen(screen);
    tapTile(screen, rig.juice);
    QTest::keyClick(&screen, Qt::Key_F9);
    EXPECT_TRUE(paid.empty());
    EXPECT_TRUE(orderToasts(screen).empty());
    QTest::keyClick(&screen, Qt::Key_F12);
    EXPECT_EQ(orderToasts(screen), (std::vector<std::string>{paymentMethodOffMessage("card")})) << "the card key moved to F12";
}

TEST(RestaurantOrderScreen, PicturesInBothLanguages) {
    const QString dir = qEnvironmentVariable("TESVAR_SHOT_DIR");
    OrderRig rig;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.askAddons = [](QWidget*, const std::vector<AddonGroup>&, const std::string&, const AddonsPickerOptions&) {
        return std::optional<std::vector<AddonChoice>>(std::vector<AddonChoice>{{{"كبير"}, 5, 1}});
    };
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        RestaurantOrderScreen screen(rig.setup({{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"pos.pay.credit", "1"},
                                                {"rest.enable_hold", "1"}, {"rest.enable_note", "1"}, {"rest.enable_discount", "1"},
                                                {"pos.show_profit", "1"}, {"tax.enabled", "1"}}),
                                     QColor("#8A4B2A"), hooks);
        screen.resize(1280, 760);
        screen.show();
        settleOrderScreen(screen);
        tapTile(screen, rig.juice);
        tapTile(screen, rig.burger);
        screen.cart().setDiscount(10, 0);
        screen.chooseOrderType("dine_in");
        settleOrderScreen(screen);
        EXPECT_TRUE(screen.findChild<QPushButton*>("rest-pay-split")) << language;
        EXPECT_TRUE(screen.findChild<QPushButton*>("rest-profit")) << language;
        if (!dir.isEmpty()) screen.grab().save(dir + "/restaurant-order-" + language + ".png");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}


// Every order line shows its quantity and price in one order, with or without a note after them: a line with
// no note read «13.80 × 1» under one that read «1 × 34.50 · كبير».
TEST(RestaurantOrderScreen, EveryLineReadsQuantityTimesPriceTheSameWay) {
    OrderRig rig;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.askAddons = [](QWidget*, const std::vector<AddonGroup>&, const std::string&, const AddonsPickerOptions&) {
        return std::optional<std::vector<AddonChoice>>(std::vector<AddonChoice>{{{"كبير"}, 5, 1}});
    };
    RestaurantOrderScreen screen(rig.setup({{"tax.enabled", "1"}}), QColor("#8A4B2A"), hooks);
    screen.resize(1280, 760);
    screen.show();
    settleOrderScreen(screen);
    tapTile(screen, rig.juice);
    tapTile(screen, rig.burger);
    settleOrderScreen(screen);
    ASSERT_EQ(screen.cart().lines().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string quantity = RestaurantCart::lineQuantityText(screen.cart().lines()[static_cast<std::size_t>(i)].line);
        const QString shown = orderLabel(screen, QString("rest-line-subtitle-%1").arg(i));
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(isolateLeftToRight(quantity)))) << shown.toStdString();
    }
    EXPECT_TRUE(orderLabel(screen, "rest-line-subtitle-1").endsWith(QString::fromUtf8(" · كبير")));
}

// In a tab of the shell on a 1280 × 720 screen, with every payment and option on and the program's look, each
// button of the order screen is whole inside it: none cut off at its edge or drawn over another.
TEST(RestaurantOrderScreen, FitsATabOfA1280By720Screen) {
    const QString dir = qEnvironmentVariable("TESVAR_SHOT_DIR");
    const QString sheetBefore = qApp->styleSheet();
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    {
        OrderRig rig;
        RestaurantOrderHooks hooks = OrderRig::quietHooks();
        hooks.askAddons = [](QWidget*, const std::vector<AddonGroup>&, const std::string&, const AddonsPickerOptions&) {
            return std::optional<std::vector<AddonChoice>>(std::vector<AddonChoice>{{{"كبير"}, 5, 1}});
        };
        // The screen sits in a page of the tab's size, as in the shell: a window of its own would take the
        // height its layout asked for at whatever width it had while being laid out, and keep it.
        QWidget tab;
        tab.setFixedSize(1256, 600);
        auto* page = new QVBoxLayout(&tab);
        page->setContentsMargins(0, 0, 0, 0);
        RestaurantOrderScreen screen(rig.setup({{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"pos.pay.credit", "1"},
                                                {"rest.enable_hold", "1"}, {"rest.enable_note", "1"}, {"rest.enable_discount", "1"},
                                                {"pos.show_profit", "1"}, {"tax.enabled", "1"}}),
                                     QColor("#8A4B2A"), hooks);
        page->addWidget(&screen);
        tab.show();
        settleOrderScreen(screen);
        // Before any table is chosen the tiles already fill the grid's width: never a column of 45-pixel tiles.
        EXPECT_GT(screen.menuGrid()->gridSize().width(), 90) << "of " << screen.menuGrid()->viewport()->width();
        tapTile(screen, rig.juice);
        tapTile(screen, rig.burger);
        screen.chooseOrderType("dine_in");
        settleOrderScreen(screen);
        if (!dir.isEmpty()) screen.grab().save(dir + "/restaurant-order-1280x720-ar.png");
        EXPECT_LE(screen.width(), 1256) << "the screen is no wider than its tab";
        EXPECT_LE(screen.height(), 600) << "the screen is no taller than its tab";
        std::vector<std::pair<QRect, std::string>> shown;
        for (QPushButton* b : screen.findChildren<QPushButton*>()) {
            if (!b->isVisible()) continue;
            const QRect at(b->mapTo(&screen, QPoint(0, 0)), b->size());
            // A button inside a scrolling strip may lie past its viewport; it is reached by scrolling.
            bool scrolled = false;
            for (QWidget* up = b->parentWidget(); up && up != &screen; up = up->parentWidget())
                if (qobject_cast<QAbstractScrollArea*>(up)) scrolled = true;
            if (scrolled) continue;
            const std::string name = b->objectName().toStdString() + " «" + b->text().toStdString() + "»";
            EXPECT_TRUE(screen.rect().contains(at)) << name << " is cut off";
            for (const auto& [other, otherName] : shown) EXPECT_FALSE(at.intersects(other)) << name << " over " << otherName;
            shown.emplace_back(at, name);
        }
        EXPECT_TRUE(screen.findChild<QPushButton*>("rest-pay-split")->isVisible());
        // A tile's price is the one its order line shows: with VAT (12.00 before tax is 13.80 on both).
        for (std::size_t i = 0; i < screen.gridItems().size(); ++i) {
            if (screen.gridItems()[i].id != rig.juice) continue;
            const QString tile = screen.menuGrid()->model()->index(int(i), 0).data(Qt::UserRole + 1).toString();
            EXPECT_EQ(tile.toStdString(), "13.80");
            for (const auto& l : screen.cart().lines())
                if (l.line.item_id == rig.juice)
                    EXPECT_EQ(tile.toStdString(), formatAmount(RestaurantCart::taxInclusiveUnitPrice(l.line)));
        }
    }
    qApp->setStyleSheet(sheetBefore);
}

TEST(RestaurantOrderDialogs, TheDiscountTakesOneFieldAndAnswersOnlyByItsButtons) {
    OrderDiscountDialog started(12.5, 0, QColor("#8A4B2A"));
    EXPECT_EQ(started.percentField()->text(), "12.5");
    EXPECT_TRUE(started.valueField()->text().isEmpty());
    QTest::keyClicks(started.valueField(), "50");
    EXPECT_TRUE(started.percentField()->text().isEmpty()) << "typing a value empties the percent";
    // Typed as an Arabic keyboard gives it (one key event carrying the text).
    QKeyEvent arabic(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("١٢٫٥"));
    QApplication::sendEvent(started.percentField(), &arabic);
    EXPECT_TRUE(started.valueField()->text().isEmpty());
    started.findChild<QPushButton*>("rest-discount-apply")->click();
    ASSERT_TRUE(started.answer());
    EXPECT_TRUE(started.answer()->apply);
    EXPECT_DOUBLE_EQ(started.answer()->percent, 12.5) << "Arabic-Indic digits and decimal separator read";
    EXPECT_DOUBLE_EQ(started.answer()->value, 0);

    OrderDiscountDialog removed(0, 20, QColor("#8A4B2A"));
    EXPECT_EQ(removed.valueField()->text(), "20");
    removed.findChild<QPushButton*>("rest-discount-remove")->click();
    ASSERT_TRUE(removed.answer());
    EXPECT_FALSE(removed.answer()->apply);

    OrderDiscountDialog closed(0, 0, QColor("#8A4B2A"));
    closed.reject();
    EXPECT_FALSE(closed.answer()) << "closed any other way: nothing changes";
}

TEST(RestaurantOrderDialogs, ALinesPriceWithItsTaxesAndATablesStatusSheet) {
    DocumentLine line;
    line.item_name = "مندي";
    line.price = 100;
    line.tax_rate = 15;
    OrderLinePriceDialog price(line, QColor("#8A4B2A"));
    EXPECT_EQ(price.field()->text(), "115");
    EXPECT_TRUE(price.windowTitle().contains(QString::fromStdString(tr(" (شامل الضريبة)"))));
    price.field()->setText("230");
    price.findChild<QPushButton*>("rest-price-save")->click();
    EXPECT_EQ(price.answer(), 230.0);
    OrderLinePriceDialog cancelled(line, QColor("#8A4B2A"));
    cancelled.reject();
    EXPECT_FALSE(cancelled.answer());

    RestaurantTableRow busy;
    busy.name = "طاولة 3";
    busy.orderId = 7;
    TableStatusSheet withOrder(busy);
    ASSERT_TRUE(withOrder.openOrderNote());
    EXPECT_EQ(withOrder.openOrderNote()->text().toStdString(), tr("على الطاولة طلب مفتوح — تبقى مشغولة حتى يُغلق بالدفع."));
    withOrder.findChild<QPushButton*>("rest-status-reserved")->click();
    EXPECT_EQ(withOrder.chosen(), "reserved");
    busy.orderId.reset();
    TableStatusSheet free(busy);
    EXPECT_FALSE(free.openOrderNote());
    EXPECT_EQ(free.findChildren<QPushButton*>().size(), 4u);
    free.reject();
    EXPECT_FALSE(free.chosen());
}

TEST(RestaurantOrderScreen, ATappedLineOpensItsPriceOnlyWhilePriceChangesAreOn) {
    OrderRig rig;
    std::vector<std::string> asked;
    RestaurantOrderHooks hooks = OrderRig::quietHooks();
    hooks.askLinePrice = [&asked](QWidget*, const DocumentLine& line) {
        asked.push_back(line.item_name);
        return std::optional<double>(23);
    };
    for (const char* on : {"0", "1"}) {
        asked.clear();
        RestaurantOrderScreen screen(rig.setup({{"rest.enable_price_edit", on}, {"tax.enabled", "1"}}), QColor("#8A4B2A"), hooks);
        screen.resize(1280, 760);
        screen.show();
        settleOrderScreen(screen);
        tapTile(screen, rig.juice);
        auto* row = screen.findChild<QWidget*>("rest-line-0");
        ASSERT_TRUE(row) << on;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
        QApplication::processEvents();
        if (std::string(on) == "1") {
            EXPECT_EQ(asked, (std::vector<std::string>{"عصير برتقال"}));
            EXPECT_NEAR(screen.cart().lines()[0].line.price, 20, 1e-9) << "23 with its 15 % VAT";
        } else {
            EXPECT_TRUE(asked.empty()) << "a tap does nothing while price changes are off";
            EXPECT_NEAR(screen.cart().lines()[0].line.price, 12, 1e-9);
        }
    }
}

}  // namespace
}  // namespace tesvar
