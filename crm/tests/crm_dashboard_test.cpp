// The CRM dashboard's figures, funnel and load on a real company file (today 2025-06-15 10:30).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "crm/dashboard/crm_dashboard.h"
#include "crm/leads/lead_pipeline.h"
#include "crm/store/crm_records.h"
#include "crm/testing/crm_fixture.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_computer.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Sets the stage a second time with a direct update, so the row holds exactly the given text, even
// an empty stage or one outside the pipeline. Leaving out the first contact gives a lead that
// counts as uncontacted.
std::int64_t dashboardLead(CrmCompany& c, const std::string& receivedAt, const std::string& stage,
                           std::optional<std::string> firstContact = {}) {
    const std::int64_t id = c.addLead({.receivedAt = receivedAt, .stage = stage});
    c.db().execute("UPDATE leads SET stage = ?, first_contact_at = ? WHERE id = ?", {stage, firstContact, id});
    return id;
}

// Inserts the row directly with one fixed doctor and time slot. Several appointments of a day
// therefore overlap, which does not matter here: the cases vary only the date and the status.
void dashboardAppointment(CrmCompany& c, std::int64_t patient, const std::string& date, const std::string& status) {
    c.db().execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) "
                   "VALUES (?, 1, ?, '09:00', '09:20', ?)",
                   {patient, date, status});
}

TEST(CrmDashboardFigures, ThePeriodsCases) {
    // The rows function fills an empty company file, and the shown list names only the figures
    // that the case is about, each with its decimals and expected text.
    struct Case {
        std::string name;
        std::function<void(CrmCompany&)> rows;
        std::string start, end;
        std::vector<std::tuple<std::string, int, std::string>> shown;  // key, decimals, text
    };
    // The first case has no rows at all, so every ratio and average in it has a zero denominator.
    // They must come out as plain zeros, not as an error or "nan".
    const std::vector<Case> cases = {
        {"an empty period", [](CrmCompany&) {}, "2025-06-01", "2025-06-15",
         {{"leads", 0, "0"}, {"conversion", 1, "0.0"}, {"response_hours", 1, "0.0"}, {"nps", 1, "0.0"},
          {"no_show_rate", 1, "0.0"}, {"campaign_revenue", 2, "0.00"}}},
        {"3 leads, 1 visited",
         [](CrmCompany& c) {
             // The first contacts took 4.0 hours here and 4.2 hours for the lost lead, so the
             // average is 4.1. The lead without a contact is left out of that average and makes up
             // the single uncontacted one.
             dashboardLead(c, "2025-06-02T09:00:00", "visited", "2025-06-02T13:00:00");
             dashboardLead(c, "2025-06-03T09:00:00", "new");
             // Received on the last day of the period at 09:00 and still counted. The end date
             // covers its whole day, although as text this timestamp sorts after "2025-06-15".
             dashboardLead(c, "2025-06-15T09:00:00", "lost", "2025-06-15T13:12:00");
             dashboardLead(c, "2025-05-31T23:59:59", "visited");  // before the period
         },
         "2025-06-01", "2025-06-15",
         {{"leads", 0, "3"}, {"conversion", 1, "33.3"}, {"response_hours", 1, "4.1"}, {"uncontacted", 0, "1"}}},
        {"ratings 10, 9, 8, 6",
         [](CrmCompany& c) {
             const std::int64_t p = c.addNamedPatient("أمل", "0551112223");
             for (int score : {10, 9, 8, 6}) c.addFeedback(p, score, "2025-06-10T10:00:00");
             // A feedback row without a score must not count as an answer. Were it included, the
             // count would be 5 and the result 1 / 5 = 20.0 instead of 25.0.
             c.db().execute("INSERT INTO crm_feedback (patient_id, created_at) VALUES (?, '2025-06-10T10:00:00')", {p});
         },
         "2025-06-01", "2025-06-15", {{"nps", 1, "25.0"}, {"nps_count", 0, "4"}}},
        {"a task due yesterday and one today",
         [](CrmCompany& c) {
             // Today's figure takes in what is left over from earlier days: the tasks of the 14th
             // and 15th make 2, of which the 14th is overdue. The one for the 16th is not due yet,
             // and the finished one is ignored however old its date.
             c.addTaskRow({.dueDate = "2025-06-14"});
             c.addTaskRow({.dueDate = "2025-06-15"});
             c.addTaskRow({.dueDate = "2025-06-16"});
             c.addTaskRow({.dueDate = "2025-06-01", .status = "done"});
         },
         "2025-06-01", "2025-06-15", {{"tasks_today", 0, "2"}, {"tasks_overdue", 0, "1"}}},
        {"yesterday 1 attended, today 2 no-shows",
         [](CrmCompany& c) {
             const std::int64_t p = c.addNamedPatient("بدر", "0551112224");
             // The rate looks at the day before only. Yesterday's single attended visit gives 0.0;
             // with today's two no-shows mixed in it would be 66.7.
             dashboardAppointment(c, p, "2025-06-14", "done");
             dashboardAppointment(c, p, "2025-06-15", "no_show");
             dashboardAppointment(c, p, "2025-06-15", "no_show");
         },
         "2025-06-01", "2025-06-15", {{"no_show_rate", 1, "0.0"}}},
        {"a no-show among yesterday's appointments",
         [](CrmCompany& c) {
             const std::int64_t p = c.addNamedPatient("بدر", "0551112224");
             dashboardAppointment(c, p, "2025-06-14", "done");
             dashboardAppointment(c, p, "2025-06-14", "no_show");
             // A cancelled appointment leaves the calculation altogether: one no-show out of two
             // gives 50.0, where counting this row would give 33.3.
             dashboardAppointment(c, p, "2025-06-14", "cancelled");
         },
         "2025-06-01", "2025-06-15", {{"no_show_rate", 1, "50.0"}}},
        {"campaign revenue of delivered messages only",
         [](CrmCompany& c) {
             // Figures a recipient row holds from an earlier attribution count only where its message went out.
             const std::int64_t launched = c.db().execute(
                 "INSERT INTO crm_campaigns (name, channel, body, status, sent_at) VALUES ('ح', 'sms', 'ن', 'sent', '2025-06-05T10:00:00')");
             // Only the last two rows count, 200 + 690 = 890. A queued row with a sending time is
             // taken as gone out, while one without is not. Failed and skipped rows stay out even
             // though they carry both a time and revenue.
             for (const auto& [status, sentAt, revenue] : std::vector<std::tuple<std::string, Value, double>>{
                      {"failed", Value("2025-06-05T10:00:00"), 1380},
                      {"skipped", Value("2025-06-05T10:00:00"), 50},
                      {"queued", Value(), 70},
                      {"queued", Value("2025-06-05T10:00:00"), 200},
                      {"sent", Value("2025-06-05T10:00:00"), 690}})
                 c.db().execute("INSERT INTO crm_campaign_recipients (campaign_id, mobile, status, sent_at, revenue) VALUES (?, 'x', ?, ?, ?)",
                                {launched, status, sentAt, revenue});
         },
         "2025-06-01", "2025-06-15", {{"campaign_revenue", 2, "890.00"}}},
        {"from after to",
         [](CrmCompany& c) {
             // The lead and the rating lie between the two dates. They would be counted if the
             // reversed dates were swapped, so the zeros show that a reversed period is simply
             // empty.
             dashboardLead(c, "2025-06-10T09:00:00", "visited", "2025-06-10T10:00:00");
             c.addFeedback(c.addNamedPatient("هند", "0551112225"), 10, "2025-06-10T10:00:00");
         },
         "2025-06-16", "2025-06-01",
         {{"leads", 0, "0"}, {"conversion", 1, "0.0"}, {"response_hours", 1, "0.0"}, {"nps_count", 0, "0"}}},
    };
    for (const Case& k : cases) {
        // Every case starts from its own company file, so the rows of one cannot change the
        // figures of the next.
        CrmCompany c;
        k.rows(c);
        const CrmDashboardFigures figures = crmDashboardFigures(c.crmContext(), k.start, k.end);
        // Figures are compared as the text a user reads, which checks the calculation and the
        // rounding together.
        for (const auto& [key, decimals, text] : k.shown)
            EXPECT_EQ(dashboardFigureText(figures, key, decimals), text) << k.name << ": " << key;
    }
}

TEST(CrmDashboardFigures, OneRatioOnTheBoardAndTheDashboard) {
    CrmCompany c;
    dashboardLead(c, "2025-06-02T09:00:00", "visited");
    dashboardLead(c, "2025-06-03T09:00:00", "new");
    dashboardLead(c, "2025-06-04T09:00:00", "booked");
    // One visited lead of three; the booked one does not count as converted. The funnel and the
    // figures come from the same load, so the two conversions below rest on the same rows.
    const CrmDashboardData data = loadCrmDashboard(c.crmContext(), "2025-06-01", "2025-06-15");
    // The pipeline's figure is a whole percent, 33, while the dashboard shows one decimal, 33.3.
    // The stored value is compared with percentOf as well, so a change to the ratio in one place
    // only would be noticed.
    EXPECT_EQ(pipelineFigures(data.funnel).conversion, 33);
    EXPECT_EQ(dashboardFigureText(data.figures, "conversion", 1), "33.3");
    EXPECT_DOUBLE_EQ(data.figures.at("conversion"), percentOf(1, 3));
}

TEST(CrmDashboardFigures, FigureTexts) {
    // The values sit on rounding edges. 1234.5 becomes 1235 and 0.25 becomes 0.3, so halves go
    // away from zero; rounding halves to even would give 1234 and 0.2. -0.01 must lose its minus
    // sign once it rounds to zero, and a key that is missing reads as zero.
    const CrmDashboardFigures f = {{"a", 1234.5}, {"b", 100.0 / 3.0}, {"c", -0.01}, {"d", 0.25}};
    struct Case {
        std::string key;
        int decimals;
        std::string text;
    };
    for (const Case& k : std::vector<Case>{{"a", 0, "1235"}, {"a", 2, "1234.50"}, {"b", 1, "33.3"}, {"c", 1, "0.0"},
                                           {"d", 1, "0.3"}, {"missing", 0, "0"}, {"missing", 1, "0.0"}})
        EXPECT_EQ(dashboardFigureText(f, k.key, k.decimals), k.text) << k.key << " " << k.decimals;
}

TEST(CrmDashboardFunnel, StagesInOrderAndSharesOfTheSix) {
    CrmCompany c;
    // A lead with an empty stage is counted as new, which together with the next one makes 2 in
    // the first bar.
    dashboardLead(c, "2025-06-02T09:00:00", "");
    dashboardLead(c, "2025-06-02T10:00:00", "new");
    dashboardLead(c, "2025-06-02T11:00:00", "visited");
    dashboardLead(c, "2025-06-02T12:00:00", "archived");  // a stage outside the six counts nowhere
    const std::vector<CrmFunnelBar> bars = crmFunnelBars(loadCrmDashboard(c.crmContext(), "2025-06-01", "2025-06-15").funnel);
    ASSERT_EQ(bars.size(), 6u);
    std::vector<std::string> labels;
    std::vector<std::int64_t> counts;
    for (const CrmFunnelBar& b : bars) {
        labels.push_back(b.label);
        counts.push_back(b.count);
        // The bar takes its colour from the shared stage colours, so a stage looks the same
        // wherever crmStageColor is used.
        EXPECT_EQ(b.color, crmStageColor(b.stage));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"جديد", "تم التواصل", "مهتم", "حُجز موعد", "حضر", "خسارة"}));
    EXPECT_EQ(counts, (std::vector<std::int64_t>{2, 0, 0, 0, 1, 0}));
    // The archived lead is missing from the denominator too: 2 of 3, not 2 of 4.
    EXPECT_DOUBLE_EQ(bars[0].share, 2.0 / 3.0);
    // An empty funnel still yields shares that can be drawn, since the total of zero is not
    // divided by.
    for (const CrmFunnelBar& b : crmFunnelBars({})) EXPECT_EQ(b.share, 0) << "no leads: no bars";
}

TEST(CrmDashboardLoad, EscalatesLateComplaintsBeforeTheFigures) {
    CrmCompany c;
    // Due on the 14th at 09:00 and so already late at the fixture's time; the complaint after it
    // is due on the 16th and must be left as it is.
    const std::int64_t late = c.addComplaint("انتظار", "open", "2025-06-10T09:00:00", "2025-06-14T09:00:00");
    c.addComplaint("فاتورة", "in_progress", "2025-06-15T09:00:00", "2025-06-16T09:00:00");
    // Loading also writes: it escalates the late complaint and creates a task for it. The figures
    // that follow show the complaint still counted as open after the escalation, 2 in all, and 1
    // as late.
    const CrmDashboardData data = loadCrmDashboard(c.crmContext(), "2025-06-01", "2025-06-15");
    EXPECT_EQ(queryScalar(c.db(), "SELECT status FROM crm_complaints WHERE id = ?", {late})->toText(), "escalated");
    EXPECT_EQ(dashboardFigureText(data.figures, "complaints_open"), "2");
    EXPECT_EQ(dashboardFigureText(data.figures, "complaints_late"), "1");
    // The key is built from the complaint's id, which ties the task to that one complaint. The
    // second load below leaves the total at one task.
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = ?", {"complaint_overdue:" + std::to_string(late)}), 1);
    loadCrmDashboard(c.crmContext(), "2025-06-01", "2025-06-15");
    EXPECT_EQ(queryInt(c.db(), "SELECT COUNT(*) FROM crm_tasks"), 1) << "a second load escalates nothing again";
}

TEST(CrmDashboardLoad, NothingIsReadOrWrittenWithoutTheRightOrTheFile) {
    CrmCompany c;
    // This complaint is overdue, so a load that got past the check would escalate it and change
    // the dump. Without such a row the comparison at the end would prove little.
    c.addComplaint("انتظار", "open", "2025-06-10T09:00:00", "2025-06-14T09:00:00");
    const std::string before = c.dump();
    EXPECT_THROW(loadCrmDashboard(c.crmContext(std::set<std::string>{"crm.tasks"}), "2025-06-01", "2025-06-15"),
                 BusinessRuleError);
    // Computing the figures directly checks the right by itself and does not rely on the full load
    // having done so.
    EXPECT_THROW(crmDashboardFigures(c.crmContext(std::set<std::string>{}), "2025-06-01", "2025-06-15"), BusinessRuleError);
    EXPECT_EQ(c.dump(), before);
    CrmContext closed = c.crmContext();
    // The rights remain and only the database is taken away, so the error must be the one for a
    // missing file and not a refusal. Only this copy of the context loses its gateway.
    closed.gateway.reset();
    try {
        loadCrmDashboard(closed, "2025-06-01", "2025-06-15");
        ADD_FAILURE() << "loaded";
    } catch (const DbException& e) {
        EXPECT_NE(std::string(e.what()).find(kNoDatabaseMessage), std::string::npos) << e.what();
    }
}

TEST(CrmDashboardState, OnlyTheNewestLoadIsShownAndAFailureKeepsThePrevious) {
    // The starting period is worked out from the given day: from the first of its month up to the
    // day itself.
    CrmDashboardState state("2025-06-15");
    EXPECT_EQ(state.start(), "2025-06-01");
    EXPECT_EQ(state.end(), "2025-06-15");
    EXPECT_TRUE(state.figures().empty());
    // Each start hands out a number, and starting the second load makes the first one out of date,
    // whatever order the answers come in. finishLoad returns false for the old number and leaves
    // the figures untouched.
    const unsigned first = state.beginLoad();
    const unsigned second = state.beginLoad();
    EXPECT_FALSE(state.finishLoad(first, CrmDashboardData{{{"leads", 9}}, {}}));
    EXPECT_TRUE(state.figures().empty()) << "a stale answer is dropped";
    EXPECT_TRUE(state.finishLoad(second, CrmDashboardData{{{"leads", 3}}, {}}));
    EXPECT_EQ(state.figures().at("leads"), 3);
    // An empty result stands for a failed load. It belongs to the newest number, so it is accepted
    // and ends the load, but the 3 from the earlier answer stays on show.
    EXPECT_TRUE(state.finishLoad(state.beginLoad(), std::nullopt));
    EXPECT_EQ(state.figures().at("leads"), 3);
}

TEST(CrmDashboardLoad, TwoSyncedComputersShowOneSetOfFiguresAndEscalateOnce) {
    testing::TestDataServer server;
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    // The schema must be in place before the direct inserts below, and the rows are in the
    // server's database before either computer is opened.
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    const std::int64_t complaint = direct.execute(
        "INSERT INTO crm_complaints (subject, status, opened_at, due_at) VALUES ('انتظار', 'open', '2025-06-10T09:00:00', "
        "'2025-06-13T09:00:00')");
    for (const char* stage : {"visited", "new", "booked"})
        direct.execute("INSERT INTO leads (received_at, name, mobile, stage) VALUES ('2025-06-05T09:00:00', 'محتمل', '0551234567', ?)",
                       {stage});
    testing::TempFolder folder;
    testing::ManualClock time;
    // Serves only for its clock, rights and settings. Both contexts have their gateway replaced
    // below, so the figures come from the synced computers and not from this company's own file.
    CrmCompany clock;  // its clock stands at 2025-06-15 10:30
    CrmContext a = clock.crmContext(), b = clock.crmContext();
    a.gateway = testing::openSyncedComputer(server, folder, time, "DSHA1111DSHA1111DSHA");
    b.gateway = testing::openSyncedComputer(server, folder, time, "DSHB2222DSHB2222DSHB");
    const CrmDashboardData first = loadCrmDashboard(a, "2025-06-01", "2025-06-15");
    // The second computer loads after the first has already escalated the complaint. It must show
    // the same figures and must not create a second task.
    const CrmDashboardData second = loadCrmDashboard(b, "2025-06-01", "2025-06-15");
    for (const CrmDashboardData* data : {&first, &second}) {
        EXPECT_EQ(dashboardFigureText(data->figures, "leads"), "3");
        EXPECT_EQ(dashboardFigureText(data->figures, "conversion", 1), "33.3");
        EXPECT_EQ(dashboardFigureText(data->figures, "complaints_open"), "1");
        // Index 4 is the visited stage in the funnel's fixed order of six.
        EXPECT_EQ(crmFunnelBars(data->funnel)[4].count, 1);
    }
    // Asked of the server directly and not of either computer's copy, so it shows that the
    // escalation arrived there and that both loads together left a single task.
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM crm_complaints WHERE id = ?", {complaint})->toText(), "escalated");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = ?", {"complaint_overdue:" + std::to_string(complaint)}),
              1);
}

}  // namespace
}  // namespace tesvar
