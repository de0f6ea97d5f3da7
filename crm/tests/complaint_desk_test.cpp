// The care desk on a real company file: complaint deadlines by severity, the complaint flow and its
// refusals, the action offers per status, the satisfaction at closing, reopening with its tasks, and
// ratings with their appeasement task. Every refusal leaves the file unchanged.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "crm/care/complaint_desk.h"
#include "crm/store/care_stores.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Takes complaints and ratings through the care desk and checks both what is stored and what is
// refused. Each call to desk() builds a new desk over the same company, so only stored rows carry
// over from one step to the next. Refusals go through expectRefused, which compares the desk's
// tables before and after the call. The tests on action codes use plain functions and need no
// company. The patient is inserted while the fixture is being built, so company has to be declared
// before it.
class ComplaintDeskTest : public ::testing::Test {
protected:
    CrmCompany company;  // now is 2025-06-15T10:30:00
    std::int64_t patient = company.addNamedPatient("نورة", "0500000001");

    // Settings are passed per call, so one case can change a deadline without affecting the next.
    // An empty set leaves the built-in defaults in force.
    ComplaintDesk desk(LedgerSettings settings = {}) {
        CrmContext c = company.crmContext();
        c.settings = std::make_shared<LedgerSettings>(std::move(settings));
        return ComplaintDesk(c);
    }
    // at(0) throws when the id is missing, so a wrong id fails at the query and not at a later
    // comparison.
    Row complaint(std::int64_t id) { return company.db().query("SELECT * FROM crm_complaints WHERE id = ?", {id}).at(0); }
    // Every row the desk writes, so a refusal can be shown to leave them as they were.
    std::string snapshot() {
        std::string out;
        // Only these tables are compared. If the desk starts writing to another one, it has to be
        // added here before refusals can cover it.
        for (const char* table : {"crm_complaints", "crm_tasks", "crm_activities", "crm_feedback"}) {
            for (const Row& r : company.db().query(std::string("SELECT * FROM ") + table + " ORDER BY id")) {
                // Null gets a mark of its own, so a column that changes from null to empty text
                // still shows as a change.
                for (std::size_t i = 0; i < r.size(); ++i) out += r[i].isNull() ? "∅|" : r[i].toText() + "|";
                out += "\n";
            }
        }
        return out;
    }
    // The snapshot is taken before the action and compared after it in either case, because
    // ADD_FAILURE does not leave the function. Only BusinessRuleError counts as a refusal; another
    // exception passes through and fails the test.
    void expectRefused(const std::function<void()>& action, std::string_view message) {
        const std::string before = snapshot();
        try {
            action();
            ADD_FAILURE() << "accepted, expected " << message;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(snapshot(), before) << message;
    }
};

TEST_F(ComplaintDeskTest, DeadlineTicketTaskAndNoteBySeverity) {
    // The time is set with a blank between date and time, while the desk stores it with a T, as
    // opened_at shows below.
    company.setNow("2025-03-10 10:00:00");
    struct Case {
        std::string severity;
        LedgerSettings settings;
        std::string due;
        int priority;
    };
    // From 10:00 on 10 March the defaults come to 4 hours for critical, 24 for high, 72 for medium
    // and 168 for low. A setting of 48 moves high to 12 March, while 2.5 is ignored and medium
    // keeps its 72 hours. Critical and high give the task priority 1, the others 2.
    const std::vector<Case> cases = {
        {"critical", {}, "2025-03-10T14:00:00", 1},
        {"high", {}, "2025-03-11T10:00:00", 1},
        {"high", {{"crm.sla_high", "48"}}, "2025-03-12T10:00:00", 1},
        {"medium", {}, "2025-03-13T10:00:00", 2},
        {"low", {}, "2025-03-17T10:00:00", 2},
        {"medium", {{"crm.sla_medium", "2.5"}}, "2025-03-13T10:00:00", 2},  // not whole: the default
    };
    for (const Case& c : cases) {
        // The blanks around the subject must be gone both from the stored complaint and from the
        // task title.
        const std::int64_t id = desk(c.settings).openComplaint({.patientId = patient, .subject = "  انتظار  ", .severity = c.severity});
        const Row row = complaint(id);
        EXPECT_EQ(row.text("due_at"), c.due) << c.severity;
        EXPECT_EQ(row.text("opened_at"), "2025-03-10T10:00:00");
        EXPECT_EQ(row.text("ticket_no"), "C" + std::to_string(id));
        EXPECT_EQ(row.text("status"), "open");
        EXPECT_EQ(row.text("subject"), "انتظار");
        const Row task = company.db().query("SELECT * FROM crm_tasks WHERE ref_id = ? AND ref_type = 'complaint'", {id}).at(0);
        // The first ten characters are the date, so the task falls due on the day of the
        // complaint's deadline: 2025-03-11T10:00:00 gives 2025-03-11.
        EXPECT_EQ(task.text("due_date"), c.due.substr(0, 10));
        EXPECT_EQ(task.text("priority"), std::to_string(c.priority)) << c.severity;
        EXPECT_EQ(task.text("title"), "شكوى C" + std::to_string(id) + ": انتظار");
        EXPECT_EQ(task.text("dedupe_key"), "complaint:" + std::to_string(id));
        EXPECT_EQ(queryScalar(company.db(), "SELECT note FROM crm_activities WHERE ref_id = ? AND ref_type = 'complaint'", {id})->toText(),
                  "شكوى C" + std::to_string(id) + " — فُتحت الشكوى");
    }
}

TEST_F(ComplaintDeskTest, OpeningRefusalsAndComplainantsWithoutAFile) {
    // Text made only of blanks counts as missing, for the subject as for the name. A name is
    // needed only when no patient is given.
    expectRefused([&] { desk().openComplaint({.patientId = patient, .subject = "   "}); }, kComplaintSubjectRequired);
    expectRefused([&] { desk().openComplaint({.name = "  ", .subject = "موقف"}); }, kComplainantRequired);
    // An unknown severity is refused, unlike an unusable deadline setting, which falls back to the
    // default.
    expectRefused([&] { desk().openComplaint({.patientId = patient, .subject = "موقف", .severity = "urgent"}); },
                  kComplaintSeverityUnknown);
    const std::int64_t walkIn = desk().openComplaint({.name = " سالم ", .mobile = "0551112222", .subject = "موقف"});
    EXPECT_EQ(complaint(walkIn).text("name"), "سالم");
    EXPECT_EQ(complaint(walkIn).text("mobile"), "0551112222");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_activities"), 0) << "no patient, no note";
    // Typed before the patient was picked: not stored.
    const std::int64_t withFile = desk().openComplaint({.patientId = patient, .name = "سالم", .mobile = "055", .subject = "موقف"});
    EXPECT_TRUE(complaint(withFile)["name"].isNull());
    EXPECT_TRUE(complaint(withFile)["mobile"].isNull());
}

TEST_F(ComplaintDeskTest, TheFlowOfAComplaint) {
    const std::int64_t user = company.addUser("sara", "سارة");
    const std::int64_t id = desk().openComplaint({.patientId = patient, .subject = "فاتورة"});
    auto status = [&] { return complaint(id).text("status"); };
    // Status and outcome are joined into one text such as "done/resolved". COALESCE is needed
    // because joining with a null outcome would make the whole result null. The key pattern with
    // its colon picks the task made at opening.
    auto taskStatus = [&] {
        return queryScalar(company.db(), "SELECT status || '/' || COALESCE(outcome, '') FROM crm_tasks WHERE ref_id = ? "
                                         "AND dedupe_key LIKE 'complaint:%'", {id})->toText();
    };

    // Closing is reached only through resolved, so even a valid satisfaction is refused while the
    // complaint is open.
    expectRefused([&] { desk().closeComplaint(id, 4); }, kComplaintCloseAfterResolve);
    // Assigning an open complaint also starts it and hands its task to the same user. That is why
    // the separate start that follows is refused.
    desk().assignComplaint(id, user);
    EXPECT_EQ(status(), "in_progress");
    EXPECT_EQ(queryInt(company.db(), "SELECT assigned_to FROM crm_tasks WHERE ref_id = ?", {id}), user);
    expectRefused([&] { desk().startComplaint(id); }, kComplaintActionUnavailable);
    desk().escalateComplaint(id);
    // An empty assignee is accepted and takes the complaint from its user; the status does not
    // fall back to in_progress.
    desk().assignComplaint(id, std::nullopt);
    EXPECT_EQ(status(), "escalated") << "assigning an escalated complaint keeps it escalated";
    expectRefused([&] { desk().resolveComplaint(id, "   ", "x"); }, kComplaintResolutionRequired);
    // The resolution is required and stored trimmed, while an empty root cause is accepted and
    // stored as null. Resolving also finishes the complaint's task.
    desk().resolveComplaint(id, " اعتذار ورد المبلغ ", "");
    EXPECT_EQ(status(), "resolved");
    EXPECT_EQ(complaint(id).text("resolution"), "اعتذار ورد المبلغ");
    EXPECT_TRUE(complaint(id)["root_cause"].isNull());
    EXPECT_EQ(taskStatus(), "done/resolved");
    // 6 and 0 lie just outside the range of 1 to 5. The complaint is resolved by now, so the
    // figure itself is what gets refused, not the status.
    expectRefused([&] { desk().closeComplaint(id, 6); }, kComplaintSatisfactionRange);
    expectRefused([&] { desk().closeComplaint(id, 0); }, kComplaintSatisfactionRange);
    desk().closeComplaint(id, std::nullopt);  // not asked
    EXPECT_EQ(status(), "closed");
    EXPECT_TRUE(complaint(id)["satisfaction"].isNull());
    // A closed complaint refuses both a new resolution and a new assignee until it is reopened.
    expectRefused([&] { desk().resolveComplaint(id, "x", ""); }, kComplaintClosed);
    expectRefused([&] { desk().assignComplaint(id, user); }, kComplaintClosed);
    // Reopening clears the times, keeps the deadline and gives the complaint its task back.
    const std::string due = complaint(id).text("due_at");
    desk().reopenComplaint(id);
    EXPECT_EQ(status(), "open");
    EXPECT_TRUE(complaint(id)["resolved_at"].isNull());
    EXPECT_TRUE(complaint(id)["closed_at"].isNull());
    EXPECT_EQ(complaint(id).text("due_at"), due);
    // The task reads as open with no outcome, so the earlier "resolved" does not linger on it.
    EXPECT_EQ(taskStatus(), "open/");
    desk().resolveComplaint(id, "تم", "");
    desk().closeComplaint(id, 5);
    EXPECT_EQ(complaint(id).text("satisfaction"), "5");
    const Rows notes = company.db().query("SELECT note FROM crm_activities WHERE ref_id = ? ORDER BY id", {id});
    // Guards the index below. Refused calls log nothing, so index 0 is the opening note and index
    // 1 the first assignment.
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[1].text("note"), "شكوى C" + std::to_string(id) + " — أُسندت");
    EXPECT_EQ(notes.back().text("note"), "شكوى C" + std::to_string(id) + " — مغلقة");

    // Without the right nothing moves.
    CrmContext without = company.crmContext(std::set<std::string>{"crm.tasks"});
    ComplaintDesk refused(without);
    const std::string before = snapshot();
    EXPECT_ANY_THROW(refused.reopenComplaint(id));
    EXPECT_ANY_THROW(refused.openComplaint({.patientId = patient, .subject = "x"}));
    EXPECT_EQ(snapshot(), before);
}

TEST(ComplaintActions, WhatEachStatusOffers) {
    struct Case {
        std::string status;
        bool patient;
        std::vector<std::string> actions;
    };
    // The order of the codes is compared too. Start is offered only while open, escalate goes once
    // the complaint is escalated, and close appears only when it is resolved. The "file" code
    // comes last and depends on the patient flag.
    const std::vector<Case> cases = {
        {"open", true, {"assign", "start", "escalate", "resolve", "file"}},
        {"in_progress", false, {"assign", "escalate", "resolve"}},
        {"escalated", false, {"assign", "resolve"}},
        {"resolved", true, {"assign", "close", "reopen", "file"}},
        {"closed", false, {"reopen"}},
    };
    for (const Case& c : cases) EXPECT_EQ(complaintActionsFor(c.status, c.patient), c.actions) << c.status;
    EXPECT_EQ(complaintActionLabel("close"), "إغلاق مع رضا الشاكي");
}

TEST_F(ComplaintDeskTest, RatingsAndTheirAppeasementTask) {
    const std::int64_t doctor = company.addDoctor({.name = "د. سالم"});
    // Inserted directly, for the ratings below that name only a visit and for the refusal of a
    // second rating on it.
    const std::int64_t visit = company.db().execute(
        "INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, '2025-06-15', 'done')", {patient, doctor});
    struct Case {
        std::string name;
        FeedbackEntry entry;
        bool task;
        std::string text;
    };
    // A task comes from a score of 6 or from a single low star, such as cleanliness 2 beside a
    // score of 7. Stars of 4 do not cause one, nor does a comment without a score.
    const std::vector<Case> cases = {
        {"7 with cleanliness 2", {.patientId = patient, .nps = 7, .clean = 2}, true, "حُفظ التقييم"},
        {"6 without stars", {.patientId = patient, .nps = 6}, true, "حُفظ — وفُتحت مهمة استرضاء"},
        {"9 with stars of 4 and more", {.patientId = patient, .nps = 9, .doctor = 5, .reception = 4, .wait = 4, .clean = 5}, false,
         "حُفظ التقييم"},
        {"only a comment", {.patientId = patient, .comment = " ممتاز "}, false, "حُفظ التقييم"},
    };
    for (const Case& c : cases) {
        const SavedFeedback saved = desk().saveFeedback(c.entry);
        EXPECT_EQ(saved.appeasementTask, c.task) << c.name;
        // The text is chosen from the score alone, so the first case opens a task but still gets
        // the plain message.
        EXPECT_EQ(feedbackSavedText(c.entry.nps), c.text) << c.name;
        EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = ?", {"feedback:" + std::to_string(saved.id)}),
                  c.task ? 1 : 0)
            << c.name;
    }
    // The lowest id is the task of the first case, so the title shows its score of 7 out of 10.
    EXPECT_EQ(queryScalar(company.db(), "SELECT title FROM crm_tasks WHERE kind = 'feedback' ORDER BY id LIMIT 1")->toText(),
              "استرضاء — تقييم 7/10");

    // Only the visit is given; the doctor and the patient are taken from its row. This rating also
    // marks the visit as rated, which one of the refusals below relies on.
    const SavedFeedback onVisit = desk().saveFeedback({.visitId = visit, .nps = 10});
    EXPECT_EQ(queryInt(company.db(), "SELECT doctor_id FROM crm_feedback WHERE id = ?", {onVisit.id}), doctor);
    EXPECT_EQ(queryInt(company.db(), "SELECT patient_id FROM crm_feedback WHERE id = ?", {onVisit.id}), patient);

    struct Refusal {
        FeedbackEntry entry;
        std::string message;
    };
    // When several figures are out of range, the message names the first: wait at -1 is reported
    // and clean at 9 is not. A blank comment does not count as content, and a score with neither
    // patient nor visit has nobody to belong to.
    const std::vector<Refusal> refusals = {
        {{.patientId = patient, .nps = 11}, "التقييم خارج المدى"},
        {{.patientId = patient, .nps = 5, .doctor = 6}, "تقييم الطبيب خارج المدى"},
        {{.patientId = patient, .reception = 3, .wait = -1, .clean = 9}, "تقييم الانتظار خارج المدى"},
        {{.patientId = patient, .comment = "  "}, std::string(kFeedbackEmpty)},
        {{.visitId = 9999, .nps = 8}, std::string(kFeedbackVisitMissing)},
        {{.visitId = visit, .nps = 8}, std::string(kFeedbackVisitRated)},
        {{.nps = 8}, std::string(kFeedbackPatientRequired)},
    };
    for (const Refusal& r : refusals) expectRefused([&] { desk().saveFeedback(r.entry); }, r.message);
}

// Every action a complaint row offers opens what it says; a code outside the list does nothing.
TEST(ComplaintActions, EachOfferedCodeOpensItsAction) {
    // Codes are matched exactly, including case: "assign" is known, while "Assign" and the empty
    // text give unknown.
    const std::vector<std::pair<std::string, ComplaintAction>> cases = {
        {"assign", ComplaintAction::assign},   {"start", ComplaintAction::start},   {"escalate", ComplaintAction::escalate},
        {"resolve", ComplaintAction::resolve}, {"close", ComplaintAction::close},   {"reopen", ComplaintAction::reopen},
        {"file", ComplaintAction::openFile},   {"", ComplaintAction::unknown},      {"Assign", ComplaintAction::unknown},
        {"delete", ComplaintAction::unknown}};
    for (const auto& [code, action] : cases) EXPECT_EQ(complaintActionOf(code), action) << code;
    // Goes through the five statuses with a patient present, so that "file" is offered as well. A
    // code added to the offers without a matching action fails here.
    for (const char* status : {"open", "in_progress", "escalated", "resolved", "closed"})
        for (const std::string& code : complaintActionsFor(status, true))
            EXPECT_NE(complaintActionOf(code), ComplaintAction::unknown) << status << " offers " << code;
}

}  // namespace
}  // namespace tesvar
