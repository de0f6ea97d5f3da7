// The leases, rent collection and maintenance screens over a real company file: the dues listed, a rent
// collected from the payment dialog and gone from the list, a refused amount writing nothing; the lease card
// opened from the units board; a request raised from the board and closed from the maintenance screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

#include "company/messaging/mobile_optouts.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/boards/rent_forms.h"
#include "property/boards/rent_screens_state.h"
#include "property/leases/lease_service.h"
#include "property/screens/rent_reminders.h"
#include "property/screens/rent_screens.h"
#include "property/screens/units_board_screen.h"
#include "property/testing/property_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;
using testing::settleBackground;
using testing::waitUntil;

// Finds the field by its Qt object name, here the visible label of the field. Several fields may
// share a name, so the last match is taken, and null comes back when there is none. Some tests
// assert on the result first; the others dereference it directly, so a renamed label would crash
// them instead of failing an expectation.
QLineEdit* rentInputOf(QWidget* dialog, const char* label) {
    const auto found = dialog->findChildren<QLineEdit*>(QString::fromUtf8(label));
    return found.isEmpty() ? nullptr : found.last();
}

// Reads the message now showing on the message area of the given widget. With no message it gives
// an empty string, so a comparison with the expected text fails cleanly and the function can be
// streamed into a failure report. Pass the widget that shows the message: the dialog for a refused
// save, the screen for its own actions.
std::string rentToastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

// Picks a visible top-level window by type and, unless name is null, by object name. Closed or
// hidden windows are skipped even if their objects still exist. Qt promises no order for
// topLevelWidgets(), so the result is definite only while a single window matches.
template <class T>
T* lastOpen(const char* name) {
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!name || t->objectName() == QString::fromUtf8(name))) found = t;
    return found;
}

// The common starting state: one building, unit 101, a warehouse and one lease at 12,000 a year,
// each made through the property fixture. The ids are kept because the tests address rows by them.
// The tests declare this before their screens, so the screens are destroyed first and their
// context source does not outlive what it points to.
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
    // Hands the screens a function rather than a context, so each call asks the fixture again and
    // sees its present state. The lambda holds this, so the fixture must stay in place and alive
    // for as long as a screen or dialog may call it.
    PropertyContextSource source() {
        return [this] { return property.context(); };
    }
};

// Runs the form readers on raw text without opening a dialog. A refusal is a ValidationError whose
// text is what the user reads, so the exact wording is part of what is checked.
TEST(RentForms, PaymentAndClosingEntriesAreReadOrRefused) {
    struct Case {
        PaymentEntry entry;
        double amount;
        // Null marks an entry that must be accepted, and then amount is compared. Otherwise this
        // is the exact message expected and amount is not looked at.
        const char* refusal;
    };
    // The accepted entries show a thousands separator being read and rounding to two decimals:
    // "999.996" becomes 1000.00. The refused ones separate zero and negative amounts, text that is
    // not a number, and an unknown way of paying, each with its own message.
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
                // Reached only if the reader returned normally for an entry that had to be
                // refused. An exception of another type is not caught here and fails the test
                // through the framework.
                ADD_FAILURE() << c.entry.amount;
            } catch (const ValidationError& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
        } else {
            EXPECT_DOUBLE_EQ(readPaymentEntry(c.entry), c.amount) << c.entry.amount;
        }
    }
    EXPECT_DOUBLE_EQ(readMaintenanceClosing({.chargeTo = "tenant", .cost = "100"}), 100);
    // An empty cost is read as zero, so a job that cost nothing can be closed without typing a
    // figure. A negative cost and a bearer outside the known ones are refused.
    EXPECT_DOUBLE_EQ(readMaintenanceClosing({.chargeTo = "company", .cost = ""}), 0);
    EXPECT_THROW(readMaintenanceClosing({.chargeTo = "company", .cost = "-1"}), ValidationError);
    EXPECT_THROW(readMaintenanceClosing({.chargeTo = "guest", .cost = "1"}), ValidationError);
}

// Checks the query behind the dues list directly, with no widgets: which lease states count, how a
// part payment changes the amount, and how the lease card adds up the same schedule.
TEST(RentForms, DuesAreTheUnpaidInstalmentsOfLiveAndEndedLeasesUpToTheDay) {
    RentFixture f;
    const std::int64_t ended = f.property.addLeaseRow(f.property.addUnit(f.property.addBuilding("ب", "B002"), "1"),
                                                      f.property.addTenant("قديم"), "2025-01-01", "2025-12-31", 12000, "ended");
    ASSERT_GT(ended, 0);
    // An ended lease's unpaid instalments are still owed: January to June of it come first.
    Rows dues = loadRentDues(f.property.context(), "2025-06-15");
    // Six instalments of the ended lease, due on the first of January to June, and three of the
    // live one, April to June, make nine.
    ASSERT_EQ(dues.size(), 9u);
    EXPECT_EQ(dues[0].text("tenant"), "قديم");
    // The same unpaid instalments drop out once their lease is cancelled, so it is the lease's
    // status that excludes them and not their own. The three rows left belong to the live lease.
    f.property.db().execute("UPDATE prop_leases SET status = 'cancelled' WHERE id = ?", {ended});
    dues = loadRentDues(f.property.context(), "2025-06-15");
    ASSERT_EQ(dues.size(), 3u);
    EXPECT_EQ(dues[0].text("due_date"), "2025-04-01");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dues[0]["due"]), 1000);
    EXPECT_EQ(dues[0].text("tenant"), "سالم");
    // Part of the first paid: it stays with what it lacks; a paid one leaves the list.
    f.property.db().execute("UPDATE prop_rent_schedule SET paid = 400, status = 'partial' WHERE lease_id = ? AND no = 1", {f.lease});
    f.property.db().execute("UPDATE prop_rent_schedule SET paid = 1000, status = 'paid' WHERE lease_id = ? AND no = 2", {f.lease});
    dues = loadRentDues(f.property.context(), "2025-06-15");
    // April remains in part, May is paid and gone, and June is untouched, which leaves two rows.
    ASSERT_EQ(dues.size(), 2u);
    // The due figure is what remains, not the instalment: 1000 less the 400 already paid is 600.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dues[0]["due"]), 600);
    const std::optional<LeaseCardData> card = loadLeaseCard(f.property.context(), f.lease);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->schedule.size(), 12u);
    // The card covers the whole term, not just what is due by a certain day: 12,000 less 400 and
    // 1,000 paid leaves 10,600 over twelve instalments.
    EXPECT_DOUBLE_EQ(card->open, 10600);
    // An unknown lease id yields an empty optional instead of an exception, so callers have to
    // test it before dereferencing.
    EXPECT_FALSE(loadLeaseCard(f.property.context(), 9999));
}

// One dialog goes through a refusal and then a successful save, which shows that a refused amount
// leaves it open and usable. The database is counted after each step, since the message alone
// would not prove that nothing was written.
TEST(RentCollectionScreenTest, CollectsFromTheDialogAndARefusedAmountWritesNothing) {
    RentFixture f;
    RentCollectionScreen screen(f.source());
    screen.resize(1100, 600);
    screen.show();
    // Rows arrive from a background load, so the test waits for the screen's count of displayed
    // loads before reading them. Reading rows() straight after show() could see an empty list.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    ASSERT_EQ(screen.rows().size(), 3u);

    bool closed = false;
    std::optional<std::int64_t> paid;
    // The callback reports the end of the dialog, with the id of the payment when there is one.
    // Two variables are kept because closing and having saved are different outcomes. The amount
    // of 1000 passed here is what the field is filled with at first.
    EditFormDialog* dialog = showPaymentEntryDialog(&screen, f.source(), f.lease, false, 1000, [&](std::optional<std::int64_t> id) {
        paid = id;
        closed = true;
    });
    QApplication::processEvents();
    ASSERT_NE(rentInputOf(dialog, "المبلغ"), nullptr);
    EXPECT_EQ(rentInputOf(dialog, "المبلغ")->text(), QStringLiteral("1000"));
    // Journals are compared with a count taken beforehand, so the check does not depend on whether
    // setting up the company file has already written some.
    const std::int64_t journals = f.property.count("journals");
    rentInputOf(dialog, "المبلغ")->setText(QStringLiteral("0"));
    dialog->saveButton()->click();
    // Pending work has to finish before checking that nothing happened. Without this the checks
    // below could pass simply because the save had not run yet.
    settleBackground();
    EXPECT_FALSE(closed);
    EXPECT_EQ(rentToastText(dialog), "أدخل مبلغاً أكبر من صفر");
    EXPECT_EQ(f.property.count("prop_payments"), 0);
    EXPECT_EQ(f.property.count("journals"), journals);

    // 2,000 covers two instalments of 1,000 with a single payment, so one payment row appears and
    // two schedule rows turn to paid. Of the three that were due, one is left after the reload.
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

// Follows the path a user takes from the board to the unit card and on to the lease card, then
// opens the card again with fewer rights to see which actions disappear.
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
    // QPushButton::click() does nothing on a disabled button, so this check gives a clear failure
    // here instead of a timeout in the wait below.
    ASSERT_TRUE(leaseFile->isEnabled());
    leaseFile->click();
    QDialog* card = nullptr;
    // The card does not have to be open when click() returns, so the test polls for it by object
    // name. The assignment inside the condition keeps the pointer found by the last poll.
    ASSERT_TRUE(waitUntil([&] { return (card = lastOpen<QDialog>("lease-card")) != nullptr; }, 20000));
    QStringList labels;
    for (QPushButton* b : card->findChildren<QPushButton*>()) labels << b->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("تحصيل")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("إنهاء العقد")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("تجديد")));
    EXPECT_FALSE(labels.contains(QString::fromUtf8("رد التأمين")));  // no deposit held
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("figures"))->text().contains(QStringLiteral("12,000.00")));
    card->close();

    // A collector without the lease right sees no termination.
    LeaseCardData data = *loadLeaseCard(f.property.context(), f.lease);
    // The card is built from the same loaded data with a context holding just two rights, so the
    // missing action comes from the rights and not from the lease. Collecting stays available
    // while ending the lease is gone.
    QDialog* narrow = openLeaseCard(&board, [&f] { return f.property.contextWith({"property.view", "property.collect"}); }, data, {});
    labels.clear();
    for (QPushButton* b : narrow->findChildren<QPushButton*>()) labels << b->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("تحصيل")));
    EXPECT_FALSE(labels.contains(QString::fromUtf8("إنهاء العقد")));
    narrow->close();
    settleBackground();
}

// A tenancy renewed and ended early inside its first lease: the renewal's card reads over its own term as
// cancelled, dates in order; the first lease's card reads to the vacating day; neither offers an ending.
TEST(LeaseCardTest, ARenewalEndedBeforeItsStartReadsAsCancelled) {
    RentFixture f;
    // No date is passed for the optional argument, and the renewal's card below shows it starting
    // on 2026-04-01, the day after the first lease's last day, 2026-03-31.
    const std::int64_t renewal = LeaseService(f.property.context()).renewLease(f.lease, std::nullopt, "2027-03-31", 13200);
    // The vacating day falls nine months before the renewal starts, inside the first lease. Ending
    // the renewal therefore settles both: it never begins, and the first lease is cut to
    // 2025-06-30.
    LeaseService(f.property.context()).terminateLease(renewal, "2025-06-30", "");
    struct Case {
        std::int64_t lease;
        const char* period;
        const char* status;
    };
    // The escapes U+2066 and U+2069 are Unicode directional isolates. They keep each left-to-right
    // date whole inside right-to-left text, and they are part of the string compared, so a label
    // without them would not match.
    for (const Case& c : {Case{renewal, "\u20662026-04-01\u2069 ← \u20662027-03-31\u2069", "أُلغي قبل بدئه"},
                          Case{f.lease, "\u20662025-04-01\u2069 ← \u20662025-06-30\u2069", "منتهٍ بالإخلاء"}}) {
        // The host is made anew for each lease and outlives its card within the pass, because the
        // card is opened on it. The card is closed and background work settled before the host
        // leaves scope.
        QWidget host;
        host.resize(1280, 720);
        host.show();
        QDialog* card = openLeaseCard(&host, f.source(), *loadLeaseCard(f.property.context(), c.lease), {});
        ASSERT_NE(card, nullptr);
        QStringList texts, buttons;
        for (QLabel* l : card->findChildren<QLabel*>()) texts << l->text();
        for (QPushButton* b : card->findChildren<QPushButton*>()) buttons << b->text();
        // The texts of all labels are joined, so the check does not depend on which label carries
        // the period or the status, and a failure prints everything the card says.
        const QString all = texts.join(QStringLiteral("\n"));
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.period))) << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.status))) << all.toStdString();
        EXPECT_FALSE(buttons.contains(QString::fromUtf8("إنهاء العقد")));
        // Saves a picture of each card only when the variable names a folder; unset or empty,
        // nothing is written. The lease id in the file name keeps the two cards from overwriting
        // each other.
        if (const char* folder = std::getenv("TESVAR_SCREENSHOTS"); folder && *folder)
            card->grab().save(QString::fromUtf8(folder) + QStringLiteral("/lease-card-%1.png").arg(c.lease));
        card->close();
        settleBackground();
    }
}

// The rent is before VAT and what is owed is with it: every amount on the leases list, the dues and the lease
// card says which it is.
TEST(LeaseCardTest, EveryAmountSaysWhetherItsVatIsIn) {
    RentFixture f;
    // Collects the column titles of the table named "rows". A missing table gives an empty list,
    // so the expectation fails with a message instead of dereferencing null, and columns without a
    // header item are skipped.
    auto headers = [](QWidget& screen) {
        QStringList out;
        auto* table = screen.findChild<QTableWidget*>(QStringLiteral("rows"));
        if (!table) return out;
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c)) out << table->horizontalHeaderItem(c)->text();
        return out;
    };
    LeasesScreen leases(f.source());
    leases.show();
    ASSERT_TRUE(waitUntil([&] { return leases.loadsShown() >= 1; }));
    EXPECT_TRUE(headers(leases).contains(QString::fromUtf8("الإيجار السنوي (قبل الضريبة)"))) << headers(leases).join("|").toStdString();
    RentCollectionScreen dues(f.source());
    dues.show();
    ASSERT_TRUE(waitUntil([&] { return dues.loadsShown() >= 1; }));
    EXPECT_TRUE(headers(dues).contains(QString::fromUtf8("المتبقي (شامل الضريبة)"))) << headers(dues).join("|").toStdString();

    QDialog* card = openLeaseCard(&leases, f.source(), *loadLeaseCard(f.property.context(), f.lease), {});
    const QString figures = card->findChild<QLabel*>(QStringLiteral("figures"))->text();
    // The figures line must tie the amount to its basis: 12,000.00 is the yearly rent before VAT,
    // while the remaining sum on the same card is labelled as including it.
    EXPECT_TRUE(figures.contains(QString::fromUtf8("الإيجار السنوي (قبل الضريبة): 12,000.00"))) << figures.toStdString();
    EXPECT_TRUE(figures.contains(QString::fromUtf8("المتبقي (شامل الضريبة)"))) << figures.toStdString();
    QStringList schedule;
    auto* table = card->findChild<QTableWidget*>(QStringLiteral("rows"));
    ASSERT_NE(table, nullptr);
    for (int c = 0; c < table->columnCount(); ++c) schedule << table->horizontalHeaderItem(c)->text();
    EXPECT_TRUE(schedule.contains(QString::fromUtf8("المبلغ (قبل الضريبة)"))) << schedule.join("|").toStdString();
    EXPECT_TRUE(schedule.contains(QString::fromUtf8("الضريبة")));
    card->close();
    settleBackground();
}

// The dialog first receives an end date it must refuse and then a proper one. Success is read from
// the database: the new lease's start and rent, and the changed status of the old lease.
TEST(LeaseCardTest, TheRenewalDialogMakesTheNextLeaseAndARefusedEndKeepsItOpen) {
    RentFixture f;
    QWidget host;
    host.show();
    const Row lease = *LeaseService(f.property.context()).getLease(f.lease);
    std::optional<std::int64_t> renewed;
    bool closed = false;
    EditFormDialog* dialog = showRenewLeaseDialog(&host, f.source(), lease, [&](std::optional<std::int64_t> id) {
        renewed = id;
        closed = true;
    });
    QApplication::processEvents();
    // The old rent is offered as the starting value, so a renewal at the same rent needs no typing
    // there.
    EXPECT_EQ(rentInputOf(dialog, "الإيجار السنوي")->text(), QStringLiteral("12000"));
    rentInputOf(dialog, "نهاية العقد")->setText(QStringLiteral("ليس تاريخاً"));
    dialog->saveButton()->click();
    settleBackground();
    EXPECT_FALSE(closed);
    // The count of one is the original lease itself, so the refused save has added nothing.
    EXPECT_EQ(f.property.count("prop_leases"), 1);
    rentInputOf(dialog, "نهاية العقد")->setText(QStringLiteral("2027-03-31"));
    rentInputOf(dialog, "الإيجار السنوي")->setText(QStringLiteral("13,200"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000)) << rentToastText(dialog);
    ASSERT_TRUE(renewed);
    // The start date was not entered in the test: it follows from the old lease's end on
    // 2026-03-31, leaving neither a gap nor an overlap.
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT start_date FROM prop_leases WHERE id = ?", {*renewed})->toText(), "2026-04-01");
    EXPECT_DOUBLE_EQ(queryDouble(f.property.db(), "SELECT rent FROM prop_leases WHERE id = ?", {*renewed}), 13200);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT status FROM prop_leases WHERE id = ?", {f.lease})->toText(), "renewed");
    settleBackground();
}

// Carries one request through its whole life: refused without a description, raised from the unit
// card, listed on the maintenance screen, then closed at a cost whose effect is measured in the
// accounts.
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
    // No name is given, so the first visible edit dialog is accepted. That is enough because the
    // test has opened no other edit dialog by this point.
    ASSERT_TRUE(waitUntil([&] { return (request = lastOpen<EditFormDialog>(nullptr)) != nullptr; }, 10000));
    request->saveButton()->click();  // no description: refused, nothing written
    settleBackground();
    EXPECT_EQ(rentToastText(request), "صف العطل");
    EXPECT_EQ(f.property.count("prop_maint_requests"), 0);
    rentInputOf(request, "وصف العطل")->setText(QStringLiteral("تسريب مياه"));
    request->saveButton()->click();
    // The board opened this dialog itself, so the test has no callback to wait on. The stored row
    // is the signal that the save went through.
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
    // The flag is set only when the callback brings an id. A dialog closed without saving would
    // leave it false, and the wait below would time out instead of passing.
    EditFormDialog* closing = showCloseRequestDialog(&screen, f.source(), id, [&](std::optional<std::int64_t> r) { closed = r.has_value(); });
    QApplication::processEvents();
    // Sums credit minus debit on the cash box account, so money leaving the box counts as
    // positive. COALESCE turns the null sum of an account without lines into zero.
    const auto boxMoved = [&] {
        return queryDouble(f.property.db(),
                           "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                           "WHERE a.code = '1311'");
    };
    // Taken before the save because the account may already have movements; only the difference of
    // 150 belongs to this closing.
    const double before = boxMoved();
    ASSERT_NE(rentInputOf(closing, "التكلفة"), nullptr);
    rentInputOf(closing, "التكلفة")->setText(QStringLiteral("150"));
    closing->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }, 20000)) << rentToastText(closing);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {id})->toText(), "done");
    EXPECT_NEAR(boxMoved() - before, 150, 1e-6) << "borne by the company and paid in cash: out of the cash box";
    settleBackground();
}

// Owing the technician is offered, under a name that says it is not paid now, only where it applies: the
// company bears the cost of a request with a technician. A box ticked anywhere else was cash that never left
// the box.
TEST(PropertyMaintenanceScreenTest, TheCloseDialogOffersTheTechniciansAccountOnlyWhereItApplies) {
    RentFixture f;
    const std::int64_t technician = f.property.addTechnician("فهد", "سباكة", f.property.addTenant("فهد"));
    MaintenanceService maintenance(f.property.context());
    // The two requests differ in what matters here, whether a technician is attached, so each can
    // be opened in the dialog and compared.
    const std::int64_t without = maintenance.createMaintenanceRequest({.description = "تسريب", .unitId = f.unit});
    const std::int64_t with = maintenance.createMaintenanceRequest({.description = "مكيف", .unitId = f.unit, .technicianId = technician});
    QWidget host;
    host.show();
    // Counts the check boxes shown and expects that a visible one is the technician's account.
    // isVisibleTo(dialog) asks whether a box would show with the dialog, whatever the state of the
    // windows above it. The expectation inside also runs on every poll of the wait below, so the
    // count and the named box must agree at each of them.
    const auto checkBoxes = [](QWidget* dialog) {
        int shown = 0;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->isVisibleTo(dialog)) ++shown;
        const QWidget* named = dialog->findChild<QWidget*>(QString::fromUtf8("آجلاً على حساب الفني"));
        EXPECT_EQ(shown, named && named->isVisibleTo(dialog) ? 1 : 0) << "the one check box is the technician's account";
        return shown;
    };

    EditFormDialog* plain = showCloseRequestDialog(&host, f.source(), without, {}, "M-00001", false);
    QApplication::processEvents();
    EXPECT_EQ(plain->windowTitle().toStdString(), "إغلاق الطلب M-00001");
    EXPECT_EQ(checkBoxes(plain), 0);
    plain->close();

    EditFormDialog* dialog = showCloseRequestDialog(&host, f.source(), with, {}, "M-00002", true);
    QApplication::processEvents();
    EXPECT_EQ(checkBoxes(dialog), 1) << "the company bears it and the request has a technician";
    // The dropdown is recognised by holding the value "tenant", which does not depend on its label
    // or position among the dialog's fields.
    DropdownField* bearer = nullptr;
    for (DropdownField* d : dialog->findChildren<DropdownField*>())
        if (d->indexOfValue(QVariant(QStringLiteral("tenant"))) >= 0) bearer = d;
    ASSERT_NE(bearer, nullptr);
    const int tenant = bearer->indexOfValue(QVariant(QStringLiteral("tenant")));
    bearer->setCurrentIndex(tenant);
    // Changing the index from code does not emit activated on a Qt combo box, since that signal
    // stands for a choice by the user. It is emitted by hand so that whatever listens for a user's
    // choice runs.
    emit bearer->activated(tenant);
    ASSERT_TRUE(waitUntil([&] { return checkBoxes(dialog) == 0; })) << "a cost the tenant bears is invoiced to the tenant";
    dialog->close();

    // A closing that reached the service with the box ticked where it does not apply pays from the box.
    MaintenanceClosing owner{.chargeTo = "owner", .onTechnicianAccount = true, .hasTechnician = true};
    // Both flags are set, yet an owner who bears the cost rules out the technician's account. The
    // bearer is part of the rule, not just the tick.
    EXPECT_FALSE(owner.paysOnTechnicianAccount());
    // No bearer is named here, and the expected answer is true, so the default bearer has to
    // behave as the company does. Taking the technician away afterwards turns the answer to false
    // even though the box stays ticked.
    MaintenanceClosing company{.onTechnicianAccount = true, .hasTechnician = true};
    EXPECT_TRUE(company.paysOnTechnicianAccount());
    company.hasTechnician = false;
    EXPECT_FALSE(company.paysOnTechnicianAccount());
    settleBackground();
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Adds an outbox in a temporary folder and a tenant with a mobile number. The folder is declared
// before the outbox, so it is destroyed after it, and the outbox is gone by the time its directory
// is removed.
struct ReminderFixture : RentFixture {
    QTemporaryDir folder;
    std::unique_ptr<WhatsAppOutbox> outbox;
    std::int64_t tenant = 0;

    ReminderFixture() {
        outbox = std::make_unique<WhatsAppOutbox>(std::filesystem::path(folder.path().toStdString()) / "wa_outbox.db");
        tenant = queryInt(property.db(), "SELECT tenant_partner_id FROM prop_leases WHERE id = ?", {lease});
        property.db().execute("UPDATE partners SET mobile = '0501234567' WHERE id = ?", {tenant});
        // Paid up to May: June is overdue, July (2025-07-01) is not within the week of 2025-06-15.
        property.db().execute("UPDATE prop_rent_schedule SET paid = amount, status = 'paid' WHERE lease_id = ? AND no <= 2", {lease});
    }
    // Gives a context whose settings are replaced as a whole, holding at most the company name.
    // Null leaves the key out, while an empty string stores it empty; the reminder signature
    // treats these two cases differently.
    PropertyContext contextNamed(std::optional<std::string> name) {
        PropertyContext context = property.context();
        auto settings = std::make_shared<PropertySettings>();
        if (name) (*settings)["company.name"] = *name;
        context.settings = settings;
        return context;
    }
};

// Compares complete message texts, so the order of the messages, the amount format, the dates and
// the signature line are all fixed by this test.
TEST(RentReminders, TextsFollowTheDueDayAndTheEndingLeaseWithTheSignature) {
    ReminderFixture f;
    // A second lease ending within thirty days, its tenant without a mobile: no message for it.
    const std::int64_t other = f.property.addUnit(f.property.addBuilding("عمارة الورد", "B002"), "7");
    f.property.addLeaseRow(other, f.property.addTenant("بلا جوال"), "2024-07-01", "2025-07-10", 12000);
    // With every instalment of the second lease paid, the one message it can still cause is the
    // notice of its end, so that notice can be tested apart from rent reminders.
    f.property.db().execute("UPDATE prop_rent_schedule SET paid = amount, status = 'paid' WHERE lease_id <> ?", {f.lease});
    f.property.db().execute("UPDATE partners SET mobile = NULL WHERE name = 'بلا جوال'");
    f.property.today = "2025-06-25";  // June overdue, July 1 coming within the week
    std::vector<RentReminder> reminders = buildRentReminders(f.contextNamed("مؤسسة النخيل"), "2025-06-25");
    // Seen from 2025-06-25, June 1 is overdue and July 1 is six days away, which gives two
    // messages, the overdue one first. The second lease ends in fifteen days but its tenant has no
    // number.
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_EQ(reminders[0].text, "تذكير بدفعة متأخرة: 1,000.00 ريال — برج النخيل وحدة 101 — الاستحقاق 2025-06-01\nمؤسسة النخيل");
    EXPECT_EQ(reminders[1].text, "تذكير بدفعة قادمة: 1,000.00 ريال — برج النخيل وحدة 101 — الاستحقاق 2025-07-01\nمؤسسة النخيل");
    EXPECT_EQ(reminders[0].mobile, "0501234567");
    EXPECT_EQ(reminders[0].name, "سالم");

    // The mobile given, the ending lease is noticed; no name setting signs "منشأتي", an empty one nothing.
    f.property.db().execute("UPDATE partners SET mobile = '0559998888' WHERE name = 'بلا جوال'");
    reminders = buildRentReminders(f.contextNamed(std::nullopt), "2025-06-25");
    ASSERT_EQ(reminders.size(), 3u);
    EXPECT_EQ(reminders[2].text, "ينتهي عقد عمارة الورد وحدة 7 في 2025-07-10 — نرجو التواصل للتجديد\nمنشأتي");
    // With an empty name the text stops after the notice itself: the line break before the
    // signature goes too, so no blank last line is sent.
    reminders = buildRentReminders(f.contextNamed(""), "2025-06-25");
    EXPECT_EQ(reminders[2].text, "ينتهي عقد عمارة الورد وحدة 7 في 2025-07-10 — نرجو التواصل للتجديد");
}

// Separates building reminders from queueing them. Building still lists the tenant who opted out;
// queueing skips and counts him, and repeating it with the same reminders adds no second message.
TEST(RentReminders, AnOptedOutNumberIsSkippedAndCountedAndTwoPressesQueueOnce) {
    ReminderFixture f;
    const std::int64_t other = f.property.addUnit(f.property.addBuilding("عمارة الورد", "B002"), "7");
    const std::int64_t quiet = f.property.addTenant("لا يراسل");
    f.property.addLeaseRow(other, quiet, "2025-06-01", "2026-05-31", 12000);
    f.property.db().execute("UPDATE partners SET mobile = '0559998888' WHERE id = ?", {quiet});
    // Stored in another form than the tenant's: still one number.
    f.property.db().execute("INSERT INTO crm_optouts (mobile, at) VALUES ('+966 55 999 8888', '2025-01-01')");
    // The same number is asked for in local form with Arabic-Indic digits, though it was stored
    // with a country code and spaces. Both have to be reduced to one form before comparing. An
    // empty number counts as not opted out.
    EXPECT_TRUE(isMobileOptedOut(*f.property.gateway(), "٠٥٥٩٩٩٨٨٨٨"));
    EXPECT_FALSE(isMobileOptedOut(*f.property.gateway(), "0501234567"));
    EXPECT_FALSE(isMobileOptedOut(*f.property.gateway(), ""));

    const std::vector<RentReminder> reminders = buildRentReminders(f.property.context(), "2025-06-15");
    // One June instalment is overdue on each lease: the first is paid up to May, and the second
    // began on 2025-06-01.
    ASSERT_EQ(reminders.size(), 2u);
    RemindersQueued first = queueRentReminders(f.property.context(), *f.outbox, reminders);
    EXPECT_EQ(first.queued, 1);
    EXPECT_EQ(first.optedOut, 1);
    RemindersQueued second = queueRentReminders(f.property.context(), *f.outbox, reminders);
    // The second press reports one queued again, but the outbox below holds a single row. The
    // returned count therefore does not tell how many new messages were added.
    EXPECT_EQ(second.queued, 1);
    const std::vector<OutboxRow> rows = f.outbox->list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("kind"), "property");
    // The number is stored in international form: the leading zero of 0501234567 gives way to 966.
    EXPECT_EQ(rows[0].text("to_no"), "966501234567");
}

TEST(RentCollectionScreenTest, TheDayChoosesTheRowsAndInvoicingAllLeavesThemListed) {
    RentFixture f;
    RentCollectionScreen screen(f.source(), [] { return true; });
    screen.resize(1100, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.rows().size(), 3u);
    EXPECT_NE(screen.findChild<QPushButton*>(QString::fromUtf8("تنبيهات واتساب")), nullptr);
    // The chosen day is included: the instalment due on 2025-07-01 itself joins the three earlier
    // ones and makes four.
    screen.chooseUpToDate("2025-07-01");
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    EXPECT_EQ(screen.rows().size(), 4u);
    // The total of what is due carries the VAT its rows carry, and says so.
    const QLabel* total = screen.findChildren<QLabel*>(QStringLiteral("total")).last();
    EXPECT_EQ(total->text().toStdString(), "الإجمالي (شامل الضريبة): " + formatAmount(RentDuesState::total(screen.rows())));
    // Text that is not a date is refused with a message, and the screen keeps the last valid day,
    // so its rows still match the day it reports.
    screen.chooseUpToDate("غدا");
    EXPECT_EQ(rentToastText(&screen), "تاريخ غير صالح");
    EXPECT_EQ(screen.upToDate(), "2025-07-01");

    screen.invoiceAllDue();
    // The message gives the number of invoices issued, one for each of the four rows. Waiting for
    // its text also shows any different message in the failure report.
    ASSERT_TRUE(waitUntil([&] { return rentToastText(&screen) == "صدرت 4 فواتير"; }, 20000)) << rentToastText(&screen);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3; }));
    EXPECT_EQ(queryInt(f.property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE invoice_id IS NOT NULL"), 4);
    EXPECT_EQ(screen.rows().size(), 4u);  // invoiced is not paid
    settleBackground();

    // Nothing due: the empty notice and no reminders button without the module.
    f.property.db().execute("UPDATE prop_rent_schedule SET paid = amount + services + vat, status = 'paid'");
    // Built after everything is marked paid, with a function that answers false where the first
    // screen's answered true. The reminders button was there before and must be missing now.
    RentCollectionScreen none(f.source(), [] { return false; });
    none.show();
    ASSERT_TRUE(waitUntil([&] { return none.loadsShown() >= 1; }));
    EXPECT_TRUE(none.rows().empty());
    EXPECT_EQ(none.findChild<QPushButton*>(QString::fromUtf8("تنبيهات واتساب")), nullptr);
    settleBackground();
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// «إسناد» on an open request: the list shows it assigned to the technician chosen at once; a technician
// added in another screen is offered once the tab is chosen again.
TEST(PropertyMaintenanceScreenTest, AnAssignmentShowsAtOnceAndANewTechnicianWhenTheTabIsBack) {
    RentFixture f;
    f.property.addTechnician("خالد");
    MaintenanceService(f.property.context()).createMaintenanceRequest({.description = "تسريب", .unitId = f.unit});
    PropertyMaintenanceScreen screen(f.source());
    screen.resize(1200, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    // Null lifts the status filter. Without it the request could leave the list once its status
    // changes from open to assigned.
    screen.chooseStatus(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2 && screen.rows().size() == 1u; }));
    // Looks the menu up afresh on each call instead of keeping a pointer, because a reload may
    // redraw the rows and replace their buttons. It returns null while no such button exists,
    // which the polling below allows for.
    auto assignMenu = [&]() -> QMenu* {
        for (QPushButton* b : screen.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("إسناد") && b->menu()) return b->menu();
        return nullptr;
    };
    ASSERT_NE(assignMenu(), nullptr);
    ASSERT_EQ(assignMenu()->actions().size(), 1);
    // The count is read before the action is triggered, so the wait is met only by a load shown
    // after it and not by one already on the screen.
    const int shown = screen.loadsShown();
    assignMenu()->actions().front()->trigger();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() > shown; }, 20000)) << rentToastText(&screen);
    ASSERT_EQ(screen.rows().size(), 1u);
    EXPECT_EQ(screen.rows()[0].text("status"), "assigned");
    EXPECT_EQ(screen.rows()[0].text("technician"), "خالد");
    // Searches the cells that are drawn, as rows() proves only what was loaded and not that the
    // table names the technician.
    bool listed = false;
    for (QTableWidget* t : screen.findChildren<QTableWidget*>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c) && t->item(r, c)->text() == QString::fromUtf8("خالد")) listed = true;
    EXPECT_TRUE(listed) << "the row names the technician";

    // Another screen adds a technician while this tab is hidden; back on the tab, «إسناد» offers him.
    screen.hide();
    f.property.addTechnician("سعيد", "سباكة");
    const int before = screen.loadsShown();
    screen.show();
    // The list the assignment's own reload drew may still be landing when the tab comes back: wait for the
    // menu itself, not for the next load.
    EXPECT_TRUE(waitUntil([&] {
        QMenu* menu = assignMenu();
        return screen.loadsShown() > before && menu && menu->actions().size() == 2;
    })) << (assignMenu() ? assignMenu()->actions().size() : -1);
    settleBackground();
}

// Tests the service without a screen: which changes of status are allowed, what a plan must
// contain, and that a context with only the viewing right is turned away.
TEST(MaintenanceActions, AssignCancelAndPlansWithTheirRefusals) {
    RentFixture f;
    const std::int64_t tech = f.property.addTechnician("خالد");
    PropertyContext context = f.property.context();
    MaintenanceService maintenance(context);
    const std::int64_t leak = maintenance.createMaintenanceRequest({.description = "تسريب", .unitId = f.unit});
    const std::int64_t done = maintenance.createMaintenanceRequest({.description = "باب", .unitId = f.unit});
    maintenance.closeMaintenanceRequest(done, "company", "cash", false, 0);

    maintenance.assignMaintenanceTechnician(leak, tech);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {leak})->toText(), "assigned");
    maintenance.assignMaintenanceTechnician(done, tech);  // a done request stays as it is
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {done})->toText(), "done");
    // The call on a done request raises no error and changes nothing, neither its status nor its
    // technician. Cancelling a done request, below, is refused with an error instead.
    EXPECT_TRUE(queryScalar(f.property.db(), "SELECT technician_id FROM prop_maint_requests WHERE id = ?", {done})->isNull());
    EXPECT_THROW(maintenance.assignMaintenanceTechnician(leak, 999), ValidationError);
    EXPECT_THROW(maintenance.cancelMaintenanceRequest(done), ValidationError);
    maintenance.cancelMaintenanceRequest(leak);
    EXPECT_EQ(queryScalar(f.property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {leak})->toText(), "cancelled");

    const std::int64_t building = queryInt(f.property.db(), "SELECT building_id FROM prop_units WHERE id = ?", {f.unit});
    struct Refusal {
        const char* title;
        std::optional<std::int64_t> building;
        std::int64_t every;
        const char* first;
    };
    // Each row breaks one rule and keeps the rest valid: a blank title, an interval of zero days,
    // no building, and a first date that is not a date. The count of plans afterwards shows that
    // none was stored.
    const Refusal refusals[] = {{" ", building, 30, "2025-06-15"}, {"مصاعد", building, 0, "2025-06-15"},
                                {"مصاعد", std::nullopt, 30, "2025-06-15"}, {"مصاعد", building, 30, "قريباً"}};
    for (const Refusal& r : refusals)
        EXPECT_THROW(maintenance.addMaintenancePlan(r.title, r.building, r.every, r.first, std::nullopt), ValidationError) << r.title;
    EXPECT_EQ(f.property.count("prop_maint_plans"), 0);
    // The spaces around the title are entered on purpose; the list must return it trimmed.
    const std::int64_t plan = maintenance.addMaintenancePlan(" فحص المصاعد ", building, 30, "2025-06-01", tech);
    ASSERT_EQ(maintenance.listMaintenancePlans().size(), 1u);
    EXPECT_EQ(maintenance.listMaintenancePlans()[0].text("title"), "فحص المصاعد");
    maintenance.deactivateMaintenancePlan(plan);
    EXPECT_TRUE(maintenance.listMaintenancePlans().empty());
    // The plan's first date, 2025-06-01, has passed by this day, so it would be due if it were
    // active. Zero shows that deactivating stops it from opening requests as well as hiding it
    // from the list.
    EXPECT_EQ(maintenance.runDueMaintenancePlans("2025-06-15"), 0);

    MaintenanceService viewer(f.property.contextWith({"property.view"}));
    EXPECT_ANY_THROW(viewer.addMaintenancePlan("مصاعد", building, 30, "2025-06-01", std::nullopt));
    EXPECT_ANY_THROW(viewer.cancelMaintenanceRequest(done));
}

TEST(PropertyMaintenanceScreenTest, TheStatusChipsFilterAndADuePlanOpensItsRequestFromTheScreen) {
    RentFixture f;
    const std::int64_t building = queryInt(f.property.db(), "SELECT building_id FROM prop_units WHERE id = ?", {f.unit});
    PropertyContext context = f.property.context();
    MaintenanceService maintenance(context);
    const std::int64_t done = maintenance.createMaintenanceRequest({.description = "باب", .unitId = f.unit});
    // Closed before the screen opens, so the default list of open requests starts empty and the
    // row appears only once the filter is lifted.
    maintenance.closeMaintenanceRequest(done, "company", "cash", false, 0);
    maintenance.addMaintenancePlan("تنظيف الخزانات", building, 30, "2025-06-01", std::nullopt);

    PropertyMaintenanceScreen screen(f.source());
    screen.resize(1200, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_TRUE(screen.rows().empty());  // open ones at first
    ASSERT_EQ(screen.plans().size(), 1u);
    screen.chooseStatus(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    EXPECT_EQ(screen.rows().size(), 1u);
    screen.runDuePlans();
    ASSERT_TRUE(waitUntil([&] { return rentToastText(&screen) == "أُنشئ طلب واحد"; }, 20000)) << rentToastText(&screen);
    // The closed request and the one just opened by the plan make two rows. The row count is
    // awaited along with the load count, so an earlier load cannot satisfy the wait.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3 && screen.rows().size() == 2u; }, 20000));
    // Running the plan moves its date on by the interval: 2025-06-01 plus 30 days is 2025-07-01,
    // so it is not due again at once.
    EXPECT_EQ(screen.plans()[0].text("next_date"), "2025-07-01");
    screen.deactivatePlan(toIntOrZero(screen.plans()[0]["id"]));
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 4 && screen.plans().empty(); }, 20000));
    settleBackground();
}

// The home's "عقد إيجار" and "طلب صيانة" open their dialogs under their keys; a cancelled one reloads nothing.
TEST(PropertyQuickActions, OpenTheirDialogsUnderTheirKeysAndACancelReloadsNothing) {
    RentFixture f;
    std::set<std::string> rights = {"property.view", "property.leases", "property.maintenance"};
    // The rights are captured by reference, so changing the set further down alters what the next
    // call of this source returns. The same source can then be used for both the allowed and the
    // refused cases.
    PropertyContextSource source = [&] { return f.property.contextWith(rights); };
    QWidget host;
    host.show();
    int reloads = 0;
    auto reload = [&] { ++reloads; };
    for (const char* label : {"طلب صيانة", "عقد إيجار"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(runPropertyQuickAction(&host, source, label, reload));
        EditFormDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = lastOpen<EditFormDialog>(nullptr)) != nullptr; }, 10000));
        dialog->cancelButton()->click();
        settleBackground();
        // The cancelled dialog must be gone before the next pass. Otherwise lastOpen could return
        // it again, and the second action would seem to have opened a dialog when it had not.
        EXPECT_EQ(lastOpen<EditFormDialog>(nullptr), nullptr);
    }
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(f.property.count("prop_maint_requests"), 0);

    // False tells the caller that the label was not handled here. It comes back for a label
    // outside the two dialogs and, once the rights shrink to viewing, for those two as well.
    EXPECT_FALSE(runPropertyQuickAction(&host, source, "لوحة الوحدات", reload));
    rights = {"property.view"};
    EXPECT_FALSE(runPropertyQuickAction(&host, source, "عقد إيجار", reload));
    EXPECT_FALSE(runPropertyQuickAction(&host, source, "طلب صيانة", reload));
    settleBackground();
    // Checked after background work has settled, so a dialog opened late by one of the refused
    // actions would still be noticed.
    EXPECT_EQ(lastOpen<EditFormDialog>(nullptr), nullptr);
}

}  // namespace
}  // namespace tesvar
