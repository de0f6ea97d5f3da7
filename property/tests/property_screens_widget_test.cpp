// The units board and the new-lease dialog over a real company file: tiles and figures as loaded, chips that
// filter the tiles but not the figures, a card whose actions follow the unit, and a lease saved from the
// dialog with its schedule (a refused save keeps the dialog open with its values).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
    EXPECT_EQ(preview->text().toStdString(), "12 دفعات — الأولى 2,000.00 في 2025-06-15 — الإجمالي 24,000.00");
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
