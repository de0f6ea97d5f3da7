// The clinic dashboard on a real company file: one day with visits of every status and type, appointments,
// patients, bills, orders, samples, reports, prescriptions, claims and leads, every figure against its hand
// value; the first of a month and an empty day; a failing query failing the load; the groups and tiles each
// set of rights sees; the grid and bar sizes; and what stays on screen after a failed load.
#include <gtest/gtest.h>

#include <set>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/reports/clinic_dashboard.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// The day 2025-06-15 of two doctors; the comments give what each row adds to the figures.
struct DashboardDay {
    // Rows go in from parents to children, because later inserts need the ids that earlier ones
    // returned: doctors, patient and coverage first, then visits, then the orders, samples, bills
    // and prescriptions that hang on those visits. Most groups also hold rows that must be left
    // out, so a query that drops one of its filters gives a number different from the expected
    // one.
    DashboardDay() {
        DataGateway& db = file.db();
        amal = file.addDoctor({.name = "د. أمل"});
        basel = file.addDoctor({.name = "د. باسل"});
        // Returns the result of the insert, which the fixture uses as the id of the new row. The
        // counter is raised before use, so the four patients get the file numbers F1 to F4 and
        // never share one.
        const auto patient = [&](const std::string& created, int active) {
            return db.execute("INSERT INTO patients (file_no, name, created_at, is_active) VALUES (?, 'مريض', ?, ?)",
                              {"F" + std::to_string(++files), created, active});
        };
        p1 = patient("2025-06-15T08:00:00.000", 1);  // patients, today, month
        patient("2025-06-03T10:00:00.000", 1);       // patients, month
        patient("2025-05-20T10:00:00.000", 1);       // patients
        patient("2025-06-15T09:00:00.000", 0);       // inactive: nowhere
        const std::int64_t payer = file.addPayer({});
        coverage = file.addCoverage({.patientId = p1, .payerId = payer});

        // An insured visit stores the coverage id and another stores null. v1 and v5 are the
        // insured ones that count, which gives the figure insured = 2.
        const auto visit = [&](std::int64_t doctor, const std::string& date, const std::string& status, const std::string& type,
                               bool insured = false) {
            return db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status, visit_type, coverage_id) VALUES (?, ?, ?, ?, ?, ?)",
                              {p1, doctor, date, status, type, insured ? Value(coverage) : Value()});
        };
        // v1 to v6 are the six visits that count. By status they are two waiting (v1, v6), two
        // with the doctor (v2 in progress, v3 paused), one to bill (v4) and one billed (v5). By
        // type they are four new (v1, v4, v5, v6), one follow-up (v2) and one emergency (v3).
        v1 = visit(amal, kDay, "waiting", "new", true);
        v2 = visit(amal, kDay, "in_progress", "follow_up");
        v3 = visit(amal, kDay, "paused", "emergency");
        v4 = visit(amal, kDay, "done", "new");
        v5 = visit(basel, kDay, "billed", "new", true);
        v6 = visit(basel, kDay, "waiting", "new");
        v7 = visit(basel, kDay, "cancelled", "new");         // cancelled: nowhere
        v8 = visit(basel, kDay, "in_progress", "physio");    // physiotherapy: nowhere
        v9 = visit(amal, kDay, "done", "inpatient");         // inpatient: nowhere
        visit(amal, kDay, "done", "surgery");                // surgery: nowhere
        // Three visits on the day before, one of them cancelled, so the week's trend must show 2
        // for 2025-06-14. None of them may reach the figures of the day itself.
        visit(amal, "2025-06-14", "done", "new");
        visit(basel, "2025-06-14", "billed", "follow_up");
        visit(basel, "2025-06-14", "cancelled", "new");
        visit(amal, "2025-06-09", "done", "new");            // the oldest day of the week
        visit(amal, "2025-06-08", "done", "new");            // before the week

        // The one time given serves as both start and end, since no figure here depends on how
        // long an appointment lasts.
        const auto appointment = [&](const std::string& date, const std::string& status, const std::string& time) {
            db.execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) VALUES (?, ?, ?, ?, ?, ?)",
                       {p1, amal, date, time, time, status});
        };
        // Of the five appointments of the day the cancelled one drops out, leaving appts = 4. The
        // two still booked give appts_pending = 2 and the missed one gives no_show = 1. The
        // booking of the day before must change none of these.
        appointment(kDay, "booked", "09:00");
        appointment(kDay, "booked", "09:20");
        appointment(kDay, "cancelled", "09:40");
        appointment(kDay, "no_show", "10:00");
        appointment(kDay, "arrived", "10:20");
        appointment("2025-06-14", "booked", "09:00");

        // The lab and radiology services cost nothing and their orders are priced at 0, so the
        // orders added below for the pending counts cannot move the unbilled sum.
        const std::int64_t consult = file.addService({.code = "CON", .price = 200});
        const std::int64_t lab = file.addService({.code = "LAB", .category = "lab", .price = 0});
        const std::int64_t rad = file.addService({.code = "RAD", .category = "radiology", .price = 0});
        // Returns the new order's id, so that a sample or a report can be attached in the same
        // statement. An order whose result is dropped is one that has no sample or report.
        const auto order = [&](std::int64_t visitId, std::int64_t service, double qty, double price, const std::string& status) {
            return db.execute("INSERT INTO visit_orders (visit_id, service_id, qty, unit_price, status) VALUES (?, ?, ?, ?, ?)",
                              {visitId, service, qty, price, status});
        };
        // Unbilled is quantity times price over orders still in status ordered: 2 x 50 + 1 x 200 =
        // 300. The prices of the four rows that stay out differ from one another, so a wrong total
        // hints at which row slipped in.
        order(v1, consult, 2, 50, "ordered");      // unbilled 100
        order(v4, consult, 1, 200, "ordered");     // unbilled 200
        order(v5, consult, 1, 230, "billed");
        order(v2, consult, 1, 40, "cancelled");
        order(v7, consult, 1, 75, "ordered");      // a cancelled visit
        order(v8, consult, 1, 1500, "ordered");    // a physiotherapy visit
        const auto sample = [&](std::int64_t orderId, std::int64_t visitId, const std::string& status) {
            db.execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, ?, ?)",
                       {orderId, visitId, "S" + std::to_string(orderId), status});
        };
        // Lab orders count as pending without a sample, or with one that is pending or collected:
        // v2, v6 and v8 make lab_pending = 3. A verified or rejected sample, a cancelled order and
        // a cancelled visit each take an order out.
        order(v2, lab, 1, 0, "ordered");                                 // lab: no sample yet
        sample(order(v4, lab, 1, 0, "ordered"), v4, "verified");
        sample(order(v6, lab, 1, 0, "ordered"), v6, "pending");          // lab
        order(v7, lab, 1, 0, "ordered");
        order(v1, lab, 1, 0, "cancelled");
        sample(order(v9, lab, 1, 0, "ordered"), v9, "rejected");
        sample(order(v8, lab, 1, 0, "ordered"), v8, "collected");        // lab: any visit type
        const auto report = [&](std::int64_t orderId, std::int64_t visitId, const std::string& status) {
            db.execute("INSERT INTO rad_reports (order_id, visit_id, status) VALUES (?, ?, ?)", {orderId, visitId, status});
        };
        // A draft report leaves the order pending just as a missing one does, so v3 and v1 make
        // rad_pending = 2, while the verified report of v4 closes its order.
        report(order(v3, rad, 1, 0, "ordered"), v3, "draft");            // radiology
        report(order(v4, rad, 1, 0, "ordered"), v4, "verified");
        order(v1, rad, 1, 0, "ordered");                                 // radiology: no report yet

        // Open and partly dispensed prescriptions both count, so v1 and v2 make rx_open = 2. v3 is
        // already dispensed, and v7 is open but belongs to a cancelled visit.
        for (const auto& [visitId, status] : std::vector<std::pair<std::int64_t, std::string>>{
                 {v1, "open"}, {v2, "partial"}, {v3, "dispensed"}, {v7, "open"}})
            db.execute("INSERT INTO prescriptions (visit_id, status) VALUES (?, ?)", {visitId, status});

        // The 20 paid here is the single payment in the data and the source of cash_today = 20.
        // The invoice must exist before the bills, because the bill of v5 stores its id.
        const std::int64_t invoice =
            db.execute("INSERT INTO invoices (doc_no, kind, doc_date, paid_amount) VALUES ('S-1', 'sale', ?, 20)", {kDay});
        // The invoice id is optional: a bill without one stores null in patient_invoice_id.
        const auto bill = [&](std::int64_t visitId, const std::string& date, double gross, double payer, std::optional<std::int64_t> inv,
                              const std::string& status) {
            db.execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, payer_share, patient_invoice_id, status) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {visitId, p1, date, gross, payer, Value(inv), status});
        };
        // Income of the day is 230 + 150 = 380, and the month adds the 100 of 2025-06-01 to reach
        // 480. The cancelled 999 would stand out in either sum, and the bill of 2025-05-31 lies
        // one day outside the month. The payer's part of the day is the 184 of the first bill.
        bill(v5, kDay, 230, 184, invoice, "posted");
        bill(v8, kDay, 150, 0, std::nullopt, "posted");       // money counts a physiotherapy bill too
        bill(v4, kDay, 999, 999, std::nullopt, "cancelled");
        bill(v4, "2025-06-01", 100, 0, std::nullopt, "posted");
        bill(v4, "2025-05-31", 50, 0, std::nullopt, "posted");

        // Draft and ready claims are the two not yet sent, giving claims_open = 2. The two
        // rejected ones have a figure of their own, and the paid one belongs to neither.
        for (const std::string status : {"draft", "ready", "rejected", "rejected", "paid"})
            file.addClaim({.coverageId = coverage, .status = status});
        // The two new leads give leads_new = 2; the one already contacted no longer counts.
        for (const std::string status : {"new", "new", "contacted"})
            db.execute("INSERT INTO leads (received_at, name, mobile, status) VALUES ('2025-06-15 08:00', 'زائر', '0500000000', ?)",
                       {status});
    }

    static constexpr const char* kDay = "2025-06-15";
    // The company file lives inside the struct, so a test that builds its own DashboardDay can
    // drop tables without disturbing the others.
    HealthCompany file;
    std::int64_t amal = 0, basel = 0, p1 = 0, coverage = 0, v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0, v7 = 0, v8 = 0, v9 = 0;
    int files = 0;
};

// The doctor's id is passed here, which is what adds the three figures starting with my_. Amal has
// v1 to v4, so my_visits = 4, with v1 waiting and v4 done; the visits in progress and paused are
// in the total alone.
TEST(ClinicDashboard, EveryFigureOfTheDayEqualsItsHandValue) {
    DashboardDay day;
    const ClinicDashboardData data = computeClinicDashboard(day.file.db(), DashboardDay::kDay, day.amal);
    const std::map<std::string, double> expected{
        {"visits", 6},        {"waiting", 2},        {"with_doctor", 2},    {"to_bill", 1},         {"billed", 1},
        {"v_new", 4},         {"v_follow", 1},       {"v_er", 1},           {"insured", 2},         {"appts", 4},
        {"appts_pending", 2}, {"no_show", 1},        {"patients", 3},       {"patients_today", 1},  {"patients_month", 2},
        {"rev_today", 380},   {"rev_month", 480},    {"payer_today", 184},  {"cash_today", 20},     {"unbilled", 300},
        {"lab_pending", 3},   {"rad_pending", 2},    {"rx_open", 2},        {"claims_open", 2},     {"claims_rejected", 2},
        {"leads_new", 2},     {"my_visits", 4},      {"my_waiting", 1},     {"my_done", 1},
    };
    // The whole map is compared, so a figure that is missing, or a new one without an expected
    // value, fails the test as well as a wrong number. Whoever adds a figure must add it to the
    // map above.
    EXPECT_EQ(data.figures, expected);
    // The numbers after the name are visits, waiting and finished. Basel's finished visit is v5,
    // which is billed, so billed counts as finished here. His cancelled and physiotherapy visits
    // are left out, which is why he has 2 and not 4.
    EXPECT_EQ(data.doctors, (std::vector<ClinicDoctorOfDay>{{"د. أمل", 4, 1, 1}, {"د. باسل", 2, 1, 1}}));
    // The trend is seven consecutive days ending on the day asked for, oldest first, and days
    // without visits stay in it with 0. The visit of 2025-06-08 is one day too old, and the 15th
    // shows 6 because the same visits are left out as in the figures.
    EXPECT_EQ(data.trend, (std::vector<ClinicTrendDay>{{"2025-06-09", 1},
                                                       {"2025-06-10", 0},
                                                       {"2025-06-11", 0},
                                                       {"2025-06-12", 0},
                                                       {"2025-06-13", 0},
                                                       {"2025-06-14", 2},
                                                       {"2025-06-15", 6}}));

    // Without a doctor there are no own figures; on the first of the month the month is that day.
    const ClinicDashboardData first = computeClinicDashboard(day.file.db(), "2025-06-01");
    // The key is absent rather than 0, so a caller can tell a user without a doctor from a doctor
    // without visits.
    EXPECT_EQ(first.figures.count("my_visits"), 0u);
    EXPECT_EQ(first.figure("rev_today"), 100);
    // The bills of 2025-06-15 are already in the file but do not count, so the month runs from its
    // first day to the day asked for and not to its end. The 50 of 2025-05-31 stays out on the
    // other side.
    EXPECT_EQ(first.figure("rev_month"), 100);

    // A day with no rows still gives a full result: counts of 0, no doctor lines, and a week of
    // seven zero days starting six days earlier, on 2025-07-14.
    const ClinicDashboardData quiet = computeClinicDashboard(day.file.db(), "2025-07-20");
    EXPECT_EQ(quiet.figure("visits"), 0);
    EXPECT_TRUE(quiet.doctors.empty());
    // An assertion rather than an expectation, because the next check calls front(), which must
    // not run on an empty list.
    ASSERT_EQ(quiet.trend.size(), 7u);
    EXPECT_EQ(quiet.trend.front().day, "2025-07-14");
    for (const ClinicTrendDay& d : quiet.trend) EXPECT_EQ(d.visits, 0) << d.day;
}

TEST(ClinicDashboard, AFailingQueryFailsTheWholeLoad) {
    DashboardDay day;
    // No rights are passed to the computation, so leads are read for whoever asks, and a missing
    // table must throw instead of leaving the other figures with a gap.
    day.file.db().execute("DROP TABLE leads");
    EXPECT_ANY_THROW(computeClinicDashboard(day.file.db(), DashboardDay::kDay));
}

// A failed load keeps the last figures with the reason, so a lost connection never reads as an empty day.
TEST(ClinicDashboard, AFailedLoadKeepsTheLastFiguresWithItsReason) {
    // A new state counts as loading until its first result, good or bad. A failure before any
    // success ends the loading but leaves the data empty, so there are no figures to mistake for
    // real ones.
    ClinicDashboardState state;
    EXPECT_TRUE(state.loading());
    state.failed("انقطع الاتصال");
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.data().has_value());
    EXPECT_EQ(state.errorText(), "تعذّر تحميل لوحة العيادة: انقطع الاتصال");

    ClinicDashboardData data;
    data.figures["visits"] = 6;
    // The second argument is the flag that myList() returns. A success also clears the error text
    // left by the failure before it.
    state.loaded(data, true);
    EXPECT_TRUE(state.errorText().empty());
    // A failure after a success changes the error text alone: both the figures and the myList flag
    // must survive it.
    state.failed("انقطع الاتصال");
    ASSERT_TRUE(state.data().has_value());
    EXPECT_EQ(state.data()->figure("visits"), 6);
    EXPECT_TRUE(state.myList());
    EXPECT_EQ(state.errorText(), "تعذّر تحميل لوحة العيادة: انقطع الاتصال");
    // The next success replaces everything, including the flag, so an old doctor's list cannot
    // linger.
    state.loaded({}, false);
    EXPECT_FALSE(state.myList());
    EXPECT_TRUE(state.errorText().empty());
}

TEST(ClinicDashboard, EachSetOfRightsSeesItsGroupsAndTiles) {
    struct Case {
        std::set<std::string> rights;
        bool insuranceOn = false, myList = false;
        // Title and tile count are joined into one string, such as "المرضى 3", so that one
        // comparison covers the groups, their order and their sizes.
        std::vector<std::string> groups;  // title and number of tiles
        bool doctorsAndWeek = false;
    };
    // The rows come in contrasting pairs. The doctor's right needs a list of one's own, the claims
    // right needs insurance switched on, and billing alone sees 2 income tiles where reports sees
    // 4. In the last row four rights add one tile each to a shared group.
    const std::vector<Case> cases{
        {{}, false, false, {}, false},
        {{"clinic.doctor"}, false, true, {"قائمتي اليوم 3"}, false},
        {{"clinic.doctor"}, false, false, {}, false},
        {{"clinic.reception"}, false, false, {"العيادات اليوم 8", "المرضى 3"}, true},
        {{"clinic.billing"}, false, false, {"الفوترة والدخل 2"}, false},
        {{"clinic.reports"}, false, false, {"العيادات اليوم 8", "المرضى 3", "الفوترة والدخل 4"}, true},
        {{"ins.claims"}, false, false, {}, false},
        {{"ins.claims"}, true, false, {"الأقسام والمتابعة 2"}, false},
        {{"clinic.lab", "clinic.radiology", "clinic.pharmacy", "clinic.leads"}, false, false, {"الأقسام والمتابعة 4"}, false},
    };
    for (const Case& c : cases) {
        // The key is copied into a string because a plain std::set of strings cannot be searched
        // with a string_view.
        const auto has = [&](std::string_view key) { return c.rights.count(std::string(key)) > 0; };
        std::vector<std::string> groups;
        for (const ClinicTileGroup& g : clinicDashboardGroups({has, c.insuranceOn, c.myList}))
            groups.push_back(g.title + " " + std::to_string(g.tiles.size()));
        const std::string name = c.rights.empty() ? "none" : *c.rights.begin();
        EXPECT_EQ(groups, c.groups) << name;
        EXPECT_EQ(clinicDashboardShowsDoctorsAndWeek(has), c.doctorsAndWeek) << name;
        // Visibility depends on the rights alone, not on insurance or a linked doctor. The panel
        // can therefore be visible with no groups in it, as for ins.claims while insurance is off.
        EXPECT_EQ(clinicDashboardVisible(has), !c.rights.empty()) << name;
    }

    // A tile opens its page only with the page's own right.
    const auto opens = [](std::set<std::string> rights, const std::string& label) {
        const auto has = [&](std::string_view key) { return rights.count(std::string(key)) > 0; };
        // Insurance and the doctor's own list are both switched on, so whether a tile appears
        // depends on the rights alone.
        for (const ClinicTileGroup& g : clinicDashboardGroups({has, true, true}))
            for (const ClinicTile& t : g.tiles)
                if (t.label == label) return t.opens;
        // A marker that differs from an empty page name, so that a tile the user cannot see is not
        // confused with one that is shown but opens nothing.
        return std::string("<hidden>");
    };
    EXPECT_EQ(opens({"clinic.reception"}, "زيارات اليوم"), "العيادات/الاستقبال");
    EXPECT_EQ(opens({"clinic.reports"}, "زيارات اليوم"), "");
    EXPECT_EQ(opens({"clinic.reception"}, "مواعيد اليوم"), "");
    EXPECT_EQ(opens({"clinic.appointments"}, "مواعيد اليوم"), "العيادات/المواعيد");
    // Billing is enough to see this tile, but the page behind it belongs to the reception, so the
    // tile stays inert until that right is added as well.
    EXPECT_EQ(opens({"clinic.billing"}, "بانتظار الفاتورة"), "");
    EXPECT_EQ(opens({"clinic.billing", "clinic.reception"}, "بانتظار الفاتورة"), "العيادات/الاستقبال");
    EXPECT_EQ(opens({"clinic.reports"}, "دخل اليوم"), "العيادات/تقارير العيادات");
    EXPECT_EQ(opens({"clinic.billing"}, "دخل اليوم"), "<hidden>");
    EXPECT_EQ(opens({"clinic.doctor"}, "مرضاي اليوم"), "العيادات/شاشة الطبيب");
    EXPECT_EQ(opens({"ins.claims"}, "مطالبات لم تُرسل"), "التأمين الطبي/المطالبات والموافقات");
}

TEST(ClinicDashboard, TilesGridAndBarsAreSizedAsDrawn) {
    // The values fit one column per 220 pixels, rounded down and held between 1 and 6: 219 would
    // give 0 and becomes 1, 660 gives 3, and 3000 would give 13 but stops at 6.
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{100, 1}, {219, 1}, {440, 2}, {660, 3}, {1500, 6}, {3000, 6}})
        EXPECT_EQ(clinicDashboardColumns(width), columns) << width;
    EXPECT_FALSE(clinicDashboardSideBySide(820));
    EXPECT_TRUE(clinicDashboardSideBySide(821));
    // The height is 4 plus 96 times the day's share of the busiest day, so 2 of 6 gives 4 + 32 =
    // 36. A week without visits must give the base height of 4 and not divide by its maximum of 0.
    EXPECT_DOUBLE_EQ(clinicWeekBarHeight(0, 0), 4);
    EXPECT_DOUBLE_EQ(clinicWeekBarHeight(6, 6), 100);
    EXPECT_DOUBLE_EQ(clinicWeekBarHeight(2, 6), 36);

    DashboardDay day;
    const ClinicDashboardData data = computeClinicDashboard(day.file.db(), DashboardDay::kDay);
    const auto text = [&](const std::string& label) {
        // Grants every right and turns insurance on, but leaves the doctor's own list off, which
        // is why the last check finds that tile hidden.
        const auto has = [](std::string_view) { return true; };
        for (const ClinicTileGroup& g : clinicDashboardGroups({has, true, false}))
            for (const ClinicTile& t : g.tiles)
                if (t.label == label) return clinicTileValueText(t, data);
        return std::string("<hidden>");
    };
    // One tile joins three figures: v_new, v_follow and v_er. Money goes through formatAmount,
    // while counts are written as whole numbers.
    EXPECT_EQ(text("جديدة / مراجعة / طارئة"), "4 / 1 / 1");
    EXPECT_EQ(text("دخل اليوم"), formatAmount(380.0));
    EXPECT_EQ(text("إجمالي المرضى"), "3");
    EXPECT_EQ(text("زيارات اليوم"), "6");
    EXPECT_EQ(text("مرضاي اليوم"), "<hidden>");
}

}  // namespace
}  // namespace tesvar
