// The HR screens on a real company file: the form dialog stays open until its save succeeds and answers none
// when dismissed, the id picker and the reason prompt, the employees list opening on the active staff with
// the file of the selected employee, the card loading and saving, and offscreen pictures of both in Arabic
// and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/employee_card_editor.h"
#include "hr/screens/employees_screen.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/testing/hr_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::HrCompany;
using testing::settleBackground;
using testing::waitUntil;

// Does nothing unless the variable is set, so an ordinary run writes no pictures. The folder must
// already exist, because saving a pixmap does not create one.
void shoot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

TEST(HrFormDialog, StaysOpenOnARefusalAndClosesWithTheSavedValue) {
    QWidget host;
    // The outer optional stays empty until the callback runs and the inner one is the answer
    // itself, so a dismissal can be told apart from no answer yet.
    std::optional<std::optional<int>> answer;
    int attempts = 0;
    // Saving has two stages: the outer lambda checks the input and may refuse by throwing, and the
    // function it returns does the work and yields the saved value. Here the first press is
    // refused and the second gives 7.
    EditFormDialog* dialog = showHrFormDialog<int>(
        &host, "بيانات", QColor("#1B6E4B"), [](std::function<void()>) { return std::vector<QWidget*>{}; },
        [&attempts]() -> std::function<int()> {
            ++attempts;
            if (attempts == 1) throw ValidationError("التاريخ غير صحيح: x");
            return [] { return 7; };
        },
        [&answer](std::optional<int> v) { answer = v; });
    // The guarded pointer turns null if the dialog is destroyed, so the visibility check below
    // cannot touch a freed widget.
    QPointer<EditFormDialog> alive(dialog);
    EXPECT_EQ(dialog->cancelButton()->text().toStdString(), "إلغاء الأمر");
    EXPECT_EQ(dialog->saveButton()->text().toStdString(), "حفظ");
    dialog->saveButton()->click();
    // Anything the refused press started is allowed to finish first; otherwise the missing answer
    // could just mean it had not arrived yet.
    settleBackground();
    EXPECT_TRUE(alive && alive->isVisible());
    EXPECT_FALSE(answer);
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<int>(7));
}

TEST(HrFormDialog, EscapeAnswersNone) {
    QWidget host;
    std::optional<std::optional<int>> answer;
    EditFormDialog* dialog = showHrFormDialog<int>(
        &host, "بيانات", QColor("#1B6E4B"), [](std::function<void()>) { return std::vector<QWidget*>{}; },
        []() -> std::function<int()> { return [] { return 1; }; }, [&answer](std::optional<int> v) { answer = v; });
    // The save function would answer 1, so an empty answer shows that Escape went round it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

TEST(HrFormFields, IdPickerAndPromptText) {
    std::optional<std::int64_t> chosen = 99;
    QWidget* row = idPickerField("الإدارة", 42, {{1, "المالية"}, {2, "المبيعات"}}, [&](auto id) { chosen = id; });
    auto* dropdown = row->findChild<DropdownField*>();
    ASSERT_NE(dropdown, nullptr);
    // Two departments and one more entry for no choice make three.
    EXPECT_EQ(dropdown->count(), 3);
    EXPECT_EQ(dropdown->currentIndex(), -1);  // 42 is not offered
    // With the last argument false the entry for no choice is left out, so an empty list gives an
    // empty dropdown.
    QWidget* strict = idPickerField("الإدارة", std::nullopt, {}, {}, false);
    EXPECT_EQ(strict->findChild<DropdownField*>()->count(), 0);
    // Neither row was given a parent, so no widget tree will delete them.
    delete row;
    delete strict;

    // Blank text counts as no reason even when accepted, accepted text is trimmed, and a dismissed
    // prompt answers none whatever was typed.
    for (const auto& [typed, accept, expected] : std::vector<std::tuple<QString, bool, std::optional<std::string>>>{
             {"  ", true, std::nullopt}, {" تأخر ", true, "تأخر"}, {"تأخر", false, std::nullopt}}) {
        // The driver replaces the user at the prompt: it fills the field and says whether the
        // prompt is accepted. It is installed for one case at a time and the earlier one put back,
        // so later tests do not inherit it.
        const PromptTextDriver old = setPromptTextDriver([typed, accept](QDialog*, QLineEdit* field) {
            field->setText(typed);
            return accept;
        });
        EXPECT_EQ(promptText(nullptr, "سبب الرفض"), expected);
        setPromptTextDriver(old);
    }
}

TEST(HrFormFields, DateFieldOpensOnTheTypedDayAndWritesItBack) {
    std::optional<QDate> opened;
    // This driver picks the very day it is offered, so one press shows both which day the picker
    // opens on and how that day is written back.
    const DatePickerDriver old = setDatePickerDriver([&opened](QWidget*, const DatePickRequest& r) -> std::optional<QDate> {
        opened = r.initial;
        EXPECT_EQ(r.first, QDate(1940, 1, 1));
        return r.initial;
    });
    QString seen;
    // The text has slashes and single digits: it must be read as 7 May 2024 and come back as
    // 2024-05-07, both in the field and through the change callback.
    HrDateField field("2024/5/7", [&seen](const QString& t) { seen = t; });
    field.calendarButton()->click();
    EXPECT_EQ(opened, QDate(2024, 5, 7));
    EXPECT_EQ(field.field()->text(), "2024-05-07");
    EXPECT_EQ(seen, "2024-05-07");
    field.field()->setText("not a date");
    field.calendarButton()->click();
    // Text that is no date does not block the picker; it opens on today instead.
    EXPECT_EQ(opened, QDate::currentDate());
    setDatePickerDriver(old);
}

// Four employees, two of them active, one ended and one suspended, so a list that opens on the
// active staff shows two. Salem is the one the tests select, edit and delete, and his id is kept
// for that.
struct ScreenCompany {
    HrCompany company;
    std::int64_t salem = 0;
    ScreenCompany() {
        const std::int64_t dept = company.addDepartment("01", "المالية");
        company.addEmployee({.code = "1", .name = "أحمد علي", .departmentId = dept});
        salem = company.addEmployee({.code = "2", .name = "سالم", .idNumber = "1000000008", .departmentId = dept});
        company.addEmployee({.code = "3", .name = "خالد", .status = "ended"});
        company.addEmployee({.code = "4", .name = "نورة", .status = "suspended"});
        // This IBAN passes the checksum, so a card that leaves it alone is not refused because of
        // it.
        company.db().execute("UPDATE hr_employees SET id_expiry = '2025-06-20', iban = 'SA0380000000608010167519' WHERE id = ?", {salem});
        // A filled value here keeps the accounts set-up from being offered when a screen opens,
        // which would otherwise get in the way of these tests.
        company.setHrSetting("acc.employees", "1231");
    }
};

TEST(EmployeesScreenView, OpensOnTheActiveStaffAndShowsTheFileOfTheSelected) {
    for (const char* language : {"ar", "en"}) {
        // Language and layout direction hold for the whole process, so both are set before the
        // screen is built and put back after the loop.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ScreenCompany s;
        EmployeesScreen screen(s.company.context());
        screen.resize(1280, 720);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return !screen.state().loading(); }));
        EXPECT_EQ(screen.state().employees().size(), 2u);
        ASSERT_NE(screen.table(), nullptr);
        EXPECT_EQ(screen.file(), nullptr);
        // The selection and the tab are set on the state, then a reload naming the same employee
        // brings up his file on that tab.
        screen.state().select(s.salem);
        screen.state().rememberTab(0);
        screen.reloadEmployees(s.salem);
        ASSERT_TRUE(waitUntil([&] { return screen.file() != nullptr; }));
        // Ten tabs because this context holds every right the file asks about; without the salary
        // right there would be nine.
        EXPECT_EQ(screen.file()->tabBar()->count(), 10);
        QCoreApplication::processEvents();
        shoot(screen, std::string("employees-") + language);
        // Moving to the documents tab is remembered for the next file.
        screen.file()->tabBar()->setCurrentIndex(3);
        ASSERT_TRUE(waitUntil([&] { return screen.state().rememberedTab() == 3; }));
        // The counter is read before the reload because the old file is still there: waiting for a
        // file alone would succeed at once and check the old tabs.
        const std::uint64_t counter = screen.state().selectionCounter();
        screen.reloadEmployees();
        ASSERT_TRUE(waitUntil([&] { return screen.state().selectionCounter() > counter && screen.file(); }));
        EXPECT_EQ(screen.file()->tabBar()->currentIndex(), 3);
        EXPECT_EQ(screen.file()->tabBar()->tabText(3).toStdString(), language == std::string("en") ? "Documents" : "الوثائق");
        settleBackground();  // no read may outlive the company file of this round
    }
    // Later tests in this process expect Arabic texts and the left-to-right layout, so both are
    // restored here.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// Every value of the data tab starts at the interface's edge whatever its script, so a number or a dash does
// not sit against the next cell's Arabic value.
TEST(EmployeesScreenView, TheDataTabsValuesStartAtTheInterfacesEdge) {
    const Qt::LayoutDirection before = QApplication::layoutDirection();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The values mix digits, Arabic text, a dash and a date, since each script would pull its text
    // to a different side if left to itself.
    EmployeeDataTab tab({{"رقم البصمة", "2"}, {"طريقة الصرف", "تحويل بنكي"}, {"الجوال", "—"}, {"انتهاء الهوية", "2025-06-20"}});
    tab.setLayoutDirection(Qt::RightToLeft);
    const auto values = tab.findChildren<QLabel*>(QStringLiteral("data-value"));
    ASSERT_EQ(values.size(), 4);
    for (QLabel* value : values) {
        // In a right-to-left layout Qt mirrors plain left and right alignment. The absolute flag
        // turns that off, so the right-hand flag checked next really means the right edge, where
        // an Arabic interface starts.
        EXPECT_TRUE(value->alignment() & Qt::AlignAbsolute) << value->text().toStdString();
        EXPECT_TRUE(value->alignment() & Qt::AlignRight) << value->text().toStdString();
    }
    QApplication::setLayoutDirection(before);
}

TEST(EmployeesScreenView, WithoutTheViewRightShowsTheRefusalAndReadsNothing) {
    ScreenCompany s;
    // The right to edit employees does not include the right to view them, so this user is refused
    // even while holding the first.
    EmployeesScreen screen(s.company.context(std::set<std::string>{"hr.employees"}));
    screen.show();
    settleBackground();
    // The generation counts loads, so zero shows that no read was even begun, not just that its
    // result was hidden.
    EXPECT_EQ(screen.state().generation(), 0u);
    auto* refusal = screen.findChild<EmptyStateView*>();
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->textLabel()->text().toStdString(), "لا تملك صلاحية: الاطّلاع على الموظفين ووثائقهم");
}

TEST(EmployeesScreenView, DeletesTheSelectedAfterTheQuestionAndReloads) {
    ScreenCompany s;
    EmployeesScreen screen(s.company.context());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.state().loading(); }));
    screen.state().select(s.salem);
    // The question is modal, so the press on OK has to be queued before it opens; the timer then
    // fires from the dialog's own event loop. The cast leaves other modal windows alone.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
    });
    screen.confirmDeleteEmployee();
    // Two active employees were listed, so one remains once the reload after the deletion has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return screen.state().employees().size() == 1; }));
    // The deleted employee must not stay selected, or the file would go on showing someone who is
    // no longer stored.
    EXPECT_EQ(screen.state().selected(), nullptr);
    EXPECT_EQ(s.company.count("hr_employees", "id = " + std::to_string(s.salem)), 0);
    settleBackground();
}

// Employees imported or hired in another tab are listed once the list's tab is chosen again, without a press
// on the search: the count never keeps «0 موظف» of a list read before the import. A window minimised and
// restored reads nothing.
TEST(EmployeesScreenView, EmployeesAddedInAnotherTabAreListedWhenTheTabIsShownAgain) {
    HrCompany company;
    company.setHrSetting("acc.employees", "1231");
    QStackedWidget tabs;
    // The stacked widget takes ownership of both pages when they are added, so neither is deleted
    // by hand.
    auto* screen = new EmployeesScreen(company.context());
    auto* other = new QWidget;
    tabs.addWidget(screen);
    tabs.addWidget(other);
    tabs.resize(1280, 720);
    tabs.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().loading(); }));
    settleBackground();
    // The label is looked up at each call and gives empty text when absent, so the waits below
    // hold no pointer to a label that a redraw may have replaced.
    const auto shownCount = [&] {
        auto* count = screen->findChild<QLabel*>(QStringLiteral("employees-count"));
        return count ? count->text().toStdString() : std::string();
    };
    EXPECT_EQ(shownCount(), "0 موظف");
    // The number of loads so far is the base for two checks: hidden, the screen must not add to
    // it, and shown again it must add exactly one.
    const std::uint64_t before = screen->state().generation();
    tabs.setCurrentWidget(other);
    company.addEmployee({.code = "1", .name = "أحمد علي"});
    company.addEmployee({.code = "2", .name = "سالم"});
    company.addEmployee({.code = "3", .name = "نورة"});
    EXPECT_EQ(screen->state().generation(), before) << "nothing is read while another tab is shown";
    tabs.setCurrentWidget(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state().employees().size() == 3u && !screen->state().loading(); }));
    // The text on the label is waited for separately, as the state can hold the three employees
    // before the screen has drawn them.
    ASSERT_TRUE(waitUntil([&] { return shownCount() == "3 موظفين"; }));
    EXPECT_EQ(screen->state().generation(), before + 1);
    settleBackground();
}

TEST(EmployeesScreenView, OffersTheAccountsSetUpOnOpeningOnlyToHoldersOfTheSettingsRight) {
    int offered = 0;
    // The fake set-up dialog only counts its openings and answers true, which the screen takes as
    // saved. It writes no setting, so the account stays blank afterwards.
    const HrAccountsSetupDialog old = setHrAccountsSetupDialog([&offered](QWidget*, const HrContext&) {
        ++offered;
        return true;
    });
    {
        ScreenCompany s;
        // A lone space counts as blank, so the set-up is still due.
        s.company.setHrSetting("acc.employees", " ");
        // This user may view and edit employees but lacks the settings right, the one thing that
        // differs from the manager below.
        EmployeesScreen clerk(s.company.context(std::set<std::string>{"hr.view", "hr.employees"}));
        clerk.show();
        ASSERT_TRUE(waitUntil([&] { return !clerk.state().loading(); }));
        // Without this pause a count of zero could merely mean that the offer had not been made
        // yet.
        settleBackground();
        EXPECT_EQ(offered, 0);
        EmployeesScreen manager(s.company.context());
        manager.show();
        ASSERT_TRUE(waitUntil([&] { return offered == 1; }));
        // Saved: the list reads again.
        EXPECT_EQ(manager.state().generation(), 2u);
        ASSERT_TRUE(waitUntil([&] { return !manager.state().loading(); }));
        settleBackground();
        // The setting is still blank after the second load, yet the offer is not repeated: it
        // belongs to the opening of the screen, not to each read.
        EXPECT_EQ(offered, 1);
    }
    // Both screens are destroyed with the block above before the real dialog returns, so neither
    // can open it.
    setHrAccountsSetupDialog(old);
}

TEST(EmployeeCardView, LoadsAfreshSavesAndStaysOpenOnARefusal) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ScreenCompany s;
        EmployeeCardEditor card(s.company.context(), s.salem, QColor("#1B6E4B"));
        card.show();
        // The card opens at its own size, not the small box of its loading.
        EXPECT_GE(card.width(), 560);
        EXPECT_GE(card.height(), 420);
        // The tabs are built only once the employee has been read, so both conditions are waited
        // for before the fields are touched.
        ASSERT_TRUE(waitUntil([&] { return card.state().loaded() && card.tabs(); }));
        EXPECT_GE(card.width(), 560);
        EXPECT_EQ(card.tabs()->count(), 4);
        EXPECT_EQ(card.state().text("name"), "سالم");
        card.resize(620, 560);
        card.tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        shoot(card, std::string("employee-card-") + language);
        // Changing the last digit from 9 to 8 breaks the checksum, which makes the save a refusal.
        card.state().setText("iban", "SA0380000000608010167518");
        card.save();
        settleBackground();
        EXPECT_FALSE(card.savedId());
        EXPECT_TRUE(card.isVisible());
        // The button must be usable again after a refusal, or the corrected card could not be
        // saved.
        EXPECT_TRUE(card.saveButton()->isEnabled());
        card.state().setText("iban", "SA0380000000608010167519");
        card.state().setText("mobile", "0555");
        card.save();
        ASSERT_TRUE(waitUntil([&] { return card.savedId().has_value(); }));
        // Read from the database, not from the card, whose own field would show 0555 even if
        // nothing had been stored.
        EXPECT_EQ(queryScalar(s.company.db(), "SELECT mobile FROM hr_employees WHERE id = ?", {s.salem})->toText(), "0555");
        settleBackground();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// Each tab of the card, the chosen one included, is wider than its title: none is drawn cut at its edge.
TEST(EmployeeCardView, EveryTabIsWiderThanItsTitle) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        ScreenCompany s;
        EmployeeCardEditor card(s.company.context(), s.salem, QColor("#1B6E4B"));
        card.resize(620, 560);
        card.show();
        ASSERT_TRUE(waitUntil([&] { return card.state().loaded() && card.tabs(); }));
        QTabBar* bar = card.tabs()->tabBar();
        // Every tab is chosen in turn and all are measured each time, so each is checked both as
        // the chosen one and as one of the others.
        for (int chosen = 0; chosen < bar->count(); ++chosen) {
            card.tabs()->setCurrentIndex(chosen);
            // Pending layout work has to run first, or the tab rectangles could still be those of
            // the former choice.
            QCoreApplication::processEvents();
            for (int i = 0; i < bar->count(); ++i) {
                const int title = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
                // The title is measured in the current language with the bar's own font, and 16
                // pixels more are asked for so it does not touch the edges.
                EXPECT_GE(bar->tabRect(i).width(), title + 16)
                    << language << " tab " << i << " while " << chosen << " is chosen";
            }
        }
        settleBackground();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace tesvar
