// The web-lead import at its bound: 40 full pages of 500 rows from the fake sheet web app over TLS on
// 127.0.0.1 into a fresh company file (goal: the whole run under 20 s).
#include <benchmark/benchmark.h>

#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/lead_store.h"
#include "crm/testing/crm_fixture.h"
#include "crm/testing/fake_lead_feed.h"
#include "crm/store/crm_store.h"
#include "crm/automations/crm_automations.h"
#include "crm/campaigns/audience_store.h"
#include "crm/dashboard/crm_dashboard.h"
#include "crm/reports/crm_reports.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

// Times the CRM's stores, reports and automations on companies filled by SQL whose values follow
// from the row number, so the data is the same on every run. The lead lists and the audience
// benchmarks build their own company on each call, while the reports with the dashboard, and the
// two patient file benchmarks, share one that is built on first use. Where the data fixes the
// result, the count is checked and a wrong one ends the benchmark with an error; elsewhere it is
// only reported as a counter.
void BM_WebLeadImportFortyPages(benchmark::State& state) {
    testing::TempFolder folder;
    testing::FakeLeadFeed feed(folder.path(), "bench-token");
    // One row more than 40 pages of 500 hold, while the check below expects exactly 20 000
    // inserted.
    feed.generateRows(40 * 500 + 1);
    MemorySecretStore secrets;
    const SettingsVault vault("BENCHDEVICEBENCHDEVI", secrets);
    const auto http = std::make_shared<CurlHttpClient>();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs an empty company: the check wants all 20 000 rows inserted, and
        // leads left from the run before could change that count.
        auto company = std::make_unique<testing::CrmCompany>();
        LeadStore store(company->crmContext(), vault, http, {.caFile = feed.caFile()});
        store.saveLeadSheetLink(feed.url(), "bench-token", 15);
        state.ResumeTiming();
        const LeadImportSummary summary = store.importLeadsFromSheet();
        if (summary.inserted != 20000 || summary.pages != 40) state.SkipWithError("the import did not take 40 full pages");
        state.PauseTiming();
        company.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = 20000;
}
BENCHMARK(BM_WebLeadImportFortyPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// The lead lists over 200 000 leads of which 3 000 were received in the period read (goal for the pipeline:
// under 200 ms).
struct LeadListsFixture {
    testing::CrmCompany company;
    LeadListsFixture() {
        // 197 000 leads, one every 157 seconds from 2023-01-01, which ends in late December 2023.
        // None falls in the June 2025 period that the benchmarks read, so they are only weight
        // that the date filter has to pass over.
        company.db().execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 196999) "
            "INSERT INTO leads (received_at, name, mobile, service, status, stage, module) "
            "SELECT strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01', '+' || (i * 157) || ' seconds'), 'محتمل ' || i, "
            "'05' || (50000000 + i), 'خدمة ' || (i % 20), 'new', "
            "CASE i % 7 WHEN 0 THEN 'new' WHEN 1 THEN 'contacted' WHEN 2 THEN 'interested' WHEN 3 THEN 'booked' "
            "WHEN 4 THEN 'visited' WHEN 5 THEN 'lost' ELSE '' END, 'clinic' FROM n");
        // The 3 000 leads of the period, one every 431 seconds. The last is 1 292 569 seconds
        // after the start, at 23:02:49 on 2025-06-15, so they just fit the range read; a longer
        // step or more rows would break the count of 3 000.
        company.db().execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
            "INSERT INTO leads (received_at, name, mobile, service, status, stage, module) "
            "SELECT strftime('%Y-%m-%dT%H:%M:%S', '2025-06-01', '+' || (i * 431) || ' seconds'), 'جديد ' || i, "
            "'05' || (60000000 + i), 'خدمة ' || (i % 20), CASE i % 3 WHEN 0 THEN 'new' ELSE 'contacted' END, "
            "CASE i % 6 WHEN 0 THEN 'new' WHEN 1 THEN 'contacted' WHEN 2 THEN 'interested' WHEN 3 THEN 'booked' "
            "WHEN 4 THEN 'visited' ELSE 'lost' END, 'clinic' FROM n");
    }
};

void BM_ListPipelineLeads(benchmark::State& state) {
    LeadListsFixture fixture;
    LeadListStore store(fixture.company.crmContext());
    std::size_t listed = 0;
    for (auto _ : state) {
        const PipelineLeads columns = store.listPipelineLeads({.from = "2025-06-01", .to = "2025-06-15"});
        listed = 0;
        for (const auto& [stage, leads] : columns) listed += leads.size();
        benchmark::DoNotOptimize(listed);
    }
    // The sum is 3 000 only if the last day is read to its end and every stage has its column, the
    // 500 lost leads included.
    if (listed != 3000) state.SkipWithError("the period did not hold its 3 000 leads");
    state.counters["leads"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListPipelineLeads)->Unit(benchmark::kMillisecond);

void BM_ListWebLeads(benchmark::State& state) {
    LeadListsFixture fixture;
    LeadListStore store(fixture.company.crmContext());
    std::size_t listed = 0;
    for (auto _ : state) {
        // The rows of the period hold the statuses new and contacted, never open, so the store
        // decides what open covers. The count is therefore reported and not checked.
        listed = store.listWebLeads({.from = "2025-06-01", .to = "2025-06-15", .status = "open"}).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["leads"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListWebLeads)->Unit(benchmark::kMillisecond);

// The CRM reports and the dashboard's figures on a year of a large clinic: 50 000 patients, 300 000 visits,
// 200 000 bills, 100 000 appointments, 20 000 leads, with sources, users, tasks, ratings, complaints, loyalty
// moves and campaigns (goal: each report under 3 s over the year, the dashboard's figures under 300 ms).
struct CrmYearFixture {
    testing::CrmCompany company;
    CrmYearFixture() {
        DataGateway& db = company.db();
        // Runs the insert with n(i) counting from 0 to count - 1; the text has to select FROM n. A
        // count of 0 would still give one row, since the recursion starts with i = 0.
        const auto rows = [&db](int count, const std::string& insert) {
            db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(count - 1) + ") " + insert);
        };
        rows(20, "INSERT INTO doctors (name) SELECT 'د. طبيب ' || i FROM n");
        rows(10, "INSERT INTO crm_sources (name, monthly_cost) SELECT 'مصدر ' || i, 100 * i FROM n");
        rows(20, "INSERT INTO users (username, password_hash, full_name) SELECT 'user' || i, 'x', 'موظف ' || i FROM n");
        rows(5, "INSERT INTO crm_recall_rules (name) SELECT 'قاعدة ' || i FROM n");
        // Row i becomes patient i + 1 in an empty table, and the formulas below rely on ids from
        // 1. A referrer is i / 2, always an earlier patient: row 34 is patient 35, referred by
        // patient 17. Row 0 is left out because its referrer would be 0.
        rows(50000,
             "INSERT INTO patients (file_no, name, mobile, created_at, source_id, referred_by, marketing_consent) "
             "SELECT 'F' || i, 'مريض ' || i, '05' || (70000000 + i), "
             "strftime('%Y-%m-%dT%H:%M:%S', '2024-01-01', '+' || (i * 1261) || ' seconds'), 1 + i % 10, "
             "CASE WHEN i % 17 = 0 AND i > 0 THEN i / 2 END, i % 5 <> 0 FROM n");
        // 7919 shares no factor with 50 000, so every patient gets exactly six visits.
        rows(300000,
             "INSERT INTO visits (patient_id, doctor_id, visit_date, status) "
             "SELECT 1 + (i * 7919) % 50000, 1 + i % 20, date('2025-01-01', '+' || (i % 365) || ' days'), "
             "CASE WHEN i % 13 = 0 THEN 'cancelled' ELSE 'done' END FROM n");
        // Bill i belongs to visit i + 1 and repeats that visit's patient and date formulas, so the
        // two agree. A change to one insert has to be made in the other as well.
        rows(200000,
             "INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, status) "
             "SELECT 1 + i, 1 + (i * 7919) % 50000, date('2025-01-01', '+' || (i % 365) || ' days'), 50 + i % 450, "
             "CASE WHEN i % 29 = 0 THEN 'cancelled' ELSE 'posted' END FROM n");
        // Doctor and day together repeat every 1 460 rows, the least common multiple of 20 and
        // 365, and the start moves on ten minutes at the same step. Rows 0 and 1460 are both
        // doctor 1 on 2025-01-01, at 08:00 and 08:10, so no doctor has two appointments at one
        // time. The last slot starts at 19:20.
        rows(100000,
             "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status, source) "
             "SELECT 1 + (i * 31) % 50000, 1 + i % 20, date('2025-01-01', '+' || (i % 365) || ' days'), "
             "printf('%02d:%02d', 8 + (i / 1460) / 6, ((i / 1460) % 6) * 10), "
             "printf('%02d:%02d', 8 + (i / 1460) / 6, ((i / 1460) % 6) * 10 + 5), "
             "CASE i % 9 WHEN 0 THEN 'no_show' WHEN 1 THEN 'cancelled' ELSE 'done' END, "
             "CASE i % 4 WHEN 0 THEN 'desk' WHEN 1 THEN 'leads' WHEN 2 THEN 'portal' ELSE 'phone' END FROM n");
        // A first contact comes two hours after receipt, and is missing where i % 3 is 0, which
        // here means the stages new and booked. Only lost leads carry a reason.
        rows(20000,
             "INSERT INTO leads (received_at, name, mobile, status, stage, source_id, assigned_to, first_contact_at, lost_reason) "
             "SELECT strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 1571) || ' seconds'), 'محتمل ' || i, "
             "'05' || (80000000 + i), 'new', "
             "CASE i % 6 WHEN 0 THEN 'new' WHEN 1 THEN 'contacted' WHEN 2 THEN 'interested' WHEN 3 THEN 'booked' "
             "WHEN 4 THEN 'visited' ELSE 'lost' END, 1 + i % 10, 1 + i % 20, "
             "CASE WHEN i % 3 <> 0 THEN strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 1571 + 7200) || ' seconds') END, "
             "CASE WHEN i % 6 = 5 THEN 'price' END FROM n");
        rows(30000,
             "INSERT INTO crm_tasks (kind, title, due_date, patient_id, ref_type, ref_id, assigned_to, status, created_at, done_at, done_by) "
             "SELECT CASE WHEN i % 3 = 0 THEN 'recall' ELSE 'custom' END, 'مهمة ' || i, date('2025-01-01', '+' || (i % 365) || ' days'), "
             "1 + i % 50000, 'recall_rule', 1 + i % 5, 1 + i % 20, CASE WHEN i % 2 = 0 THEN 'done' ELSE 'open' END, "
             "date('2025-01-01', '+' || (i % 365) || ' days'), date('2025-01-01', '+' || (i % 365) || ' days'), 1 + i % 20 FROM n");
        rows(60000,
             "INSERT INTO crm_activities (patient_id, kind, at, user_id) SELECT 1 + i % 50000, "
             "CASE i % 3 WHEN 0 THEN 'call' WHEN 1 THEN 'whatsapp' ELSE 'note' END, "
             "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 525) || ' seconds'), 1 + i % 20 FROM n");
        rows(20000,
             "INSERT INTO crm_feedback (patient_id, doctor_id, nps, r_doctor, r_reception, r_wait, r_clean, created_at) "
             "SELECT 1 + i % 50000, 1 + i % 20, i % 11, i % 6, 1 + i % 5, i % 6, 1 + i % 5, "
             "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 1571) || ' seconds') FROM n");
        // Resolved complaints close ten hours after opening, the last of them still on 2025-12-31.
        // With due dates in 2030, none is overdue within the year reported.
        rows(3000,
             "INSERT INTO crm_complaints (patient_id, category, subject, status, doctor_id, opened_at, due_at, resolved_at, satisfaction) "
             "SELECT 1 + i % 50000, CASE i % 4 WHEN 0 THEN 'wait' WHEN 1 THEN 'billing' WHEN 2 THEN 'doctor' ELSE 'other' END, "
             "'شكوى ' || i, CASE WHEN i % 3 = 0 THEN 'open' ELSE 'resolved' END, 1 + i % 20, "
             "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 10500) || ' seconds'), "
             "strftime('%Y-%m-%dT%H:%M:%S', '2030-01-01'), "
             "CASE WHEN i % 3 <> 0 THEN strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 10500 + 36000) || ' seconds') END, "
             "1 + i % 5 FROM n");
        rows(60000,
             "INSERT INTO crm_loyalty (patient_id, points, reason, created_at) SELECT 1 + i % 50000, "
             "CASE i % 4 WHEN 0 THEN -20 WHEN 1 THEN 100 ELSE 30 END, "
             "CASE i % 4 WHEN 0 THEN 'redeem' WHEN 1 THEN 'referral' ELSE 'invoice' END, "
             "strftime('%Y-%m-%dT%H:%M:%S', '2025-01-01', '+' || (i * 525) || ' seconds') FROM n");
        rows(50,
             "INSERT INTO crm_campaigns (name, channel, status, sent_at, cost, source_id) SELECT 'حملة ' || i, 'sms', 'sent', "
             "date('2025-01-01', '+' || (i * 7) || ' days'), 500, 1 + i % 10 FROM n");
        // The mobile repeats the patient's own number from the insert above. Each campaign has 2
        // 000 recipients; revenue falls where i % 10 is 0, so only campaigns 1, 11, 21, 31 and 41
        // earn, 400 000 each.
        rows(100000,
             "INSERT INTO crm_campaign_recipients (campaign_id, patient_id, mobile, status, revenue) "
             "SELECT 1 + i % 50, 1 + i % 50000, '05' || (70000000 + i % 50000), 'sent', CASE WHEN i % 10 = 0 THEN 200 ELSE 0 END FROM n");
    }
};

CrmYearFixture& crmYear() {
    // Static because building the year is far dearer than reading it: the report and dashboard
    // benchmarks all use this one company, so none of them should change its data.
    static CrmYearFixture fixture;
    return fixture;
}

void BM_CrmReport(benchmark::State& state) {
    CrmYearFixture& year = crmYear();
    const std::vector<DatasetReport> reports =
        crmReports({.allowed = [](std::string_view) { return true; }, .today = [] { return std::string("2025-12-31"); }});
    // at() throws when the list is shorter than the range registered below, so that range has to
    // follow the number of reports; a report added beyond index 13 would go unmeasured.
    const DatasetReport& report = reports.at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(report.key);
    std::size_t rows = 0;
    for (auto _ : state) rows = report.loader(year.company.db(), "2025-01-01", "2025-12-31").size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CrmReport)->DenseRange(0, 13)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CrmDashboardFigures(benchmark::State& state) {
    CrmYearFixture& year = crmYear();
    const CrmContext context = year.company.crmContext();
    for (auto _ : state) benchmark::DoNotOptimize(crmDashboardFigures(context, "2025-06-01", "2025-06-15"));
}
BENCHMARK(BM_CrmDashboardFigures)->Unit(benchmark::kMillisecond);

// The patient's 360 file for a patient with 2 000 visits, 2 000 bills and 300 contacts: the header figures
// and the timeline (goal: each under 200 ms).
struct Patient360Fixture {
    testing::CrmCompany company;
    std::int64_t patient = 0;
    Patient360Fixture() {
        patient = company.addNamedPatient("نورة", "0500000001");
        std::vector<SqlStatement> rows;
        for (int i = 0; i < 2000; ++i) {
            // Pads month and day to two digits and keeps the day within 28, valid in every month:
            // i = 20 gives 2024-09-21. The dates repeat every 84 rows, so many entries share a
            // day.
            const std::string day = "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-" +
                                    std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
            // The visit's id is set here so that the bill made in the same pass can name it before
            // anything has run.
            rows.push_back({"INSERT INTO visits (id, visit_no, patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, 1, ?, 'done')",
                            {static_cast<std::int64_t>(i + 1), "V" + std::to_string(i + 1), patient, day}});
            rows.push_back({"INSERT INTO clinic_bills (bill_no, visit_id, patient_id, bill_date, gross, created_at) VALUES (?, ?, ?, ?, 150, ?)",
                            {"B" + std::to_string(i + 1), static_cast<std::int64_t>(i + 1), patient, day, day + "T10:00:00"}});
        }
        for (int i = 0; i < 300; ++i)
            rows.push_back({"INSERT INTO crm_activities (patient_id, kind, direction, note, at) VALUES (?, 'call', 'out', 'اتصال', ?)",
                            {patient, "2025-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "T09:00:00"}});
        company.db().batch(rows);
    }
};

Patient360Fixture& patient360Fixture() {
    static Patient360Fixture fixture;
    return fixture;
}

void BM_Patient360Header(benchmark::State& state) {
    Patient360Fixture& f = patient360Fixture();
    CrmStore store(f.company.crmContext());
    for (auto _ : state) benchmark::DoNotOptimize(store.patient360Facts(f.patient));
}
BENCHMARK(BM_Patient360Header)->Unit(benchmark::kMillisecond);

void BM_Patient360Timeline(benchmark::State& state) {
    Patient360Fixture& f = patient360Fixture();
    CrmStore store(f.company.crmContext());
    for (auto _ : state) {
        const auto timeline = store.patientTimeline(f.patient);
        // 2 000 visits, 2 000 bills and 300 calls are the least to expect; entries of other kinds
        // may come on top.
        if (timeline.size() < 4300) state.SkipWithError("the timeline lost entries");
        benchmark::DoNotOptimize(timeline);
    }
}
BENCHMARK(BM_Patient360Timeline)->Unit(benchmark::kMillisecond);

// Audiences and the hourly CRM run over 50 000 patients with 300 000 visits spread over three years (goals:
// the count of a history segment under 1 s, one run of the automations under 10 s).
struct CampaignAudienceFixture {
    testing::CrmCompany company;  // today is 2025-06-15
    CampaignAudienceFixture() {
        auto& db = company.db();
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
            "INSERT INTO patients (file_no, name, mobile, birth_date, city, tags) "
            "SELECT 'B' || i, 'مريض ' || i, '05' || (40000000 + i), date('1960-01-01', '+' || (i * 7 % 20000) || ' days'), "
            "CASE i % 3 WHEN 0 THEN 'جدة' WHEN 1 THEN 'الرياض' ELSE 'مكة' END, CASE i % 10 WHEN 0 THEN 'VIP' ELSE '' END FROM n");
        // Visits are dealt out from the lowest patient id upwards, six to each, and need the ids
        // to be without gaps. Offsets stop at 1 095 days, 2025-06-14, so no visit lies on or after
        // the fixture's today. A patient's six rows share the same i % 20, so 2 500 patients have
        // nothing but cancelled visits and the others have six done.
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
            "INSERT INTO visits (patient_id, doctor_id, visit_date, status) "
            "SELECT (SELECT MIN(id) FROM patients) + (i % 50000), 1, date('2022-06-15', '+' || ((i * 37) % 1096) || ' days'), "
            "CASE i % 20 WHEN 0 THEN 'cancelled' ELSE 'done' END FROM n");
        db.execute("INSERT INTO crm_recall_rules (name, specialty, days) VALUES ('مراجعة', 'general', 180)");
    }
};

void BM_CountHistorySegment(benchmark::State& state) {
    CampaignAudienceFixture fixture;
    AudienceStore store(fixture.company.crmContext());
    const AudienceCriteria criteria{.lastVisitOlder = 180, .minVisits = 2, .cities = {"جدة", "الرياض"}};
    std::int64_t members = 0;
    for (auto _ : state) {
        members = store.countAudience(criteria);
        benchmark::DoNotOptimize(members);
    }
    state.counters["members"] = static_cast<double>(members);
}
BENCHMARK(BM_CountHistorySegment)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneCrmAutomationRun(benchmark::State& state) {
    CampaignAudienceFixture fixture;
    const CrmContext context = fixture.company.crmContext();
    CrmAutomationServices services;
    services.moduleOn = [](std::string_view m) { return m == "crm" || m == "clinic"; };
    std::int64_t tasks = 0;
    for (auto _ : state) {
        const auto result = runCrmAutomations(context, services);
        // A run that gives no result counts as -1, so with the single iteration a counter of -1
        // means that the automations did not run, while 0 means that they ran and created no task.
        tasks += result ? result->tasksCreated : -1;
    }
    state.counters["tasks"] = static_cast<double>(tasks);
}
// One iteration only: a run creates tasks, so a second one on the same company would meet them and
// measure different work.
BENCHMARK(BM_OneCrmAutomationRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
