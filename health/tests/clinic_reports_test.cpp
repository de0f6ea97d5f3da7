// The clinic reports: the catalogue as golden tables per group, and the worked figures on a real company
// file: the no-show and rejection rates, a claim at 23:59 of the last day, the 100 most frequent
// diagnoses, unknown codes and categories kept as stored, fractional pharmacy packs, and the visit counts
// agreeing with the dashboard.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/reports/clinic_dashboard.h"
#include "health/reports/clinic_reports.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Flattens a report into one comparable string: key, title, then each column as title:kind with "
// Σ" when it is summable. The comma after the last column stays, which is why the golden strings
// end in one. A column kind that is not in the map makes at() throw and so fails the test; a new
// kind has to be added here first.
std::string clinicReportShape(const DatasetReport& r) {
    static const std::map<DatasetColumnKind, std::string> kinds{{DatasetColumnKind::text, "text"},
                                                                {DatasetColumnKind::integer, "int"},
                                                                {DatasetColumnKind::money, "money"},
                                                                {DatasetColumnKind::pct, "pct"},
                                                                {DatasetColumnKind::hours, "hours"}};
    std::string out = r.key + "|" + r.title + "|";
    for (const DatasetColumn& c : r.columns) out += c.title + ":" + kinds.at(c.kind) + (c.summable ? " Σ" : "") + ",";
    return out;
}

TEST(ClinicReports, TheCatalogueHoldsTheElevenReportsInTheirGroups) {
    // Keyed by section, with the reports of a section in catalogue order. A map sorts its keys, so
    // comparing it says nothing about the order of the sections themselves; that is checked
    // separately below.
    const std::map<std::string, std::vector<std::string>> golden{
        {"طبي",
         {"visits_by_doctor|الزيارات حسب الطبيب|الطبيب:text,العيادة:text,الزيارات:int Σ,جديدة:int Σ,مراجعة:int Σ,طارئة:int Σ,"
          "تأمين:int Σ,متوسط مدة الكشف (دقيقة):hours,",
          "attendance|الالتزام بالمواعيد|الطبيب:text,المحجوزة:int Σ,حضر:int Σ,لم يحضر:int Σ,ملغى:int Σ,نسبة الغياب:pct,",
          "top_diagnoses|أكثر التشخيصات|الرمز:text,التشخيص:text,الزيارات:int Σ,رئيسي:int,"}},
        {"مالي",
         {"revenue_by_doctor|الإيراد ونسبة الطبيب|الطبيب:text,العيادة:text,الزيارات:int Σ,الإيراد قبل الضريبة:money Σ,"
          "على المرضى:money Σ,على الشركات:money Σ,نسبة الطبيب %:pct,حصة الطبيب:money Σ,",
          "revenue_by_category|الإيراد حسب نوع الخدمة|الفئة:text,العدد:int Σ,الإيراد قبل الضريبة:money Σ,على الشركات:money Σ,"}},
        {"تأمين",
         {"claims_by_payer|المطالبات حسب الشركة|الشركة:text,المطالبات:int Σ,المطالَب:money Σ,المقبول:money Σ,المدفوع:money Σ,"
          "مرفوضة:int Σ,نسبة الرفض بالقيمة:pct,",
          "claims_by_status|المطالبات حسب الحالة|الحالة:text,العدد:int Σ,المطالَب:money Σ,",
          "rejection_reasons|أسباب رفض البنود|الرمز:text,البنود:int Σ,القيمة:money Σ,"}},
        // The quantity is written out as text so a fraction of a pack is not rounded away.
        {"أقسام",
         {"lab_volume|المختبر: الحجم وزمن الإنجاز|التحليل:text,العينات:int Σ,معتمدة:int Σ,مرفوضة:int Σ,متوسط الإنجاز (ساعة):hours,"
          "نتائج غير طبيعية:int Σ,",
          "radiology_volume|الأشعة: الحجم وزمن الإنجاز|الفحص:text,الطلبات:int Σ,معتمدة:int Σ,متوسط الإنجاز (ساعة):hours,",
          "pharmacy_items|الصيدلية: المصروف حسب الصنف|الرمز:text,الصنف:text,الكمية:text,القيمة قبل الضريبة:money Σ,"
          "على المرضى:money Σ,على الشركات:money Σ,"}},
    };
    const std::vector<DatasetReport> catalogue = clinicReportCatalogue();
    ASSERT_EQ(catalogue.size(), 11u);
    std::map<std::string, std::vector<std::string>> shown;
    std::vector<std::string> order;
    for (const DatasetReport& r : catalogue) {
        shown[r.section].push_back(clinicReportShape(r));
        // A section is noted only when it differs from the one before it. A section whose reports
        // were split by another section would therefore appear twice in the list and fail the
        // comparison, even though the map had gathered them together.
        if (order.empty() || order.back() != r.section) order.push_back(r.section);
        EXPECT_TRUE(r.loader) << r.key;
    }
    EXPECT_EQ(shown, golden);
    EXPECT_EQ(order, (std::vector<std::string>{"طبي", "مالي", "تأمين", "أقسام"}));
}

// Pins the two percentage helpers apart from any database. Both leave undecided amounts to the
// caller and must give 0, not a division by zero, when nothing is left to decide.
TEST(ClinicReports, RatesAreComputedOnWhatWasLeftToDecide) {
    struct Case {
        double a, b, c, rate;
    };
    // The arguments are total, no-shows and cancelled. Cancelled ones leave the denominator: 2 /
    // (20 - 4) = 12.5%. With 5 booked and 5 cancelled the denominator is 0 and the rate is 0.
    for (const Case& c : std::vector<Case>{{20, 2, 4, 12.5}, {5, 0, 5, 0}, {0, 0, 0, 0}, {10, 3, 0, 30}})
        EXPECT_DOUBLE_EQ(clinicNoShowRate(c.a, c.b, c.c), c.rate) << c.a << "/" << c.b << "/" << c.c;
    // The share of the value not approved: (2070 - 1610) / 2070 = 460 / 2070, or 22.222%.
    EXPECT_NEAR(clinicRejectionRate(2070, 1610), 22.222, 0.001);
    EXPECT_DOUBLE_EQ(clinicRejectionRate(0, 0), 0);
}

// A company file with the people the report tests share, plus helpers to add visits and to run a
// report as text lines. One doctor has a clinic and a 30% commission; the other has no clinic, so
// his clinic cell comes out null. Each test builds its own instance, so rows added in one are not
// seen by another.
struct ReportsFile {
    ReportsFile() {
        DataGateway& db = file.db();
        clinic = file.addClinic("العظام");
        amal = file.addDoctor({.name = "د. أمل", .clinicId = clinic});
        basel = file.addDoctor({.name = "د. باسل"});
        db.execute("UPDATE doctors SET commission_rate = 30 WHERE id = ?", {amal});
        patient = file.addPatient("F-1");
        payer = file.addPayer({.name = "بوبا"});
        coverage = file.addCoverage({.patientId = patient, .payerId = payer});
    }
    // Adds a visit for the shared patient and returns its id, which bills, diagnoses and orders
    // then refer to. The defaults describe a finished new visit without times; such a visit counts
    // but gives the average duration nothing to work with.
    std::int64_t visit(std::int64_t doctor, const std::string& date, const std::string& status = "done",
                       const std::string& type = "new", std::optional<std::string> started = {}, std::optional<std::string> ended = {}) {
        return file.db().execute(
            "INSERT INTO visits (patient_id, doctor_id, visit_date, status, visit_type, started_at, ended_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {patient, doctor, date, status, type, Value(started), Value(ended)});
    }
    // Returns a reference into the catalogue member, valid as long as the fixture lives. An
    // unknown key throws, so a mistyped key fails the test instead of looking like an empty
    // report.
    const DatasetReport& report(const std::string& key) {
        for (const DatasetReport& r : catalogue)
            if (r.key == key) return r;
        throw std::runtime_error(key);
    }
    // Calls the report's loader directly, without the report engine, and joins each row with "|".
    // Cells are matched to columns by position, and at() throws if a row has more cells than the
    // report has columns. The default period is June 2025, which is why the tests put rows on 1
    // July to check that they are left out.
    std::vector<std::string> run(const std::string& key, const std::string& from = "2025-06-01", const std::string& to = "2025-06-30") {
        std::vector<std::string> lines;
        for (const DatasetRow& row : report(key).loader(file.db(), from, to)) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i)
                line += (i ? "|" : "") + formatReportCellForTest(report(key).columns.at(i).kind, row[i]);
            lines.push_back(line);
        }
        return lines;
    }
    // The cells as plain values: numbers trimmed, a null as "-".
    static std::string formatReportCellForTest(DatasetColumnKind kind, const Value& v) {
        if (v.isNull()) return "-";
        if (kind == DatasetColumnKind::text) return v.toText();
        // Works in whole tenths so the text does not depend on how doubles print: 22.222 becomes
        // 222 tenths, then 22 and 2, giving "22.2". When the tenth is 0 it is dropped, so 15.0
        // prints as "15". Text columns never reach this point.
        const double tenths = std::round(toDoubleOrZero(v) * 10);
        const auto whole = static_cast<long long>(tenths) / 10, part = static_cast<long long>(tenths) % 10;
        return std::to_string(whole) + (part ? "." + std::to_string(part < 0 ? -part : part) : "");
    }

    HealthCompany file;
    std::vector<DatasetReport> catalogue = clinicReportCatalogue();
    std::int64_t clinic = 0, amal = 0, basel = 0, patient = 0, payer = 0, coverage = 0;
};

// Checks which visits count and then how appointments turn into an attendance rate. Six visits are
// booked for the first doctor, but the cancelled, physio and surgery ones do not count as clinic
// visits, which leaves 3.
TEST(ClinicReports, VisitsAndAttendanceCountClinicVisitsAndTheRateOfWhatWasDue) {
    ReportsFile f;
    f.visit(f.amal, "2025-06-10", "done", "new", "2025-06-10T09:00:00.000", "2025-06-10T09:15:00.000");
    f.visit(f.amal, "2025-06-10", "in_progress", "follow_up", "2025-06-10T10:00:00.000");  // no end: not in the average
    f.visit(f.amal, "2025-06-10", "waiting", "emergency");
    f.visit(f.amal, "2025-06-10", "cancelled", "new");
    f.visit(f.amal, "2025-06-10", "in_progress", "physio");
    f.visit(f.amal, "2025-06-10", "done", "surgery");
    f.visit(f.basel, "2025-06-10", "billed", "new", "2025-06-10T09:00:00.000", "2025-06-10T09:30:00.000");
    f.visit(f.basel, "2025-07-01", "done", "new");
    // The cells after the clinic are visits, new, follow-up, emergency, insurance and average
    // minutes. The first doctor's average is 15 because only one of her counted visits has both
    // times. The second doctor's visit of 1 July is outside the period, so he has 1 visit of 30
    // minutes.
    EXPECT_EQ(f.run("visits_by_doctor"),
              (std::vector<std::string>{"د. أمل|العظام|3|1|1|1|0|15", "د. باسل|-|1|1|0|0|0|30"}));
    // One figure means one thing: the report's visits of a day are the dashboard's.
    EXPECT_EQ(computeClinicDashboard(f.file.db(), "2025-06-10").figure("visits"), 4);

    DataGateway& db = f.file.db();
    const auto appointments = [&](std::int64_t doctor, const std::string& status, int count) {
        // Static, so the number keeps rising across calls and no two appointments get the same
        // start time, whichever doctor they belong to.
        static int slot = 0;
        for (int i = 0; i < count; ++i, ++slot)
            db.execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) VALUES (?, ?, ?, ?, ?, ?)",
                       {f.patient, doctor, "2025-06-11", std::to_string(slot), std::to_string(slot), status});
    };
    appointments(f.amal, "arrived", 8);
    appointments(f.amal, "done", 2);
    appointments(f.amal, "booked", 4);
    appointments(f.amal, "cancelled", 4);
    appointments(f.amal, "no_show", 2);
    appointments(f.basel, "cancelled", 3);
    // First doctor: 8 + 2 + 4 + 4 + 2 = 20 booked, and arrived and done together make 10 attended.
    // The rate is 2 / (20 - 4) = 12.5%, so the 4 still only booked stay in the denominator. The
    // second doctor's 3 are all cancelled, which leaves nothing due and a rate of 0.
    EXPECT_EQ(f.run("attendance"), (std::vector<std::string>{"د. أمل|20|10|2|4|12.5", "د. باسل|3|0|0|3|0"}));
}

// Checks the limit of 100 rows, the order among ties, and that a code is reported with its stored
// text even when it is no real one.
TEST(ClinicReports, TopDiagnosesAreTheHundredMostFrequentWithUnknownCodesKept) {
    ReportsFile f;
    DataGateway& db = f.file.db();
    std::vector<std::int64_t> visits;
    for (int i = 0; i < 3; ++i) visits.push_back(f.visit(f.amal, "2025-06-12"));
    const std::int64_t cancelled = f.visit(f.amal, "2025-06-13", "cancelled");
    const auto diagnose = [&](std::int64_t visit, const std::string& code, int primary) {
        db.execute("INSERT INTO visit_diagnoses (visit_id, code_system, code, display, is_primary) VALUES (?, 'icd10am', ?, ?, ?)",
                   {visit, code, "تشخيص " + code, primary});
    };
    // Codes K000 to K100, once each on the first visit. Together with the unknown code they make
    // 102 countable codes, two more than the report may show.
    for (int i = 0; i < 101; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "K%03d", i);
        diagnose(visits[0], code, 0);
    }
    diagnose(visits[0], "ZZ.UNKNOWN", 0);
    diagnose(visits[1], "ZZ.UNKNOWN", 1);
    diagnose(visits[2], "ZZ.UNKNOWN", 1);
    diagnose(cancelled, "J06.9", 1);
    const std::vector<std::string> rows = f.run("top_diagnoses");
    ASSERT_EQ(rows.size(), 100u);
    // Found on three visits, primary on two of them, so it leads the list.
    EXPECT_EQ(rows.front(), "ZZ.UNKNOWN|تشخيص ZZ.UNKNOWN|3|2");
    // The codes used once follow in code order. The J06.9 of the cancelled visit would sort before
    // K000 if it were counted, so this line also shows that it is not.
    EXPECT_EQ(rows[1], "K000|تشخيص K000|1|0");
    // One row for the unknown code leaves 99 for the ties, K000 to K098; K099 and K100 fall off
    // the end.
    EXPECT_EQ(rows.back(), "K098|تشخيص K098|1|0");
    EXPECT_TRUE(f.run("top_diagnoses", "2025-06-13", "2025-06-13").empty()) << "a cancelled visit's diagnosis";
}

// Checks revenue by doctor and by category on the same four bills, of which two count: one is
// cancelled and one is dated in July.
TEST(ClinicReports, MoneyReportsCountEveryBillLineWithCategoriesAsStored) {
    ReportsFile f;
    DataGateway& db = f.file.db();
    const std::int64_t consult = f.file.addService({.code = "CON", .category = "consultation", .price = 200});
    const std::int64_t physio = f.file.addService({.code = "PT", .category = "physio", .price = 150});
    const std::int64_t genome = f.file.addService({.code = "GEN", .category = "genomics", .price = 300});
    // Each line is given as service, gross, payer's part and quantity. The patient's part is
    // computed as gross minus the payer's, so the two always add up to the gross.
    const auto bill = [&](std::int64_t visit, const std::string& date, const std::string& status,
                          const std::vector<std::tuple<std::int64_t, double, double, double>>& lines) {
        const std::int64_t id = db.execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, status) VALUES (?, ?, ?, ?)",
                                           {visit, f.patient, date, status});
        for (const auto& [service, gross, payer, qty] : lines)
            db.execute("INSERT INTO clinic_bill_lines (bill_id, service_id, qty, gross, payer_amount, patient_amount) VALUES (?, ?, ?, ?, ?, ?)",
                       {id, service, qty, gross, payer, gross - payer});
    };
    bill(f.visit(f.amal, "2025-06-05"), "2025-06-05", "posted", {{consult, 200, 160, 1}, {genome, 300, 0, 1}});
    bill(f.visit(f.amal, "2025-06-06", "billed", "physio"), "2025-06-06", "posted", {{physio, 1500, 0, 10}});
    bill(f.visit(f.basel, "2025-06-07"), "2025-06-07", "cancelled", {{consult, 200, 0, 1}});
    // The visit is in June but the bill is dated 1 July. It must stay out, which shows that the
    // period is applied to the bill's date and not to the visit's.
    bill(f.visit(f.basel, "2025-06-07"), "2025-07-01", "posted", {{consult, 200, 0, 1}});
    // Gross 200 + 300 + 1500 = 2000; patients 40 + 300 + 1500 = 1840; payers 160; and 30% of 2000
    // is the doctor's 600. Here the physio visit does count, unlike in the report of visits. The
    // second doctor has no row, as neither of his bills qualifies.
    EXPECT_EQ(f.run("revenue_by_doctor"), std::vector<std::string>{"د. أمل|العظام|2|2000|1840|160|30|600"});
    // Rows run from the highest gross down, and the count is the sum of quantities, hence 10 for a
    // single physio line. A category without a label, such as genomics, is shown as stored.
    EXPECT_EQ(f.run("revenue_by_category"),
              (std::vector<std::string>{"علاج طبيعي|10|1500|0", "genomics|1|300|0", "كشف واستشارة|1|200|160"}));
}

// Creation times carry a clock time while the period is given as bare dates, so the last day has
// to be taken in whole. The same claims then feed the reports by payer, by status and by rejection
// reason.
TEST(ClinicReports, ClaimsCountToTheLastMinuteOfTheLastDay) {
    ReportsFile f;
    DataGateway& db = f.file.db();
    const auto claim = [&](const std::string& status, double total, double vat, double approved, const std::string& created) {
        return db.execute(
            "INSERT INTO claims (patient_id, coverage_id, payer_id, status, total, vat, approved_total, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {f.patient, f.coverage, f.payer, status, total, vat, approved, created});
    };
    claim("accepted", 800, 120, 920, "2025-06-02T10:00:00.000");
    const std::int64_t partial = claim("partial", 1000, 150, 690, "2025-06-03T10:00:00.000");
    // These two sit on either side of the boundary: 23:59 on 30 June belongs to the period,
    // midnight of 1 July does not.
    claim("draft", 500, 0, 0, "2025-06-30T23:59:00.000");
    claim("draft", 700, 0, 0, "2025-07-01T00:00:00.000");
    // Claimed amounts include VAT: 920 + 1150 + 500 = 2570. The rejection rate leaves the draft's
    // 500 out, as nobody has decided on it: (2070 - 1610) / 2070 = 22.2%. A partly approved claim
    // does not add to the count of rejected ones, which stays 0.
    EXPECT_EQ(f.run("claims_by_payer"), std::vector<std::string>{"بوبا|3|2570|1610|0|0|22.2"});
    // The rows come in the order of the stored codes accepted, draft, partial, not by label or
    // amount. Amounts include VAT here too.
    EXPECT_EQ(f.run("claims_by_status"), (std::vector<std::string>{"مقبولة|1|920", "مسودة|1|500", "مقبولة جزئياً|1|1150"}));

    for (const auto& [reason, share, approved] : std::vector<std::tuple<Value, double, Value>>{
             {Value("CV-4"), 600, Value(200.0)}, {Value("CV-4"), 100, Value()}, {Value(), 250, Value(0.0)}, {Value("OK"), 200, Value(200.0)}})
        db.execute("INSERT INTO claim_items (claim_id, payer_share, approved_amount, reason_code) VALUES (?, ?, ?, ?)",
                   {partial, share, approved, reason});
    // The value is what was not approved. CV-4 gives (600 - 200) + 100 = 500, a null approval
    // counting as nothing approved. The item without a reason is listed under a dash, and the
    // fully approved one has no shortfall and makes no row.
    EXPECT_EQ(f.run("rejection_reasons"), (std::vector<std::string>{"CV-4|2|500", "—|1|250"}));
}

// Covers the laboratory, radiology and pharmacy reports in turn. The laboratory and radiology
// orders hang on one visit and are all created at 08:00, so turnaround hours can be read off the
// verification times.
TEST(ClinicReports, DepartmentVolumesAndFractionalPacks) {
    ReportsFile f;
    DataGateway& db = f.file.db();
    const std::int64_t cbc = f.file.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    const std::int64_t xray = f.file.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
    const std::int64_t visit = f.visit(f.amal, "2025-06-20");
    const auto order = [&](std::int64_t service, const std::string& status = "ordered") {
        return db.execute("INSERT INTO visit_orders (visit_id, service_id, status, created_at) VALUES (?, ?, ?, '2025-06-20T08:00:00.000')",
                          {visit, service, status});
    };
    // Makes a new order for each sample and builds the barcode from the order's id, so barcodes do
    // not repeat. The sample's id is returned so that a result can be attached to it.
    const auto sample = [&](const std::string& status, std::optional<std::string> verified) {
        const std::int64_t o = order(cbc);
        return db.execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status, collected_at, verified_at) VALUES (?, ?, ?, ?, ?, ?)",
                          {o, visit, "B" + std::to_string(o), status, "2025-06-20T08:00:00.000", Value(verified)});
    };
    const std::int64_t flagged = sample("verified", "2025-06-20T10:00:00.000");
    sample("verified", "2025-06-20T12:00:00.000");
    sample("rejected", std::nullopt);
    db.execute("INSERT INTO lab_tests (service_id, name) VALUES (?, 'Hb')", {cbc});
    // The test id 1 relies on the lab test inserted just above being the first in the file. The
    // flag is what makes the result count as abnormal.
    db.execute("INSERT INTO lab_results (sample_id, test_id, value, flag) VALUES (?, 1, '9', 'L')", {flagged});
    // Three samples, two verified and one rejected. The verified ones took 2 and 4 hours, an
    // average of 3; the rejected one has no verification time and does not enter it.
    EXPECT_EQ(f.run("lab_volume"), std::vector<std::string>{"صورة دم|3|2|1|3|1"});

    const std::int64_t r1 = order(xray);
    db.execute("INSERT INTO rad_reports (order_id, visit_id, status, verified_at) VALUES (?, ?, 'verified', '2025-06-20T14:00:00.000')",
               {r1, visit});
    order(xray);
    order(xray, "cancelled");
    // The cancelled order is not counted, which leaves 2. Only one has a verified report, 6 hours
    // after the order was created at 08:00; the order still waiting does not affect the average.
    EXPECT_EQ(f.run("radiology_volume"), std::vector<std::string>{"أشعة صدر|2|1|6"});

    const std::int64_t item = db.execute("INSERT INTO items (code, name) VALUES ('DRG-1', 'باراسيتامول')");
    const auto dispense = [&](const std::string& status, double qty, double gross) {
        const std::int64_t id =
            db.execute("INSERT INTO pharmacy_dispenses (dispense_date, status) VALUES ('2025-06-21', ?)", {status});
        db.execute("INSERT INTO pharmacy_dispense_lines (dispense_id, item_id, qty, gross, patient_amount, payer_amount) "
                   "VALUES (?, ?, ?, ?, ?, 0)",
                   {id, item, qty, gross, gross});
    };
    dispense("posted", 0.6, 12);
    dispense("cancelled", 1.5, 30);
    // Only the posted dispense counts. The quantity keeps its fraction, 0.6 of a pack, because
    // that column is text and goes through unrounded.
    EXPECT_EQ(f.run("pharmacy_items"), std::vector<std::string>{"DRG-1|باراسيتامول|0.6|12|12|0"});
}

// The clinic set through the engine as the viewer runs it: lent as "clinic", loaded on the open file, and the
// printout's rows and totals row of the visits by doctor.
TEST(ClinicReports, TheEngineLoadsTheClinicSetAndPrintsItsTotals) {
    ReportsFile f;
    f.visit(f.amal, "2025-06-10", "done", "new", "2025-06-10T09:00:00.000", "2025-06-10T09:15:00.000");
    f.visit(f.amal, "2025-06-10", "done", "follow_up", "2025-06-10T10:00:00.000", "2025-06-10T10:25:00.000");
    f.visit(f.amal, "2025-06-11", "cancelled", "new");
    f.visit(f.basel, "2025-06-12", "billed", "emergency", "2025-06-12T09:00:00.000", "2025-06-12T09:30:00.000");
    f.visit(f.basel, "2025-07-01", "done", "new");  // after the period
    // The set has to be registered under its name before it is looked up on the next line.
    addDatasetReportSet("clinic", [] { return clinicReportCatalogue(); });
    const DatasetReports reports = datasetReportSet("clinic");
    ASSERT_EQ(reports.size(), 11u);
    // The aliasing constructor with an empty owner gives a pointer to the fixture's gateway that
    // never deletes it. The fixture is declared first and so outlives every copy the loader keeps.
    const std::shared_ptr<DataGateway> open(std::shared_ptr<DataGateway>{}, &f.file.db());  // not owned
    const DatasetLoad load = datasetLoadPreparer(reports, [open] { return open; })("visits_by_doctor");
    ASSERT_TRUE(load);
    // Takes the first report by position while the rows were loaded by key, so the two agree only
    // as long as visits_by_doctor heads the catalogue.
    const TabularReportPrintout printout = datasetPrintout(reports[0], load("2025-06-01", "2025-06-30"), "2025-06-01", "2025-06-30");
    EXPECT_EQ(printout.title, "الزيارات حسب الطبيب");
    // doctor, clinic, visits, new, follow-up, emergency, insurance, minutes per visit
    EXPECT_EQ(printout.rows, (std::vector<std::vector<std::string>>{{"د. أمل", "العظام", "2", "1", "1", "0", "0", "20.0"},
                                                                    {"د. باسل", "", "1", "0", "0", "1", "0", "30.0"}}));
    ASSERT_TRUE(printout.totals);
    // Only summable columns get a total: 2 + 1 = 3 visits. The average minutes stay blank, since
    // adding 20 and 30 would mean nothing.
    EXPECT_EQ(*printout.totals, (std::vector<std::string>{"الإجمالي", "", "3", "1", "1", "1", "0", ""}));
    EXPECT_EQ(datasetViews(reports)[0].columns.size(), printout.columns.size());
}

}  // namespace
}  // namespace tesvar
