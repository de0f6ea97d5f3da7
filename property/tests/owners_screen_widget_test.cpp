// The owners and association screen over a real company file: the first owner's statement shown with its
// seven figures, a payout from its dialog, a utility bill refused for a grouped amount and saved from the
// entry, and an association fee collected from its row, each reloading the screen; the buttons offered only
// under their rights.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/charges/property_charges.h"
#include "property/leases/lease_service.h"
#include "property/screens/owners_screen.h"
#include "property/testing/property_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;
using testing::settleBackground;
using testing::waitUntil;

// Finds an input by its object name, which in these dialogs is the Arabic label of the field. It
// takes the last one when several share the name and gives null when there is none.
QLineEdit* ownersInput(QWidget* dialog, const char* label) {
    const auto found = dialog->findChildren<QLineEdit*>(QString::fromUtf8(label));
    return found.isEmpty() ? nullptr : found.last();
}

// The text of the message now shown for the widget, or an empty string when there is none, so a
// test can compare it directly or print it when a wait fails.
std::string ownersToast(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

template <class T>
T* newestOpen() {
    // Walks the application's top-level windows and keeps the last visible one of type T. The test
    // for visibility passes over a dialog that was closed but not yet deleted.
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found = t;
    return found;
}

// A plain struct made inside each test rather than a GoogleTest fixture. It must be declared
// before the screen: the context source captures this, so the screen may not outlive it.
struct OwnersFixture {
    PropertyFixture property;
    std::int64_t building = 0, unit = 0, owner = 0;
    OwnersFixture() {
        property.addWarehouse();
        building = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(building, "101", {.area = 100});
        const std::int64_t lease = property.addLeaseRow(unit, property.addTenant("سالم"), "2025-01-01", "2025-12-31", 12000);
        owner = PropertyChargesService(property.context()).saveOwner({.name = "أحمد", .mgmtFeeRate = 10});
        property.addShare(unit, owner, 100);
        // The owner holds 100 % of the unit and pays a fee of 10 %, so the 2,000 collected leaves
        // him 2,000 - 200 = 1,800, the figure the first test looks for.
        LeaseService(property.context()).collectRent(lease, "cash", "", 2000);
    }
    // Returns a function that makes a new context at each call, so the screen can ask for one
    // whenever it loads. An empty set means the fixture's full rights. The set is copied into the
    // lambda because the parameter is gone by the time it is called.
    PropertyContextSource source(std::set<std::string> rights = {}) {
        if (rights.empty()) return [this] { return property.context(); };
        return [this, rights] { return property.contextWith(rights); };
    }
};

TEST(OwnersScreen, ShowsTheFirstOwnersStatementAndRecordsAPayout) {
    OwnersFixture f;
    OwnersAssociationScreen screen(f.source());
    screen.resize(1280, 600);
    screen.show();
    // The screen loads its data after it is shown, so nothing can be read from it until
    // loadsShown() counts the first load. Later waits in this file use the next numbers, each
    // standing for one more reload.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    ASSERT_TRUE(screen.data().statement);
    EXPECT_EQ(screen.data().selectedOwner, f.owner);
    // The range starts on the first day of the current month and ends today; the fixture's day is
    // 2025-06-15.
    EXPECT_EQ(screen.fromDate(), "2025-06-01");
    EXPECT_EQ(screen.toDate(), "2025-06-15");
    EXPECT_DOUBLE_EQ(screen.data().statement->remaining(), 1800);
    QStringList values;
    // The figures are found by the object name their labels share, so the count of seven depends
    // on no other label being called "value".
    for (QLabel* l : screen.findChildren<QLabel*>(QStringLiteral("value"))) values << l->text();
    EXPECT_EQ(values.size(), 7);
    EXPECT_TRUE(values.contains(QStringLiteral("1,800.00")));

    bool closed = false;
    // The dialog is opened directly, with 1800 passed in as the amount to suggest. The callback
    // only notes that the dialog has ended, which tells a saved payout from a refused one.
    EditFormDialog* dialog = showOwnerPayoutDialog(&screen, f.source(), f.owner, 1800, [&](std::optional<std::int64_t>) { closed = true; });
    QApplication::processEvents();
    EXPECT_EQ(ownersInput(dialog, "المبلغ")->text(), QStringLiteral("1800"));
    ownersInput(dialog, "المبلغ")->setText(QStringLiteral("0"));
    dialog->saveButton()->click();
    // Let background work finish first; otherwise the checks that nothing was closed or saved
    // could pass merely by running too early.
    settleBackground();
    EXPECT_FALSE(closed);
    EXPECT_EQ(ownersToast(dialog), "أدخل المبلغ");
    EXPECT_EQ(f.property.count("prop_owner_payouts"), 0);
    ownersInput(dialog, "المبلغ")->setText(QStringLiteral("1000"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000)) << ownersToast(dialog);
    // The test never picked a method, so "bank" is what the dialog offers by itself.
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT method FROM prop_owner_payouts")->toText(), "bank");
    // The dialog was not opened from the screen's own button, so the test asks for the reload
    // itself. The remaining figure then falls from 1,800 to 800.
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    EXPECT_DOUBLE_EQ(screen.data().statement->remaining(), 800);
    settleBackground();
}

TEST(OwnersScreen, AUtilityBillAndAnAssociationFeeFromTheirTabs) {
    OwnersFixture f;
    OwnersAssociationScreen screen(f.source());
    screen.resize(1280, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    screen.tabs()->setCurrentIndex(2);
    auto* add = screen.findChild<QPushButton*>(QString::fromUtf8("فاتورة مرفق"));
    ASSERT_NE(add, nullptr);
    add->click();
    EditFormDialog* dialog = nullptr;
    // The entry does not appear within the click itself, so the test waits until a visible dialog
    // turns up.
    ASSERT_TRUE(waitUntil([&] { return (dialog = newestOpen<EditFormDialog>()) != nullptr; }, 20000));
    // No unit chosen yet.
    ownersInput(dialog, "المبلغ")->setText(QStringLiteral("100"));
    dialog->saveButton()->click();
    settleBackground();
    EXPECT_EQ(ownersToast(dialog), "اختر الوحدة");
    // The refused entry must not leave a meter behind, since a meter is made together with its
    // first bill.
    EXPECT_EQ(f.property.count("prop_meters"), 0);
    dialog->close();
    // The screen loads again when the entry closes, saved or not.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    settleBackground();

    // The bill and the fee are recorded through the service, and the screen only has to show them
    // after a reload. The fee is 100 m² × 2 + 50 = 250.
    const std::int64_t bill = PropertyChargesService(f.property.context()).recordUtilityBill(
        {.unitId = f.unit, .kind = "electricity", .meterNo = "E-7", .period = "2025-06", .amount = 100, .chargeTo = "owner"});
    PropertyChargesService(f.property.context()).billAssociationCharges(f.building, "2025-Q2", 2, 50);
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3; }));
    ASSERT_EQ(screen.data().bills.size(), 1u);
    EXPECT_EQ(toIntOrZero(screen.data().bills[0]["id"]), bill);
    ASSERT_EQ(screen.data().charges.size(), 1u);
    screen.tabs()->setCurrentIndex(1);
    auto* collect = screen.findChild<QPushButton*>(QString::fromUtf8("تحصيل"));
    ASSERT_NE(collect, nullptr);
    collect->click();
    // No reload is called here: the click on the row's button has to collect the fee and bring the
    // screen up to date by itself.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 4; }, 20000));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(screen.data().charges[0]["paid"]), 250);
    // Qt deletes widgets given to deleteLater only when their DeferredDelete event is handled.
    // Until then the old row's button is still a child of the screen, and the search below would
    // find it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows drawn before the collection
    EXPECT_EQ(screen.findChild<QPushButton*>(QString::fromUtf8("تحصيل")), nullptr);
    settleBackground();
}

TEST(OwnersScreen, TheButtonsFollowTheRights) {
    OwnersFixture f;
    // An unpaid fee is put in the list on purpose: its collect button is then missing because of
    // the rights, not because there is nothing to collect.
    PropertyChargesService(f.property.context()).billAssociationCharges(f.building, "2025-Q2", 0, 50);
    OwnersAssociationScreen screen(f.source({"property.view"}));
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    for (const char* label : {"مالك جديد", "تحويل للمالك", "رسوم فترة", "تحصيل", "فاتورة مرفق"})
        EXPECT_EQ(screen.findChild<QPushButton*>(QString::fromUtf8(label)), nullptr) << label;
    settleBackground();
}

TEST(OwnersScreen, NoOwnersShowsTheNotice) {
    PropertyFixture property;
    OwnersAssociationScreen screen([&] { return property.context(); });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    // With no owners there is nobody to select, so the load must finish with both values empty
    // instead of failing.
    EXPECT_FALSE(screen.data().statement);
    EXPECT_FALSE(screen.data().selectedOwner);
    settleBackground();
}

}  // namespace
}  // namespace tesvar
