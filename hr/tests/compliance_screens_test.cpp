// The screens «وثائق المنشأة», «التنبيهات والامتثال» and «الجهات الحكومية» and the file's tab «الجهات الحكومية»
// on a real company file: the board's summary, its selection kept by key across a refresh, the deadlines
// title with a non-numeric hr.alert_days, "لا مخالفات" on a clean file, a failed load shown in place; the
// documents list with a vanished branch and the attachments panel of the selected document; a report
// imported through the picker, a line toggled and the fixes written; the file's four cards. Offscreen
// pictures of the board and the reconciliation tab in both languages (written to TESVAR_SHOT_DIR when set).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hr/screens/compliance_screens.h"
#include "hr/testing/hr_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::HrCompany;
using testing::waitUntil;

void complianceShot(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

void complianceLanguage(const char* language) {
    setUiLanguage(language);
    QApplication::setLayoutDirection(language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

QString labelText(QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

bool anyLabelIs(QWidget& root, const QString& text) {
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->text() == text) return true;
    return false;
}

void fillBoard(HrCompany& s) {
    s.setHrSetting("hr.alert_days", "ستون");
    s.addEmployee({.code = "1", .name = "سالم", .idNumber = "1000000008"});
    s.addEmployee({.code = "2", .name = "هدى"});
    CompanyDocument d;
    d.kind = "municipal";
    d.expiry_date = "2025-06-01";
    saveCompanyDoc(s.context(), d);
}

TEST(HrComplianceScreenView, TheBoardInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        complianceLanguage(language);
        HrCompany s;
        fillBoard(s);
        HrComplianceScreen screen(s.context());
        screen.resize(1200, 640);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return !screen.board().loading; }));
        ASSERT_TRUE(screen.loadError().empty()) << screen.loadError();
        EXPECT_EQ(screen.data().groups.size(), 11u);
        // The first group with findings is selected: "contract" (no employee has a running contract).
        ASSERT_TRUE(screen.board().selected());
        EXPECT_EQ(screen.board().selected()->key, "contract");
        EXPECT_EQ(screen.data().alertDaysText, "ستون");
        EXPECT_EQ(complianceDeadlinesTitle(screen.data().alertDaysText), "مواعيد تنتهي (ستون يوماً)");
        EXPECT_FALSE(screen.data().expiring.empty()) << "the window falls back to 60 days";
        if (language == std::string("ar")) EXPECT_TRUE(labelText(screen, "compliance-summary").endsWith(QStringLiteral(" بند يحتاج معالجة")));
        else EXPECT_FALSE(labelText(screen, "compliance-summary").contains(QStringLiteral("بند")));
        EXPECT_TRUE(screen.findChild<QWidget*>("compliance-findings"));
        screen.selectCheck("company_docs");
        screen.reload();
        ASSERT_TRUE(waitUntil([&] { return !screen.board().loading; }));
        EXPECT_EQ(screen.board().selected()->key, "company_docs") << "the selection is kept by key";
        complianceShot(screen, std::string("hr-compliance-board-") + language);
    }
    complianceLanguage("ar");
}

TEST(HrComplianceScreenView, ACleanFileAndAFailedLoad) {
    HrCompany s;
    HrComplianceScreen clean(s.context());
    clean.show();
    ASSERT_TRUE(waitUntil([&] { return !clean.board().loading; }));
    EXPECT_EQ(labelText(clean, "compliance-summary"), QStringLiteral("لا مخالفات"));
    EXPECT_FALSE(clean.board().selected());

    HrContext closed = s.context();
    closed.gateway.reset();
    HrComplianceScreen failed(closed);
    failed.show();
    ASSERT_TRUE(waitUntil([&] { return !failed.board().loading; }));
    EXPECT_EQ(failed.loadError(), "لا يوجد اتصال بقاعدة البيانات");
    EXPECT_TRUE(failed.findChild<QWidget*>("load-error"));
    EstablishmentDocumentsScreen docs(closed);
    ASSERT_TRUE(waitUntil([&] { return docs.loaded(); }));
    EXPECT_EQ(docs.loadError(), "لا يوجد اتصال بقاعدة البيانات");
}

TEST(EstablishmentDocumentsScreenView, ListSelectionAndAttachments) {
    HrCompany s;
    const std::int64_t gone = s.addBranch("9", "فرع قديم");
    CompanyDocument a;
    a.kind = "cr";
    a.branch_id = gone;
    a.expiry_date = "2025-06-10";
    saveCompanyDoc(s.context(), a);
    s.db().execute("DELETE FROM branches WHERE id = ?", {gone});
    CompanyDocument b;
    b.kind = "zakat_cert";
    saveCompanyDoc(s.context(), b);
    s.addFile("company_doc", *a.id);
    EstablishmentDocumentsScreen screen(s.context());
    screen.resize(1100, 520);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.loaded(); }));
    ASSERT_EQ(screen.documents().size(), 2u);
    EXPECT_EQ(screen.documents()[0].id, b.id) << "no expiry date first";
    EXPECT_TRUE(anyLabelIs(screen, QStringLiteral("المنشأة كلها")));
    EXPECT_FALSE(screen.selectedId());
    screen.selectDocument(*a.id);
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("company-files-%1").arg(*a.id)));
    // The reload's answer must be shown before the delete: it rebuilds the list under the confirmation.
    screen.reload();
    ASSERT_TRUE(waitUntil([&] { return !screen.loading(); }));
    ASSERT_EQ(screen.selectedId(), a.id);
    ASSERT_TRUE(screen.findChild<WeightedTable*>("company-docs-table"));
    // Deleting through the confirmation takes the document and its file.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
    });
    screen.deleteSelected();
    ASSERT_TRUE(waitUntil([&] { return screen.documents().size() == 1u && !screen.loading(); }));
    EXPECT_FALSE(screen.selectedId());
    EXPECT_EQ(s.count("hr_files"), 0);
}

TEST(GovReconciliationScreenView, ImportToggleAndWriteInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        complianceLanguage(language);
        HrCompany s;
        const std::int64_t ali = s.addEmployee({.code = "1", .name = "علي", .idNumber = "1000000008"});
        s.db().execute("UPDATE hr_employees SET gosi_wage = 5000 WHERE id = ?", {ali});
        s.addEmployee({.code = "2", .name = "عمر", .idNumber = "1000000016"});
        testing::TempFolder folder;
        const std::string path = folder.file("gosi.csv");
        std::ofstream(path) << "\"رقم الهوية / الإقامة\",الاسم,رقم المشترك,الأجر الخاضع,تاريخ الالتحاق\n"
                               "١٠٠٠٠٠٠٠٠٨,Ali,55501,\"5,000.40\",2024-09-01\n2999999999,\"Omar; Ali\",1,1,2024-01-01\n";
        const GovReportPicker previous = setGovReportPicker([path](QWidget*) { return std::optional<std::filesystem::path>(path); });
        GovReconciliationScreen screen(s.context());
        screen.resize(1200, 640);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return !screen.loading(); }));
        EXPECT_EQ(screen.readiness().size(), 2u);
        complianceShot(screen, std::string("gov-readiness-") + language);
        screen.setTab(1);
        screen.importReport();
        ASSERT_TRUE(waitUntil([&] { return !screen.importing(); }));
        ASSERT_TRUE(screen.result());
        EXPECT_EQ(screen.result()->differences.size(), 1u);
        EXPECT_EQ(screen.result()->absent.size(), 1u);
        EXPECT_EQ(screen.result()->withoutFile, std::vector<std::string>{"2999999999 Omar; Ali"});
        EXPECT_TRUE(labelText(screen, "report-summary").startsWith(QStringLiteral("gosi.csv — ")));
        screen.toggleLine(true, 0);  // the absent employee: chosen now
        EXPECT_TRUE(screen.result()->absent[0].selected);
        complianceShot(screen, std::string("gov-reconciliation-") + language);
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
        });
        screen.applyFixes();
        ASSERT_TRUE(waitUntil([&] { return !screen.result(); }));
        ASSERT_TRUE(waitUntil([&] { return s.count("audit_log", "action = 'hr_gov_sync'") == 2; }));
        EXPECT_EQ(s.count("hr_employees", "gosi_status = 'registered' AND gosi_no = '55501'"), 1);
        EXPECT_EQ(s.count("hr_employees", "gosi_status = 'none'"), 1);
        setGovReportPicker(previous);
        // The fixes' write is followed by a reload on a worker: it ends before the screen and the company it
        // reads go, or it reads a freed company (seen as a heap corruption on a loaded machine).
        testing::settleBackground();
    }
    complianceLanguage("ar");
}

TEST(GovernmentBodiesTabView, FourCards) {
    HrCompany s;
    const std::int64_t id = s.addEmployee({.code = "1", .name = "سالم", .idNumber = "2000000006", .nationality = "EG"});
    s.db().execute("UPDATE hr_employees SET id_type = 'iqama' WHERE id = ?", {id});
    GovernmentBodiesTab tab(s.context(), id, QColor("#3F51B5"));
    tab.resize(1000, 400);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.loaded(); }));
    ASSERT_EQ(tab.entries().size(), 4u);
    for (const char* key : {"gosi", "qiwa", "mudad", "muqeem"}) EXPECT_TRUE(tab.findChild<QWidget*>(QStringLiteral("gov-card-") + key)) << key;
    EXPECT_EQ(tab.entries()[3].reference, "2000000006");
    complianceShot(tab, "gov-file-tab-ar");
}

}  // namespace
}  // namespace tesvar
