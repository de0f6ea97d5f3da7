// The units board and the new-lease dialog over a real company file: tiles and figures as loaded, chips that
// filter the tiles but not the figures, a card whose actions follow the unit, and a lease saved from the
// dialog with its schedule (a refused save keeps the dialog open with its values).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "property/screens/property_dialogs.h"
#include "property/screens/property_setup_screen.h"
#include "property/screens/property_widgets.h"
#include "property/screens/units_board_screen.h"
#include "property/testing/property_fixture.h"
#include "ui/tests/dropdown_pick.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

using testing::comboUnder;
using testing::pickWithMouse;
using testing::PropertyFixture;
using testing::settleBackground;
using testing::waitUntil;

QLineEdit* inputOf(QWidget* dialog, const char* label) {
    const auto found = dialog->findChildren<QLineEdit*>(QString::fromUtf8(label));
    return found.isEmpty() ? nullptr : found.last();
}

std::string toastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

struct BoardFixture {
    PropertyFixture property;
    std::int64_t palms = 0, rose = 0;
    std::unique_ptr<UnitsBoardScreen> screen;

    BoardFixture() {
        palms = property.addBuilding("برج النخيل", "B001");
        rose = property.addBuilding("عمارة الورد", "B002");
        for (int i = 1; i <= 4; ++i) property.addUnit(palms, std::to_string(100 + i), {.rent = 24000});
        property.addUnit(rose, "1", {.status = "hotel"});
    }
    void open() {
        screen = std::make_unique<UnitsBoardScreen>([this] { return property.context(); }, [] { return true; });
        screen->resize(1100, 700);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->loadsShown() >= 1; }));
    }
    int tiles() const {
        int n = 0;
        for (QPushButton* b : screen->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("unit-")) && b->isVisible()) ++n;
        return n;
    }
};

TEST(UnitsBoardScreenTest, ChipsFilterTheTilesWhileTheFiguresFollowTheBuildingOnly) {
    BoardFixture f;
    f.open();
    EXPECT_TRUE(waitUntil([&] { return f.tiles() == 5; }, 10000));
    EXPECT_EQ(f.screen->data().figures.total, 5);
    f.screen->chooseStatus("hotel");
    ASSERT_TRUE(waitUntil([&] { return f.screen->loadsShown() >= 2; }));
    EXPECT_TRUE(waitUntil([&] { return f.tiles() == 1; }, 10000));
    EXPECT_EQ(f.screen->data().figures.total, 5);
    f.screen->chooseBuilding(f.palms);
    ASSERT_TRUE(waitUntil([&] { return f.screen->loadsShown() >= 3; }));
    EXPECT_TRUE(waitUntil([&] { return f.tiles() == 0; }, 10000));
    EXPECT_EQ(f.screen->data().figures.total, 4);
    EXPECT_NE(f.screen->findChild<QLabel*>(QStringLiteral("empty")), nullptr);
}

// Under the program's style sheet (which gives every button a minimum height of its own) the unit cards keep
// their size: they were laid out about 30 pixels high, their texts drawn over each other.
TEST(UnitsBoardScreenTest, TheUnitCardsKeepTheirSizeUnderTheProgramsLook) {
    const QString sheetBefore = qApp->styleSheet();
    const QPalette paletteBefore = QApplication::palette();
    const bool darkBefore = darkThemeDefault();
    applyTheme(false);
    {
        BoardFixture f;
        f.open();
        ASSERT_TRUE(waitUntil([&] { return f.tiles() == 5; }, 10000));
        settleBackground();
        for (QPushButton* b : f.screen->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("unit-")) && b->isVisible())
                EXPECT_EQ(b->size(), QSize(170, 112)) << b->objectName().toStdString();
    }
    qApp->setStyleSheet(sheetBefore);
    QApplication::setPalette(paletteBefore);
    setDarkThemeDefault(darkBefore);
}

TEST(UnitsBoardScreenTest, TheCardOffersTheUnitsActions) {
    BoardFixture f;
    f.open();
    const std::int64_t hotelUnit = toIntOrZero(f.screen->data().units.back()["id"]);
    QDialog* card = f.screen->openUnitCard(hotelUnit);
    ASSERT_NE(card, nullptr);
    QStringList labels;
    for (QPushButton* b : card->findChildren<QPushButton*>()) labels << b->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("فك الربط بالفندق")));
    EXPECT_FALSE(labels.contains(QString::fromUtf8("عقد إيجار")));
    card->close();
    settleBackground();
}

TEST(NewLeaseDialogTest, SavesTheLeaseAndKeepsARefusedFormOpen) {
    BoardFixture f;
    f.open();
    const std::int64_t tenant = f.property.addTenant("سالم");
    const std::int64_t unit = toIntOrZero(f.screen->data().units[1]["id"]);
    NewLeaseDialogData data = prepareNewLeaseDialog(f.property.context(), unit);
    EXPECT_EQ(data.form.rent, "24000");
    std::optional<std::int64_t> result;
    bool closed = false;
    EditFormDialog* dialog = openNewLeaseDialog(f.screen.get(), [&f] { return f.property.context(); }, std::move(data),
                                                [&](std::optional<std::int64_t> id) {
                                                    result = id;
                                                    closed = true;
                                                });
    QApplication::processEvents();
    const QLabel* preview = dialog->findChild<QLabel*>(QStringLiteral("preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text().toStdString(), "12 دفعة — الأولى 2,000.00 في \u20662025-06-15\u2069 — الإجمالي 24,000.00");
    // No tenant chosen: refused, the dialog stays with its values.
    dialog->saveButton()->click();
    settleBackground();
    EXPECT_FALSE(closed);
    EXPECT_EQ(toastText(dialog), "اختر المستأجر");
    EXPECT_EQ(f.property.count("prop_leases"), 0);
    // The box as drawn last (a rebuild's old views stay until the event loop deletes them).
    auto* tenantChoice = dialog->findChildren<QWidget*>(QString::fromUtf8("المستأجر")).last()->findChild<QComboBox*>();
    ASSERT_EQ(tenantChoice->count(), 1);  // the one tenant of the company
    emit tenantChoice->activated(0);
    ASSERT_TRUE(waitUntil([&] { return tenantChoice->currentIndex() == 0; }, 10000));
    inputOf(dialog, "الإيجار السنوي")->setText(QStringLiteral("36,000"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000)) << toastText(dialog) << " leases " << f.property.count("prop_leases") << " tenant "
                                                         << tenantChoice->currentIndex() << " of " << tenantChoice->count();
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(queryDouble(f.property.db(), "SELECT rent FROM prop_leases WHERE id = ?", {*result}), 36000);
    EXPECT_EQ(queryInt(f.property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ?", {*result}), 12);
    settleBackground();
}

TEST(PropertySetupScreenTest, ListsBuildingsOwnersAndTechnicians) {
    PropertyFixture property;
    property.addBuilding("برج", "B001");
    property.addBuilding("قديم", "B002", false);
    property.addTechnician("خالد");
    PropertySetupScreen screen([&property] { return property.context(); });
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.tabs()->count(), 3);
    EXPECT_EQ(screen.data().buildings.size(), 2u);  // inactive buildings are listed here
    EXPECT_EQ(screen.data().technicians.size(), 1u);

    // A technician added in another screen (the hotel's staff of maintenance are technicians too) is listed
    // once the tab is chosen again, and offered to «إسناد».
    screen.hide();
    property.addTechnician("سعيد", "سباكة");
    const int shown = screen.loadsShown();
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() > shown; }));
    EXPECT_EQ(screen.data().technicians.size(), 2u);
    settleBackground();
}

EditFormDialog* topDialog(const QString& title) {
    EditFormDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible() && d->windowTitle() == title) found = d;
        return found != nullptr;
    });
    return found;
}

// The new lease's form writes its figures in the digits of every other figure of the program: the commercial
// box read «تجاري (ضريبة ١٥٪)» beside «30000» and «7,800.00».
TEST(NewLeaseDialogTest, ItsTextsUseOneDigitStyle) {
    BoardFixture f;
    f.open();
    EditFormDialog* dialog = openNewLeaseDialog(f.screen.get(), [&f] { return f.property.context(); },
                                                prepareNewLeaseDialog(f.property.context(), std::nullopt),
                                                [](std::optional<std::int64_t>) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QRegularExpression easternDigits(QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]"));
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) texts << button->text();
    int checked = 0;
    for (const QString& text : texts) {
        if (text.isEmpty()) continue;
        ++checked;
        EXPECT_FALSE(text.contains(easternDigits)) << text.toStdString();
    }
    EXPECT_GT(checked, 5);
    dialog->reject();
    settleBackground();
}

// A unit chosen in the new-lease dialog and then «مستأجر جديد»: the tenant dialog opens (it aborted the
// program once), its tenant becomes the lease's and the lease saves on the unit picked.
TEST(NewLeaseDialogTest, ANewTenantAfterChoosingAUnitOpensItsDialogAndIsTheLeasesTenant) {
    BoardFixture f;
    f.open();
    const std::int64_t second = toIntOrZero(f.screen->data().units[1]["id"]);
    bool closed = false;
    std::optional<std::int64_t> result;
    EditFormDialog* dialog = openNewLeaseDialog(f.screen.get(), [&f] { return f.property.context(); },
                                                prepareNewLeaseDialog(f.property.context(), std::nullopt),
                                                [&](std::optional<std::int64_t> id) {
                                                    result = id;
                                                    closed = true;
                                                });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QComboBox* units = comboUnder(dialog, "الوحدة");
    ASSERT_NE(units, nullptr);
    int row = -1;
    for (int i = 0; i < units->count(); ++i)
        if (units->itemData(i).toString().toStdString() == std::to_string(second)) row = i;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(pickWithMouse(units, row));
    settleBackground();
    const auto buttons = dialog->findChildren<QPushButton*>(QString::fromUtf8("مستأجر جديد"));
    ASSERT_FALSE(buttons.isEmpty());
    QTest::mouseClick(buttons.last(), Qt::LeftButton);
    EditFormDialog* tenant = topDialog(QString::fromUtf8("مستأجر جديد"));
    ASSERT_NE(tenant, nullptr);
    inputOf(tenant, "الاسم / المنشأة")->setText(QString::fromUtf8("مؤسسة النور"));
    inputOf(tenant, "الجوال")->setText(QStringLiteral("0551234567"));
    QTest::mouseClick(tenant->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return comboUnder(dialog, "المستأجر")->currentText() == QString::fromUtf8("مؤسسة النور"); }))
        << comboUnder(dialog, "المستأجر")->currentText().toStdString();
    EXPECT_EQ(comboUnder(dialog, "الوحدة")->currentData().toString().toStdString(), std::to_string(second));
    inputOf(dialog, "الإيجار السنوي")->setText(QStringLiteral("24,000"));
    dialog->saveButton()->click();
    settleBackground();
    ASSERT_TRUE(waitUntil([&] { return closed; })) << toastText(dialog);
    ASSERT_TRUE(result);
    EXPECT_EQ(queryInt(f.property.db(), "SELECT unit_id FROM prop_leases WHERE id = ?", {*result}), second);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT p.name FROM prop_leases l JOIN partners p ON p.id = l.tenant_partner_id "
                                           "WHERE l.id = ?",
                          {*result})
                  ->toText(),
              "مؤسسة النور");
    settleBackground();
}

// The unit chosen in the new-lease dialog brings its proposed rent (and its kind's commercial box) until the
// user types a rent of their own; a lease saved with a deposit goes on to «استلام التأمين» proposing that
// amount, and receiving it there holds it on the lease.
TEST(NewLeaseDialogTest, TheUnitBringsItsRentAndTheDepositIsReceivedAfterTheSave) {
    BoardFixture f;
    f.property.addWarehouse();
    const std::int64_t shop = f.property.addUnit(f.palms, "G1", {.kind = "shop", .rent = 60000});
    f.open();
    const std::int64_t flat = toIntOrZero(f.screen->data().units[0]["id"]);
    f.property.addTenant("سالم");
    bool closed = false;
    std::optional<std::int64_t> result;
    EditFormDialog* dialog = openNewLeaseDialog(f.screen.get(), [&f] { return f.property.context(); },
                                                prepareNewLeaseDialog(f.property.context(), std::nullopt),
                                                [&](std::optional<std::int64_t> id) {
                                                    if (id) result = id;
                                                    closed = true;
                                                });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto pickUnit = [&](std::int64_t id) {
        QComboBox* units = comboUnder(dialog, "الوحدة");
        ASSERT_NE(units, nullptr);
        int row = -1;
        for (int i = 0; i < units->count(); ++i)
            if (units->itemData(i).toString().toStdString() == std::to_string(id)) row = i;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(pickWithMouse(units, row));
        settleBackground();
    };
    auto commercial = [&] { return dialog->findChildren<LabeledCheckbox*>(QStringLiteral("commercial")).last()->value(); };
    struct Step {
        std::int64_t unit;
        const char* typed;  // typed into the rent after the pick; nullptr: nothing
        const char* rent;
        bool commercial;
    };
    const Step steps[] = {{flat, nullptr, "24000", false}, {shop, nullptr, "60000", true},
                          {shop, "50000", "50000", true}, {flat, nullptr, "50000", false}};
    for (const Step& step : steps) {
        pickUnit(step.unit);
        if (step.typed) inputOf(dialog, "الإيجار السنوي")->setText(QString::fromUtf8(step.typed));
        EXPECT_EQ(inputOf(dialog, "الإيجار السنوي")->text().toStdString(), step.rent) << step.unit;
        EXPECT_EQ(commercial(), step.commercial) << step.unit;
    }
    QComboBox* tenants = comboUnder(dialog, "المستأجر");
    ASSERT_TRUE(pickWithMouse(tenants, 0));
    settleBackground();
    inputOf(dialog, "التأمين")->setText(QStringLiteral("5,000"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; })) << toastText(dialog);
    ASSERT_TRUE(result);
    EditFormDialog* deposit = topDialog(QString::fromUtf8("استلام التأمين"));
    ASSERT_NE(deposit, nullptr) << "the deposit the lease asks for is received next";
    EXPECT_EQ(inputOf(deposit, "المبلغ")->text().toStdString(), "5000");
    QTest::mouseClick(deposit->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return queryDouble(f.property.db(), "SELECT deposit_paid FROM prop_leases WHERE id = ?", {*result}) == 5000;
    })) << toastText(deposit);
    settleBackground();
}

// «تعديل الوحدة والملاك» is one form: the unit's fields and its owners with their shares, saved together; a
// share that does not make 100 % refuses the save and leaves the unit as it was.
TEST(UnitDialogTest, TheUnitsFormHoldsItsOwnersAndSavesThemWithIt) {
    BoardFixture f;
    const std::int64_t owner = f.property.addOwner("عبدالله المالك");
    f.property.addOwner("سارة المالكة");
    f.open();
    const Row unit = f.screen->data().units[0];
    const std::int64_t unitId = toIntOrZero(unit["id"]);
    std::optional<std::int64_t> saved;
    bool closed = false;
    showUnitDialog(f.screen.get(), [&f] { return f.property.context(); }, unit, [&](std::optional<std::int64_t> id) {
        saved = id;
        closed = true;
    });
    EditFormDialog* dialog = topDialog(qs(tesvar::tr("تعديل الوحدة ") + unit.text("unit_no")));
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->findChildren<QLabel*>(QStringLiteral("ownersHeading")).isEmpty()) << "the owners are in the form";
    QComboBox* add = comboUnder(dialog, "إضافة مالك");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->count(), 2);
    int row = -1;
    for (int i = 0; i < add->count(); ++i)
        if (add->itemData(i).toString().toStdString() == std::to_string(owner)) row = i;
    ASSERT_TRUE(pickWithMouse(add, row));
    settleBackground();
    ASSERT_TRUE(waitUntil([&] { return inputOf(dialog, "الحصة %") != nullptr; }));
    EXPECT_EQ(inputOf(dialog, "الحصة %")->text().toStdString(), "100");
    // A share short of 100 %: refused, nothing written, the unit's number as it was.
    inputOf(dialog, "الحصة %")->setText(QStringLiteral("60"));
    inputOf(dialog, "رقم الوحدة")->setText(QStringLiteral("101A"));
    dialog->saveButton()->click();
    settleBackground();
    EXPECT_FALSE(closed);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT unit_no FROM prop_units WHERE id = ?", {unitId})->toText(), unit.text("unit_no"));
    EXPECT_EQ(queryInt(f.property.db(), "SELECT COUNT(*) FROM prop_unit_owners WHERE unit_id = ?", {unitId}), 0);
    inputOf(dialog, "الحصة %")->setText(QStringLiteral("100"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; })) << toastText(dialog);
    EXPECT_EQ(saved, std::optional<std::int64_t>(unitId));
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT unit_no FROM prop_units WHERE id = ?", {unitId})->toText(), "101A");
    EXPECT_EQ(queryDouble(f.property.db(), "SELECT share FROM prop_unit_owners WHERE unit_id = ? AND owner_id = ?", {unitId, owner}), 100);
    settleBackground();
}

// A button of the property screens that gets its handler (or its menu) from its caller does nothing of its own.
TEST(PropertyButtons, AButtonWithoutAHandlerOfItsOwnIgnoresAClick) {
    std::unique_ptr<QPushButton> button(propertyButton("إسناد", {}));
    button->click();
    std::unique_ptr<QPushButton> chip(propertyChip("الكل", false, {}));
    chip->click();
    EXPECT_FALSE(chip->isChecked());
}

}  // namespace
}  // namespace tesvar
