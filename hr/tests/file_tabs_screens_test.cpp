// The employee file's tabs on a real company file: the attachments panel (attach, open, delete, read-only,
// a failed delete kept and shown), the desktop opener reached through the real shell opener, the document
// editor that stays open after saving a new document and after a refusal, a refused dependent kept in its
// dialog, the probation tab's facts, the file's slots and the contract's attachments, and offscreen pictures
// of the documents and probation tabs in Arabic and English (written to TESVAR_SHOT_DIR when it is set).
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/files/app_folders.h"
#include "core/errors/errors.h"
#include "core/files/open_target.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/contract_screens.h"
#include "hr/screens/employees_screen.h"
#include "hr/screens/file_tabs.h"
#include "hr/testing/hr_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::HrCompany;
using testing::settleBackground;
using testing::waitUntil;

// Saves a picture of the widget when the environment names a folder, and does nothing otherwise.
// Pending events are processed first so that the layout is settled. The folder must exist, since
// saving a pixmap does not create one.
void shootFileTab(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Must be called before the action that asks, because a modal dialog blocks its caller. The zero
// timer fires inside the dialog's own event loop, finds it as the active modal widget and clicks.
// It answers one dialog; if no confirmation is active by then, nothing is clicked.
void answerNextConfirm(bool yes) {
    QTimer::singleShot(0, [yes] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) (yes ? d->okButton() : d->cancelButton())->click();
    });
}

// Setting a line edit's text from code does not emit textEdited, which Qt keeps for the user's
// typing. The signal is sent by hand so that a form listening to it takes the text in.
void typeInto(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
}

// Finds a visible form dialog, or gives null when there is none. Tests call it again after a
// dialog may have been rebuilt, and keep one open at a time so that the answer is clear.
EditFormDialog* openFormDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<EditFormDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// A company with one employee whose file has something in each tab under test. The tests count on
// its contents: one active contract, one dependent, three documents and one attachment on the
// residence document.
struct FileCompany {
    HrCompany company;
    std::int64_t employee = 0, contract = 0, dependent = 0, iqama = 0;
    Employee record;
    FileCompany() {
        employee = company.addEmployee({.code = "7", .name = "سالم", .nameEn = "Salem", .nationality = "EG"});
        company.db().execute("UPDATE hr_employees SET id_type = 'iqama', id_number = '2345678901', id_expiry = '2025-06-30' WHERE id = ?", {employee});
        contract = company.addContract(employee, "active", "2025-05-01");
        company.db().execute("UPDATE hr_contracts SET doc_no = '12', probation_days = 90 WHERE id = ?", {contract});
        dependent = company.db().execute("INSERT INTO hr_dependents (employee_id, name, relation, insured) VALUES (?, 'ليلى', 'spouse', 1)", {employee});
        iqama = company.db().execute("INSERT INTO hr_documents (employee_id, kind, number, expiry_date) VALUES (?, 'iqama', '2345678901', '2025-06-30')", {employee});
        company.db().execute("INSERT INTO hr_documents (employee_id, dependent_id, kind, number, expiry_date) VALUES (?, ?, 'medical', 'M-1', '2025-06-09')",
                             {employee, dependent});
        company.db().execute("INSERT INTO hr_documents (employee_id, kind, number) VALUES (?, 'certificate', 'C-3')", {employee});
        company.addFile("doc", iqama, "iqama.pdf");
        // Read last, so that the record includes the identity fields set by the update above. The
        // lookup's result is dereferenced unchecked because the employee was just added.
        record = *HrRepository(company.context()).findEmployeeById(employee);
    }
};

// Replaces the panels' file picker and opener for the life of the object. Each setter returns the
// previous function, which the destructor puts back, also when a failed ASSERT leaves the test
// early.
struct ScopedPanelPlatform {
    AttachmentPicker oldPicker;
    AttachmentOpener oldOpener;
    ScopedPanelPlatform(AttachmentPicker picker, AttachmentOpener opener)
        : oldPicker(setDefaultAttachmentPicker(std::move(picker))), oldOpener(setDefaultAttachmentOpener(std::move(opener))) {}
    ~ScopedPanelPlatform() {
        setDefaultAttachmentPicker(std::move(oldPicker));
        setDefaultAttachmentOpener(std::move(oldOpener));
    }
};

// Runs a panel through its whole cycle with a picker and an opener that show no window. The
// counter tells when the panel reports a change: after an attach or a delete that worked, not
// after loading or a failed delete.
TEST(AttachmentsPanelView, AttachesOpensAndDeletesThroughItsPlatform) {
    FileCompany f;
    // The process id keeps parallel runs apart, and the upper-case ending checks that a PDF is
    // recognised whatever its case.
    const fs::path picked = fs::temp_directory_path() / ("hr-panel-" + std::to_string(::getpid()) + "-SCAN.PDF");
    {
        std::ofstream out(picked, std::ios::binary);
        out << "%PDF-1.4 test";
    }
    std::vector<fs::path> opened;
    ScopedPanelPlatform platform([picked] { return std::optional<fs::path>(picked); }, [&opened](const fs::path& p) {
        opened.push_back(p);
        return true;
    });
    int changed = 0;
    AttachmentsPanel panel(f.company.context(), "doc", f.iqama, true, QColor("#1B6E4B"), [&changed] { ++changed; });
    panel.show();
    // The panel loads its files in the background, so the test waits for the fixture's one file
    // before it attaches another.
    ASSERT_TRUE(waitUntil([&] { return panel.state().files().size() == 1; }));
    panel.attachFile();
    ASSERT_TRUE(waitUntil([&] { return panel.state().files().size() == 2; }));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(panel.state().files()[1].name, picked.filename().string());
    // The state already has the file; the row buttons are looked up after the pending events have
    // run.
    QCoreApplication::processEvents();
    const auto rows = panel.findChildren<QPushButton*>("attachment-open");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1]->property("pdf").toBool());  // upper-case .PDF
    // The file holds 13 bytes, which is shown as 0 KB.
    EXPECT_TRUE(rows[1]->text().endsWith(QStringLiteral("0 KB")));
    rows[1]->click();
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // The opener gets a copy and not the picked file. The attachment's id in the copy's name keeps
    // two attachments with equal names apart.
    EXPECT_EQ(opened[0].filename().string(), "tesvar-hr-" + std::to_string(panel.state().files()[1].id) + "-" + picked.filename().string());

    // A delete the file refuses: its message shows, the row stays.
    f.company.db().execute("CREATE TRIGGER keep BEFORE DELETE ON hr_files BEGIN SELECT RAISE(ABORT, 'locked'); END");
    answerNextConfirm(true);
    panel.confirmDeleteAttachment(panel.state().files()[1]);
    settleBackground();
    EXPECT_EQ(panel.state().files().size(), 2u);
    EXPECT_EQ(changed, 1);
    f.company.db().execute("DROP TRIGGER keep");
    // The earlier timer served one dialog, so the second attempt needs its own answer.
    answerNextConfirm(true);
    panel.confirmDeleteAttachment(panel.state().files()[1]);
    ASSERT_TRUE(waitUntil([&] { return panel.state().files().size() == 1; }));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(f.company.count("audit_log", "action = 'detach'"), 1);

    // The same attachments seen with the viewing right alone: the file is listed, but the attach
    // control is not there at all.
    AttachmentsPanel readOnly(f.company.context(std::set<std::string>{"hr.view"}), "doc", f.iqama, true, QColor("#1B6E4B"));
    readOnly.show();
    ASSERT_TRUE(waitUntil([&] { return readOnly.state().files().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(readOnly.findChild<QWidget*>("attach-file"), nullptr);
    EXPECT_TRUE(readOnly.findChildren<QToolButton*>().isEmpty() ||
                readOnly.findChildren<QToolButton*>().front()->toolTip() != trq("حذف"));
    fs::remove(picked);
    settleBackground();
}

// The desktop's side of an opening: what QDesktopServices hands on for a file link. The offscreen platform
// the tests run on has no document opener of its own, so the handler stands where xdg-open would.
class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Must be a slot with this name: QDesktopServices calls its handler by name through the
    // meta-object. This is also why the class has Q_OBJECT and the file includes its moc output at
    // the end.
    void open(const QUrl& url) { opened.push_back(url); }
};

// Uses the real opener up to the point where the desktop takes over, then checks the link, the
// copy's content and the copy's permissions.
TEST(AttachmentsPanelView, TheShellOpenerGivesTheDesktopTheWholePathOfThePrivateCopy) {
    FileCompany f;
    DesktopStandIn desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    // Spaces, brackets, a semicolon and words that look like a command: a name that would break
    // apart if it were split or read by a shell. It must arrive whole in a single link.
    const std::string name = "جواز سفر (نسخة) ; rm -rf.pdf";
    const std::int64_t id = HrFileService(f.company.context()).addHrFile("doc", f.iqama, name, {'%', 'P', 'D', 'F'});
    AttachmentsPanelState panel(f.company.context(), "doc", f.iqama, true, {}, shellAttachmentOpener());
    panel.openAttachment({id, name, 4, ""});
    // A script or desktop entry stored under a document's id is never handed over.
    const std::int64_t entry = HrFileService(f.company.context()).addHrFile("doc", f.iqama, "x.desktop", {'[', 'D'});
    EXPECT_THROW(panel.openAttachment({entry, "x.desktop", 2, ""}), ValidationError);
    // The handler is removed before the first ASSERT, since a failure there would leave the test
    // with a handler pointing to a destroyed local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(desktop.opened.size(), 1u);
    const fs::path copy = privateTempFolder() / ("tesvar-hr-" + std::to_string(id) + "-" + name);
    EXPECT_EQ(desktop.opened[0].toLocalFile().toStdString(), copy.string());
    std::ifstream content(copy, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(content)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "%PDF");
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // The mask leaves the permission bits: the owner may read and write the copy, nobody else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Follows one editor through a refused save, a successful one and its closing. The typed values
// must survive the refusal, and the editor must stay open after the success so that scans can be
// attached.
TEST(DocumentEditorView, ANewDocumentStaysOpenWithItsAttachmentsAndARefusalKeepsWhatWasTyped) {
    FileCompany f;
    int changed = 0;
    DocumentsTab tab(f.company.context(), f.employee, QColor("#1B6E4B"), [&changed] { ++changed; });
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.state().data().documents.size() == 3; }));
    // The fixture's current day is 2025-06-10. The certificate has no expiry and comes first, the
    // insurance expired on 2025-06-09, and the residence document has 20 days left until
    // 2025-06-30.
    const auto rows = tab.state().rows(false);
    EXPECT_EQ(rows[0][0].text, "شهادة");                 // no expiry first
    EXPECT_EQ(rows[1][2].text, "ليلى");                  // the dependent's insurance
    EXPECT_EQ(rows[1][4].color, "#9A3B2E");              // expired yesterday
    EXPECT_EQ(rows[2][4].color, "#8A6A1F");              // within 30 days
    EXPECT_EQ(rows[2][5].text, "1");

    EmployeeDocumentEditor* editor = tab.openDocumentEditor(std::nullopt);
    ASSERT_NE(editor, nullptr);
    // Becomes null if the editor is destroyed, so the checks after the background work can tell a
    // closed editor from an open one without touching freed memory.
    QPointer<EmployeeDocumentEditor> guard(editor);
    EXPECT_EQ(editor->windowTitle(), trq("وثيقة جديدة"));
    EXPECT_NE(editor->findChild<QLabel*>("document-save-first"), nullptr);
    editor->state().typed.number = "2345678901";
    editor->state().typed.issueDate = "2025-06-01";
    // One month before the issue date, so the save must be refused.
    editor->state().typed.expiryDate = "2025-05-01";
    editor->save();
    settleBackground();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->state().isNew());
    EXPECT_EQ(editor->state().typed.expiryDate, "2025-05-01");
    EXPECT_EQ(f.company.count("hr_documents"), 3);

    // The expiry is the one field corrected. The number and the issue date are those typed before
    // the refusal.
    editor->state().typed.expiryDate = "2027-01-01";
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return guard && !guard->state().isNew(); }));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), trq("وثيقة"));
    ASSERT_NE(editor->attachments(), nullptr);
    // The panel must belong to the document just created, which has an id only after the save.
    EXPECT_EQ(editor->attachments()->state().ownerId(), *editor->state().document().id);
    // The save also moved the employee's card from 2025-06-30 to the new document's later date.
    EXPECT_EQ(f.company.count("hr_employees", "id_expiry = '2027-01-01'"), 1);
    editor->closeEditor();
    // The count of one covers the whole test: the refused save reported nothing to the owner of
    // the tab.
    ASSERT_TRUE(waitUntil([&] { return changed == 1 && tab.state().data().documents.size() == 4; }));
    settleBackground();
}

// A blank name is refused; then the name alone is corrected in the same dialog. The birth date
// typed before the refusal must be the one that is stored.
TEST(DependentsTabView, ARefusedSaveKeepsTheDialogOpenWithWhatWasTyped) {
    FileCompany f;
    DependentsTab tab(f.company.context(), f.employee, QColor("#1B6E4B"));
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.state().dependents().size() == 1; }));
    tab.editDependentDialog(std::nullopt);
    EditFormDialog* dialog = openFormDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<EditFormDialog> guard(dialog);
    // The fields are reached by position: the first is the name, the second the birth date. A
    // change in the form's order breaks this test.
    auto fields = dialog->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 3);
    typeInto(fields[0], QStringLiteral("  "));
    typeInto(fields[1], QStringLiteral("2015-01-05"));
    dialog->saveButton()->click();
    settleBackground();
    ASSERT_TRUE(guard);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChildren<QLineEdit*>()[1]->text(), QStringLiteral("2015-01-05"));
    EXPECT_EQ(f.company.count("hr_dependents"), 1);
    // The fields are looked up again instead of reusing the earlier list, whose pointers would be
    // stale if the dialog had rebuilt them.
    typeInto(dialog->findChildren<QLineEdit*>()[0], QStringLiteral("علي"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tab.state().dependents().size() == 2; }));
    EXPECT_EQ(tab.state().dependents()[1].birth_date, "2015-01-05");
    settleBackground();
}

// First returns an item through the date prompt with the full rights, then opens the same tab as a
// viewer, where the actions must be disabled, absent or without effect.
TEST(CustodyTabView, ReturnsAnItemAtTheChosenDateAndShowsNoActionsWithoutTheRight) {
    FileCompany f;
    f.company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date) VALUES (?, 'حاسوب', 3500, '2025-01-01')",
                           {f.employee});
    f.company.db().execute("INSERT INTO hr_custody (employee_id, description, given_date) VALUES (?, 'مفاتيح', '2025-02-01')", {f.employee});
    CustodyTab tab(f.company.context(), f.employee, QColor("#1B6E4B"));
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.state().data().items.size() == 2; }));
    QCoreApplication::processEvents();
    auto* line = tab.findChild<QLabel*>("custody-unreturned");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("2 عهدة لم تُرجع — تمنع المخالصة"));
    // Stands in for the user at the date prompt: it presses the confirming button and reports
    // whether the dialog was accepted. The date is left as offered, which is the fixture's current
    // day, 2025-06-10. The previous driver is put back right after the call.
    const PromptDateDriver old = setPromptDateDriver([](QDialog* dialog) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == trq("موافق")) b->click();
        return dialog->result() == QDialog::Accepted;
    });
    tab.returnCustodyItem(tab.state().data().items[1]);  // the computer, handed over first
    setPromptDateDriver(old);
    ASSERT_TRUE(waitUntil([&] { return tab.state().unreturnedCount() == 1; }));
    EXPECT_EQ(f.company.count("hr_custody", "description = 'حاسوب' AND returned_date = '2025-06-10'"), 1);
    EXPECT_EQ(f.company.count("audit_log", "entity = 'hr_custody' AND action = 'update' AND details = 'حاسوب'"), 1);

    CustodyTab viewer(f.company.context(std::set<std::string>{"hr.view"}), f.employee, QColor("#1B6E4B"));
    viewer.show();
    ASSERT_TRUE(waitUntil([&] { return viewer.state().data().items.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewer.findChildren<ActionBarButton*>().front()->isEnabled());
    for (QToolButton* b : viewer.findChildren<QToolButton*>()) EXPECT_NE(b->toolTip(), trq("إرجاع"));
    // Called directly, past the disabled button, it must still open nothing.
    viewer.editCustodyDialog(std::nullopt);
    EXPECT_EQ(openFormDialog(), nullptr);
    settleBackground();
}

// Goes through the termination twice, first declining the confirmation and then accepting it. The
// declined pass must leave the review table empty and the contract active, so the accepted pass
// starts from the same state.
TEST(ProbationTabView, ATerminationAsksFirstThenEndsTheContractAndTellsTheFile) {
    FileCompany f;
    int changed = 0;
    ProbationTab tab(f.company.context(), f.record, QColor("#1B6E4B"), [&changed] { ++changed; });
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.state().loaded(); }));
    ASSERT_TRUE(tab.state().canReview());
    for (bool yes : {false, true}) {
        tab.probationReviewDialog();
        EditFormDialog* dialog = openFormDialog();
        ASSERT_NE(dialog, nullptr);
        auto* decision = dialog->findChild<DropdownField*>("probation-decision");
        ASSERT_NE(decision, nullptr);
        const int terminate = decision->indexOfValue(QVariant(QStringLiteral("terminate")));
        ASSERT_GE(terminate, 0);
        decision->setCurrentIndex(terminate);
        // The signal is sent by hand to stand for the user's choice, since the form reacts to it
        // by rebuilding itself.
        emit decision->activated(terminate);
        // The dialog is rebuilt for the choice: the termination's warning appears.
        ASSERT_TRUE(waitUntil([&] { return openFormDialog() && openFormDialog()->findChild<HintNote*>() != nullptr; }));
        // Set up before the click, because saving a termination opens the confirmation. The dialog
        // is then looked up again, as the earlier pointer dates from before the rebuild.
        answerNextConfirm(yes);
        openFormDialog()->saveButton()->click();
        settleBackground();
        if (!yes) {
            EXPECT_EQ(f.company.count("hr_probation_reviews"), 0);
            EXPECT_EQ(f.company.count("hr_contracts", "status = 'active'"), 1);
        }
    }
    // A total of one change shows that the declined pass was not reported. The tab has also loaded
    // again and no longer finds a contract.
    ASSERT_TRUE(waitUntil([&] { return changed == 1 && tab.state().loaded() && !tab.state().data().contract; }));
    EXPECT_EQ(f.company.count("hr_contracts", "status = 'ended' AND end_date = '2025-06-10'"), 1);
    EXPECT_EQ(f.company.count("hr_employees", "end_reason = 'probation'"), 1);
    QCoreApplication::processEvents();
    auto* empty = tab.findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textLabel()->text(), trq("لا عقد سارٍ — الفترة التجريبية تتبع العقد"));

    // Without the contract right only a confirmation is offered.
    FileCompany g;
    // A second company is used because the first one's contract has ended. This user may edit
    // employees but has no contract right, so the decision list has one entry.
    ProbationTab clerk(g.company.context(std::set<std::string>{"hr.view", "hr.employees"}), g.record, QColor("#1B6E4B"), {});
    clerk.show();
    ASSERT_TRUE(waitUntil([&] { return clerk.state().loaded(); }));
    clerk.probationReviewDialog();
    EditFormDialog* dialog = openFormDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<DropdownField*>("probation-decision")->count(), 1);
    dialog->reject();
    settleBackground();
}

// Looks each page up by its title, not by a fixed position, and checks by object name that the
// right widget fills the slot. The contracts tab is then checked on its own.
TEST(EmployeeFileView, TheTabsFillTheFilesSlotsAndTheContractShowsItsAttachments) {
    FileCompany f;
    HrLookups lookups = loadHrLookups(f.company.context());
    EmployeeFileScreen file(f.company.context(), f.record, lookups, QColor("#1B6E4B"), 0, {});
    file.show();
    const std::vector<std::pair<std::string, const char*>> fileSlots{{"الوثائق", "documents-tab"},
                                                                 {"المعالون", "dependents-tab"},
                                                                 {"العُهد", "custody-tab"},
                                                                 {"التجربة", "probation-tab"},
                                                                 {"التواصل والإثباتات", "contacts-proofs-tab"}};
    const auto titles = file.state().tabTitles();
    for (const auto& [title, name] : fileSlots) {
        const auto at = std::find(titles.begin(), titles.end(), title);
        ASSERT_NE(at, titles.end()) << title;
        file.tabBar()->setCurrentIndex(static_cast<int>(at - titles.begin()));
        EXPECT_EQ(file.currentPage()->objectName().toStdString(), name);
        // Lets the page finish its loading before the next tab is chosen.
        settleBackground();
    }
    ContractsTab contracts(f.company.context(), f.record, lookups, QColor("#1B6E4B"), {});
    contracts.show();
    ASSERT_TRUE(waitUntil([&] { return !contracts.state().contracts().empty(); }));
    QCoreApplication::processEvents();
    // The panel's object name ends with the contract's id, so this finds the attachments of the
    // fixture's contract and not just any panel.
    auto* panel = contracts.findChild<AttachmentsPanel*>(QStringLiteral("contract-files-%1").arg(f.contract));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->state().ownerType(), "contract");
    settleBackground();
}

// Each language gets a fresh company at a later date, 2025-07-20, with a probation already
// extended. The checks run whether or not pictures are being saved.
TEST(FileTabsView, PicturesOfTheDocumentsAndProbationTabsInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        FileCompany f;
        f.company.setNow("2025-07-20 10:00:00");
        f.company.db().execute("INSERT INTO hr_probation_reviews (employee_id, contract_id, review_date, decision, extend_days, score) "
                               "VALUES (?, ?, '2025-07-01', 'extend', 30, 68.5)", {f.employee, f.contract});
        // The review row is inserted directly, not through the service, so the contract's
        // extension has to be set by hand to agree with it.
        f.company.db().execute("UPDATE hr_contracts SET probation_ext = 30 WHERE id = ?", {f.contract});
        DocumentsTab documents(f.company.context(), f.employee, QColor("#1B6E4B"), {});
        documents.resize(900, 380);
        documents.show();
        ASSERT_TRUE(waitUntil([&] { return documents.state().data().documents.size() == 3; }));
        shootFileTab(documents, std::string("hr-documents-tab-") + language);
        ProbationTab probation(f.company.context(), f.record, QColor("#1B6E4B"), {});
        probation.resize(900, 380);
        probation.show();
        ASSERT_TRUE(waitUntil([&] { return probation.state().loaded(); }));
        const auto facts = probation.state().facts();
        // The contract starts on 2025-05-01 with 90 days and 30 more. Counting the first day, the
        // 120th is 2025-08-28. From 2025-07-20 that leaves 11 days in July and 28 in August, the
        // 39 shown in the next fact.
        EXPECT_EQ(facts[4].value, "2025-08-28");
        EXPECT_EQ(facts[5].value, "باقٍ 39 يوماً");
        QCoreApplication::processEvents();
        EXPECT_FALSE(probation.findChildren<QLabel*>("probation-fact").isEmpty());
        shootFileTab(probation, std::string("hr-probation-tab-") + language);
        settleBackground();
    }
    // Language and direction are global to the application, so they are set back to fixed values
    // for the tests that run after this one.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace tesvar

#include "file_tabs_screens_test.moc"
