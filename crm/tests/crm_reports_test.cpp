// The CRM reports on a real company file with clinic, lead, care and campaign rows written directly: the
// catalogue, the right, each report's cases and the label tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "crm/reports/crm_reports.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

// The CRM company with the clinic and campaign rows the reports read.
class CrmReportCompany : public testing::CrmCompany {
public:
    std::int64_t doctor(const std::string& name) { return addDoctor({.name = name}); }
    // Mobiles are built from a counter, 0510000000, then 0510000001 and so on: always ten digits
    // and never shared by two patients of one company. The default creation date lies before the
    // 2025 periods, so a patient counts as newly created there only when a test says so. A missing
    // source is stored as NULL.
    std::int64_t patient(const std::string& name, const std::string& createdAt = "2024-01-01T08:00:00",
                         std::optional<std::int64_t> sourceId = std::nullopt) {
        const std::int64_t id = addNamedPatient(name, "05" + std::to_string(10000000 + nextMobile_++));
        db().execute("UPDATE patients SET created_at = ?, source_id = ? WHERE id = ?", {createdAt, sourceId, id});
        return id;
    }
    // The status defaults to "done"; a test that needs a visit the reports must ignore passes
    // "cancelled".
    std::int64_t visit(std::int64_t patientId, std::int64_t doctorId, const std::string& date,
                       const std::string& status = "done") {
        return db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, ?)",
                            {patientId, doctorId, date, status});
    }
    std::int64_t appointment(std::int64_t patientId, std::int64_t doctorId, const std::string& date,
                             const std::string& status, const std::string& source = "desk") {
        return db().execute(
            "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status, source) "
            "VALUES (?, ?, ?, '09:00', '09:20', ?, ?)",
            {patientId, doctorId, date, status, source});
    }
    // The bill is tied to no visit, as visit_id is 0, so the reports can reach it only through its
    // patient and date.
    std::int64_t bill(std::int64_t patientId, const std::string& date, double gross, const std::string& status = "posted") {
        return db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, status) VALUES (0, ?, ?, ?, ?)",
                            {patientId, date, gross, status});
    }
    std::int64_t source(const std::string& name, double monthlyCost = 0) {
        return db().execute("INSERT INTO crm_sources (name, monthly_cost) VALUES (?, ?)", {name, monthlyCost});
    }
    // The sending time is stored whatever the status is, so a draft can carry a date inside the
    // period and must be left out because of its status alone.
    std::int64_t campaign(const std::string& name, const std::string& status, const std::string& sentAt, double cost,
                          std::optional<std::int64_t> sourceId = std::nullopt, const std::string& channel = "whatsapp") {
        return db().execute(
            "INSERT INTO crm_campaigns (name, channel, status, sent_at, cost, source_id) VALUES (?, ?, ?, ?, ?, ?)",
            {name, channel, status, sentAt, cost, sourceId});
    }
    // A booked recipient gets both an appointment id and the responded mark. The id is a fixed 1
    // and no appointment is created for it. The mobile is the same for all recipients, so a count
    // by distinct mobile would come out too low.
    void recipient(std::int64_t campaignId, const std::string& status, double revenue, bool booked = false) {
        db().execute(
            "INSERT INTO crm_campaign_recipients (campaign_id, mobile, status, revenue, appointment_id, responded) "
            "VALUES (?, '0500000000', ?, ?, ?, ?)",
            {campaignId, status, revenue, booked ? Value(1) : Value(), booked ? 1 : 0});
    }
    std::int64_t lead(const std::string& receivedAt, const std::string& stage, std::optional<std::string> firstContact = {},
                      std::optional<std::int64_t> assignedTo = {}) {
        const std::int64_t id = addLead({.receivedAt = receivedAt, .stage = stage});
        // Both columns are written in every case, so a lead without a first contact or a user has
        // NULL there, whatever addLead stored.
        db().execute("UPDATE leads SET first_contact_at = ?, assigned_to = ? WHERE id = ?", {firstContact, assignedTo, id});
        return id;
    }

    // Grants one right by name. A loader that asked for another right would be refused in every
    // test that uses run(), so the name of the right is checked along with the figures. The flag
    // is copied into the lambda, so an environment keeps the answer it was made with.
    CrmReportEnv env(bool allowed = true) const {
        return {.allowed = [allowed](std::string_view right) { return allowed && right == "crm.reports"; },
                .today = [] { return std::string("2025-06-15"); }};
    }
    // Builds the whole catalogue anew for each call and runs the loader directly, with the check
    // of the right included. An unknown key is recorded as a failure and gives no rows, so the
    // size check that usually follows stops the test before a cell is read.
    DatasetRows run(const std::string& key, const std::string& from, const std::string& to) {
        for (const DatasetReport& report : crmReports(env()))
            if (report.key == key) return report.loader(db(), from, to);
        ADD_FAILURE() << "no report " << key;
        return {};
    }

private:
    int nextMobile_ = 0;
};

// The conversion falls back to zero, so a zero from here does not prove that the cell holds a
// number. Cells that must be empty are therefore tested with isNull().
double num(const Value& v) { return toDoubleOrZero(v); }

TEST(CrmReports, FourteenReportsInTheirSectionsAndOrder) {
    // An environment without any functions is enough to list the reports: the right and today's
    // date are needed when a report is loaded, not when the catalogue is built.
    const std::vector<DatasetReport> reports = crmReports({});
    std::vector<std::string> keys;
    for (const DatasetReport& r : reports) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"funnel", "source_roi", "staff", "lost_reasons", "campaigns",
                                              "new_vs_returning", "lapsed", "recalls", "no_show", "cohort", "ltv",
                                              "nps", "complaints", "loyalty"}));
    // Collects each section the first time it turns up, so the expected list also fixes the order
    // in which the sections appear.
    std::vector<std::string> sections;
    for (const DatasetReport& r : reports)
        if (std::find(sections.begin(), sections.end(), r.section) == sections.end()) sections.push_back(r.section);
    EXPECT_EQ(sections, (std::vector<std::string>{"المبيعات", "التسويق", "الاستبقاء", "الرضا والولاء"}));
    EXPECT_EQ(reports[6].title, "المرضى المنقطعون (لا زيارة منذ ١٨٠ يوماً حتى نهاية الفترة)");
}

// Writes at least one row of each kind the reports read, then runs the whole catalogue three ways:
// over the busy month, over a far empty month and without the right.
TEST(CrmReports, EveryReportRunsOnAFullFileAndIsRefusedWithoutTheRight) {
    CrmReportCompany c;
    const std::int64_t src = c.source("سناب", 300);
    const std::int64_t doc = c.doctor("د. ليلى");
    const std::int64_t p = c.patient("سارة", "2025-06-02T10:00:00", src);
    c.visit(p, doc, "2025-06-03");
    c.bill(p, "2025-06-03", 200);
    c.appointment(p, doc, "2025-06-03", "no_show");
    c.lead("2025-06-04T09:00:00", "lost");
    c.addLoyalty(p, 20, "invoice", "2025-06-03T10:00:00");
    c.addComplaint("تأخير", "open", "2025-06-05T10:00:00", "2025-06-06T10:00:00", p);
    c.addFeedback(p, 9, "2025-06-05T10:00:00");
    c.addTaskRow({.dueDate = "2025-06-10", .kind = "recall", .patientId = p});
    c.recipient(c.campaign("صيف", "sent", "2025-06-01T10:00:00", 100), "sent", 50);
    for (const DatasetReport& report : crmReports(c.env())) {
        const DatasetRows rows = report.loader(c.db(), "2025-06-01", "2025-06-30");
        // A row has no column names of its own, so a loader that returned one cell too many or too
        // few would put figures under the wrong titles.
        for (const DatasetRow& row : rows) EXPECT_EQ(row.size(), report.columns.size()) << report.key;
        // Three reports may have rows in 2030. A source with a monthly cost goes on costing money,
        // a patient last seen in June 2025 has lapsed by then, and overdue tasks are measured
        // against today, not against the period.
        EXPECT_TRUE(report.loader(c.db(), "2030-01-01", "2030-01-31").empty() || report.key == "source_roi" ||
                    report.key == "lapsed" || report.key == "staff")
            << report.key;
    }
    // The catalogue can still be built without the right; the refusal comes from the loader. The
    // same data is used as above, so a missing row cannot be what stops the report.
    for (const DatasetReport& report : crmReports(c.env(false)))
        EXPECT_THROW(report.loader(c.db(), "2025-06-01", "2025-06-30"), BusinessRuleError) << report.key;
}

TEST(CrmReports, SourceReturnCountsTheDaysOfThePeriod) {
    CrmReportCompany c;
    // Three sources cover three cases: a monthly cost and no activity, neither cost nor activity,
    // and a campaign cost with a paying patient.
    const std::int64_t monthly = c.source("إعلانات الطرق", 300);
    c.source("بلا نشاط", 0);
    const std::int64_t paid = c.source("انستغرام", 0);
    const std::int64_t p = c.patient("منى", "2025-06-15T11:00:00", paid);
    c.bill(p, "2025-06-15", 1500);
    // Counting this bill would raise the revenue from 1500 to 2499, and counting the draft
    // campaign below would raise the cost from 1000 to 6000.
    c.bill(p, "2025-06-15", 999, "cancelled");
    c.campaign("حملة", "sent", "2025-06-15T09:00:00", 1000, paid);
    c.campaign("مسودة", "draft", "2025-06-15T09:00:00", 5000, paid);
    struct Case {
        std::string from, to;
        double monthlyCost;
    };
    // The monthly cost follows the number of days: 300 / 30 * 1 = 10 for a single day and 300 for
    // thirty. The other source's figures are the same in both periods, since all its activity
    // falls on 15 June.
    for (const Case& k : std::vector<Case>{{"2025-06-15", "2025-06-15", 10.0}, {"2025-06-01", "2025-06-30", 300.0}}) {
        const DatasetRows rows = c.run("source_roi", k.from, k.to);
        ASSERT_EQ(rows.size(), 2u) << k.from << ": the idle source is left out";
        EXPECT_EQ(rows[0][0].toText(), "إعلانات الطرق");
        EXPECT_DOUBLE_EQ(num(rows[0][4]), k.monthlyCost);
        EXPECT_TRUE(rows[0][5].isNull()) << "no leads: no cost per lead";
        EXPECT_TRUE(rows[0][6].isNull());
        // Money was spent and nothing came in: (0 - cost) / cost is -100 percent, whatever the
        // cost is.
        EXPECT_DOUBLE_EQ(num(rows[0][8]), -100.0);
        EXPECT_EQ(rows[1][0].toText(), "انستغرام");
        EXPECT_EQ(num(rows[1][3]), 1);
        // A campaign's cost counts in full in the period it was sent in, even if that is a single
        // day.
        EXPECT_DOUBLE_EQ(num(rows[1][4]), 1000.0);
        EXPECT_DOUBLE_EQ(num(rows[1][6]), 1000.0);
        EXPECT_DOUBLE_EQ(num(rows[1][7]), 1500.0);
        // (1500 - 1000) / 1000 gives 50 percent. One new patient for 1000 gives the 1000 per
        // patient above.
        EXPECT_DOUBLE_EQ(num(rows[1][8]), 50.0);
    }
    // Both end days count, so a single day is 1. February 2024 has 29 days, plus 1 March makes 30.
    // An end one day before the start gives 0.
    EXPECT_EQ(periodDayCount("2025-06-15", "2025-06-15"), 1);
    EXPECT_EQ(periodDayCount("2024-02-01", "2024-03-01"), 30);
    EXPECT_EQ(periodDayCount("2025-06-16", "2025-06-15"), 0);
    (void)monthly;
}

TEST(CrmReports, StaffListsAUserWithOnlyOverdueTasks) {
    CrmReportCompany c;
    // Three users, two rows: this one has no leads and no overdue task in the report, so he must
    // not be listed at all.
    const std::int64_t idle = c.addUser("idle", "خامل");
    const std::int64_t late = c.addUser("late", "متأخر");
    const std::int64_t busy = c.addUser("busy", "");
    // The environment's today is 2025-06-15, so a task due on the 14th is one day late. That alone
    // must be enough to list its user.
    c.addTaskRow({.dueDate = "2025-06-14", .assignedTo = late});
    c.addTaskRow({.dueDate = "2025-06-15", .assignedTo = idle});  // due today: not overdue
    c.lead("2025-06-10T08:00:00", "visited", "2025-06-10T10:00:00", busy);
    // This lead was never contacted. It counts among the two leads but must not enter the average
    // waiting time, which stays at the 2 hours of the other one.
    c.lead("2025-06-10T08:00:00", "new", std::nullopt, busy);
    const DatasetRows rows = c.run("staff", "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toText(), "busy") << "the user name stands in for an empty full name";
    EXPECT_EQ(num(rows[0][1]), 2);
    EXPECT_EQ(num(rows[0][2]), 1);
    // The hours come from a difference between two times, so a tiny rounding error is allowed.
    EXPECT_NEAR(num(rows[0][3]), 2.0, 1e-6);
    EXPECT_DOUBLE_EQ(num(rows[0][5]), 50.0);
    EXPECT_EQ(rows[1][0].toText(), "متأخر");
    EXPECT_EQ(num(rows[1][1]), 0);
    // Without leads there is nothing to count or average, so these cells are null and not zero. A
    // zero for the hours would read as an instant answer.
    EXPECT_TRUE(rows[1][2].isNull());
    EXPECT_TRUE(rows[1][3].isNull());
    EXPECT_TRUE(rows[1][4].isNull());
    EXPECT_EQ(num(rows[1][5]), 0);
    EXPECT_EQ(num(rows[1][7]), 1);
}

TEST(CrmReports, FunnelCountsABookedLeadNeverContactedAsContacted) {
    CrmReportCompany c;
    // A stage implies the ones before it: this lead has no contact time but is booked, so it
    // counts as contacted and interested too. The next one is the reverse case, still "new" but
    // contacted because it has a contact time.
    c.lead("2025-06-10T08:00:00", "booked");
    c.lead("2025-06-10T08:00:00", "new", "2025-06-10T09:00:00");
    // Received in the last second of the period and contacted in July. The receiving date decides
    // whether a lead belongs to the period, so the later contact still counts.
    c.lead("2025-06-30T23:59:59", "visited", "2025-07-01T01:59:59");
    c.lead("2025-07-01T00:00:00", "visited");  // the day after the period
    const DatasetRows rows = c.run("funnel", "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 1u);
    // source, leads, contacted, interested, booked, visited, lost, conversion, hours
    EXPECT_EQ(rows[0][0].toText(), "غير محدد");
    const std::vector<double> counts = {num(rows[0][1]), num(rows[0][2]), num(rows[0][3]),
                                        num(rows[0][4]), num(rows[0][5]), num(rows[0][6])};
    // Three leads, all contacted; two of them interested and booked, one visited, none lost.
    EXPECT_EQ(counts, (std::vector<double>{3, 3, 2, 2, 1, 0}));
    // One visit out of three leads, left unrounded by the loader.
    EXPECT_DOUBLE_EQ(num(rows[0][7]), percentOf(1, 3));
    // Waits of 1 and 2 hours average 1.5. The booked lead has no contact time and is left out;
    // taken as zero it would pull the average down to 1.
    EXPECT_DOUBLE_EQ(num(rows[0][8]), 1.5);
}

// The stored times come in several forms: a bare date, a date with a time, and one with fractions
// of a second. As text, "2025-06-30T23:59:59.999" sorts after "2025-06-30", so a plain comparison
// with the last day would lose most of that day.
TEST(CrmReports, BoundRangesSelectTheRowsOfTheFirstTenCharacters) {
    CrmReportCompany c;
    for (const char* at : {"2025-05-31T23:59:59", "2025-06-01", "2025-06-01T00:00:00", "2025-06-15T12:00:00.123",
                           "2025-06-30T23:59:59.999", "2025-06-30", "2025-07-01T00:00:00", "2025-07-01"})
        c.lead(at, "new");
    // The four ranges should find 5, 2, 8 and 0 leads. The last one ends before it starts and must
    // find nothing.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"2025-06-01", "2025-06-30"}, {"2025-06-30", "2025-06-30"}, {"2025-05-31", "2025-07-01"}, {"2025-07-02", "2025-07-01"}}) {
        // Comparing the first ten characters is the plain meaning of the period, so this count is
        // the reference for the report.
        const std::int64_t named = queryInt(c.db(), "SELECT COUNT(*) FROM leads WHERE substr(received_at, 1, 10) BETWEEN ? AND ?", {from, to});
        const DatasetRows rows = c.run("funnel", from, to);
        // None of the leads has a source, so they share one row and its lead count is the total.
        // An empty range gives no row at all, which stands for zero.
        EXPECT_EQ(rows.empty() ? 0 : num(rows[0][1]), static_cast<double>(named)) << from << " " << to;
    }
}

TEST(CrmReports, NoShowsOfASourceAllCancelledAreZero) {
    CrmReportCompany c;
    const std::int64_t doc = c.doctor("د. أحمد");
    const std::int64_t p = c.patient("علي");
    // Both portal appointments are cancelled, so nobody failed to turn up: the rate is 0 and there
    // is no weekday to name.
    c.appointment(p, doc, "2025-06-02", "cancelled", "portal");
    c.appointment(p, doc, "2025-06-03", "cancelled", "portal");
    c.appointment(p, doc, "2025-06-09", "no_show", "kiosk");  // a Monday, a source outside the table
    c.appointment(p, doc, "2025-06-10", "done", "kiosk");
    const DatasetRows rows = c.run("no_show", "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 2u);
    // The order of the rows is not part of this test, so each one is recognised by its label. The
    // code "kiosk" has no label and shows as it is stored.
    for (const DatasetRow& r : rows) {
        if (r[1].toText() == "البوابة") {
            EXPECT_EQ(num(r[5]), 0);
            EXPECT_EQ(r[6].toText(), "—");
        } else {
            EXPECT_EQ(r[1].toText(), "kiosk");
            // One no-show out of two appointments is 50 percent. The no-show was on 9 June 2025,
            // which gives the Monday checked next.
            EXPECT_DOUBLE_EQ(num(r[5]), 50.0);
            EXPECT_EQ(r[6].toText(), "الإثنين");
        }
    }
}

TEST(CrmReports, LapsedCountsOnlyTheEndOfThePeriod) {
    CrmReportCompany c;
    const std::int64_t doc = c.doctor("د. نورة");
    struct Case {
        std::string name, lastVisit;
        bool listed;
    };
    // Counted from 17 December, there are 14 days left in that month, then 31 + 28 + 31 + 30 + 31
    // for January to May and 15 in June: 180. The limit itself is included, and one day less is
    // not a lapse.
    const std::vector<Case> cases = {{"مئة وثمانون", "2024-12-17", true},   // exactly 180 days before 2025-06-15
                                     {"مئة وتسعة وسبعون", "2024-12-18", false},
                                     {"أقدم", "2024-01-01", true}};
    for (const Case& k : cases) {
        const std::int64_t p = c.patient(k.name);
        c.visit(p, doc, k.lastVisit);
        c.visit(p, doc, "2025-06-01", "cancelled");  // a cancelled visit does not end the lapse
        // The patient away the longest gets the smallest bill, so sorting by money and sorting by
        // days away give different orders.
        c.bill(p, k.lastVisit, k.name == "أقدم" ? 50 : 500);
    }
    // The start of the period must not matter: the same end with starts more than five years apart
    // has to give the same two rows.
    for (const std::string& from : {"2025-06-15", "2020-01-01"}) {
        const DatasetRows rows = c.run("lapsed", from, "2025-06-15");
        ASSERT_EQ(rows.size(), 2u) << from;
        // The patient with 500 billed comes before the one with 50, although the second has been
        // away longer.
        EXPECT_EQ(rows[0][0].toText(), "مئة وثمانون");
        EXPECT_EQ(num(rows[0][4]), 180);
        // One visit, not two: the cancelled one in June is neither counted nor taken as the last
        // visit.
        EXPECT_EQ(num(rows[0][5]), 1);
        EXPECT_EQ(rows[0][7].toText(), "د. نورة");
        EXPECT_EQ(rows[0][8].toText(), "نعم");
        EXPECT_EQ(rows[1][0].toText(), "أقدم");
    }
}

TEST(CrmReports, SatisfactionLeavesOutMissingScoresAndUnansweredStars) {
    CrmReportCompany c;
    const std::int64_t doc = c.doctor("د. هدى");
    const std::int64_t p = c.patient("ريم");
    // One star value fills all four ratings, so their average is that same value and is easy to
    // predict. A missing doctor or score is stored as NULL.
    const auto feedback = [&](std::optional<std::int64_t> doctor, std::optional<int> nps, int stars) {
        c.db().execute("INSERT INTO crm_feedback (patient_id, doctor_id, nps, r_doctor, r_reception, r_wait, r_clean, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, '2025-06-10T10:00:00')",
                       {p, doctor, nps, stars, stars, stars, stars});
    };
    // No doctor and no score, but with stars: this answer must still get a row of its own under
    // the label for no doctor.
    feedback(std::nullopt, std::nullopt, 4);
    feedback(doc, 10, 4);
    feedback(doc, 6, 0);  // stars not answered
    const DatasetRows rows = c.run("nps", "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toText(), "د. هدى");
    EXPECT_EQ(num(rows[0][1]), 2);
    // The scores 10 and 6 cancel out, (1 - 1) / 2 = 0. This is a real result and must stay
    // distinct from the null below, where nobody gave a score.
    EXPECT_DOUBLE_EQ(num(rows[0][5]), 0.0);
    // Counting the unanswered stars as zeros would give (4 + 0) / 2 = 2.
    EXPECT_DOUBLE_EQ(num(rows[0][6]), 4.0) << "a 0 star is no answer";
    EXPECT_EQ(rows[1][0].toText(), "بلا طبيب");
    EXPECT_EQ(num(rows[1][1]), 0);
    EXPECT_TRUE(rows[1][5].isNull()) << "no scores: no NPS";
}

TEST(CrmReports, LoyaltyListsPatientsMovedInThePeriodWithTheirWholeBalance) {
    CrmReportCompany c;
    const std::int64_t moved = c.patient("خالد");
    const std::int64_t old = c.patient("قديم");
    // Earned long before the period: it belongs to the balance but not to what was earned in the
    // period.
    c.addLoyalty(moved, 100, "invoice", "2024-01-10T10:00:00");
    c.addLoyalty(moved, 40, "referral", "2025-06-05T10:00:00");
    c.addLoyalty(moved, -30, "redeem", "2025-06-06T10:00:00");
    c.addLoyalty(moved, -10, "expire", "2025-06-07T10:00:00");
    // This patient has a balance of 70 but no movement in June, so no row. The link below still
    // makes him count as a referral of the other patient.
    c.addLoyalty(old, 70, "invoice", "2024-02-10T10:00:00");
    c.db().execute("UPDATE patients SET referred_by = ? WHERE id = ?", {moved, old});
    const DatasetRows rows = c.run("loyalty", "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<double> figures = {num(rows[0][2]), num(rows[0][3]), num(rows[0][4]),
                                         num(rows[0][5]), num(rows[0][6]), num(rows[0][7])};
    // The June referral of 40 fills the first two figures. The 30 redeemed and 10 expired are
    // stored as negatives but shown as positive amounts. The balance covers all dates: 100 + 40 -
    // 30 - 10 = 100. The last figure is the one referred patient.
    EXPECT_EQ(figures, (std::vector<double>{40, 40, 30, 10, 100, 1}));
}

TEST(CrmReports, CodesOutsideTheLabelTablesShowAsStored) {
    CrmReportCompany c;
    c.db().execute("INSERT INTO crm_complaints (category, subject, opened_at, status) VALUES ('parking', 'x', '2025-06-02T09:00:00', 'open'), "
                   "('wait', 'y', '2025-06-02T09:00:00', 'open')");
    const std::int64_t a = c.lead("2025-06-02T09:00:00", "lost");
    const std::int64_t b = c.lead("2025-06-03T09:00:00", "lost");
    // This lead gets no reason at all, and it must appear under the label for "other", not as an
    // empty cell.
    c.lead("2025-06-04T09:00:00", "lost");
    c.db().execute("UPDATE leads SET lost_reason = 'weather' WHERE id = ?", {a});
    c.db().execute("UPDATE leads SET lost_reason = 'price' WHERE id = ?", {b});
    // The channel "email" stands for a code outside the table, and the zero cost and missing
    // recipients serve the checks at the end.
    c.campaign("بريد", "sent", "2025-06-02T09:00:00", 0, std::nullopt, "email");
    struct Case {
        std::string report;
        std::size_t column;
        std::vector<std::string> shown;
    };
    // Each list mixes codes with and without a label where the report allows it. Dropping the
    // unknown ones would hide rows from the totals, so they are expected as stored.
    for (const Case& k : std::vector<Case>{{"complaints", 0, {"parking", "طول الانتظار"}},
                                           {"lost_reasons", 0, {"أخرى", "السعر", "weather"}},
                                           {"campaigns", 1, {"email"}}}) {
        std::vector<std::string> shown;
        for (const DatasetRow& r : c.run(k.report, "2025-06-01", "2025-06-30")) shown.push_back(r[k.column].toText());
        // Both lists are sorted because the test is about the texts and not about the order in
        // which a report gives them.
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> expected = k.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << k.report;
    }
    const DatasetRows campaigns = c.run("campaigns", "2025-06-01", "2025-06-30");
    ASSERT_EQ(campaigns.size(), 1u);
    EXPECT_EQ(num(campaigns[0][3]), 0) << "a campaign without recipients still gives a row";
    // A rate over zero recipients has no meaning, so it is null while the count beside it is 0.
    EXPECT_TRUE(campaigns[0][4].isNull());
    EXPECT_TRUE(campaigns[0][11].isNull()) << "no cost: no return";
}

// A campaign whose messages all failed brought nobody, whatever its rows still hold from an earlier
// attribution; a message never tried neither. A delivered one counts as before.
TEST(CrmReports, CampaignResultsCountOnlyDeliveredMessages) {
    CrmReportCompany c;
    const std::int64_t failed = c.campaign("فشلت", "sent", "2025-06-02T09:00:00", 0, std::nullopt, "sms");
    // The row claims an appointment and 690 of revenue although its message failed, which is the
    // leftover state the report has to see through.
    c.recipient(failed, "failed", 690, true);
    c.recipient(failed, "failed", 690, true);
    const std::int64_t reached = c.campaign("وصلت", "sent", "2025-06-03T09:00:00", 0, std::nullopt, "sms");
    c.recipient(reached, "sent", 250, true);
    c.recipient(reached, "queued", 400, true);  // never tried: no moment it went out
    const DatasetRows rows = c.run("campaigns", "2025-06-01", "2025-06-30");
    ASSERT_EQ(rows.size(), 2u);
    // The rows are told apart by name, so the test does not depend on the order of the campaigns.
    const DatasetRow& r = rows[0][0].toText() == "وصلت" ? rows[0] : rows[1];
    const DatasetRow& f = rows[0][0].toText() == "وصلت" ? rows[1] : rows[0];
    // Two recipients, none delivered, two failed, and then nothing for responses, bookings and
    // revenue, although the rows hold 1380 in all.
    EXPECT_EQ((std::vector<double>{num(f[3]), num(f[4]), num(f[5]), num(f[6]), num(f[7]), num(f[9])}),
              (std::vector<double>{2, 0, 2, 0, 0, 0}));
    // The queued message counts as a recipient, which makes two, but not as delivered. Its 400 is
    // left out, so the revenue is 250 and not 650.
    EXPECT_EQ((std::vector<double>{num(r[3]), num(r[4]), num(r[6]), num(r[7]), num(r[9])}), (std::vector<double>{2, 1, 1, 1, 250}));
}

TEST(CrmReports, CohortsAndNewPatientsByMonth) {
    CrmReportCompany c;
    const std::int64_t doc = c.doctor("د. فهد");
    const std::int64_t src = c.source("جوجل");
    const std::int64_t back = c.patient("عائد", "2025-01-01T08:00:00", src);
    const std::int64_t once = c.patient("مرة", "2025-01-01T08:00:00", src);
    const std::int64_t earlier = c.patient("سابق");
    c.visit(back, doc, "2025-01-10");
    // This return visit lies after the period that is asked for. A cohort is chosen by the first
    // visit, and later months must still be searched for returns.
    c.visit(back, doc, "2025-03-10");
    c.visit(once, doc, "2025-01-20");
    // A first visit in November keeps this patient out of the January cohort, and makes the
    // January visit a returning one.
    c.visit(earlier, doc, "2024-11-01");
    c.visit(earlier, doc, "2025-01-05");
    const DatasetRows cohort = c.run("cohort", "2025-01-01", "2025-01-31");
    ASSERT_EQ(cohort.size(), 1u);
    EXPECT_EQ(cohort[0][0].toText(), "2025-01");
    EXPECT_EQ(num(cohort[0][1]), 2);
    // Two patients started in January and one of them came back in March, so 50 percent returned.
    EXPECT_DOUBLE_EQ(num(cohort[0][2]), 50.0);
    const DatasetRows months = c.run("new_vs_returning", "2025-01-01", "2025-01-31");
    ASSERT_EQ(months.size(), 1u);
    // In January two patients are new and one returns, three together. The patient who comes back
    // in March counts as new here, as that visit is outside the month.
    EXPECT_EQ(num(months[0][1]), 2);
    EXPECT_EQ(num(months[0][2]), 1);
    EXPECT_EQ(num(months[0][3]), 3);
    // Both new patients came through this source; the returning one has none.
    EXPECT_EQ(months[0][5].toText(), "جوجل");
}

// The set as the viewer gets it: lent by name, loaded through the engine on the open file, its figures as the
// Excel sheet writes them; no open file gives no load, and the right is still tested inside the load.
TEST(CrmReports, TheEngineLoadsTheLentSetOnTheOpenFile) {
    CrmReportCompany c;
    c.lead("2025-06-10T08:00:00", "booked");
    c.lead("2025-06-10T08:00:00", "new", "2025-06-10T09:00:00");
    c.lead("2025-06-30T23:59:59", "visited", "2025-07-01T01:59:59");
    bool allowed = true;
    // The set is lent as a function and not as a finished list, so the flag is read when the set
    // is asked for. Changing it later affects sets fetched after that, not those already built.
    addDatasetReportSet("crm-engine-test", [&c, &allowed] { return crmReports(c.env(allowed)); });
    // This form of shared_ptr holds the address without a share in its ownership, so releasing it
    // deletes nothing. It still tests as true, which is what marks a file as open.
    const std::shared_ptr<DataGateway> open(std::shared_ptr<DataGateway>{}, &c.db());  // not owned: the company keeps it
    std::shared_ptr<DataGateway> current = open;
    // The preparer asks for the current file through a reference, so the test can close and reopen
    // it by changing one variable.
    const auto prepare = datasetLoadPreparer(datasetReportSet("crm-engine-test"), [&current] { return current; });

    const DatasetLoad funnel = prepare("funnel");
    ASSERT_TRUE(funnel);
    const DatasetReports reports = datasetReportSet("crm-engine-test");
    ASSERT_EQ(reports.size(), 14u);
    // The engine's load supplies the rows and the sheet turns them into text. The funnel is first
    // in the set, so index 0 matches the key that was loaded.
    const DatasetExcelSheet sheet = datasetExcelSheet(reports[0], funnel("2025-06-01", "2025-06-30"), "2025-06-01", "2025-06-30");
    // source, leads, contacted, interested, booked, visited, lost, conversion %, hours to the first contact
    ASSERT_EQ(sheet.rows.size(), 1u);
    // These are the same three leads as in the funnel test. The sheet writes the conversion of one
    // in three with two decimals, while the loader itself gives the unrounded number.
    EXPECT_EQ(sheet.rows[0], (std::vector<std::string>{"غير محدد", "3", "3", "2", "2", "1", "0", "33.33", "1.5"}));
    // An unknown key still gives a load that can be called, and it returns no rows. That differs
    // from a missing file, where there is no load to call.
    EXPECT_TRUE(prepare("no-such-report")("2025-06-01", "2025-06-30").empty());

    current = nullptr;
    EXPECT_FALSE(prepare("funnel")) << "no open file: the viewer shows the no-database message";
    current = open;
    allowed = false;
    // The set has to be fetched again: the reports built earlier carry an environment that copied
    // the flag while it was still true.
    const auto refused = datasetLoadPreparer(datasetReportSet("crm-engine-test"), [&current] { return current; });
    // Preparing the load succeeds, since a file is open. The refusal comes when the load is run,
    // so the engine has to let the loader's exception through to the caller.
    EXPECT_THROW(refused("funnel")("2025-06-01", "2025-06-30"), BusinessRuleError);
    // Asking for a name nobody lent is not an error and simply gives an empty set.
    EXPECT_TRUE(datasetReportSet("never-lent").empty());
}

}  // namespace
}  // namespace tesvar
