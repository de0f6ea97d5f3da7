// The follow-up desk on a real company file: completing with and without a call-back, a completion a
// second time, cancelling and postponing, a logged contact with its call-back task, the contact's opt-out,
// the set-up's working copy and validation, recall rules, and the 360 file's referral, tags and consent.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/care/patient_care.h"
#include "crm/setup/crm_setup.h"
#include "crm/tasks/follow_up_actions.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Google Test builds a new fixture object for each test, so each one starts from its own company
// file, and row counts or ids never carry over from one test to the next.
class FollowUpTest : public ::testing::Test {
protected:
    CrmCompany company;  // today is 2025-06-15
    // Members are initialised in the order they are declared, so the company has to stay above
    // this line and the next one, which both call into it.
    std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    FollowUpActions actions{company.crmContext()};
    // Sorted by id, so the last row is the newest task; the call-back test relies on that when it
    // takes back().
    Rows tasks() { return company.db().query("SELECT * FROM crm_tasks ORDER BY id"); }
    // A table name cannot be bound as a query parameter, so it is joined into the text. Pass only
    // fixed names from the test code.
    std::int64_t count(const char* table) { return queryInt(company.db(), std::string("SELECT COUNT(*) FROM ") + table); }
};

// Each case completes a birthday task that is already five days late. Three outcomes leave the
// person unreached and return the id of a new task; the other three close the matter and return
// nothing.
TEST_F(FollowUpTest, OutcomesThatBringATaskBackTomorrow) {
    const std::int64_t user = company.addUser("sara", "سارة");
    struct Case {
        // An empty note in a case means the note is not compared, which is how call_back passes
        // without naming one.
        std::string outcome;
        bool followUp;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"busy", true, "معاودة — مشغول"}, {"no_answer", true, "معاودة — لم يرد"}, {"call_back", true, ""},
        {"reached", false, ""},          {"wrong_number", false, ""},            {"refused", false, ""},
    };
    for (const Case& c : cases) {
        const std::int64_t id = company.addTaskRow({.title = "تهنئة", .dueDate = "2025-06-10", .kind = "birthday",
                                                    .priority = 1, .assignedTo = user, .patientId = patient});
        // The kind given here is what the contact log stores. For a birthday task the default is
        // whatsapp, while the last line of the test shows that a recall task defaults to call.
        const auto next = actions.completeTask(id, {.outcome = c.outcome, .kind = defaultCompletionKind("birthday")});
        ASSERT_EQ(next.has_value(), c.followUp) << c.outcome;
        // The log entry points back to its task through ref_type and ref_id, so each case reads
        // its own entry although all of them share one patient.
        EXPECT_EQ(queryScalar(company.db(), "SELECT kind FROM crm_activities WHERE ref_type = 'task' AND ref_id = ?", {id})->toText(),
                  "whatsapp");
        if (!next) continue;
        // The new task copies kind, title, priority, assignee and patient from the completed one.
        // Only the date and the note are its own: the old due date was 2025-06-10, today is
        // 2025-06-15, so the new one falls on 2025-06-16.
        const Row task = company.db().query("SELECT * FROM crm_tasks WHERE id = ?", {*next}).at(0);
        EXPECT_EQ(task.text("due_date"), "2025-06-16") << "tomorrow, not the old due date + 1";
        EXPECT_EQ(task.text("kind"), "birthday");
        EXPECT_EQ(task.text("title"), "تهنئة");
        EXPECT_EQ(task.text("priority"), "1");
        EXPECT_EQ(toIntOrZero(task["assigned_to"]), user);
        EXPECT_EQ(toIntOrZero(task["patient_id"]), patient);
        if (!c.note.empty()) {
            EXPECT_EQ(task.text("note"), c.note);
        }
    }
    EXPECT_EQ(defaultCompletionKind("recall"), "call");
}

// Completing, cancelling and postponing all need an open task. A closed task and an id that does
// not exist give the same message, so a caller cannot tell the two apart from the error.
TEST_F(FollowUpTest, ATaskCompletesOnceAndARefusalWritesNothing) {
    const std::int64_t id = company.addTaskRow({.title = "اتصال", .patientId = patient});
    EXPECT_TRUE(actions.completeTask(id, {.outcome = "busy"}));
    // Counted after the first completion, which has already added its own call-back task and log
    // entry. The refused steps below must leave both numbers where they are.
    const std::int64_t tasksAfter = count("crm_tasks"), logAfter = count("crm_activities");
    // The first three steps act on the task just completed, the last on an id no task has.
    // Wrapping them as functions without a result lets one loop run calls whose return types
    // differ.
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { actions.completeTask(id, {.outcome = "busy"}); }, [&] { actions.cancelTask(id); },
             [&] { actions.postponeTask(id); }, [&] { actions.completeTask(9999, {}); }}) {
        // Caught by hand rather than with EXPECT_THROW, because the message is compared as well as
        // the type.
        try {
            step();
            ADD_FAILURE();
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), kTaskMissing);
        }
    }
    EXPECT_EQ(count("crm_tasks"), tasksAfter) << "no second call-back task";
    EXPECT_EQ(count("crm_activities"), logAfter) << "no second log entry";

    const std::int64_t other = company.addTaskRow({.title = "لاحقاً", .dueDate = "2025-06-01"});
    // Postponing counts from today, not from the old date: a task due 2025-06-01 moves to
    // 2025-06-16, not to 2025-06-02. It stays open, which is why the cancellation that follows is
    // accepted.
    actions.postponeTask(other);
    EXPECT_EQ(queryScalar(company.db(), "SELECT due_date FROM crm_tasks WHERE id = ?", {other})->toText(), "2025-06-16");
    actions.cancelTask(other);
    EXPECT_EQ(queryScalar(company.db(), "SELECT status FROM crm_tasks WHERE id = ?", {other})->toText(), "cancelled");

    // This context holds the feedback right alone, so completing, postponing and adding are each
    // refused.
    FollowUpActions refused(company.crmContext(std::set<std::string>{"crm.feedback"}));
    const std::int64_t open = company.addTaskRow({.title = "ثالثة"});
    EXPECT_ANY_THROW(refused.completeTask(open, {}));
    EXPECT_ANY_THROW(refused.postponeTask(open));
    EXPECT_ANY_THROW(refused.addTask({.dueDate = "2025-06-15", .title = "x"}));
    // Status and date are joained into one text, so a single comparison shows that neither the
    // refused completion nor the refused postponement touched the row. The task was added without
    // a due date and carries the fixture's 2025-06-15.
    EXPECT_EQ(queryScalar(company.db(), "SELECT status || due_date FROM crm_tasks WHERE id = ?", {open})->toText(), "open2025-06-15");
}

// Today is passed in as an argument, so the rule needs no company file. A task due today is not
// yet late, and a finished one is never late however old its date.
TEST(FollowUpRules, OverdueIsBeforeTodayOnly) {
    struct Case {
        const char *status, *due;
        bool overdue;
    };
    for (const Case& c : {Case{"open", "2025-06-14", true}, Case{"open", "2025-06-15", false}, Case{"open", "2025-06-16", false},
                          Case{"done", "2025-06-14", false}}) {
        EXPECT_EQ(isTaskOverdue(c.status, c.due, "2025-06-15"), c.overdue) << c.status << " " << c.due;
    }
}

// A call-back date decides whether a task is created beside the log entry. The cases cover a
// patient, a lead and a customer, since the kind of the new task depends on whom the contact was
// with.
TEST_F(FollowUpTest, LoggedContactsAndTheirCallBackTask) {
    const std::int64_t lead = company.addLead({});
    const std::int64_t customer = company.addContactPartner("شركة", "0551234567");
    struct Case {
        CrmContactEntry entry;
        // The due date of the call-back task; without one, only the log entry is written.
        std::optional<std::string> callBack;
        // What the log should hold, which can differ from what was entered: the case of kind note
        // is given the outcome busy, yet its stored outcome is null.
        std::optional<std::string> storedOutcome;
        // A contact with a lead gives a task of kind lead, the customer's gives call. Cases
        // without a call-back leave this empty, and the loop moves on before comparing it.
        std::string taskKind;
    };
    const std::vector<Case> cases = {
        {{.kind = "call", .note = " ردّ ", .outcome = "reached", .patientId = patient}, std::nullopt, "reached", ""},
        {{.kind = "note", .note = "x", .outcome = "busy", .patientId = patient}, std::nullopt, std::nullopt, ""},
        {{.kind = "call", .note = "y", .leadId = lead, .outcome = "busy"}, "2025-06-18", "busy", "lead"},
        {{.kind = "whatsapp", .note = "", .contactType = "customer", .contactId = customer}, "2025-06-20", std::nullopt, "call"},
    };
    for (const Case& c : cases) {
        const std::int64_t tasksBefore = count("crm_tasks");
        const std::int64_t id = actions.logContact(c.entry, c.callBack);
        const Row logged = company.db().query("SELECT * FROM crm_activities WHERE id = ?", {id}).at(0);
        EXPECT_EQ(logged["outcome"].isNull(), !c.storedOutcome) << c.entry.kind;
        if (c.storedOutcome) EXPECT_EQ(logged.text("outcome"), *c.storedOutcome);
        // Comparing with the count taken before the call catches a missing task as well as a
        // second one.
        EXPECT_EQ(count("crm_tasks"), tasksBefore + (c.callBack ? 1 : 0));
        if (!c.callBack) continue;
        const Row task = tasks().back();
        EXPECT_EQ(task.text("kind"), c.taskKind);
        EXPECT_EQ(task.text("title"), "معاودة التواصل");
        EXPECT_EQ(task.text("due_date"), *c.callBack);
        // None of the entries names an assignee, yet the task must not be left without one; it
        // goes to user 1.
        EXPECT_EQ(toIntOrZero(task["assigned_to"]), 1);
    }
    // The lowest id belongs to the first case, whose note was entered with a blank on both sides
    // and is stored trimmed.
    EXPECT_EQ(queryScalar(company.db(), "SELECT note FROM crm_activities ORDER BY id LIMIT 1")->toText(), "ردّ");
    // A contact log without a person writes neither the entry nor a task.
    const std::int64_t before = count("crm_tasks") + count("crm_activities");
    // A call-back date is passed on purpose: a task written before the check for a person would
    // show up in the combined count.
    EXPECT_THROW(actions.logContact({.kind = "call"}, "2025-06-18"), BusinessRuleError);
    EXPECT_EQ(count("crm_tasks") + count("crm_activities"), before);
}

// A refusal of marketing can come from two places, the consent on the patient's file and the list
// of numbers. patientRefusesMarketing has to answer yes when either one says so.
TEST_F(FollowUpTest, OptOutsByNumberAndThe360Consent) {
    actions.setMarketingOptOut("0551234567", true);
    EXPECT_EQ(queryScalar(company.db(), "SELECT mobile || '|' || reason FROM crm_optouts")->toText(), "966551234567|من ملف الجهة");
    // Both spellings come down to 966551234567, so the number typed with its country code and
    // blanks removes the row that the local form created.
    actions.setMarketingOptOut("+966 55 123 4567", false);
    EXPECT_EQ(count("crm_optouts"), 0);
    // A blank number gives nothing to store, so the call passes without an error and adds no row.
    actions.setMarketingOptOut("  ", true);
    EXPECT_EQ(count("crm_optouts"), 0);

    const CrmContext context = company.crmContext();
    EXPECT_FALSE(patientRefusesMarketing(company.db(), patient));
    // Withdrawing consent writes in two places: the patient row gets 0 and the time of the change,
    // and the number joins the opt-out list with a reason that names the patient's file.
    setPatientMarketingConsent(context, patient, false);
    EXPECT_EQ(queryScalar(company.db(), "SELECT marketing_consent || '|' || opt_out_at FROM patients WHERE id = ?", {patient})->toText(),
              "0|2025-06-15T10:30:00");
    EXPECT_EQ(queryScalar(company.db(), "SELECT reason FROM crm_optouts WHERE mobile = '966500000001'")->toText(), "من ملف المريض");
    EXPECT_TRUE(patientRefusesMarketing(company.db(), patient));
    // Giving consent back also takes away the list row that the withdrawal on the file had added,
    // so the patient no longer counts as refusing.
    setPatientMarketingConsent(context, patient, true);
    EXPECT_EQ(count("crm_optouts"), 0);
    EXPECT_FALSE(patientRefusesMarketing(company.db(), patient));
    // An opt-out by number from elsewhere still counts, and giving consent back in the file leaves it.
    actions.setMarketingOptOut("0500000001", true);
    EXPECT_TRUE(patientRefusesMarketing(company.db(), patient));
    setPatientMarketingConsent(context, patient, true);
    EXPECT_EQ(count("crm_optouts"), 1);

    // The tasks right alone does not allow changes to consent or to the list. The consent was 1
    // before the refused call and must still be 1 after it.
    const CrmContext noCampaigns = company.crmContext(std::set<std::string>{"crm.tasks"});
    EXPECT_ANY_THROW(setPatientMarketingConsent(noCampaigns, patient, false));
    EXPECT_ANY_THROW(FollowUpActions(noCampaigns).setMarketingOptOut("0551234567", true));
    EXPECT_EQ(queryInt(company.db(), "SELECT marketing_consent FROM patients WHERE id = ?", {patient}), 1);
}

// Tags are typed with Arabic or Latin commas and stored with plain ones. The same test keeps a
// patient from being their own referrer.
TEST_F(FollowUpTest, ReferralSourceAndTags) {
    const std::int64_t referrer = company.addNamedPatient("سارة", "0500000002");
    struct Case {
        std::string typed;
        std::optional<std::string> stored;
    };
    // Parts are trimmed, then empty ones and exact repeats are dropped: " a , a ,b" becomes "a,b".
    // Letter case counts, so VIP and vip both stay. Text made of commas alone gives no value
    // rather than an empty one.
    for (const Case& c : {Case{"VIP، سكري،، vip", "VIP,سكري,vip"}, Case{"VIP، سكري، عائلة", "VIP,سكري,عائلة"},
                          Case{" a , a ,b", "a,b"}, Case{"، ,", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(normalizePatientTags(c.typed), c.stored) << c.typed;
    }
    // For editing, the stored comma turns into an Arabic comma and a blank, a form that
    // normalizePatientTags reads back into the same tags.
    EXPECT_EQ(patientTagsForEditing("VIP,سكري"), "VIP، سكري");
    const CrmContext context = company.crmContext();
    savePatientReferral(context, patient, referrer, std::nullopt, "VIP، سكري،، vip");
    EXPECT_EQ(queryScalar(company.db(), "SELECT referred_by || '|' || tags FROM patients WHERE id = ?", {patient})->toText(),
              std::to_string(referrer) + "|VIP,سكري,vip");
    try {
        // The refused call also brings the tag x. The query at the end of the test shows that
        // neither the referrer nor the tags of the earlier save were replaced.
        savePatientReferral(context, patient, patient, std::nullopt, "x");
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(e.what(), kSelfReferral);
    }
    // With no referrer and empty tags this save would clear both columns if it went through, so
    // the unchanged row proves the right is checked before anything is written.
    EXPECT_ANY_THROW(savePatientReferral(company.crmContext(std::set<std::string>{"crm.tasks"}), patient, std::nullopt,
                                         std::nullopt, ""));
    EXPECT_EQ(queryScalar(company.db(), "SELECT referred_by || '|' || tags FROM patients WHERE id = ?", {patient})->toText(),
              std::to_string(referrer) + "|VIP,سكري,vip");
}

// CrmSetupState holds a working copy of the settings: set changes it, values reads it, and save
// checks the fields and hands the result to a saver.
TEST_F(FollowUpTest, SetUpDefaultsValidationAndTheFirstSave) {
    CrmSetupState state(company.crmContext());
    ASSERT_EQ(crmSetupKeys().size(), 30u);
    EXPECT_EQ(state.values().at("crm.auto_channel"), "whatsapp");
    EXPECT_EQ(state.values().at("crm.sla_low"), "168");
    EXPECT_EQ(state.values().at("crm.point_value"), "0.05");

    struct Case {
        CrmSetupValues fields;
        bool saved;
    };
    // The point value may be a fraction, and blanks around a number are ignored. Hours and days
    // have to be whole numbers, not negative and not empty, while 0 is accepted for the days until
    // points expire.
    const std::vector<Case> cases = {
        {{{"crm.point_value", "2.5"}, {"crm.points_per_sar", " 7 "}}, true},
        {{{"crm.sla_high", "2.5"}}, false},
        {{{"crm.points_expiry_days", "30.5"}}, false},
        {{{"crm.lead_sla_hours", "-1"}}, false},
        {{{"crm.renewal_days", "x"}}, false},
        {{{"crm.min_redeem", ""}}, false},
        {{{"crm.sla_high", "48"}, {"crm.points_expiry_days", "0"}}, true},
    };
    for (const Case& c : cases) {
        int saves = 0;
        CrmSetupValues written;
        // The saver only counts its calls and keeps what it was handed, so the loop can tell a
        // refused save from one that ran and look at the exact values passed on.
        auto saver = [&](const CrmSetupValues& v) {
            ++saves;
            written = v;
        };
        CrmSetupState fresh(company.crmContext());
        if (c.saved) {
            fresh.save(c.fields, saver);
            EXPECT_EQ(saves, 1);
            EXPECT_EQ(written.size(), 30u) << "the first save writes every key";
            // The given fields arrive trimmed, so " 7 " is handed over as "7". Keys that were not
            // given keep their default, as the channel on the next line shows.
            for (const auto& [key, text] : c.fields) EXPECT_EQ(written.at(key), std::string(utf8::trim(text))) << key;
            EXPECT_EQ(written.at("crm.auto_channel"), "whatsapp");
        } else {
            try {
                fresh.save(c.fields, saver);
                ADD_FAILURE() << c.fields.begin()->first;
            } catch (const ValidationError& e) {
                EXPECT_EQ(e.what(), kCrmSetupBadValue);
            }
            // One bad field stops the whole save: the saver is not called at all, so there is no
            // partly written set-up.
            EXPECT_EQ(saves, 0);
        }
    }
    // The validation order: the first bad field in the set-up's order stops the save.
    CrmSetupState ordered(company.crmContext());
    // The saver passed here is empty, so the refusal has to come before anything tries to use it.
    EXPECT_THROW(ordered.save({{"crm.sla_critical", "x"}, {"crm.renewal_days", "y"}}, {}), ValidationError);

    CrmSetupState readOnly(company.crmContext(std::set<std::string>{"crm.tasks"}));
    // Without the set-up right, set changes nothing and raises no error, while save throws. A
    // caller that needs to know about the refusal cannot rely on set.
    readOnly.set("crm.auto_channel", "sms");
    EXPECT_EQ(readOnly.values().at("crm.auto_channel"), "whatsapp");
    EXPECT_ANY_THROW(readOnly.save({}, [](const CrmSetupValues&) {}));
    state.set("crm.auto_channel", "sms");
    EXPECT_EQ(state.values().at("crm.auto_channel"), "sms");
}

TEST_F(FollowUpTest, RecallRules) {
    const CrmContext context = company.crmContext();
    const std::int64_t service = company.addService({.code = "CLN", .name = "تنظيف"});
    struct Refusal {
        RecallRuleInput rule;
        std::string_view message;
    };
    // Each rule breaks one requirement: a name of blanks only, neither a service nor a clinic
    // kind, zero days, and a fraction of a day.
    for (const Refusal& r : {Refusal{{.name = "  ", .clinicDiscipline = "dental"}, kRecallRuleNameRequired},
                             Refusal{{.name = "قاعدة"}, kRecallRuleTargetRequired},
                             Refusal{{.name = "قاعدة", .clinicDiscipline = "dental", .daysText = "0"}, kRecallRuleDaysPositive},
                             Refusal{{.name = "قاعدة", .clinicDiscipline = "dental", .daysText = "12.5"}, kRecallRuleDaysPositive}}) {
        try {
            saveRecallRule(context, r.rule);
            ADD_FAILURE() << r.message;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), r.message);
        }
    }
    EXPECT_EQ(count("crm_recall_rules"), 0);
    // No number of days is given, so the rule gets 180. It also starts active and without
    // automatic sending, and its name is stored trimmed.
    const std::int64_t id = saveRecallRule(context, {.name = " تنظيف الأسنان ", .serviceId = service, .clinicDiscipline = "dental"});
    const Row rule = company.db().query("SELECT * FROM crm_recall_rules WHERE id = ?", {id}).at(0);
    EXPECT_EQ(rule.text("name"), "تنظيف الأسنان");
    EXPECT_TRUE(rule["specialty"].isNull()) << "a chosen service keeps no clinic kind";
    EXPECT_EQ(rule.text("days"), "180");
    EXPECT_EQ(rule.text("is_active"), "1");
    EXPECT_EQ(rule.text("auto_send"), "0");
    // With an id the call changes that rule and returns the same id instead of adding a row. This
    // time no service is given, so the clinic kind is kept.
    EXPECT_EQ(saveRecallRule(context, {.id = id, .name = "عيون", .clinicDiscipline = "ophthalmology", .daysText = "90", .active = false}), id);
    // Three columns are joined here: ophthalmology, 90 days and 0 for inactive. The ending 900 is
    // therefore not a number of days.
    EXPECT_EQ(queryScalar(company.db(), "SELECT specialty || days || is_active FROM crm_recall_rules WHERE id = ?", {id})->toText(),
              "ophthalmology900");
    EXPECT_ANY_THROW(deleteRecallRule(company.crmContext(std::set<std::string>{"crm.tasks"}), id));
    deleteRecallRule(context, id);
    EXPECT_EQ(count("crm_recall_rules"), 0);
}

}  // namespace
}  // namespace tesvar
