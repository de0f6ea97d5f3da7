// The organisation screen, the pay and contracts tabs, the contract editor, the date prompt, the printed
// contract and the HR accounts set-up dialog on a real company file: what each shows and enables by right
// and status, a double press that saves once, the date prompt's refusals, the printed contract read back from
// its PDF (with and without the pay table), and offscreen pictures in Arabic and English (written to
// TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/contracts/contract_states.h"
#include "hr/screens/contract_screens.h"
#include "hr/screens/hr_accounts_setup_dialog.h"
#include "hr/screens/hr_settings_screen.h"
#include "hr/testing/hr_fixture.h"
#include "printing/render/pdf_output.h"
#include "printing/tests/pdf_reader.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::HrCompany;
using testing::settleBackground;
using testing::waitUntil;

// The tests build a small company with one employee, a running contract and a draft, then check
// the state classes directly and the widgets through the event loop. Widgets load and save in the
// background, so a test waits for a visible result before it checks, and settles the remaining
// work before the company goes. Interface language and layout direction belong to the whole
// process, so the tests that loop over languages set them again at their end. Modal questions are
// answered through replaceable callbacks, or the open dialog is driven directly.
void shootContract(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    // Without the variable no events are processed either, so a test that depends on them must
    // call processEvents itself.
    if (!dir) return;
    // Children added to a shown widget appear from the event loop.
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The shared starting point: one employee with a running contract that ends on 2025-12-31 and a
// draft that starts the day after. The record is filled by hand and not read back, so later
// updates of the employee's row do not appear in it.
struct Filed {
    HrCompany company;
    std::int64_t employee = 0, job = 0, active = 0, draft = 0;
    Employee record;
    Filed() {
        company.seedHrDefaults();
        job = company.addJob("001", "محاسب");
        employee = company.addEmployee({.code = "7", .name = "سالم", .nameEn = "Salem"});
        active = company.addContract(employee, "active", "2024-01-01");
        // Terms are set by SQL, past the contract service and its checks. Basic 3000 and housing
        // 750 give the 3,750.00 expected in the contracts list.
        company.db().execute("UPDATE hr_contracts SET doc_no = '5', end_date = '2025-12-31', basic = 3000, housing = 750 WHERE id = ?", {active});
        draft = company.addContract(employee, "draft", "2026-01-01");
        company.db().execute("UPDATE hr_contracts SET basic = 4000, leave_days = 21 WHERE id = ?", {draft});
        record.id = employee;
        record.code = "7";
        record.name = "سالم";
        record.name_en = "Salem";
        record.id_number = "1012345678";
    }
};

TEST(ContractStates, ButtonsFollowTheRightsAndTheSelectedStatus) {
    Filed f;
    ContractService service(f.company.context());
    struct Case {
        // No value leaves the user unrestricted; a set names the rights granted.
        std::optional<std::set<std::string>> rights;
        bool pickDraft;
        bool activate, renew, remove, create, seePay;
    };
    // Activate and delete belong to the draft, renew and end to the running contract. The third
    // user may manage contracts but does not see the total; the fourth sees it but may change
    // nothing.
    const Case cases[] = {
        {std::nullopt, true, true, false, true, true, true},
        {std::nullopt, false, false, true, false, true, true},
        {std::set<std::string>{"hr.contracts"}, false, false, true, false, true, false},
        {std::set<std::string>{"hr.view", "hr.salary"}, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        ContractsTabState state(f.company.context(c.rights), f.employee);
        // The second argument is the id to select once the list is in place, so each case starts
        // on its own contract.
        state.apply(service.contractsOfEmployee(f.employee), c.pickDraft ? f.draft : f.active);
        EXPECT_EQ(state.canActivate(), c.activate);
        EXPECT_EQ(state.canRenew(), c.renew);
        // Ending is expected exactly where renewal is, so the two share one column of the table.
        EXPECT_EQ(state.canEnd(), c.renew);
        EXPECT_EQ(state.canDelete(), c.remove);
        EXPECT_EQ(state.canCreate(), c.create);
        // Opening is allowed in all four cases, even without the right to edit.
        EXPECT_TRUE(state.canOpen());
        const auto headers = state.headers();
        // Counting, and not just finding, also catches a total column added twice.
        EXPECT_EQ(std::count(headers.begin(), headers.end(), "الإجمالي"), c.seePay ? 1 : 0);
    }
    ContractsTabState state(f.company.context(), f.employee);
    EXPECT_FALSE(state.canCreate() && state.canOpen());  // nothing loaded yet: only «عقد جديد»
    state.apply(service.contractsOfEmployee(f.employee));
    EXPECT_EQ(state.selected()->id, f.draft);  // the newest
    // The index follows the list, newest first: 0 is the draft of 2026, 1 the running contract of
    // 2024.
    state.select(1);
    // The day after the end date, 2025-12-31.
    EXPECT_EQ(state.renewalProposal(), "2026-01-01");
    const auto rows = state.rows(false);
    EXPECT_EQ(rows[1][0].text, "5");
    EXPECT_TRUE(rows[1][0].bold);
    EXPECT_EQ(rows[1][3].text, "2025-12-31");
    EXPECT_EQ(rows[1][4].text, "3,750.00");
    EXPECT_EQ(rows[1][5].text, "سارٍ");
    // The draft has neither a number nor an end date, and each shows as a dash, not as an empty
    // cell.
    EXPECT_EQ(rows[0][0].text, "—");
    EXPECT_EQ(rows[0][3].text, "—");
    EXPECT_EQ(rows[0][6].text, "غير محدد");
    // A deleted selection falls back to the newest remaining.
    state.apply({*service.contractById(f.draft)});
    EXPECT_EQ(state.selected()->id, f.draft);
}

TEST(ContractStates, TheEditorsDefaultsAndWhatItTakes) {
    Filed f;
    struct Case {
        const char* setting;
        std::int64_t proposed;
    };
    // The proposal is held between 0 and 180 days: 200 comes down to 180, -5 goes up to 0, blank
    // text gives 0 and 90 passes unchanged.
    for (const Case& c : {Case{"200", 180}, Case{"-5", 0}, Case{"", 0}, Case{"90", 90}}) {
        f.company.setHrSetting("hr.probation_days", c.setting);
        // A new editor is built for each setting, after the setting is written, because the
        // proposal is checked straight after construction.
        ContractEditorState editor(f.company.context(), f.record, std::nullopt);
        EXPECT_EQ(editor.contract().probation_days, c.proposed) << c.setting;
        // A new contract starts on the company's current day, which the fixture puts at
        // 2025-06-10.
        EXPECT_EQ(editor.contract().start_date, "2025-06-10");
        EXPECT_EQ(editor.contract().leave_days, 21);
        EXPECT_EQ(editor.contract().notice_er, 60);
    }
    ContractService service(f.company.context());
    ContractEditorState draft(f.company.context(), f.record, service.contractById(f.draft));
    EXPECT_EQ(draft.typed.basic, "4000");
    // A zero allowance opens as an empty field, not as "0".
    EXPECT_EQ(draft.typed.housing, "");
    draft.typed.basic = "1500";
    draft.typed.housing = "500.5";
    // The total follows the typed text before anything is saved: 1500 + 500.5.
    EXPECT_EQ(draft.totalText(), "2,000.50");
    draft.typed.leave = "21.5";
    // A fraction of a day is not cut down to 21; the whole entry becomes 0.
    EXPECT_EQ(draft.contractToSave().leave_days, 0);
    EXPECT_TRUE(draft.beginSave());
    EXPECT_FALSE(draft.beginSave());  // a second press while the first runs
    // The guard stays closed until finishSave, so a save path that skipped it would block later
    // saves.
    draft.finishSave();
    EXPECT_TRUE(draft.beginSave());

    ContractEditorState signedOne(f.company.context(), f.record, service.contractById(f.active));
    EXPECT_FALSE(signedOne.termsEditable());
    // A running contract locks its terms, yet this part of it remains open to change.
    EXPECT_TRUE(signedOne.qiwaEditable());
    ContractEditorState clerk(f.company.context(std::set<std::string>{"hr.contracts"}), f.record, service.contractById(f.draft));
    clerk.typed.basic = "1";
    EXPECT_FALSE(clerk.showsPay());
    // The typed 1 is ignored for a user who cannot see pay: the stored 4000 is kept, so saving
    // other terms cannot overwrite a hidden figure.
    EXPECT_DOUBLE_EQ(clerk.contractToSave().basic, 4000);
    ContractEditorState viewer(f.company.context(std::set<std::string>{"hr.view"}), f.record, service.contractById(f.draft));
    EXPECT_FALSE(viewer.termsEditable());
    EXPECT_FALSE(viewer.showsSave());
}

TEST(ContractStates, TheDatePromptReadsCivilDatesOnly) {
    // Slashes read day first and dashes year first, and Arabic digits count as Latin ones, so the
    // first three entries give one date. A Hijri year, empty text and 31 February give no date at
    // all.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1/3/2025", "2025-03-01"}, {"2025-3-1", "2025-03-01"}, {"١/٣/٢٠٢٥", "2025-03-01"},
        {"1446/5/3", std::nullopt}, {"", std::nullopt},         {"31/2/2025", std::nullopt}};
    for (const auto& [typed, expected] : cases) EXPECT_EQ(readPromptedDate(typed), expected) << typed;
}

TEST(PayTabState, TodaysPayCountsActiveEarningsOnly) {
    Filed f;
    f.company.addPayLine(f.employee, "BASIC", 5000, "2024-01-01");
    f.company.addPayLine(f.employee, "HOUSING", 1500, "2024-01-01");
    f.company.db().execute("INSERT INTO hr_pay_items (code, name, kind, sort) VALUES ('FOOD', 'وجبات', 'deduction', 9)");
    f.company.addPayLine(f.employee, "FOOD", 200, "2024-01-01");
    // This line starts one day after the company's current day, so it must be listed without
    // replacing the 5000 in force.
    f.company.addPayLine(f.employee, "BASIC", 9000, "2025-06-11");
    PayTabState state(f.company.context(), f.employee);
    state.apply(PayTabState::fetch(f.company.context(), f.employee));
    // 5000 + 1500. The deduction of 200 is neither added nor subtracted.
    EXPECT_DOUBLE_EQ(state.todaysPay(), 6500);
    // The items in force are BASIC, HOUSING and FOOD: the deduction is shown although it stays out
    // of the sum.
    EXPECT_EQ(state.data().today.size(), 3u);
    EXPECT_EQ(state.data().lines.front().valid_from, "2025-06-11");  // listed first, not yet counted
    f.company.db().execute("UPDATE hr_pay_items SET is_active = 0 WHERE code = 'HOUSING'");
    state.apply(PayTabState::fetch(f.company.context(), f.employee));
    // Switching HOUSING off takes its 1500 out of the sum, while the item remains among the three
    // shown.
    EXPECT_DOUBLE_EQ(state.todaysPay(), 5000);
    EXPECT_EQ(state.data().today.size(), 3u);
    EXPECT_FALSE(PayTabState(f.company.context(std::set<std::string>{"hr.salary"}), f.employee).mayEdit());
}

TEST(PrintedContract, ThePdfCarriesTheTermsAndThePayOnlyForThePayRight) {
    Filed f;
    // A copy is changed below; nothing is written back to the company file.
    EmploymentContract c = *ContractService(f.company.context()).contractById(f.active);
    c.probation_days = 90;
    // Housing in kind carries no amount, so the pay table must print a word for it where a zero
    // would mislead.
    c.housing_kind = true;
    c.housing = 0;
    c.terms = "يعمل في الفرع الرئيس";
    HrLookups lookups;
    lookups.jobs = {{f.job, "محاسب"}};
    c.job_id = f.job;
    testing::TempFolder folder;
    for (bool pay : {true, false}) {
        // The pay flag is the one input that differs between the two rounds, so whatever changes
        // in the PDF comes from it.
        const PrintableReport report = contractReport(c, f.record, lookups, pay);
        ReportFrameContext frame;
        frame.today = "2025-06-10";
        const ReportPages pages = paginateReport(buildReportPageLayout(report), frame);
        const std::string path = testing::writePdf(folder, elementPagesToPdf(pages.pages, PaperSize::a4), pay ? "pay.pdf" : "nopay.pdf");
        const QString text = testing::pdfRawText(path);
        if (std::getenv("TESVAR_DUMP_PDF")) std::fprintf(stderr, "%s\n", text.toStdString().c_str());
        // Digits inside Arabic lines come out in their visual place: the words are looked for on their own.
        for (const char* phrase : {"عقد عمل", "رقم العقد", "سالم", "Salem", "محاسب", "الفترة التجريبية", "90", "يعمل في الفرع الرئيس",
                                   "الطرف الأول", "صاحب العمل", "نسخة داخلية للمنشأة"})
            EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
        // The table's heading, an amount and the in-kind wording must appear or vanish together;
        // one left behind would reveal pay to a reader without the right.
        EXPECT_EQ(testing::pdfTextHas(text, "بند الأجر"), pay);
        EXPECT_EQ(testing::pdfTextHas(text, "3,000.00"), pay);
        EXPECT_EQ(testing::pdfTextHas(text, "عيني"), pay);
    }
    // The subtitle depends on the document number: with none, the contract prints as a draft even
    // though its status here is active.
    c.doc_no.clear();
    EXPECT_EQ(contractReport(c, f.record, lookups, true).subtitle, "مسودة");
    // Zero days must print as "none" and not as the figure 0.
    c.probation_days = 0;
    const auto facts = contractReport(c, f.record, lookups, true).facts;
    EXPECT_TRUE(std::find(facts.begin(), facts.end(), std::make_pair(std::string("الفترة التجريبية"), std::string("لا يوجد"))) != facts.end());
}

// The department card closed by Escape with a name typed asks first and stays as typed when kept.
TEST(HrSettingsView, EscapeOnADepartmentCardWithTypedTextAsksFirst) {
    Filed f;
    HrSettingsScreen screen(f.company.context());
    screen.resize(1000, 560);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.state().loading() && screen.tabs(); }));
    screen.editDepartment(std::nullopt);
    // The card may be deleted once it closes; the guarded pointer then turns null, and the checks
    // below can still test it.
    QPointer<EditFormDialog> card = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(card);
    const auto fields = card->findChildren<AppTextField*>();
    ASSERT_GE(fields.size(), 2);
    QTest::keyClicks(fields[1], QStringLiteral("Finance"));
    int asked = 0;
    // Replacing the question avoids a second modal dialog that would wait for an answer. The first
    // call answers stay, the second answers leave.
    card->askLeave = [&asked](const std::string& message) {
        EXPECT_EQ(message, EditFormDialog::kLeaveQuestion);
        return ++asked > 1;
    };
    QTest::keyClick(card, Qt::Key_Escape);
    ASSERT_TRUE(card && card->isVisible());
    EXPECT_EQ(fields[1]->text(), QStringLiteral("Finance"));
    shootContract(*card, "department-card-typed");
    QTest::keyClick(card, Qt::Key_Escape);
    settleBackground();
    EXPECT_EQ(asked, 2);
    // Closed holds in either case, whether the card is hidden or already deleted.
    EXPECT_FALSE(card && card->isVisible());
}

TEST(HrSettingsView, ShowsTheThreeTabsAndEditsOnlyWithTheSettingsRight) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // A new company for each language keeps the counts and row positions the same in both
        // rounds.
        Filed f;
        const std::int64_t top = f.company.addDepartment("01", "الإدارة العامة");
        const std::int64_t finance = f.company.addDepartment("02", "المالية");
        f.company.db().execute("UPDATE hr_departments SET parent_id = ? WHERE id = ?", {top, finance});
        // A headcount of 0 with one employee in the job gives two results below: the planned
        // number shows as a dash and the balance takes the overstaffed colour.
        f.company.db().execute("UPDATE hr_jobs SET headcount = 0, department_id = ? WHERE id = ?", {finance, f.job});
        f.company.db().execute("UPDATE hr_employees SET job_id = ?, department_id = ? WHERE id = ?", {f.job, finance, f.employee});
        HrSettingsScreen screen(f.company.context());
        screen.resize(1000, 560);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return !screen.state().loading() && screen.tabs(); }));
        EXPECT_EQ(screen.tabs()->count(), 3);
        // A child department is shown with its parent's name before its own.
        EXPECT_EQ(screen.state().departmentRows()[1][1].text, "الإدارة العامة › المالية");
        const auto jobs = screen.state().jobRows();
        EXPECT_EQ(jobs[0][4].text, "—");
        EXPECT_EQ(jobs[0][6].color, std::optional<std::string>(kOverstaffedColor));
        EXPECT_EQ(screen.state().payItemRows(false).size(), 4u);
        EXPECT_FALSE(screen.findChildren<ActionBarButton*>().isEmpty());
        shootContract(screen, std::string("hr-settings-") + language);
        screen.tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        shootContract(screen, std::string("hr-settings-jobs-") + language);
        HrSettingsScreen viewer(f.company.context(std::set<std::string>{"hr.view"}));
        viewer.show();
        ASSERT_TRUE(waitUntil([&] { return !viewer.state().loading() && viewer.tabs(); }));
        // Without the settings right the buttons are not built at all, rather than shown disabled.
        EXPECT_TRUE(viewer.findChildren<ActionBarButton*>().isEmpty());
        // Background work must end while both screens and the company they read still exist, since
        // all three go at the end of this round.
        settleBackground();
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(ContractEditorView, SavesOncePerDoublePressAndStaysOpenOnARefusal) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        Filed f;
        HrLookups lookups = loadHrLookups(f.company.context());
        ContractEditor editor(f.company.context(), f.record, std::nullopt, lookups, QColor("#1B6E4B"));
        editor.show();
        editor.state().typed.basic = "1500";
        editor.state().typed.housing = "500.5";
        QCoreApplication::processEvents();
        shootContract(editor, std::string("contract-editor-") + language);
        // With 20 days of leave the save is refused; 21, typed further down, is accepted.
        editor.state().typed.leave = "20";
        editor.save();
        settleBackground();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_FALSE(editor.savedId());
        // Counted after the refusal, so the increase of one measures the double press alone.
        const std::int64_t before = f.company.count("hr_contracts");
        editor.state().typed.leave = "21";
        editor.save();
        // No events run between the two calls, so the second arrives while the first save is still
        // under way.
        editor.save();
        ASSERT_TRUE(waitUntil([&] { return editor.savedId().has_value(); }));
        // A second save, had one started, would finish here and show up in the count.
        settleBackground();
        EXPECT_EQ(f.company.count("hr_contracts"), before + 1);
        EXPECT_DOUBLE_EQ(ContractService(f.company.context()).contractById(*editor.savedId())->housing, 500.5);
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(ContractsTabView, ActivatesTheSelectedDraftAndRenewsThroughTheDatePrompt) {
    Filed f;
    ContractsTab tab(f.company.context(), f.record, loadHrLookups(f.company.context()), QColor("#1B6E4B"), {});
    tab.resize(900, 400);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return !tab.state().contracts().empty(); }));
    shootContract(tab, "contracts-tab-ar");
    // The prompt refuses a Hijri date and stays open, then takes the proposed day.
    bool refusedFirst = false;
    // The driver stands in for the user at the modal prompt. It returns false when the field or
    // the button is not found, and otherwise reports whether the dialog was accepted.
    const PromptDateDriver old = setPromptDateDriver([&refusedFirst](QDialog* dialog) {
        auto* field = dialog->findChild<QLineEdit*>();
        QPushButton* ok = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == trq("موافق")) ok = b;
        if (!field || !ok) return false;
        const QString proposed = field->text();
        field->setText(QStringLiteral("1446/5/3"));
        ok->click();
        // Read between the two presses: after the Hijri date the dialog must not have been
        // accepted yet.
        refusedFirst = dialog->result() != QDialog::Accepted;
        field->setText(proposed);
        ok->click();
        return dialog->result() == QDialog::Accepted;
    });
    tab.state().select(1);
    // Renewal of the running contract from the day after its end: a new draft, opened in the editor.
    tab.renewSelected();
    // The two contracts of the fixture plus the renewal.
    ASSERT_TRUE(waitUntil([&] { return tab.state().contracts().size() == 3; }));
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(tab.state().selected()->renew_of, f.active);
    EXPECT_EQ(tab.state().selected()->start_date, "2026-01-01");
    settleBackground();
    // The renewal opens its editor as a window of its own, so it has to be found among the
    // top-level widgets and closed before the tab and the company go.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<ContractEditor*>(w)) editor->reject();
    // The driver refers to a local variable of this test, so it must be taken out before the
    // function returns.
    setPromptDateDriver(old);
    settleBackground();
}

TEST(PayTabView, ShowsTodaysPayAndOffersEditingOnlyWithBothRights) {
    Filed f;
    f.company.addPayLine(f.employee, "BASIC", 5000, "2024-01-01");
    f.company.addPayLine(f.employee, "HOUSING", 1250.5, "2024-01-01");
    PayTab tab(f.company.context(), f.employee, QColor("#1B6E4B"));
    tab.resize(800, 360);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.state().data().lines.size() == 2; }));
    QCoreApplication::processEvents();
    // The label of the last build (the earlier one may wait for its deferred deletion).
    const auto labels = tab.findChildren<QLabel*>(QStringLiteral("pay-today"));
    ASSERT_FALSE(labels.isEmpty());
    QLabel* today = labels.back();
    EXPECT_TRUE(today->text().contains(QStringLiteral("6,250.50"))) << today->text().toStdString();
    // Today's items stand apart: one's figure never runs into the next one's name.
    std::vector<QRect> items;
    for (QLabel* item : tab.findChildren<QLabel*>(QStringLiteral("pay-today-item")))
        if (item->isVisible()) items.push_back(item->geometry());
    ASSERT_EQ(items.size(), 2u);
    std::sort(items.begin(), items.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    // The gap matters when both items share a line; wrapped onto two lines they cannot run
    // together. Sorting by the left edge makes the check work in either layout direction.
    if (items[0].top() == items[1].top()) EXPECT_GE(items[1].left() - items[0].right(), 20);
    shootContract(tab, "pay-tab-ar");
    // The pay line's dialog shows the chosen item's whole name.
    tab.addPayLineDialog();
    QPointer<EditFormDialog> line = qobject_cast<EditFormDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(line);
    QCoreApplication::processEvents();
    const auto combos = line->findChildren<DropdownField*>();
    ASSERT_FALSE(combos.isEmpty());
    DropdownField* item = combos.front();
    int widest = 0;
    // Measured over all the entries and not just the chosen one, so the field must also fit an
    // item picked later.
    for (int i = 0; i < item->count(); ++i) widest = std::max(widest, item->fontMetrics().horizontalAdvance(item->itemText(i)));
    EXPECT_GE(item->width(), widest + 24) << "the longest item's name fits beside the arrow";
    shootContract(*line, "pay-line-dialog-ar");
    line->reject();
    settleBackground();
    // The pay right alone allows reading: the lines still load, and the action buttons are present
    // but disabled.
    PayTab viewer(f.company.context(std::set<std::string>{"hr.salary"}), f.employee, QColor("#1B6E4B"));
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.state().data().lines.size() == 2; }));
    QCoreApplication::processEvents();
    for (ActionBarButton* b : viewer.findChildren<ActionBarButton*>()) EXPECT_FALSE(b->isEnabled());
    settleBackground();
}

TEST(HrAccountsSetupView, CreatesAndMergesTheKeys) {
    HrCompany company;
    company.addAccount("1", "الأصول", "", "asset");
    company.addAccount("12", "الذمم", "1", "asset");
    company.addAccount("2", "الخصوم", "", "liability");
    company.addAccount("4", "الإيرادات", "", "revenue");
    company.addAccount("5", "المصروفات", "", "expense");
    // This employee starts without an account; the set-up must create or assign one, as the last
    // check shows.
    company.addEmployee({.code = "1", .name = "أحمد"});
    // Declared before the dialog because the callback writes into it by reference.
    std::map<std::string, std::string> merged;
    HrAccountsSetupWindow dialog(company.context(), [&](const auto& keys) { merged = keys; });
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.loaded(); }));
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    shootContract(dialog, "hr-accounts-setup-ar");
    dialog.apply();
    // The callback filling the map is the sign that the set-up finished; apply() itself returns
    // nothing to wait on here.
    ASSERT_TRUE(waitUntil([&] { return !merged.empty(); }));
    settleBackground();
    EXPECT_EQ(merged.size(), 9u);
    EXPECT_EQ(company.count("hr_employees", "account_id IS NOT NULL"), 1);
}

}  // namespace
}  // namespace tesvar
