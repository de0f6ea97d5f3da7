// The hourly CRM run on a fixed clock over a real company file: automatic SMS go over real HTTPS to the
// fake provider on 127.0.0.1 (its recorded requests are counted) and WhatsApp hand-overs to an outbox in a
// temporary application folder; numbers use the unassigned country code 999.
#include <gtest/gtest.h>

#include "company/messaging/testing/sms_fake_gateway.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "crm/automations/crm_automations.h"
#include "crm/store/crm_store.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// The fixture for the hourly run: a company file at a fixed time, a fake SMS provider and a
// WhatsApp outbox. Tests change the settings, the modules or the clock and call run() again, often
// twice, because a repeated run must not create or send anything a second time.
class CrmRun : public ::testing::Test {
protected:
    // The outbox is reset here and again in the destructor, so hand-overs of one test cannot be
    // counted in the next. The transport gets the fake provider's CA file, which its HTTPS
    // connection needs in order to be accepted.
    CrmRun() : fake(folder.path()) {
        resetWhatsAppOutboxForTests();
        company.setSetting("sms.url", fake.url("/send"));
        // The placeholders are filled in for each message, so the recorded request body shows both
        // the number and the text that were sent.
        company.setSetting("sms.body", R"({"to":"{to}","m":"{msg}"})");
        transport.caFile = fake.caFile();
    }
    ~CrmRun() override { resetWhatsAppOutboxForTests(); }

    CrmContext context() {
        CrmContext c = company.crmContext(std::set<std::string>{});  // the run needs no right
        // Works on a copy of the test's settings. emplace adds a key only when it is absent, so a
        // test that sets the country code or company name itself keeps its own value.
        LedgerSettings s = settings;
        s.emplace("company.phone_country", "999");
        s.emplace("company.name", "عيادة النور");
        c.settings = std::make_shared<LedgerSettings>(std::move(s));
        return c;
    }
    // Context and services are built anew for every run, so changes made to settings or modules
    // between two runs take effect. The result is empty when the crm module is off.
    std::optional<AutomationRunResult> run() {
        const CrmContext c = context();
        auto services = standardCrmAutomationServices(c, [this](std::string_view m) { return modules.contains(std::string(m)); },
                                                      transport);
        return runCrmAutomations(c, services);
    }
    std::string day(int offset) const { return addDaysIso("2025-06-15", offset); }
    Rows tasks(const std::string& kind) {
        return company.db().query("SELECT * FROM crm_tasks WHERE kind = ? ORDER BY id", {kind});
    }
    std::int64_t visit(std::int64_t patient, const std::string& date, std::optional<std::int64_t> clinic = {}) {
        const auto id = company.addVisit(patient, date);
        if (clinic) company.db().execute("UPDATE visits SET clinic_id = ? WHERE id = ?", {*clinic, id});
        return id;
    }
    // Each call takes the next hour as its start, 01:00, then 02:00, so appointments of one test
    // do not share a start time. The leading zero is fixed, so this holds for up to nine calls in
    // a test.
    std::int64_t appointment(std::int64_t patient, const std::string& date, const std::string& status, const std::string& createdAt) {
        return company.db().execute(
            "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status, created_at) "
            "VALUES (?, 1, ?, ?, '23:59', ?, ?)",
            {patient, date, "0" + std::to_string(++slot_) + ":00", status, createdAt});
    }

    testing::TestHome home;
    testing::ScopedEnv key{"TESVAR_SMS_KEY", "k"};
    // Declared before the fake gateway, whose constructor is given this folder's path.
    testing::TempFolder folder;
    testing::FakeSmsGateway fake;
    SmsTransport transport;
    CrmCompany company;  // now is 2025-06-15 10:30:00
    LedgerSettings settings;
    std::set<std::string> modules = {"crm", "clinic"};

private:
    int slot_ = 0;
};

// A recall falls due a set number of days after the last visit and is created only while that due
// date is recent enough. Each case changes one circumstance and states separately whether a task
// and a message are expected.
TEST_F(CrmRun, RecallsFallInTheRuleWindowAndMessagesSkipRefusals) {
    auto& db = company.db();
    // Birthday and inactivity runs are switched off, so the patients below, last seen about 200
    // days ago, cannot get tasks or messages from those.
    settings = {{"crm.auto_channel", "sms"}, {"crm.auto_birthday", "0"}, {"crm.auto_inactive", "0"}};
    const auto dental = company.addClinic("الأسنان");
    db.execute("UPDATE clinics SET specialty = 'dental' WHERE id = ?", {dental});
    // With these switched off, the template inserted next is the one that must supply the text.
    db.execute("UPDATE crm_templates SET is_active = 0");  // the ready-made texts of a new file
    db.execute("INSERT INTO crm_templates (name, kind, body) VALUES ('استدعاء', 'recall', 'مرحباً {name}، آخر زيارة {last_visit} — {clinic}')");
    // Links the rule to visits by the clinic's specialty. The two rules after it, one with 0 days
    // and one without a specialty, must add nothing to the three tasks expected.
    const auto rule = db.execute("INSERT INTO crm_recall_rules (name, specialty, days, auto_send) VALUES ('تنظيف', 'dental', 180, 1)");
    db.execute("INSERT INTO crm_recall_rules (name, specialty, days, auto_send) VALUES ('صفر', 'dental', 0, 1)");
    db.execute("INSERT INTO crm_recall_rules (name, days, auto_send) VALUES ('بلا خدمة', 30, 1)");
    struct Case {
        std::string name;
        int daysAgo;
        bool laterVisit, booked, refused, optedOut;
        bool task, message;
    };
    // With 180 days, a visit 200 days ago was due 20 days ago and is recalled; one 211 days ago
    // was due 31 days ago and is too old. A later visit or a booking removes the task itself,
    // whereas refusing marketing or opting out stops just the message.
    const std::vector<Case> cases = {
        {"سارة أحمد", 200, false, false, false, false, true, true},
        {"بعيد", 211, false, false, false, false, false, false},
        {"عاد", 200, true, false, false, false, false, false},
        {"محجوز", 200, false, true, false, false, false, false},
        {"رافض", 200, false, false, true, false, true, false},
        {"منسحب", 200, false, false, false, true, true, false},
    };
    std::map<std::string, std::int64_t> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string mobile = "05012300" + std::to_string(10 + i);
        const auto p = ids[c.name] = company.addNamedPatient(c.name, mobile);
        visit(p, day(-c.daysAgo), dental);
        // This visit is given no clinic, and it still ends the recall of the dental rule.
        if (c.laterVisit) visit(p, day(-10));
        if (c.booked) appointment(p, day(3), "booked", "2025-06-01T08:00:00");
        if (c.refused) db.execute("UPDATE patients SET marketing_consent = 0 WHERE id = ?", {p});
        // The leading 0 is replaced by the configured country code: 0501230015 becomes
        // +999501230015. The opt-out must be recognised although the patient's own mobile is
        // stored in the local form.
        if (c.optedOut) company.addOptOut("+999" + mobile.substr(1));
    }
    const auto result = run();
    ASSERT_TRUE(result);
    const Rows made = tasks("recall");
    std::set<std::int64_t> withTask;
    for (const Row& t : made) withTask.insert(t["patient_id"].intValue());
    for (const Case& c : cases) EXPECT_EQ(withTask.contains(ids[c.name]), c.task) << c.name;
    ASSERT_EQ(made.size(), 3u);
    // 200 days ago plus the rule's 180 days gives 20 days ago. Tasks are read in id order, so the
    // first belongs to the first case.
    EXPECT_EQ(made[0].text("due_date"), day(-20));
    EXPECT_EQ(made[0].text("title"), "تنظيف — آخر مرة " + day(-200));
    // The key is made of the rule, the patient and the date of the last visit. The same visit
    // gives the same key in the next hour, while a new visit would give a new one.
    EXPECT_EQ(made[0].text("dedupe_key"), "recall:" + std::to_string(rule) + ":" + std::to_string(ids["سارة أحمد"]) + ":" + day(-200));
    EXPECT_EQ(made[0]["auto"].intValue(), 1);
    ASSERT_EQ(fake.requests().size(), 1u);
    // The greeting uses the first word of the patient's name, and {clinic} is filled with the
    // company name from the settings, not with the name of the dental clinic.
    EXPECT_NE(fake.requests()[0].body.find("مرحباً سارة، آخر زيارة " + day(-200) + " — عيادة النور"), std::string::npos) << fake.requests()[0].body;
    // The SMS client puts its own country code before local numbers.
    EXPECT_NE(fake.requests()[0].body.find("\"to\":\"966501230010\""), std::string::npos);
    EXPECT_EQ(result->messagesSent, 1);
    const Rows logged = db.query("SELECT kind, outcome, ref_type, at FROM crm_activities WHERE ref_type = 'auto_recall'");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text("at"), "2025-06-15T10:30:00");

    // The same hour again: nothing new, nothing sent.
    const auto again = run();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tasksCreated, 0);
    EXPECT_EQ(again->messagesSent, 0);
    EXPECT_EQ(fake.requests().size(), 1u);
}

// The clock is moved between years to check a birthday on 29 February, and then the greeting by
// message that takes the place of a task.
TEST_F(CrmRun, BirthdaysMatchTheDayAndAreGreetedOnceAYear) {
    auto& db = company.db();
    const auto leap = company.addNamedPatient("ليلى", "0501111111");
    db.execute("UPDATE patients SET birth_date = '2000-02-29' WHERE id = ?", {leap});
    company.setNow("2025-03-01 10:00:00");
    // 2025 has no 29 February, and 1 March does not stand in for it, so nothing is created.
    run();
    EXPECT_TRUE(tasks("birthday").empty());
    company.setNow("2024-02-29 10:00:00");
    run();
    // The second run on the same day must find the first one's task and leave it at one.
    run();
    ASSERT_EQ(tasks("birthday").size(), 1u);
    EXPECT_EQ(tasks("birthday")[0].text("title"), "تهنئة بعيد الميلاد");
    EXPECT_EQ(tasks("birthday")[0]["priority"].intValue(), 3);

    // Greeted by WhatsApp: no task, one hand-over, and not again that year.
    const auto greeted = company.addNamedPatient("هند", "0502222222");
    db.execute("UPDATE patients SET birth_date = '1990-02-29' WHERE id = ?", {greeted});
    db.execute("UPDATE crm_templates SET is_active = 0");
    db.execute("INSERT INTO crm_templates (name, kind, body) VALUES ('ميلاد', 'birthday', 'كل عام وأنت بخير {name}')");
    // Without consent she cannot be messaged when sending is switched on below, so the one message
    // expected belongs to the other patient.
    db.execute("UPDATE patients SET marketing_consent = 0 WHERE id = ?", {leap});  // she keeps her task only
    settings = {{"crm.send_birthday", "1"}};
    const auto result = run();
    ASSERT_TRUE(result);
    // The greeted patient counts under birthday in the result although no task row is added: the
    // table still holds just the earlier task.
    EXPECT_EQ(result->tasksByKind.at("birthday"), 1);
    EXPECT_EQ(result->messagesSent, 1);
    EXPECT_EQ(tasks("birthday").size(), 1u);
    const auto outbox = openWhatsAppOutbox().list();
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].text("kind"), "crm:auto:birthday");
    EXPECT_EQ(outbox[0].text("to_no"), "999502222222");
    EXPECT_EQ(outbox[0].text("body"), "كل عام وأنت بخير هند");
    // With no task to show for the greeting, the run must still know that it was sent and not send
    // it again.
    EXPECT_EQ(run()->messagesSent, 0);
    EXPECT_EQ(openWhatsAppOutbox().list().size(), 1u);
    EXPECT_TRUE(fake.requests().empty());
}

// Three automations with a time window are checked in one run, each with a row inside its window
// and others that must be left out.
TEST_F(CrmRun, NoShowsLapsedPatientsAndLeadsFollowTheirWindows) {
    auto& db = company.db();
    const auto missed = company.addNamedPatient("غائب", "0503000001");
    const auto rebooked = company.addNamedPatient("حجز", "0503000002");
    const auto missedAppt = appointment(missed, day(-3), "no_show", "2025-06-01T08:00:00");
    appointment(rebooked, day(-3), "no_show", "2025-06-01T08:00:00");
    // Booked after the missed appointment, so this patient needs no call about it.
    appointment(rebooked, day(5), "booked", "2025-06-13T08:00:00");
    // Of the three, only the visit 185 days ago gives a task: 170 days is too recent to count as
    // lapsed and 200 days is already past the window.
    for (const auto& [name, ago] : std::vector<std::pair<std::string, int>>{{"ع185", 185}, {"ع200", 200}, {"ع170", 170}})
        visit(company.addNamedPatient(name, "0504" + std::to_string(ago) + "0000"), day(-ago));
    // The time is 10:30, so this lead has waited three and a half hours. The next one has waited
    // one hour and is still too fresh, and the one from 15 days ago is too old.
    const auto late = company.addLead({.name = "متأخر", .mobile = "0561", .receivedAt = "2025-06-15T07:00:00"});
    company.addLead({.name = "حديث", .mobile = "0562", .receivedAt = "2025-06-15T09:30:00"});
    company.addLead({.name = "قديم", .mobile = "0563", .receivedAt = day(-15) + "T09:00:00"});
    const auto result = run();
    ASSERT_TRUE(result);
    const Rows noShow = tasks("no_show");
    ASSERT_EQ(noShow.size(), 1u);
    EXPECT_EQ(noShow[0]["patient_id"].intValue(), missed);
    EXPECT_EQ(noShow[0].text("title"), "لم يحضر موعد " + day(-3) + " — إعادة الحجز");
    EXPECT_EQ(noShow[0]["ref_id"].intValue(), missedAppt);
    const Rows lapsed = tasks("inactive");
    ASSERT_EQ(lapsed.size(), 1u);
    EXPECT_EQ(lapsed[0].text("title"), "منقطع منذ " + day(-185));
    const Rows leads = tasks("lead");
    ASSERT_EQ(leads.size(), 1u);
    EXPECT_EQ(leads[0]["lead_id"].intValue(), late);
    EXPECT_EQ(leads[0].text("title"), "تواصل مع متأخر — لم يُتواصل معه بعد");
    // One missed appointment, one lapsed patient and one lead: the total also shows that no other
    // automation added a task.
    EXPECT_EQ(result->tasksCreated, 3);
    EXPECT_EQ(run()->tasksCreated, 0);
    (void)db;
}

// The same invoice is seen by runs with the programme off and then on, so the setting alone
// decides whether points are written.
TEST_F(CrmRun, LoyaltyIsKeptUpOnlyWhenTheProgrammeIsOn) {
    auto& db = company.db();
    const auto patient = company.addNamedPatient("نقاط", "0505000001");
    const auto invoice = db.execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) VALUES ('INV-A', 'sale', '2025-06-01', 149.9, 149.9, 1, 'posted')");
    // The invoice names no patient. The bill connects the two through its patient and invoice ids,
    // which is how the points find their owner.
    db.execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, patient_invoice_id, status) VALUES (1, ?, '2025-06-01', 149.9, ?, 'posted')",
               {patient, invoice});
    run();
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_loyalty"), 0);
    settings = {{"crm.loyalty", "1"}};
    run();
    run();
    // 149.9 paid gives 149 points: the fraction is dropped, not rounded up. The count below shows
    // that the second run did not award them again.
    EXPECT_EQ(queryDouble(db, "SELECT SUM(points) FROM crm_loyalty WHERE reason = 'invoice'"), 149.0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_loyalty"), 1);
}

// The lapsed patient and the waiting lead would each produce a task with both modules on, so
// whatever is absent here is due to the module switched off.
TEST_F(CrmRun, ModulesSwitchedOffDoNothingOfTheirs) {
    const auto p = company.addNamedPatient("منقطع", "0506000001");
    visit(p, day(-185));
    company.addLead({.name = "متأخر", .mobile = "0561", .receivedAt = "2025-06-15T07:00:00"});
    modules = {"clinic"};
    // Without the crm module the run gives no result at all, which differs from a run that found
    // nothing to do.
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks"), 0);
    modules = {"crm"};
    const auto result = run();
    ASSERT_TRUE(result);
    // The whole map is compared: with the clinic module off, the lapsed patient is not handled,
    // and no entry appears for that kind, not even a zero.
    EXPECT_EQ(result->tasksByKind, (std::map<std::string, int>{{"lead", 1}}));
}

}  // namespace
}  // namespace tesvar
