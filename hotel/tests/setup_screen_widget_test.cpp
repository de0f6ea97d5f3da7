// The hotel set-up screen over a real company file: its four tabs, dialogs that keep a refused input open
// with a toast and reload the screen when they close, and the policies save.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "access/audit/audit_log.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/role_permissions.h"
#include "hotel/screens/hotel_setup_screen.h"
#include "hotel/testing/hotel_fixture.h"
#include "ui/tests/dropdown_pick.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/testing/held_at_teardown.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::comboUnder;
using testing::HotelFixture;
using testing::pickWithMouse;
using testing::settleBackground;
using testing::stepDownWithKeyboard;
using testing::waitUntil;

struct SetupScreenFixture {
    HotelFixture hotel;
    SettingsStore store{hotel.gateway()};
    std::unique_ptr<HotelSetupScreen> screen;

    void open() {
        screen = std::make_unique<HotelSetupScreen>([this] { return hotel.context(); }, store);
        screen->resize(1000, 700);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->loadsShown() >= 1; }));
    }
    void waitForLoad(int count) { EXPECT_TRUE(waitUntil([&] { return screen->loadsShown() >= count; })); }
    // The button as drawn last (a redraw's old views stay until the event loop deletes them).
    QPushButton* button(const char* text, int tab) const {
        const auto found = screen->tabs()->widget(tab)->findChildren<QPushButton*>(QString::fromUtf8(text));
        return found.isEmpty() ? nullptr : found.last();
    }
};

QLineEdit* fieldOf(QWidget* dialog, const char* label) {
    const auto found = dialog->findChildren<QLineEdit*>(QString::fromUtf8(label));
    return found.isEmpty() ? nullptr : found.last();
}

std::string toastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

TEST(HotelSetupScreen, HasItsFourTabsAndOffersRoomsOnlyOnceATypeExists) {
    SetupScreenFixture f;
    f.open();
    ASSERT_EQ(f.screen->tabs()->count(), 4);
    EXPECT_EQ(f.screen->tabs()->tabText(0), "الغرف وأنواعها");
    EXPECT_EQ(f.screen->tabs()->tabText(1), "الأسعار والمواسم");
    EXPECT_EQ(f.screen->tabs()->tabText(2), "أكواد العمليات");
    EXPECT_EQ(f.screen->tabs()->tabText(3), "السياسات");
    ASSERT_NE(f.button("نوع غرفة", 0), nullptr);
    EXPECT_TRUE(f.button("نوع غرفة", 0)->isEnabled());
    EXPECT_FALSE(f.button("غرفة", 0)->isEnabled());
    EXPECT_FALSE(f.button("غرف دفعة واحدة", 0)->isEnabled());
    EXPECT_EQ(f.button("إعدادات الربط مع شموس والرصد السياحي", 3), nullptr)
        << "hidden while the link settings screen is not part of the program";

    // A type made in the dialog offers the room buttons after the reload.
    EditFormDialog* dialog = f.screen->openRoomTypeEditor(std::nullopt);
    EXPECT_EQ(dialog->windowTitle(), "نوع غرفة جديد");
    fieldOf(dialog, "الاسم")->setText("مزدوجة");
    fieldOf(dialog, "السعة")->setText("٣");  // typed with an Arabic keyboard
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    f.waitForLoad(2);
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT capacity FROM htl_room_types WHERE name = 'مزدوجة'"), 3);
    EXPECT_TRUE(f.button("غرفة", 0)->isEnabled());
}

TEST(HotelSetupScreen, ARefusedRoomKeepsTheDialogOpenWithItsInputAndEveryCloseReloads) {
    SetupScreenFixture f;
    const std::int64_t std = f.hotel.addRoomType("STD", 300);
    f.hotel.addRoom("101", std);
    const std::int64_t room102 = f.hotel.addRoom("102", std);
    f.open();
    ASSERT_EQ(f.screen->state().data().rooms.size(), 2u);

    EditFormDialog* dialog = f.screen->openRoomEditor(f.screen->state().data().rooms[1]);
    EXPECT_EQ(dialog->windowTitle(), "الغرفة 102");
    QPointer<EditFormDialog> alive = dialog;
    // Housekeeping takes the room out of order while the dialog is open.
    f.hotel.db().execute("UPDATE htl_rooms SET oos = 'ooo', hk_status = 'dirty' WHERE id = ?", {room102});
    fieldOf(dialog, "الرقم")->setText(" 101 ");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settleBackground();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toastText(dialog), "الغرفة 101 موجودة");
    EXPECT_EQ(fieldOf(dialog, "الرقم")->text(), " 101 ") << "the input stays as typed";
    EXPECT_EQ(f.screen->loadsShown(), 1);

    fieldOf(dialog, "الرقم")->setText("103");
    fieldOf(dialog, "ملاحظات")->setText("مطلة");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    f.waitForLoad(2);
    const Row row = f.hotel.db().query("SELECT * FROM htl_rooms WHERE id = ?", {room102}).front();
    EXPECT_EQ(row["room_no"].toText(), "103");
    EXPECT_EQ(row["notes"].toText(), "مطلة");
    EXPECT_EQ(row["oos"].toText(), "ooo") << "the edit leaves housekeeping's state";
    EXPECT_EQ(row["hk_status"].toText(), "dirty");

    // Cancelling reloads too.
    EditFormDialog* range = f.screen->openRoomRangeDialog();
    EXPECT_EQ(range->saveButton()->text(), "إضافة");
    QTest::mouseClick(range->cancelButton(), Qt::LeftButton);
    f.waitForLoad(3);
}

TEST(HotelSetupScreen, AnEmptyNightlyPriceIsRefusedInTheDialog) {
    SetupScreenFixture f;
    f.hotel.addRoomType("STD", 300);
    f.open();
    ASSERT_TRUE(f.screen->state().selectedPlan);
    const auto grid = RatesTabState(f.screen->state()).gridRows();
    ASSERT_EQ(grid.size(), 1u);
    EditFormDialog* dialog = f.screen->openRatePriceDialog(grid[0]);
    EXPECT_EQ(fieldOf(dialog, "سعر الليلة (شامل الضريبة)")->text(), "300.0");
    fieldOf(dialog, "سعر الليلة (شامل الضريبة)")->clear();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settleBackground();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toastText(dialog), "أدخل سعر الليلة");
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_rate_prices"), 0);

    fieldOf(dialog, "سعر الليلة (شامل الضريبة)")->setText("٣٥٠");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    f.waitForLoad(2);
    EXPECT_EQ(queryDouble(f.hotel.db(), "SELECT price FROM htl_rate_prices"), 350);
    EXPECT_EQ(RatesTabState(f.screen->state()).gridRows()[0].nightly, "350.00");
}

EditFormDialog* openedDialog(QWidget* screen) {
    EditFormDialog* found = nullptr;
    waitUntil([&] {
        const auto dialogs = screen->window()->findChildren<EditFormDialog*>();
        for (EditFormDialog* d : dialogs)
            if (d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// A hotel manager, who may not edit the catalogue, saves a code through the dialog and gets its item.
TEST(HotelSetupScreen, TheHotelManagerSavesACodeThroughTheDialogOnceItsAccountIsRight) {
    SetupScreenFixture f;
    const DefaultRole* manager = findDefaultRole("مدير فندق");
    ASSERT_NE(manager, nullptr);
    const std::set<std::string> keys(manager->keys.begin(), manager->keys.end());
    f.screen = std::make_unique<HotelSetupScreen>([&f, keys] { return f.hotel.contextWith(keys); }, f.store);
    f.screen->show();
    f.waitForLoad(1);
    f.screen->openTransactionCodeEditor(std::nullopt);
    EditFormDialog* dialog = openedDialog(f.screen.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "كود عملية جديد");
    EXPECT_EQ(fieldOf(dialog, "الضريبة %")->text(), "15.0");
    fieldOf(dialog, "الرمز")->setText(" spa ");
    fieldOf(dialog, "الاسم")->setText("جلسة سبا");
    fieldOf(dialog, "السعر الافتراضي (شامل الضريبة)")->setText("250");
    fieldOf(dialog, "رمز حساب الإيراد (اختياري)")->setText("9999");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    settleBackground();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toastText(dialog), "الحساب 9999 غير موجود");
    EXPECT_EQ(fieldOf(dialog, "الرمز")->text(), " spa ");

    fieldOf(dialog, "رمز حساب الإيراد (اختياري)")->clear();
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    f.waitForLoad(2);
    const Row row = f.hotel.db().query("SELECT * FROM htl_trx_codes WHERE code = 'SPA'").front();
    EXPECT_EQ(row["name"].toText(), "جلسة سبا");
    ASSERT_FALSE(row["item_id"].isNull());
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT code FROM items WHERE id = ?", {row["item_id"]})->toText(), "HTL-SPA");
}

TEST(HotelSetupScreen, APolicySaveWritesTheKeysAndSaysSo) {
    SetupScreenFixture f;
    setAuditGateway(f.hotel.gateway());
    f.open();
    f.screen->tabs()->setCurrentIndex(3);
    QWidget* page = f.screen->tabs()->widget(3);
    fieldOf(page, "رسوم البلدية %")->setText("15");
    QTest::mouseClick(f.button("حفظ السياسات", 3), Qt::LeftButton);
    settleBackground();
    EXPECT_EQ(toastText(f.screen.get()), "حُفظت");
    EXPECT_EQ(getSetting(*f.store.snapshot(), "hotel.muni_rate"), "15.0");
    EXPECT_EQ(getSetting(*f.store.snapshot(), "hotel.checkin_time"), "14:00");
    setAuditGateway(nullptr);
}

// A policy typed and not saved is asked about before the tab goes; untouched, typed back or saved, nothing
// is asked. A dialog's save and the reload after it keep the question to what the policies tab holds.
TEST(HotelSetupScreen, LeavingUnsavedPoliciesAsksFirst) {
    SetupScreenFixture f;
    f.open();
    std::vector<std::string> asked;
    bool leave = false;
    f.screen->askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    QWidget* page = f.screen->tabs()->widget(3);
    const auto fee = [&] { return fieldOf(page, "رسوم البلدية %"); };
    const QString loaded = fee()->text();
    EXPECT_FALSE(f.screen->hasUnsavedChanges());
    EXPECT_TRUE(f.screen->confirmLeave());
    fee()->setText("12");
    fee()->setText(loaded);
    EXPECT_TRUE(f.screen->confirmLeave());
    EXPECT_TRUE(asked.empty());

    fee()->setText("12");
    EXPECT_TRUE(f.screen->hasUnsavedChanges());
    EXPECT_FALSE(f.screen->confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في السياسات تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_EQ(fee()->text(), QStringLiteral("12"));
    f.screen->reload();
    f.waitForLoad(2);
    EXPECT_TRUE(f.screen->hasUnsavedChanges());  // a reload keeps what was typed, still unsaved
    leave = true;
    EXPECT_TRUE(f.screen->confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    QTest::mouseClick(f.button("حفظ السياسات", 3), Qt::LeftButton);
    settleBackground();
    EXPECT_EQ(getSetting(*f.store.snapshot(), "hotel.muni_rate"), "12.0");
    EXPECT_FALSE(f.screen->hasUnsavedChanges());
    EXPECT_TRUE(f.screen->confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

// Every drop-down of the set-up saves what the user picked, with the mouse or the keyboard: a room and a range
// of rooms of the second type, a plan's meals, a code's kind and the no-show charge.
TEST(HotelSetupScreen, EachDropDownSavesTheEntryThePickerChose) {
    SetupScreenFixture f;
    f.hotel.addRoomType("STD", 300, 1);
    f.hotel.addRoomType("SUI", 900, 2);
    f.open();
    ASSERT_EQ(f.screen->state().data().roomTypes.size(), 2u);
    const std::int64_t second = *f.screen->state().data().roomTypes[1].id;

    EditFormDialog* room = f.screen->openRoomEditor(std::nullopt);
    fieldOf(room, "الرقم")->setText("201");
    ASSERT_TRUE(pickWithMouse(comboUnder(room, "النوع"), 1));
    QTest::mouseClick(room->saveButton(), Qt::LeftButton);
    f.waitForLoad(2);
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT type_id FROM htl_rooms WHERE room_no = '201'"), second);

    EditFormDialog* range = f.screen->openRoomRangeDialog();
    fieldOf(range, "من رقم")->setText("301");
    fieldOf(range, "إلى رقم")->setText("302");
    QComboBox* rangeType = comboUnder(range, "النوع");
    rangeType->setCurrentIndex(0);  // the dialog's own default is the first type
    stepDownWithKeyboard(rangeType);
    QTest::mouseClick(range->saveButton(), Qt::LeftButton);
    f.waitForLoad(3);
    EXPECT_EQ(queryInt(f.hotel.db(), "SELECT COUNT(*) FROM htl_rooms WHERE room_no IN ('301', '302') AND type_id = ?",
                       {second}),
              2);

    EditFormDialog* plan = f.screen->openRatePlanDialog();
    fieldOf(plan, "الرمز")->setText("BBX");
    fieldOf(plan, "الاسم")->setText("مع الإفطار");
    ASSERT_TRUE(pickWithMouse(comboUnder(plan, "الوجبات"), 1));
    QTest::mouseClick(plan->saveButton(), Qt::LeftButton);
    f.waitForLoad(4);
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT meals FROM htl_rate_plans WHERE code = 'BBX'")->toText(),
              hotelMealPlans()[1].code);

    f.screen->openTransactionCodeEditor(std::nullopt);
    EditFormDialog* code = openedDialog(f.screen.get());
    ASSERT_NE(code, nullptr);
    fieldOf(code, "الرمز")->setText("DSC");
    fieldOf(code, "الاسم")->setText("خصم خاص");
    fieldOf(code, "السعر الافتراضي (شامل الضريبة)")->setText("50");
    stepDownWithKeyboard(comboUnder(code, "النوع"));  // from «خدمة» to «خصم»
    QTest::mouseClick(code->saveButton(), Qt::LeftButton);
    f.waitForLoad(5);
    EXPECT_EQ(queryScalar(f.hotel.db(), "SELECT kind FROM htl_trx_codes WHERE code = 'DSC'")->toText(), "discount");

    f.screen->tabs()->setCurrentIndex(3);
    QWidget* page = f.screen->tabs()->widget(3);
    ASSERT_TRUE(pickWithMouse(comboUnder(page, "رسوم عدم الحضور"), 1));
    QTest::mouseClick(f.button("حفظ السياسات", 3), Qt::LeftButton);
    settleBackground();
    EXPECT_EQ(getSetting(*f.store.snapshot(), "hotel.no_show_charge"), noShowChargeChoices()[1].code);
}

QString headerOf(QWidget* screen, const char* table, int column) {
    const auto found = screen->findChildren<QTableWidget*>(QString::fromUtf8(table));
    if (found.isEmpty() || !found.last()->horizontalHeaderItem(column)) return {};
    return found.last()->horizontalHeaderItem(column)->text();
}

// Each price the set-up asks for or lists says whether its VAT is in it, as the saved policy reads it: the
// room type's base rate (its editor and the types table), a plan's nightly price (its dialog and grid) and a
// transaction code's default price (its editor and the codes table).
TEST(HotelSetupScreen, ItsPricesSayWhetherTheirVatIsIn) {
    struct Case {
        const char* stored;
        const char* base;
        const char* nightly;
        const char* price;
        const char* defaultPrice;
    };
    const Case cases[] = {
        {"1", "السعر الأساسي (شامل الضريبة)", "سعر الليلة (شامل الضريبة)", "السعر (شامل الضريبة)",
         "السعر الافتراضي (شامل الضريبة)"},
        {"0", "السعر الأساسي (قبل الضريبة)", "سعر الليلة (قبل الضريبة)", "السعر (قبل الضريبة)",
         "السعر الافتراضي (قبل الضريبة)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SetupScreenFixture f;
        f.store.updateMap([&](SettingsMap& map) { map["hotel.rates_include_vat"] = c.stored; });
        f.hotel.addRoomType("STD", 300);
        f.open();
        EXPECT_EQ(headerOf(f.screen.get(), "roomTypes", 2).toStdString(), c.base);
        EditFormDialog* type = f.screen->openRoomTypeEditor(f.screen->state().data().roomTypes.front());
        ASSERT_NE(fieldOf(type, c.base), nullptr);
        EXPECT_EQ(fieldOf(type, c.base)->text(), "300.0");
        QTest::mouseClick(type->cancelButton(), Qt::LeftButton);
        f.waitForLoad(2);

        f.screen->tabs()->setCurrentIndex(1);
        EXPECT_EQ(headerOf(f.screen.get(), "prices", 1).toStdString(), c.nightly);
        EditFormDialog* price = f.screen->openRatePriceDialog(RatesTabState(f.screen->state()).gridRows().front());
        EXPECT_NE(fieldOf(price, c.nightly), nullptr);
        QTest::mouseClick(price->cancelButton(), Qt::LeftButton);
        f.waitForLoad(3);

        // A transaction code's default price is posted on the same basis.
        f.screen->tabs()->setCurrentIndex(2);
        EXPECT_EQ(headerOf(f.screen.get(), "codes", 3).toStdString(), c.price);
        f.screen->openTransactionCodeEditor(std::nullopt);
        EditFormDialog* code = openedDialog(f.screen.get());
        ASSERT_NE(code, nullptr);
        EXPECT_NE(fieldOf(code, c.defaultPrice), nullptr);
        QTest::mouseClick(code->cancelButton(), Qt::LeftButton);
        f.waitForLoad(4);
    }
}

// A plan's name typed with an '&' shows on its chip as typed: the '&' marks no mnemonic and stays in the text.
TEST(HotelSetupScreen, APlanNameWithAnAmpersandShowsAsTyped) {
    SetupScreenFixture f;
    f.hotel.addRoomType("STD", 300);
    f.hotel.db().execute("UPDATE htl_rate_plans SET name = 'مبيت&إفطار'");
    f.open();
    f.screen->tabs()->setCurrentIndex(1);
    QPushButton* chip = nullptr;
    for (QPushButton* b : f.screen->tabs()->widget(1)->findChildren<QPushButton*>())
        if (b->objectName().contains(QStringLiteral("مبيت&إفطار"))) chip = b;
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty()) << chip->text().toStdString();
    EXPECT_TRUE(chip->text().contains(QStringLiteral("مبيت&&إفطار"))) << "drawn as one '&'";
}

// A test's body that ends right after a save leaves its job in flight: the hotel's test company waits for it,
// and for its outcome, before its file goes.
TEST(HotelFixtureAtTheTestsEnd, JobsStillInFlightReadTheFileBeforeItGoes) {
    const std::optional<std::int64_t> counted =
        testing::countReadByJobsHeldPastTheTestsEnd<HotelFixture>([](HotelFixture& c) -> DataGateway& { return c.db(); });
    ASSERT_TRUE(counted.has_value()) << "the job's outcome came back before the company went";
    EXPECT_GT(*counted, 0) << "the job read the company's schema";
}

}  // namespace
}  // namespace tesvar
