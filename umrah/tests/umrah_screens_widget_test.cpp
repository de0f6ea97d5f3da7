// The Umrah screens over a real company file: the set-up tabs and editors, the departure menu, the pilgrim
// editor's chips (written at once and kept when the dialog is cancelled), the rights the views follow, and
// the visas screen's sections.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "ui/tests/dropdown_pick.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/colors.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/requests/requests_screen_state.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_pickers.h"
#include "umrah/screens/umrah_requests_screen.h"
#include "umrah/screens/umrah_setup_screen.h"
#include "umrah/screens/umrah_visas_screen.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::comboUnder;
using testing::pickWithMouse;
using testing::settleBackground;
using testing::stepDownWithKeyboard;
using testing::UmrahFixture;
using testing::waitUntil;

// Reads the text of the message now shown in the widget's message area. With no message on show it
// gives an empty string, so a comparison with an expected text fails instead of reading through
// null.
std::string toastText(QWidget* w) {
    const ToastMessage* toast = MessageArea::of(w)->current();
    return toast ? toast->text : std::string();
}

// Form fields carry their visible label as object name, so a test finds them by the Arabic
// caption. When several share a name the last match is taken; a missing field gives null, which
// callers must not dereference.
QLineEdit* fieldOf(QWidget* dialog, const char* label) {
    const auto found = dialog->findChildren<QLineEdit*>(QString::fromUtf8(label));
    return found.isEmpty() ? nullptr : found.last();
}

// Counts visible edit dialogs over the whole application, not under one screen. Callers therefore
// take the count before an action and compare it afterwards rather than expecting zero.
int openDialogs() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<EditFormDialog*>(w) && w->isVisible()) ++n;
    return n;
}

// A departure picked from the list reads its date year first, as everywhere else.
TEST(DeparturePickerWidget, ItsDatesReadYearFirstAfterThePackagesName) {
    UmrahFixture f;
    const std::int64_t departure = f.addDeparture(f.addPackage("باقة رمضان"), "2025-03-22");
    DeparturePicker picker([&f] { return f.context(); }, std::nullopt, [](std::optional<std::int64_t>) {}, false, 420);
    picker.show();
    ASSERT_TRUE(waitUntil([&] { return picker.loaded(); }));
    // One row proves that no entry for all departures stands ahead of the trip itself.
    ASSERT_EQ(picker.dropdown()->count(), 1);
    const std::string code = f.db().query("SELECT code FROM umr_departures WHERE id = ?", {departure})[0].text("code");
    // The date sits between U+2066 and U+2069, the left-to-right isolate and its closing mark, so
    // its digits and hyphens keep their order inside right-to-left text. The marks are invisible
    // but part of the compared string. The escape takes exactly four hex digits, so the 2025 after
    // it is plain text.
    EXPECT_EQ(picker.dropdown()->itemText(0).toStdString(), code + " — باقة رمضان — \u20662025-03-22\u2069");
}

TEST(UmrahSetupScreen, EmptyListsAndNoDepartureWithoutAPackage) {
    UmrahFixture f;
    UmrahSetupScreen screen([&f] { return f.context(); });
    screen.resize(900, 600);
    screen.show();
    // The lists arrive after the screen is shown, and loadsShown counts the loads that reached it.
    // Waiting for 1 means the first lists are in; later tests wait for 2 or 3 to see the reload
    // after a save.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    ASSERT_EQ(screen.tabs()->count(), 3);
    EXPECT_EQ(screen.tabs()->tabText(0), "الباقات");
    EXPECT_EQ(screen.tabs()->tabText(1), "الرحلات");
    EXPECT_EQ(screen.tabs()->tabText(2), "الوكلاء");
    // A departure needs a package and this file has none, so the call must end in a message.
    // Background work is settled before counting again, or a dialog that opened late would be
    // missed.
    const int before = openDialogs();
    screen.showDepartureEditor(std::nullopt);
    settleBackground();
    EXPECT_EQ(openDialogs(), before);
    EXPECT_EQ(toastText(&screen), "عرّف باقة أولاً");
}

TEST(UmrahSetupScreen, ARefusedPackageKeepsItsDialogAndASavedOneReloads) {
    UmrahFixture f;
    UmrahSetupScreen screen([&f] { return f.context(); });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EditFormDialog* dialog = screen.showPackageEditor(std::nullopt);
    // QPointer turns null when the dialog is destroyed, so the check after the refusal can tell a
    // closed dialog from a live one before the plain pointer is used again.
    QPointer<EditFormDialog> alive = dialog;
    EXPECT_EQ(dialog->windowTitle(), "باقة جديدة");
    fieldOf(dialog, "اسم الباقة")->setText("عمرة رجب");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // A refusal brings no new load to wait for, so the test lets pending work finish and then
    // looks at the dialog.
    settleBackground();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toastText(dialog), "اكتب سعر غرفة واحدة على الأقل");
    EXPECT_EQ(fieldOf(dialog, "اسم الباقة")->text(), "عمرة رجب");
    fieldOf(dialog, "رباعية")->setText("2500");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    // One package, not two: the refused attempt wrote nothing.
    ASSERT_EQ(screen.lists().packages.size(), 1u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(screen.lists().packages.front()["price_quad"]), 2500.0);
    // No rate was typed in the dialog, so the 15 is the default.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(screen.lists().packages.front()["vat_rate"]), 15.0);
}

// Builds the same menu twice, without and then with the costs right. The departure is closed, so
// of the five statuses the other four are offered, after the edit entry and, in the second round,
// the costs entry.
TEST(UmrahSetupScreen, DepartureMenuLeavesOutItsOwnStatusAndCostsWithoutTheRight) {
    UmrahFixture f;
    const std::int64_t dep = f.addDeparture(f.addPackage("P"), "2025-04-01", "2025-04-09", "closed");
    for (const bool costs : {false, true}) {
        std::set<std::string> rights = {"umrah.setup"};
        if (costs) rights.insert("umrah.costs");
        UmrahSetupScreen screen([&f, rights] { return f.contextWith(rights); });
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
        ASSERT_EQ(screen.lists().departures.size(), 1u);
        QMenu* menu = screen.departureMenu(screen.lists().departures.front());
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text();
        QStringList expected = {"تعديل"};
        if (costs) expected << "تكاليف الرحلة";
        expected << "الحالة: مفتوحة للحجز" << "الحالة: انطلقت" << "الحالة: عادت" << "الحالة: ملغاة";
        EXPECT_EQ(texts, expected);
        // The status change is tried in the first round alone; the second is there for the menu's
        // texts.
        if (costs) continue;
        // Choosing a status changes it and reloads, with no question asked.
        menu->actions().last()->trigger();
        ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
        EXPECT_EQ(f.db().query("SELECT status FROM umr_departures WHERE id = ?", {dep}).front().text("status"), "cancelled");
        // Back to closed, because the next round expects a menu that leaves that status out. With
        // cancelled still in place the menu would offer closed and drop cancelled.
        f.db().execute("UPDATE umr_departures SET status = 'closed'");
    }
}

TEST(UmrahSetupScreen, DepartureDatesComeFromTheCalendarOnly) {
    UmrahFixture f;
    const std::int64_t pkg = f.addPackage("P");
    UmrahSetupScreen screen([&f] { return f.context(); });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    QDate next(2025, 4, 1);
    // Takes the place of the calendar and hands out a new date at each opening: 2025-04-01 first,
    // then eight days later, 2025-04-09. The order of the clicks thus decides which field gets
    // which date.
    const DatePickerDriver previous = setDatePickerDriver([&next](QWidget*, const DatePickRequest&) {
        const QDate day = next;
        next = next.addDays(8);
        return std::optional<QDate>(day);
    });
    EditFormDialog* dialog = screen.openDepartureDialog(std::nullopt, {});
    QLineEdit* depart = fieldOf(dialog, "الذهاب");
    ASSERT_NE(depart, nullptr);
    // Read-only keeps typed text out, so the dates below have to come through the click and the
    // picker.
    EXPECT_TRUE(depart->isReadOnly());
    QTest::mouseClick(depart, Qt::LeftButton);
    QTest::mouseClick(fieldOf(dialog, "العودة"), Qt::LeftButton);
    EXPECT_EQ(depart->text(), "2025-04-01");
    EXPECT_EQ(fieldOf(dialog, "العودة")->text(), "2025-04-09");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    // The driver holds a reference to the local next, so the former driver goes back once no more
    // dates are picked.
    setDatePickerDriver(previous);
    const Row row = f.db().query("SELECT * FROM umr_departures").front();
    EXPECT_EQ(row["package_id"].intValue(), pkg);
    EXPECT_EQ(row.text("depart_date"), "2025-04-01");
    EXPECT_EQ(row.text("return_date"), "2025-04-09");
    // No code was typed, so it is built from the row's own id.
    EXPECT_EQ(row.text("code"), departureCode(row["id"].intValue()));
    // The dialog was given no cost centres, and having none is stored as NULL, not as 0.
    EXPECT_TRUE(row["cost_center_id"].isNull());
}

TEST(PilgrimEditor, ChipsWriteAtOnceAndStayWhenTheDialogIsCancelled) {
    UmrahFixture f;
    const std::int64_t p = f.addPilgrim("فاطمة", "A1");
    // Two papers of one kind share a single chip, so switching it off has to remove both rows. If
    // one stayed, photo would still be in the set of kinds read at the end.
    f.addDocument(p, "photo");
    f.addDocument(p, "photo");
    QWidget view;
    view.show();
    QPointer<EditFormDialog> dialog;
    // The outer optional says whether the callback ran, the inner one carries the saved id. A
    // cancel gives an outer value with an empty inner one, which a single optional could not tell
    // from no answer yet.
    std::optional<std::optional<std::int64_t>> result;
    showPilgrimEditor(&view, [&f] { return f.context(); }, p,
                      [&](std::optional<std::int64_t> saved) { result = saved; });
    // The dialog may not be there as soon as the call returns, so the test polls the top-level
    // windows until a visible one turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible()) dialog = d;
        return !dialog.isNull();
    }));
    EXPECT_EQ(dialog->windowTitle(), "ملف المعتمر " + QString::fromStdString(pilgrimFileNumber(p)));
    EXPECT_TRUE(dialog->findChildren<QWidget*>(QString::fromUtf8("صلته")).isEmpty()) << "no mahram, no relation";
    // Finds the chip anew by its kind code at each use, so no pointer is held over a click and the
    // write that follows it.
    auto chip = [&](const char* kind) { return dialog->findChildren<QPushButton*>(QString::fromUtf8(kind)).last(); };
    EXPECT_TRUE(chip("photo")->isChecked());
    EXPECT_FALSE(chip("passport")->isChecked());
    // Each click is followed by a wait for the chip's new state, so the second change starts after
    // the first has shown its result.
    QTest::mouseClick(chip("passport"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chip("passport")->isChecked(); }));
    QTest::mouseClick(chip("photo"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !chip("photo")->isChecked(); }));
    // An unsaved edit beside the chips: the cancel must drop this name while the document changes
    // stay.
    fieldOf(dialog, "الاسم")->setText("اسم لم يُحفظ");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(PilgrimRepository(f.context()).receivedDocumentKinds(p), (std::set<std::string>{"passport"}));
    EXPECT_EQ(f.db().query("SELECT name FROM umr_pilgrims WHERE id = ?", {p}).front().text("name"), "فاطمة");
}

TEST(PilgrimsScreen, WithoutThePilgrimsRightTheListOpensNothing) {
    UmrahFixture f;
    f.addPilgrim("أحمد", "P1");
    f.addPilgrim("سعيد");
    PilgrimsScreen screen([&f] { return f.contextWith({"umrah.view"}); });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.titleLabel()->text(), "المعتمرون — 2");
    // Without the right there is no button at all, so null is expected rather than a disabled one.
    EXPECT_EQ(screen.newButton(), nullptr);
    const int before = openDialogs();
    // The row is opened by a direct call, so the refusal has to come from the screen itself and
    // not from a missing control.
    screen.openRow(0);
    settleBackground();
    EXPECT_EQ(openDialogs(), before);

    PilgrimsScreen editing([&f] { return f.context(); });
    editing.show();
    ASSERT_TRUE(waitUntil([&] { return editing.loadsShown() >= 1; }));
    ASSERT_NE(editing.newButton(), nullptr);
    // One of the two pilgrims was added with P1, so Return must bring a second load that holds a
    // single row.
    editing.searchField()->setText("P1");
    QTest::keyClick(editing.searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return editing.loadsShown() >= 2; }));
    ASSERT_EQ(editing.rows().size(), 1u);
    EXPECT_EQ(editing.rows().front().text("name"), "أحمد");
}

// Four pilgrims: two approved, one with a status outside the vocabulary and one with the default.
// The odd one gets no section, yet the title counts it, so its 4 is one more than the 1 + 2 of the
// headings.
TEST(UmrahVisasScreen, SectionsFollowTheVocabularyAndTheTitleCountsEveryRow) {
    UmrahFixture f;
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    f.addBooking(dep, {.pilgrims = {f.addPilgrim("أ"), f.addPilgrim("ب")}, .visaStatus = "approved"});
    f.addBooking(dep, {.pilgrims = {f.addPilgrim("ج")}, .visaStatus = "odd"});
    f.addBooking(dep, {.pilgrims = {f.addPilgrim("د")}});
    UmrahVisasScreen screen([&f] { return f.context(); });
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));
    EXPECT_EQ(screen.titleLabel()->text(), "التأشيرات — 4 معتمرين");
    QStringList headings;
    // A section's title carries the status code as object name. A missing section gives an empty
    // list and adds nothing, so the comparison below also proves that odd has no heading.
    for (const char* code : {"new", "approved", "odd"}) {
        const auto found = screen.findChildren<QLabel*>(QString::fromUtf8(code));
        if (!found.isEmpty()) headings << found.last()->text();
    }
    EXPECT_EQ(headings, (QStringList{"جديد (1)", "موافق عليه (2)"}));
    ASSERT_TRUE(waitUntil([&] { return screen.picker()->loaded(); }));
    // The one departure plus the entry for all of them.
    EXPECT_EQ(screen.picker()->entries().size(), 2u);
}

// Waits for a visible edit dialog and returns it, or null when the wait runs out. With several
// open it returns the last one met, so a caller should have just one on screen.
EditFormDialog* shownDialog() {
    EditFormDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// Each drop-down of the pilgrim's file saves the entry the user picked: gender, id type, relation and agent.
TEST(PilgrimEditor, EachDropDownSavesTheEntryThePickerChose) {
    UmrahFixture f;
    const std::int64_t agent = f.addAgent("وكيل الخير");
    const std::int64_t father = f.addPilgrim("عبدالله", "P1");
    const std::int64_t p = f.addPilgrim("سارة", "P2");
    // The mahram link makes the relation drop-down appear, and the id type fixes where the
    // keyboard step starts: one step down from national lands on entry 1. Gender starts empty, so
    // a saved value can come from the pick alone.
    f.db().execute("UPDATE umr_pilgrims SET mahram_id = ?, id_type = 'national', gender = NULL WHERE id = ?", {father, p});
    QWidget view;
    view.show();
    std::optional<std::optional<std::int64_t>> result;
    showPilgrimEditor(&view, [&f] { return f.context(); }, p, [&](std::optional<std::int64_t> saved) { result = saved; });
    EditFormDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pickWithMouse(comboUnder(dialog, "الجنس"), 1));
    // One box is driven by the keyboard and the others by the mouse, so both ways of choosing must
    // reach the saved row.
    stepDownWithKeyboard(comboUnder(dialog, "نوع الهوية"));
    ASSERT_TRUE(pickWithMouse(comboUnder(dialog, "صلته"), 1));
    // The file's one agent sits at row 1, behind an entry that names no agent.
    ASSERT_TRUE(pickWithMouse(comboUnder(dialog, "الوكيل"), 1));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // An empty inner value means that nothing was saved; the dialog's message is then printed with
    // the failure.
    ASSERT_TRUE(*result) << toastText(dialog);
    const Row row = f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {p}).front();
    EXPECT_EQ(row.text("gender"), umrahGenders()[1].code);
    EXPECT_EQ(row.text("id_type"), umrahIdTypes()[1].code);
    EXPECT_EQ(row.text("mahram_relation"), umrahMahramRelations()[1].code);
    EXPECT_EQ(row["agent_id"].intValue(), agent);
}

// The package's kind and meals, and the trip's package and cost centre, are the entries picked.
TEST(UmrahSetupScreen, EachDropDownSavesTheEntryThePickerChose) {
    UmrahFixture f;
    f.addPackage("الأولى");
    const std::int64_t second = f.addPackage("الثانية");
    const std::int64_t centre = f.db().execute("INSERT INTO cost_centers (code, name) VALUES ('CC1', 'رحلات رجب')");
    UmrahSetupScreen screen([&f] { return f.context(); });
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 1; }));

    EditFormDialog* package = screen.showPackageEditor(std::nullopt);
    fieldOf(package, "اسم الباقة")->setText("حج التمتع");
    fieldOf(package, "رباعية")->setText("9000");
    ASSERT_TRUE(pickWithMouse(comboUnder(package, "النوع"), 1));
    ASSERT_TRUE(pickWithMouse(comboUnder(package, "الوجبات"), 1));
    QTest::mouseClick(package->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 2; }));
    // Read by name, since the file holds three packages by now.
    const Row saved = f.db().query("SELECT * FROM umr_packages WHERE name = 'حج التمتع'").front();
    EXPECT_EQ(saved.text("kind"), umrahPackageKinds()[1].code);
    EXPECT_EQ(saved.text("meals"), umrahBoards()[1].code);

    QDate next(2025, 4, 1);
    const DatePickerDriver previous = setDatePickerDriver([&next](QWidget*, const DatePickRequest&) {
        const QDate day = next;
        next = next.addDays(8);
        return std::optional<QDate>(day);
    });
    EditFormDialog* trip = screen.openDepartureDialog(std::nullopt, f.db().query("SELECT * FROM cost_centers"));
    QTest::mouseClick(fieldOf(trip, "الذهاب"), Qt::LeftButton);
    QTest::mouseClick(fieldOf(trip, "العودة"), Qt::LeftButton);
    QComboBox* packages = comboUnder(trip, "الباقة");
    ASSERT_GE(packages->count(), 2);
    // The row is found by its caption, since a fixed index would tie this test to the way the
    // packages are sorted.
    const int secondRow = packages->findText(QString::fromUtf8("الثانية"));
    ASSERT_GE(secondRow, 0);
    ASSERT_TRUE(pickWithMouse(packages, secondRow));
    ASSERT_TRUE(pickWithMouse(comboUnder(trip, "مركز التكلفة"), 1));
    QTest::mouseClick(trip->saveButton(), Qt::LeftButton);
    // The third load: the first showing, the package's save and now the departure's.
    ASSERT_TRUE(waitUntil([&] { return screen.loadsShown() >= 3; }));
    setDatePickerDriver(previous);
    const Row row = f.db().query("SELECT * FROM umr_departures").front();
    EXPECT_EQ(row["package_id"].intValue(), second);
    EXPECT_EQ(row["cost_center_id"].intValue(), centre);
}

// «شبكة» picked in the payment dialog is a card payment.
TEST(UmrahPaymentDialog, TheMethodIsTheEntryPicked) {
    QWidget view;
    view.show();
    std::optional<UmrahPaymentEntry> entry;
    // Kept apart from entry because the callback's value may itself be empty, which would look
    // like no answer yet.
    bool closed = false;
    QDialog* dialog = showUmrahPaymentDialog(&view, "سداد", 500, [&](std::optional<UmrahPaymentEntry> got) {
        entry = got;
        closed = true;
    });
    ASSERT_TRUE(pickWithMouse(comboUnder(dialog, "الطريقة"), 1));
    // The function returns a plain QDialog and the cast is not checked at run time, so this line
    // relies on the payment dialog being an EditFormDialog.
    QTest::mouseClick(static_cast<EditFormDialog*>(dialog)->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->method, "card");
    // The amount was not touched, so the 500 given to the dialog comes back as the payment.
    EXPECT_DOUBLE_EQ(entry->amount, 500);
}

// A request's details are shown as the desk typed them, markup included; the instant support column and a
// first-priority card lead in the urgent colour, an ordinary card in the body's.
TEST(UmrahRequestsPanel, DetailsShowAsTypedAndUrgentCardsLeadInTheUrgentColour) {
    UmrahFixture f;
    const UmrahContext context = f.context();
    UmrahRequestsScreenState::create(context, {.details = "<b>كرسي</b> متحرك", .priority = 1});
    UmrahRequestsScreenState::create(context, {.details = "تبديل غرفة", .priority = 2});
    UmrahRequestsPanel panel([&f] { return f.context(); }, std::nullopt, false);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.loadsShown() >= 1; }));
    ASSERT_EQ(panel.rows().size(), 2u);

    QLabel* details = nullptr;
    // Searches by the full text, tags included: had the tags been stripped or escaped, no label
    // would match.
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("<b>كرسي</b> متحرك")) details = label;
    ASSERT_NE(details, nullptr);
    // QLabel::text() returns the raw string whatever the format, so the format needs its own
    // check. Under Qt's default, AutoText, the tags would vanish and the word would be drawn in
    // bold.
    EXPECT_EQ(details->textFormat(), Qt::PlainText) << "typed markup is text, not formatting";

    QWidget* instant = panel.findChild<QWidget*>(QStringLiteral("instant_support"));
    QWidget* ordinary = panel.findChild<QWidget*>(QStringLiteral("service_requests"));
    ASSERT_NE(instant, nullptr);
    ASSERT_NE(ordinary, nullptr);
    // The checks below count on the column's title at position 0 and the first card's number at
    // position 1, so each column needs at least two labels.
    const auto labelsOf = [](QWidget* column) { return column->findChildren<QLabel*>(); };
    ASSERT_GE(labelsOf(instant).size(), 2);
    ASSERT_GE(labelsOf(ordinary).size(), 2);
    EXPECT_EQ(labelsOf(instant)[0]->palette().color(QPalette::WindowText), kRemoveMarkColor) << "the column's title";
    EXPECT_EQ(labelsOf(instant)[1]->palette().color(QPalette::WindowText), kRemoveMarkColor) << "the urgent card's number";
    // The ordinary column is tested for not being urgent; its exact colour is left open.
    EXPECT_NE(labelsOf(ordinary)[0]->palette().color(QPalette::WindowText), kRemoveMarkColor);
    EXPECT_NE(labelsOf(ordinary)[1]->palette().color(QPalette::WindowText), kRemoveMarkColor);
    EXPECT_TRUE(labelsOf(ordinary)[1]->font().bold()) << "a card leads with its number in bold";
}

}  // namespace
}  // namespace tesvar
