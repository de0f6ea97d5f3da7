// The leases, rent collection and maintenance screens over a real company file: the dues listed, a rent
// collected from the payment dialog and gone from the list, a refused amount writing nothing; the lease card
// opened from the units board; a request raised from the board and closed from the maintenance screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/boards/rent_forms.h"
#include "property/screens/rent_screens.h"
#include "property/screens/units_board_screen.h"
#include "property/testing/property_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;
using testing::settleBackground;
using testing::waitUntil;

QLineEdit* rentInputOf(QWidget* dialog, const char* label) {
    const auto found = dialog->findChildren<QLineEdit*>(QString::fromUtf8(label));
    return found.isEmpty() ? nullptr : found.last();
}

std::string rentToastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

template <class T>
T* lastOpen(const char* name) {
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!name || t->objectName() == QString::fromUtf8(name))) found = t;
    return found;
}

struct RentFixture {
    PropertyFixture property;
    std::int64_t unit = 0, lease = 0;

    RentFixture() {
        const std::int64_t building = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(building, "101", {.rent = 12000});
        property.addWarehouse();
        // Monthly 1,000 from 2025-04-01: three instalments due by 2025-06-15.
        lease = property.addLeaseRow(unit, property.addTenant("سالم"), "2025-04-01", "2026-03-31", 12000);
    }
    PropertyContextSource source() {
        return [this] { return property.context(); };
    }
};

TEST(RentForms, PaymentAndClosingEntriesAreReadOrRefused) {
    struct Case {
        PaymentEntry entry;
        double amount;
        const char* refusal;
    };
    const Case cases[] = {
        {{"cash", "1,500", ""}, 1500, nullptr},
        {{"transfer", "999.996", "T1"}, 1000, nullptr},
        {{"cash", "0", ""}, 0, "أدخل مبلغاً أكبر من صفر"},
        {{"cash", "-5", ""}, 0, "أدخل مبلغاً أكبر من صفر"},
        {{"cash", "abc", ""}, 0, "«المبلغ» ليس رقماً"},
        {{"credit", "100", ""}, 0, "طريقة دفع غير معروفة"},
    };
    for (const Case& c : cases) {
        if (c.refusal) {
            try {
                readPaymentEntry(c.entry);
                ADD_FAILURE() << c.entry.amount;
            } catch (const ValidationError& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
        } else {
            EXPECT_DOUBLE_EQ(readPaymentEntry(c.entry), c.amount) << c.entry.amount;
        }
    }
    EXPECT_DOUBLE_EQ(readMaintenanceClosing({.chargeTo = "tenant", .cost = "100"}), 100);
    EXPECT_DOUBLE_EQ(readMaintenanceClosing({.chargeTo = "company", .cost = ""}), 0);
    EXPECT_THROW(readMaintenanceClosing({.chargeTo = "company", .cost = "-1"}), ValidationError);
    EXPECT_THROW(readMaintenanceClosing({.chargeTo = "guest", .cost = "1"}), ValidationError);
}

TEST(RentForms, DuesAreTheUnpaidInstalmentsOfActiveLeasesUpToTheDay) {
    RentFixture f;
    const std::int64_t ended = f.property.addLeaseRow(f.property.addUnit(f.property.addBuilding("ب", "B002"), "1"),
                                                      f.property.addTenant("قديم"), "2025-01-01", "2025-12-31", 12000, "ended");
    ASSERT_GT(ended, 0);
    Rows dues = loadRentDues(f.property.context(), "2025-06-15");
    ASSERT_EQ(dues.size(), 3u);
    EXPECT_EQ(dues[0].text("due_date"), "2025-04-01");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dues[0]["owed"]), 1000);
    EXPECT_EQ(dues[0].text("tenant"), "سالم");
    // Part of the first paid: it stays with what it lacks; a paid one leaves the list.
    f.property.db().execute("UPDATE prop_rent_schedule SET paid = 400, status = 'partial' WHERE lease_id = ? AND no = 1", {f.lease});
    f.property.db().execute("UPDATE prop_rent_schedule SET paid = 1000, status = 'paid' WHERE lease_id = ? AND no = 2", {f.lease});
    dues = loadRentDues(f.property.context(), "2025-06-15");
    ASSERT_EQ(dues.size(), 2u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dues[0]["owed"]), 600);
    const std::optional<LeaseCardData> card = loadLeaseCard(f.property.context(), f.lease);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->schedule.size(), 12u);
    EXPECT_DOUBLE_EQ(card->open, 10600);
    EXPECT_FALSE(loadLeaseCard(f.property.context(), 9999));
}

TEST(RentCollectionScreenTest, CollectsFromTheDialogAndARefusedAmountWritesNothing) {
    RentFixture f;
    RentCollectionScreen screen(f.source());
    screen.resize(1100, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    ASSERT_EQ(screen.rows().size(), 3u);

    bool closed = false;
    std::optional<std::int64_t> paid;
    EditFormDialog* dialog = showPaymentEntryDialog(&screen, f.source(), f.lease, false, 1000, [&](std::optional<std::int64_t> id) {
        paid = id;
        closed = true;
    });
    QApplication::processEvents();
    ASSERT_NE(rentInputOf(dialog, "المبلغ"), nullptr);
    EXPECT_EQ(rentInputOf(dialog, "المبلغ")->text(), QStringLiteral("1000"));
    const std::int64_t journals = f.property.count("journals");
    rentInputOf(dialog, "المبلغ")->setText(QStringLiteral("0"));
    dialog->saveButton()->click();
    settleBackground();
    EXPECT_FALSE(closed);
    EXPECT_EQ(rentToastText(dialog), "أدخل مبلغاً أكبر من صفر");
    EXPECT_EQ(f.property.count("prop_payments"), 0);
    EXPECT_EQ(f.property.count("journals"), journals);

    rentInputOf(dialog, "المبلغ")->setText(QStringLiteral("2,000"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000)) << rentToastText(dialog);
    ASSERT_TRUE(paid);
    EXPECT_EQ(f.property.count("prop_payments"), 1);
    EXPECT_EQ(queryInt(f.property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ? AND status = 'paid'", {f.lease}), 2);
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    EXPECT_EQ(screen.rows().size(), 1u);
    settleBackground();
}

TEST(LeaseCardTest, OpensFromTheUnitsBoardWithTheLeasesActions) {
    RentFixture f;
    UnitsBoardScreen board(f.source(), [] { return false; });
    board.resize(1100, 700);
    board.show();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() >= 1; }));
    QDialog* unitCard = board.openUnitCard(f.unit);
    ASSERT_NE(unitCard, nullptr);
    auto* leaseFile = unitCard->findChild<QPushButton*>(QString::fromUtf8("ملف العقد"));
    ASSERT_NE(leaseFile, nullptr);
    ASSERT_TRUE(leaseFile->isEnabled());
    leaseFile->click();
    QDialog* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = lastOpen<QDialog>("lease-card")) != nullptr; }, 20000));
    QStringList labels;
    for (QPushButton* b : card->findChildren<QPushButton*>()) labels << b->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("تحصيل")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("إنهاء العقد")));
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("figures"))->text().contains(QStringLiteral("12,000.00")));
    card->close();

    // A collector without the lease right sees no termination.
    LeaseCardData data = *loadLeaseCard(f.property.context(), f.lease);
    QDialog* narrow = openLeaseCard(&board, [&f] { return f.property.contextWith({"property.view", "property.collect"}); }, data, {});
    labels.clear();
    for (QPushButton* b : narrow->findChildren<QPushButton*>()) labels << b->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("تحصيل")));
    EXPECT_FALSE(labels.contains(QString::fromUtf8("إنهاء العقد")));
    narrow->close();
    settleBackground();
}

TEST(PropertyMaintenanceScreenTest, ARequestRaisedFromTheBoardIsClosedFromTheScreen) {
    RentFixture f;
    UnitsBoardScreen board(f.source(), [] { return false; });
    board.resize(1100, 700);
    board.show();
    ASSERT_TRUE(waitUntil([&] { return board.loadsShown() >= 1; }));
    QDialog* unitCard = board.openUnitCard(f.unit);
    ASSERT_NE(unitCard, nullptr);
    unitCard->findChild<QPushButton*>(QString::fromUtf8("طلب صيانة"))->click();
    EditFormDialog* request = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (request = lastOpen<EditFormDialog>(nullptr)) != nullptr; }, 10000));
    request->saveButton()->click();  // no description: refused, nothing written
    settleBackground();
    EXPECT_EQ(rentToastText(request), "صف العطل");
    EXPECT_EQ(f.property.count("prop_maint_requests"), 0);
    rentInputOf(request, "وصف العطل")->setText(QStringLiteral("تسريب مياه"));
    request->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.property.count("prop_maint_requests") == 1; }, 20000)) << rentToastText(request);
    settleBackground();

    PropertyMaintenanceScreen screen(f.source());
    screen.resize(1000, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_EQ(screen.rows()[0].text("unit_no"), "101");
    const std::int64_t id = toIntOrZero(screen.rows()[0]["id"]);
    bool closed = false;
    EditFormDialog* closing = showCloseRequestDialog(&screen, f.source(), id, [&](std::optional<std::int64_t> r) { closed = r.has_value(); });
    QApplication::processEvents();
    closing->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000)) << rentToastText(closing);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {id})->toText(), "done");
    settleBackground();
}

}  // namespace
}  // namespace tesvar
