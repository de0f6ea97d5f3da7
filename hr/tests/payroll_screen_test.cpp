// «مسيرات الرواتب» on a real company file: the notice without the salary right, the buttons per status and
// right with the busy flag, a run carried from creation to payment through the screen, the run sheet and the
// payslips as printable data and as PDFs read back, the Mudad file saved 0600, and offscreen pictures in
// Arabic and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/files/xlsx_reader.h"
#include "core/text/translation.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/payroll_screen.h"
#include "hr/testing/payroll_fixture.h"
#include "printing/screens/print_outputs.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::PayrollCompany;

// Drives the payroll screen against a company built in a database, pressing its buttons and
// filling its dialogs, then checks the screen's state, its last toast and the stored rows. Each
// test builds a PayrollScreenCompany first and the screens from its context after it, so the
// screens are destroyed before the company. Runs come either from the new-run dialog or straight
// from PayrollService; changes made through the service show on a screen only after reload.
// Questions, save paths and PDF export are answered by callbacks or by SavingOutputs, so nothing
// waits for a person. Interface language and print outputs are set for the whole process, and the
// tests that change them set them back.
void payrollShot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The figures here are the source of the amounts checked below. Basic pay is 5,000, 6,000 and
// 7,000 (4000 + 1000 * i), and each employee adds 1,000 housing, so gross pay is 6,000 + 7,000 +
// 8,000 = 21,000. The one deduction of 150 belongs to employee 1, which leaves that employee 5,850
// net and the run 20,850. Changing a pay line or the deduction breaks the totals and the payslip
// texts.
struct PayrollScreenCompany {
    PayrollCompany company;
    PayrollScreenCompany() {
        company.addAccount("5101", "الرواتب", "", "expense");
        company.setHrSetting("acc.salaries", "5101");
        for (int i = 1; i <= 3; ++i) {
            // Staying out of GOSI keeps social insurance off the payslips, so 150 is the only
            // deduction in the run.
            const std::int64_t e = company.addStaffMember({.code = "E" + std::to_string(i), .name = "موظف " + std::to_string(i), .inGosi = false});
            company.addPayLine(e, "BASIC", 4000.0 + 1000 * i, "2024-01-01");
            company.addPayLine(e, "HOUSING", 1000, "2024-01-01");
            // The identity number and the IBAN are written straight to the table, the same for all
            // three employees.
            company.db().execute("UPDATE hr_employees SET id_number = '1000000008', iban = 'SA0380000000608010167519' WHERE id = ?", {e});
        }
        // The adjustment carries the month 2026-03, the same month the tests create their runs
        // for.
        company.addAdjustment(company.employee(1).id.value_or(1), "2026-03", "deduction", "جزاء", 150);
    }
};

// Writes the buttons as one line in their order, with a star after a disabled one and a space
// after each, so a single comparison covers presence, order and enabled state. The trailing space
// is part of the expected strings.
std::string labels(const PayrollScreenState& s) {
    std::string out;
    for (const PayrollRunButton& b : s.buttons()) out += b.label + (b.enabled ? "" : "*") + " ";
    return out;
}

// Saves every exported PDF to the one path.
struct SavingOutputs : PrintOutputs {
    std::string path;
    bool printPdf(QWidget*, const QByteArray&, const std::string&) override { return false; }
    bool whatsappOn() const override { return false; }
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string&, const std::string&) override { return {}; }
    int sendPdfReportByWhatsApp(const QByteArray&, const std::string&, const std::string&, const std::vector<std::string>&) override {
        return 0;
    }
    std::optional<std::string> askSavePath(QWidget*, const std::string&) override { return path; }
};

// Works for any payroll dialog because they share the object name of the save button. The click
// runs its handlers before returning, so the caller can check the result on the next line. The
// dialog must contain that button, since the pointer is used unchecked.
void saveDialog(QDialog* dialog) {
    dialog->findChild<QPushButton*>("payroll-dialog-save")->click();
}

TEST(PayrollScreenView, TheSalaryRightAndTheButtonsPerStatus) {
    PayrollScreenCompany s;
    // The payroll right alone is not enough to see salaries: the notice takes the place of the
    // runs, and the state holds none.
    PayrollScreen hidden(s.company.context(std::set<std::string>{"hr.payroll"}));
    auto* notice = hidden.findChild<EmptyStateView*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->textLabel()->text().toStdString(), "المسيرات تحتاج صلاحية «رؤية الرواتب»");
    EXPECT_TRUE(hidden.state().runs().empty());

    const std::int64_t run = PayrollService(s.company.context()).createRun(std::nullopt, std::nullopt, "2026-03").first;
    // The salary right alone shows the run but changes nothing: recalculating, approving and
    // deleting are starred, while the check, the sheet and the payslips stay enabled. The new-run
    // button is not created at all.
    PayrollScreen viewer(s.company.context(std::set<std::string>{"hr.salary"}));
    EXPECT_FALSE(viewer.findChild<QPushButton*>("payroll-new-run"));
    viewer.reload(run);
    EXPECT_EQ(labels(viewer.state()), "إعادة الحساب* فحص اعتماد* حذف المسير* المسير الكشوف ملف مدد* ");

    PayrollScreen full(s.company.context());
    full.reload(run);
    // Even with full rights the Mudad button stays disabled, because the run is still a draft.
    EXPECT_EQ(labels(full.state()), "إعادة الحساب فحص اعتماد حذف المسير المسير الكشوف ملف مدد* ");
    // The buttons are read from inside the action, the only moment at which the busy flag can be
    // seen. The empty optional means the action names no run.
    full.state().runPayrollAction([&](const PayrollService&) {
        // While the action runs every button is disabled.
        for (const PayrollRunButton& b : full.state().buttons()) EXPECT_FALSE(b.enabled) << b.label;
        return std::optional<std::int64_t>();
    });
    // The document number and the dates sit between Unicode isolate marks (U+2068 and U+2069), so
    // left-to-right digits keep their order inside the Arabic sentence. The marks are part of the
    // text and have to be in the expected string.
    EXPECT_EQ(full.state().header(), "مسير " + isolateInSentence(full.state().selected()->doc_no, true) +
                                         " — \u20682026-03\u2069 (\u20682026-03-01\u2069 … \u20682026-03-31\u2069) — مسودة");
    // The approval goes through a separate service object, so the open screen still shows the
    // draft until it is reloaded. Reloading without an id keeps the same run selected.
    PayrollService(s.company.context()).approveRun(run, 1);
    full.reload();
    EXPECT_EQ(labels(full.state()), "إرجاع للمسودة ترحيل المسير الكشوف ملف مدد ");
    PayrollScreen clerk(s.company.context(std::set<std::string>{"hr.salary", "hr.payroll"}));
    clerk.reload(run);
    // The salary and payroll rights together allow a return to draft and the Mudad file, but
    // posting stays starred.
    EXPECT_EQ(labels(clerk.state()), "إرجاع للمسودة ترحيل* المسير الكشوف ملف مدد ");
    // The service refuses what the button would not offer.
    const PayrollActionOutcome refused = clerk.state().runPayrollAction([run](const PayrollService& p) {
        p.postRun(run, std::nullopt, "2026-03-31", 1);
        return std::optional<std::int64_t>();
    });
    EXPECT_FALSE(refused.ok);
    // A search limited to position 0 is a starts-with test, so the name of the missing right after
    // the prefix is left open. An absent text becomes an empty string and fails the check.
    EXPECT_EQ(refused.text.value_or("").rfind("لا تملك صلاحية: ", 0), 0u);
}

// Paying from a box that the salaries would take below zero says so on the form and asks first; declined,
// nothing is paid and the form stays.
TEST(PayrollScreenView, PayingFromABoxThatWouldGoNegativeWarnsAndAsksFirst) {
    PayrollScreenCompany s;
    PayrollScreen screen(s.company.context());
    std::vector<std::string> asked;
    bool answer = true;
    // Both the list and the answer are captured by reference, so the test can change the reply
    // between steps without setting a new callback.
    screen.setConfirm([&](const std::string& question) {
        asked.push_back(question);
        return answer;
    });
    screen.resize(1180, 600);
    screen.show();
    saveDialog(screen.newRunDialog());
    screen.press("اعتماد");
    QDialog* post = screen.postDialog();
    // The form takes the date as day/month/year, while the service is given ISO dates.
    post->findChild<QLineEdit*>("payroll-date")->setText(QStringLiteral("31/3/2026"));
    saveDialog(post);
    ASSERT_EQ(screen.state().selected()->status, "posted");
    // Approving and posting may have asked questions of their own; clearing the list makes the
    // count below belong to the payment alone.
    asked.clear();
    answer = false;
    QDialog* pay = screen.payDialog();
    auto* warning = pay->findChild<QLabel*>(QStringLiteral("payroll-cash-warning"));
    ASSERT_TRUE(warning);
    // isHidden reports an explicit hide only, so it does not depend on whether the dialog around
    // the label is on the screen. isVisible would.
    EXPECT_FALSE(warning->isHidden());
    EXPECT_NE(warning->text().toStdString().find("لا يكفي"), std::string::npos) << warning->text().toStdString();
    saveDialog(pay);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().find("أتابع الصرف؟"), std::string::npos) << asked.front();
    EXPECT_EQ(s.company.count("journals", "source_type = 'payment'"), 0);
    EXPECT_NE(pay->result(), QDialog::Accepted);
    answer = true;
    // Saves the same dialog a second time: the declined attempt must leave it usable. With a yes
    // it writes three payment journals, one per employee.
    saveDialog(pay);
    EXPECT_EQ(s.company.count("journals", "source_type = 'payment'"), 3);
}

// A payroll dialog opens with the focus on its first field, not on «إلغاء»: the month of a new run, the date
// of a posting.
TEST(PayrollScreenView, TheDialogsOpenOnTheirFirstField) {
    PayrollScreenCompany s;
    PayrollScreen screen(s.company.context());
    screen.resize(1180, 600);
    screen.show();
    QDialog* create = screen.newRunDialog();
    create->show();
    // Focus settles while the show events are handled, so they have to run before it is read.
    QCoreApplication::processEvents();
    ASSERT_NE(create->focusWidget(), nullptr);
    // focusWidget names the child that holds the focus or would get it once the window is
    // activated, so the test does not need an active window.
    EXPECT_EQ(create->focusWidget()->objectName().toStdString(), "payroll-month");
    payrollShot(*create, "payroll-new-run-focus");
    auto* save = create->findChild<QPushButton*>(QStringLiteral("payroll-dialog-save"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isDefault()) << "Enter sets the run up";
    create->reject();
}

TEST(PayrollScreenView, ARunFromCreationToPaymentThroughTheScreen) {
    PayrollScreenCompany s;
    PayrollScreen screen(s.company.context());
    // Agrees to every question, so the presses below run through without stopping.
    screen.setConfirm([](const std::string&) { return true; });
    screen.resize(1180, 600);
    screen.show();
    QDialog* create = screen.newRunDialog();
    saveDialog(create);
    ASSERT_TRUE(screen.state().selected());
    EXPECT_EQ(screen.state().employees().size(), 3u);
    // The second cell of the totals row is the number of employees.
    EXPECT_EQ(screen.state().totalsRow()[1], "3");
    screen.press("اعتماد");
    EXPECT_EQ(screen.lastToast(), "اعتُمد");
    QDialog* post = screen.postDialog();
    post->findChild<QLineEdit*>("payroll-date")->setText(QStringLiteral("31/3/2026"));
    saveDialog(post);
    EXPECT_EQ(screen.lastToast(), "رُحّل المسير");
    EXPECT_EQ(screen.state().selected()->status, "posted");
    saveDialog(screen.payDialog());
    EXPECT_EQ(screen.lastToast(), "صُرفت الرواتب — سند صرفٍ لكلّ موظف");
    EXPECT_EQ(s.company.count("journals", "source_type = 'payment'"), 3);
    // The way back runs in the opposite order, one stage at a time: payment, posting, approval,
    // and only then the draft is deleted. Each press relies on the button that the step before it
    // made available.
    screen.press("إلغاء الصرف");
    EXPECT_EQ(screen.lastToast(), "أُلغي الصرف");
    screen.press("إلغاء الترحيل");
    EXPECT_EQ(screen.state().selected()->status, "approved");
    screen.press("إرجاع للمسودة");
    screen.press("حذف المسير");
    // Deleting also clears the selection, so the state no longer points at a run that is gone.
    EXPECT_FALSE(screen.state().selected());
    EXPECT_EQ(s.company.count("hr_runs"), 0);
}

// Days a schedule counted absent are not paid out unseen: approving a draft that deducts absences names each
// employee's days and amount and waits for a yes; a run without absences is approved without a question.
TEST(PayrollScreenView, ARunThatDeductsAbsencesAsksBeforeItIsApproved) {
    PayrollScreenCompany s;
    const std::int64_t first = s.company.employee(1).id.value_or(1);
    // The absent days are stored before the run is created, so that its calculation finds them.
    s.company.addAttendanceDay(first, "2026-03-10", "absent");
    s.company.addAttendanceDay(first, "2026-03-11", "absent");
    const std::int64_t run = PayrollService(s.company.context()).createRun(std::nullopt, std::nullopt, "2026-03").first;
    PayrollScreen screen(s.company.context());
    screen.reload(run);
    std::vector<std::string> asked;
    bool answer = false;
    screen.setConfirm([&](const std::string& q) {
        asked.push_back(q);
        return answer;
    });
    screen.press("اعتماد");
    ASSERT_EQ(asked.size(), 1u);
    // The expected question is put together from the service's own warnings, which keeps the
    // deducted amount out of the test. The check after it pins the employee's name and the count
    // of two days.
    const std::vector<PayrollCheckIssue> warnings = PayrollService(s.company.context()).absenceDeductionWarnings(run);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(asked[0], "يخصم المسير أيام غياب:\n" + warnings[0].employee + ": " + warnings[0].message + "\n\nاعتماد المسير بهذا الخصم؟");
    EXPECT_NE(asked[0].find("موظف 1: أيام غياب تُخصم 2: "), std::string::npos);
    EXPECT_EQ(screen.state().selected()->status, "draft") << "a no leaves the run as it was";
    answer = true;
    screen.press("اعتماد");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(screen.state().selected()->status, "approved");
    EXPECT_EQ(screen.lastToast(), "اعتُمد");

    PayrollScreenCompany plain;
    const std::int64_t other = PayrollService(plain.company.context()).createRun(std::nullopt, std::nullopt, "2026-03").first;
    PayrollScreen quiet(plain.company.context());
    quiet.reload(other);
    // Answers no on purpose: if this run did raise a question, it would stay a draft and the
    // shared list would grow to three, so both checks below would fail.
    quiet.setConfirm([&](const std::string& q) {
        asked.push_back(q);
        return false;
    });
    quiet.press("اعتماد");
    EXPECT_EQ(asked.size(), 2u) << "nothing to ask";
    EXPECT_EQ(quiet.state().selected()->status, "approved");
}

// The payslip's net pay names the riyal in the interface's language: «ر.س» in Arabic, SAR in English.
TEST(PayrollScreenView, ThePayslipsNetNamesTheRiyalInTheInterfacesLanguage) {
    PayrollScreenCompany s;
    s.company.setHrSetting("company.currency", "SAR");
    const std::int64_t run = PayrollService(s.company.context()).createRun(std::nullopt, std::nullopt, "2026-03").first;
    PayrollScreen screen(s.company.context());
    screen.reload(run);
    ASSERT_FALSE(screen.state().employees().empty());
    const PayrollEmployee& first = screen.state().employees().front();
    // 5,000 basic + 1,000 housing - 150 deduction = 5,850.
    EXPECT_EQ(screen.state().payslip(first).note, std::optional<std::string>("صافي الراتب: 5,850.00 ر.س"));
    // The payslip is built at the moment of the call, so the same screen gives English text after
    // the switch. Arabic is set again before the result is checked.
    setUiLanguage("en");
    const std::string english = screen.state().payslip(first).note.value_or("");
    setUiLanguage("ar");
    EXPECT_NE(english.find("5,850.00 SAR"), std::string::npos) << english;
}

TEST(PayrollScreenView, RunSheetPayslipsAndTheMudadFile) {
    PayrollScreenCompany s;
    const std::int64_t run = PayrollService(s.company.context()).createRun(std::nullopt, std::nullopt, "2026-03").first;
    PayrollScreen screen(s.company.context());
    screen.reload(run);

    const PrintableReport sheet = screen.state().runSheet();
    EXPECT_EQ(sheet.title, "مسير رواتب 2026-03");
    EXPECT_EQ(sheet.columns.size(), 8u);
    EXPECT_EQ(sheet.rows.size(), 3u);
    // 21,000.00 gross less 150.00 deductions gives 20,850.00 net.
    EXPECT_EQ(sheet.totalsRow, (std::vector<std::string>{"", "3", "", "21,000.00", "150.00", "20,850.00", "0.00", "0.00"}));
    EXPECT_EQ(sheet.signatures, (std::vector<std::string>{"أعدّه", "المحاسب", "المدير العام"}));

    const PrintableReport slip = screen.state().payslip(screen.state().employees().front());
    EXPECT_EQ(slip.columns, (std::vector<std::string>{"الاستحقاق", "المبلغ", "الاستقطاع", "المبلغ"}));
    ASSERT_EQ(slip.rows.size(), 2u);  // two earnings, one deduction: the deduction side of row two is empty
    EXPECT_EQ(slip.rows[0], (std::vector<std::string>{"الراتب الأساسي (30)", "5,000.00", "جزاء (1)", "150.00"}));
    // Joining the two cells gives an empty string only when both the deduction's label and its
    // amount are empty.
    EXPECT_EQ(slip.rows[1][2] + slip.rows[1][3], "");
    EXPECT_TRUE(slip.amountInWords);
    // A changed copy, so the screen's own employee keeps the real net pay. With a net of 0 the
    // payslip leaves out the amount in words.
    PayrollEmployee unpaid = screen.state().employees().front();
    unpaid.net = 0;
    EXPECT_FALSE(screen.state().payslip(unpaid).amountInWords);

    testing::TempFolder folder;
    auto outputs = std::make_shared<SavingOutputs>();
    outputs->path = (folder.path() / "slips.pdf").string();
    // Has to be installed before the export, which asks these outputs for the path. The default
    // ones are put back after the file is written.
    setPrintOutputs(outputs);
    PrintPreviewDialog* preview = screen.openPayslipsPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pages().size(), 3u);
    preview->exportPdf();
    const std::string pdf = outputs->path;
    // Masks out everything but the group and others bits, so the check passes only if nobody
    // except the owner has access to the salaries in the file.
    EXPECT_EQ(std::filesystem::status(pdf).permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    setPrintOutputs(defaultPrintOutputs());
    // Three employees with one page each.
    EXPECT_EQ(testing::pdfPageCount(pdf), 3);
    const QString slipText = testing::pdfRawText(pdf);
    for (const char* phrase : {"كشف راتب", "الاستحقاق", "الاستقطاع", "5,000.00", "توقيع المستلم"})
        EXPECT_TRUE(testing::pdfTextHas(slipText, phrase)) << phrase;
    preview->close();
    PrintPreviewDialog* printed = screen.printRunSheet();
    ASSERT_TRUE(printed);
    EXPECT_TRUE(testing::pdfTextHas(testing::pdfRawText(testing::writePdf(folder, printed->buildPreviewPdf(), "sheet.pdf")), "مسير رواتب"));
    printed->close();

    // The Mudad file waits for approval; then it is saved under a name without any identity number.
    EXPECT_FALSE(screen.state().buttons().back().enabled);
    PayrollService(s.company.context()).approveRun(run, 1);
    screen.reload();
    std::string saved;
    // The asker is handed the name the screen suggests; putting it in the temporary folder and
    // keeping it lets the test check both the name and the file.
    screen.setSavePathAsker([&](QWidget*, const std::string& name) -> std::optional<std::string> {
        saved = (folder.path() / name).string();
        return saved;
    });
    screen.exportMudadFile();
    EXPECT_EQ(screen.lastToast(), "حُفظ ملف مدد — يُرفع من حساب المنشأة في مدد خلال 30 يوماً");
    EXPECT_EQ(std::filesystem::path(saved).filename().string(), "مدد 2026-03-" + s.company.context().today() + ".xlsx");
    EXPECT_EQ(std::filesystem::status(saved).permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // A workbook is a zip archive, so it is read in binary mode to keep its bytes unchanged.
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto rows = spreadsheetRowsOfWorkbook(bytes, std::string("مدد 2026-03"));
    ASSERT_TRUE(rows);
    // One row more than the three employees.
    EXPECT_EQ(rows->size(), 4u);
    // Takes every employee out of Mudad directly in the database. The screen is not reloaded, so
    // the refusal shows that the export goes by the stored flag, not by what was loaded before.
    s.company.db().execute("UPDATE hr_run_emps SET in_mudad = 0");
    screen.exportMudadFile();
    EXPECT_EQ(screen.lastToast(), "لا موظف مشمولٌ بمدد في هذا المسير");
}

TEST(PayrollScreenView, PicturesOfTheRunsScreenAndAPayslip) {
    for (const char* language : {"ar", "en"}) {
        // Language and direction are set before the screen is built, so its texts and layout start
        // out in them. Each pass creates its own company and run.
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        PayrollScreenCompany s;
        const std::int64_t run = PayrollService(s.company.context()).createRun(std::nullopt, std::nullopt, "2026-03").first;
        PayrollScreen screen(s.company.context());
        screen.resize(1180, 560);
        screen.show();
        screen.reload(run);
        // Lets the pending layout and paint events finish, so the picture shows the loaded run.
        QCoreApplication::processEvents();
        payrollShot(screen, std::string("payroll-runs-") + language);
        // Passing an employee's id asks for that one payslip, where the call without an id gave
        // all three.
        PrintPreviewDialog* preview = screen.openPayslipsPreview(screen.state().employees().front().employee_id);
        ASSERT_TRUE(preview);
        preview->resize(760, 900);
        QCoreApplication::processEvents();
        payrollShot(*preview, std::string("payroll-payslip-") + language);
        preview->close();
        QCoreApplication::processEvents();
    }
    // Both settings apply to the whole process, so the Arabic defaults are restored for tests that
    // run later.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
