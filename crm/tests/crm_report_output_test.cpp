// The CRM reports as the report viewer shows, exports and prints them: the sections, the totals row over
// summed columns only, the patients' workbook (text cells only, owner-only file, no name or mobile in the
// program's messages) and a printout read back from its PDF.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

#include "core/files/xlsx_reader.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "crm/reports/crm_reports.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "ui/widgets/report_viewer.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Keeps the event loop turning while it polls, because results from worker threads reach the
// widgets through that loop. The limit is generous: 1,200,000 rounds of at least 1 ms come to 20
// minutes or more. The condition is asked once more at the end, so the caller learns whether it
// was met or time ran out.
bool crmOutputWait(const std::function<bool()>& done) {
    for (int i = 0; i < 1200000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The order matters: a worker may still queue a delivery while it finishes, so the pool must be
// idle before the pending deliveries are counted down to zero. The last pass handles events that
// those deliveries themselves posted.
void crmOutputSettle() {
    WorkerPool::shared().waitIdle();
    crmOutputWait([] { return UiDelivery::pending() == 0; });
    QCoreApplication::processEvents();
}

// Qt takes a plain function as its message handler, which cannot capture anything, so the recorded
// messages live at namespace level. The lock is needed because Qt calls the handler on whichever
// thread writes the message.
std::vector<std::string> crmMessages;
std::mutex crmMessagesLock;
void crmRecordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(crmMessagesLock);
    crmMessages.push_back(text.toStdString());
}

// Grants every right and fixes today's date, so the results depend neither on a user's rights nor
// on the day the tests run.
CrmReportEnv crmOutputEnv() {
    return {.allowed = [](std::string_view) { return true; }, .today = [] { return std::string("2025-06-15"); }};
}

// The reference points into the caller's vector, so that vector must be a named object that
// outlives it. A missing key throws, as there is no report to refer to.
const DatasetReport& crmReportByKey(const std::vector<DatasetReport>& reports, const std::string& key) {
    for (const DatasetReport& r : reports)
        if (r.key == key) return r;
    throw std::runtime_error("no report " + key);
}

TEST(CrmReportOutput, SectionsAndTheTotalsRowOverSummedColumnsOnly) {
    const std::vector<DatasetReport> reports = crmReports(crmOutputEnv());
    std::vector<std::pair<std::string, std::size_t>> sections;
    for (const ReportSection& s : reportSections(reports)) sections.emplace_back(s.name, s.reports.size());
    EXPECT_EQ(sections, (std::vector<std::pair<std::string, std::size_t>>{
                            {"المبيعات", 4}, {"التسويق", 2}, {"الاستبقاء", 5}, {"الرضا والولاء", 3}}));

    const DatasetReport& funnel = crmReportByKey(reports, "funnel");
    // Two made-up rows in the funnel's column order: source, five counts from leads to visited,
    // the lost count, the conversion percentage and the hours to first contact. No database is
    // needed, since the totals are worked out from the rows alone.
    const DatasetRows rows = {{Value("سناب"), 3, 2, 1, 1, 1, 0, 33.3, 2.0}, {Value("جوجل"), 1, 1, 1, 0, 0, 1, 0.0, Value()}};
    const std::optional<std::vector<Value>> totals = reportTotalsRow(funnel, rows);
    ASSERT_TRUE(totals);
    EXPECT_EQ((*totals)[0].toText(), "الإجمالي");
    // 3 + 1 leads give 4, and 0 + 1 lost give 1 further down. Adding 33.3 and 0.0 would give a
    // percentage that describes neither source, so that cell stays null, as does the one for the
    // hours.
    EXPECT_DOUBLE_EQ(toDoubleOrZero((*totals)[1]), 4);
    EXPECT_DOUBLE_EQ(toDoubleOrZero((*totals)[6]), 1);
    EXPECT_TRUE((*totals)[7].isNull()) << "a percentage is not added up";
    EXPECT_TRUE((*totals)[8].isNull());
}

TEST(CrmReportOutput, EveryTitleColumnAndLabelHasEnglish) {
    // These words appear inside cells, not in titles or label tables, so the loops below would not
    // collect them.
    std::vector<std::string> texts = {std::string(kCrmReportsTitle), "غير محدد", "بلا طبيب", "استدعاء", "نعم", "لا"};
    for (const DatasetReport& r : crmReports(crmOutputEnv())) {
        texts.push_back(r.title);
        texts.push_back(r.section);
        for (const DatasetColumn& c : r.columns) texts.push_back(c.title);
    }
    for (auto table : {crmReportComplaintCategories(), crmReportLostReasons(), crmReportAppointmentSources(),
                       crmReportChannels(), crmReportWeekdays()})
        for (const auto& [code, label] : table) texts.push_back(std::string(label));
    for (const std::string& text : texts) {
        // The check demands a translation that differs from the source text, which an abbreviation
        // that stays the same could not meet.
        if (text == "NPS") continue;  // already English
        const std::string english = translateToEnglish(text);
        EXPECT_TRUE(english != text && !english.empty()) << text;
    }
}

// Runs the whole path of an export: load in the viewer, write the workbook, settle, print, then
// read the file back from disk. The patient's name begins with "=", which a spreadsheet would take
// for a formula if it were not written as text.
TEST(CrmReportOutput, ThePatientsWorkbookHoldsTextsOnlyAndOnlyItsOwnerReadsIt) {
    CrmCompany c;
    const std::int64_t p = c.addNamedPatient("=HYPERLINK(\"x\")", "0559876543");
    c.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, 1, '2025-06-03', 'done')", {p});
    // The bill gives the patient an amount within June, so the sheet has figures as well as a name
    // to be checked for the text type.
    c.db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross) VALUES (1, ?, '2025-06-03', 250)", {p});
    testing::TempFolder folder;
    const std::string path = folder.file("ltv.xlsx");
    std::shared_ptr<DataGateway> gateway = c.crmContext().gateway;
    std::vector<TabularReportPrintout> printed;
    const DatasetReports reports = crmReports(crmOutputEnv());
    // The save path comes from a lambda instead of a dialog, and printing just stores the
    // printout. Both lambdas refer to locals declared before the viewer, which therefore outlive
    // it.
    ReportViewerServices services{.prepareLoad = datasetLoadPreparer(reports, [gateway] { return gateway; }),
                                  .askSavePath = [&path](QWidget*, const std::string&) -> std::optional<std::string> { return path; },
                                  .writeExcel = {},
                                  .printReport = [&printed](QWidget*, const TabularReportPrintout& p) { printed.push_back(p); },
                                  .today = [] { return std::string("2025-06-15"); }};
    {
        std::lock_guard lock(crmMessagesLock);
        crmMessages.clear();
    }
    // Installed before the viewer is built, so messages from building, loading, exporting and
    // printing are all recorded. The earlier handler is put back before the results are checked.
    const QtMessageHandler previous = qInstallMessageHandler(crmRecordMessage);
    DatasetReportViewer viewer(datasetViews(reports), std::string(kCrmReportsTitle), QColor(0x6A, 0x4C, 0x93), services);
    viewer.selectReport("ltv");
    viewer.setFrom("2025-06-01");
    viewer.setTo("2025-06-30");
    viewer.load();
    // Loading runs in the background. Waiting for canExport() as well as for the end of loading
    // means a load that ended without exportable rows does not pass.
    ASSERT_TRUE(crmOutputWait([&] { return !viewer.state().loading() && viewer.state().canExport(); }));
    viewer.exportToExcel();
    ASSERT_TRUE(crmOutputWait([&] { return std::filesystem::exists(path); }));
    // The file may exist before its writer is done, so its mode and content are read only after
    // the workers and their deliveries have finished.
    crmOutputSettle();
    viewer.print();
    qInstallMessageHandler(previous);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    XlsxWorkbook book(std::string(std::istreambuf_iterator<char>(in), {}));
    bool sawName = false;
    for (const auto& row : book.readSheet(0))
        for (const XlsxCell& cell : row) {
            if (cell.kind == XlsxCell::Kind::empty) continue;
            // Amounts and dates must be text too, so a numeric cell fails here just as a formula
            // would.
            EXPECT_EQ(cell.kind, XlsxCell::Kind::text) << cell.text;
            // The name has to come back exactly as stored, without an added quote or a removed
            // "=".
            sawName = sawName || cell.text == "=HYPERLINK(\"x\")";
        }
    EXPECT_TRUE(sawName);
    ASSERT_EQ(printed.size(), 1u);
    std::lock_guard lock(crmMessagesLock);
    for (const std::string& message : crmMessages) {
        // Neither part of the patient's identity may reach the log, whichever step wrote the
        // message.
        EXPECT_EQ(message.find("HYPERLINK"), std::string::npos) << message;
        EXPECT_EQ(message.find("0559876543"), std::string::npos) << message;
    }
}

TEST(CrmReportOutput, APrintoutReadsBackFromItsPdf) {
    CrmCompany c;
    c.db().execute("INSERT INTO crm_complaints (category, subject, opened_at, status) VALUES ('wait', 'x', '2025-06-02T09:00:00', 'open')");
    const std::vector<DatasetReport> reports = crmReports(crmOutputEnv());
    const DatasetReport& complaints = crmReportByKey(reports, "complaints");
    // The loader is called directly on the database, without the viewer or the engine, as this
    // test is about the printout.
    const DatasetRows rows = complaints.loader(c.db(), "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 1u);
    QWidget host;
    host.show();
    PrintPreviewDialog* preview =
        printTabularReport(&host, datasetPrintout(complaints, rows, "2025-06-01", "2025-06-30"), ReportPrintEnv{});
    ASSERT_TRUE(preview);
    testing::TempFolder folder;
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "complaints.pdf"));
    // The stored code is 'wait', so finding its Arabic label shows that the printout carries the
    // translated cell. The totals label checked next shows that the totals row is printed as well.
    EXPECT_TRUE(testing::pdfTextHas(text, "طول الانتظار"));
    EXPECT_TRUE(testing::pdfTextHas(text, "الإجمالي"));
    // The caller disposes of the preview here, while its host widget is still alive.
    delete preview;
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(CrmReportOutput, Pictures) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    // Without the folder variable the test is reported as skipped, so an ordinary run writes no
    // pictures.
    if (!dir) GTEST_SKIP() << "pictures only on request";
    CrmCompany c;
    const char* sources[] = {"سناب شات", "جوجل", "انستغرام"};
    const char* stages[] = {"new", "contacted", "interested", "booked", "visited", "lost", "visited", "booked"};
    // With 3 sources and 8 stage entries, 24 leads pair each source with each entry exactly once,
    // so every source gets 8 leads: two booked, two visited, one lost and three at earlier stages.
    for (int i = 0; i < 24; ++i) {
        // The WHERE NOT EXISTS keeps one row per source name, although each name comes round eight
        // times.
        const std::int64_t source =
            c.db().execute("INSERT INTO crm_sources (name, monthly_cost) SELECT ?, 300 WHERE NOT EXISTS "
                           "(SELECT 1 FROM crm_sources WHERE name = ?)",
                           {sources[i % 3], sources[i % 3]});
        (void)source;
        // The day runs from 1 to 9, which keeps the date valid behind the fixed "0". The first
        // contact on 10 June at noon is later than all of them, so no waiting time is negative.
        const std::int64_t lead = c.addLead({.receivedAt = "2025-06-0" + std::to_string(1 + i % 9) + "T09:00:00",
                                             .stage = stages[i % 8]});
        c.db().execute("UPDATE leads SET source_id = (SELECT id FROM crm_sources WHERE name = ?), "
                       "first_contact_at = '2025-06-10T12:00:00' WHERE id = ?",
                       {sources[i % 3], lead});
    }
    std::shared_ptr<DataGateway> gateway = c.crmContext().gateway;
    for (const std::string language : {"ar", "en"}) {
        // The language is set before the reports and the viewer are built, because the title is
        // translated at that moment.
        setUiLanguage(language);
        const DatasetReports reports = crmReports(crmOutputEnv());
        ReportViewerServices services{.prepareLoad = datasetLoadPreparer(reports, [gateway] { return gateway; }),
                                      .askSavePath = {},
                                      .writeExcel = {},
                                      .printReport = {},
                                      .today = [] { return std::string("2025-06-15"); }};
        DatasetReportViewer viewer(datasetViews(reports), tr(std::string(kCrmReportsTitle)), QColor(0x6A, 0x4C, 0x93),
                                   services);
        viewer.setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        viewer.resize(1300, 700);
        viewer.show();
        // Nothing here calls load() or picks a report: the viewer has to start on its own, and the
        // picture shows the first report of the set, the funnel.
        ASSERT_TRUE(crmOutputWait([&] { return !viewer.state().loading() && viewer.state().rows(); }));
        crmOutputSettle();
        viewer.grab().save(QString::fromStdString(std::string(dir) + "/crm-report-funnel-" + language + ".png"));
    }
    // The language outlives this test, and others compare Arabic text, so Arabic is put back.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
