// The loads and rules the CRM screens stand on, without widgets, on a real company file: the source choices,
// a typed file number or service code resolved (or refused) before anything is written, the recall rules
// with their active templates, a lead's details (and one removed meanwhile), the board, the patient's file,
// the desk's load escalating what ran late, and the status tones and row rules of the hub and the leads.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "crm/campaigns/marketing_hub_state.h"
#include "crm/care/customer_care_state.h"
#include "crm/contacts/contact_file_view.h"
#include "crm/contacts/patient_file_state.h"
#include "crm/leads/lead_screen_loads.h"
#include "crm/leads/web_leads_state.h"
#include "crm/setup/crm_setup.h"
#include "crm/store/crm_store.h"
#include "crm/tasks/crm_dialog_states.h"
#include "crm/tasks/follow_up_actions.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/data_gateway.h"

using namespace tesvar;
using tesvar::testing::CrmCompany;

namespace {

// Turns a refusal into text the test can compare. An action that throws gives its message, and one
// that goes through gives "accepted", so a missing refusal fails with a readable mismatch. Only
// exceptions derived from std::exception are caught here.
std::string crmStateRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "accepted";
}

// Keeps the rows in the order they were loaded, so comparing the result checks the sorting as well
// as the names.
std::vector<std::string> rowNames(const Rows& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.text("name"));
    return out;
}

}  // namespace

TEST(CrmScreenStates, SourceChoicesByNameActiveOrNot) {
    CrmCompany company;
    // Clears whatever sources the company starts with, so the exact list below depends only on the
    // three rows inserted next.
    company.db().execute("DELETE FROM crm_sources");
    // The inactive source is added first yet expected last, which tells name order apart from the
    // order of adding. The name used twice must come back twice, so the list does not merge
    // duplicates.
    company.db().execute("INSERT INTO crm_sources (name, is_active) VALUES ('يوتيوب', 0), ('انستقرام', 1), ('انستقرام', 1)");
    const Rows sources = CrmStore(company.crmContext()).listCrmSourceNames();
    EXPECT_EQ(rowNames(sources), (std::vector<std::string>{"انستقرام", "انستقرام", "يوتيوب"}));
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_LT(sources[0].text("id"), sources[1].text("id"));  // equal names keep the order they were added in
}

// A typed file number or service code: blank is none, trimmed before the lookup, unknown is refused.
TEST(CrmScreenStates, TypedFileNumbersAndServiceCodes) {
    CrmCompany company;
    const std::int64_t patient = company.addPatient("F-77");
    const std::int64_t service = company.addService({.code = "CLEAN", .name = "تنظيف"});
    const CrmContext context = company.crmContext();
    // One typed text and its outcome. A null error means the lookup must succeed with want; with
    // an error set, want is not looked at.
    struct Case {
        const char* typed;
        std::optional<std::int64_t> want;
        const char* error;
    };
    for (const Case& c : {Case{"", std::nullopt, nullptr}, Case{"   ", std::nullopt, nullptr}, Case{" F-77 ", patient, nullptr},
                          Case{"F-78", std::nullopt, "المريض غير موجود"}}) {
        if (c.error) {
            // The returned id is dropped because only the thrown message counts here. A lookup
            // that quietly returned nothing for F-78 would give "accepted" and fail.
            EXPECT_EQ(crmStateRefusal([&] { (void)CrmStore(context).patientIdOfFileNo(c.typed); }), c.error) << c.typed;
        } else {
            EXPECT_EQ(CrmStore(context).patientIdOfFileNo(c.typed), c.want) << c.typed;
        }
    }
    // The service lookup is a free function rather than a store method, but it must treat padding,
    // blanks and unknown codes as the file number lookup does.
    EXPECT_EQ(serviceIdOfCode(context, " CLEAN"), service);
    EXPECT_EQ(serviceIdOfCode(context, ""), std::nullopt);
    EXPECT_EQ(crmStateRefusal([&] { (void)serviceIdOfCode(context, "NONE"); }), "الخدمة غير موجودة");
}

// A complaint for the patient of a typed file number; an unknown number is refused and writes nothing.
TEST(CrmScreenStates, ComplaintByTypedFileNumber) {
    CrmCompany company;
    const std::int64_t patient = company.addPatient("F-9");
    const CrmContext context = company.crmContext();
    // Runs the query anew on each call, so the same lambda serves before and after a write.
    const auto count = [&] { return queryInt(company.db(), "SELECT COUNT(*) FROM crm_complaints"); };
    // The refused call comes first, while the table is still empty, so the zero below shows that
    // the number is resolved before the complaint row is written.
    EXPECT_EQ(crmStateRefusal([&] { CrmDialogActions::openComplaint(context, {.subject = "تأخير"}, "F-404"); }), "المريض غير موجود");
    EXPECT_EQ(count(), 0);
    CrmDialogActions::openComplaint(context, {.subject = "تأخير"}, "F-9");
    // The query has no WHERE, so it relies on this being the only complaint so far. It has to stay
    // ahead of the visitor's complaint.
    EXPECT_EQ(queryInt(company.db(), "SELECT patient_id FROM crm_complaints"), patient);
    // A complainant without a file: the typed number is left blank.
    CrmDialogActions::openComplaint(context, {.name = "زائر", .mobile = "0550000000", .subject = "موقف"}, "");
    EXPECT_EQ(count(), 2);
    // Of the two complaints only the visitor's has no patient: a blank number is stored as NULL,
    // not as some placeholder id.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_complaints WHERE patient_id IS NULL"), 1);
}

// The rule on a service keeps no clinic kind; a blank code keeps the kind typed; the tab's load lists the
// rules and only the active templates.
TEST(CrmScreenStates, RecallRulesAndTheirTemplates) {
    CrmCompany company;
    const std::int64_t service = company.addService({.code = "CLEAN", .name = "تنظيف"});
    // Switches off the templates already in the company, so that the active ones are exactly those
    // inserted below with is_active 1.
    company.db().execute("UPDATE crm_templates SET is_active = 0");
    company.db().execute("INSERT INTO crm_templates (name, kind, body, is_active) VALUES ('ب', 'recall', 'نص', 1), ('أ', 'recall', 'نص', 1), "
                         "('قديم', 'recall', 'نص', 0)");
    const CrmContext context = company.crmContext();
    // Both a service code and a clinic kind are given. The empty specialty checked below shows
    // that the service wins and the kind is dropped.
    CrmDialogActions::saveRecallRule(context, {.name = "تنظيف سنوي", .clinicDiscipline = "dental", .daysText = "365"}, "CLEAN");
    // A single space counts as a blank code, so no service is looked up and "dental" stays as the
    // rule's specialty.
    CrmDialogActions::saveRecallRule(context, {.name = "مراجعة الأسنان", .clinicDiscipline = "dental", .daysText = "180"}, " ");
    EXPECT_EQ(crmStateRefusal([&] { CrmDialogActions::saveRecallRule(context, {.name = "خطأ", .daysText = "30"}, "NONE"); }), "الخدمة غير موجودة");

    const RecallRulesLoad load = loadRecallRules(context);
    // Three saves were tried and two rules exist, so the one with the unknown code left nothing
    // behind. The assertion also guards the indexing that follows.
    ASSERT_EQ(load.rules.size(), 2u);
    EXPECT_EQ(load.rules[0].text("name"), "تنظيف سنوي");
    EXPECT_EQ(load.rules[0].text("service_id"), std::to_string(service));
    EXPECT_EQ(load.rules[0].text("specialty"), "");
    EXPECT_EQ(load.rules[1].text("specialty"), "dental");
    // The templates were inserted in the opposite order, so this result comes from sorting by
    // name. The inactive one is absent.
    EXPECT_EQ(rowNames(load.templates), (std::vector<std::string>{"أ", "ب"}));
}

TEST(CrmScreenStates, LeadDetailsAndTheBoard) {
    CrmCompany company;
    const std::int64_t user = company.addUser("sara", "سارة");
    const std::int64_t lead = company.addLead({.name = "منى"});
    company.addTaskRow({.title = "اتصال", .leadId = lead});
    const CrmContext context = company.crmContext();

    const LeadDetailsLoad details = loadLeadDetails(context, lead);
    // Stops the test here if the lead is missing, since the next line dereferences it.
    ASSERT_TRUE(details.lead);
    EXPECT_EQ(details.lead->text("name"), "منى");
    ASSERT_EQ(details.tasks.size(), 1u);
    EXPECT_EQ(details.tasks[0].title(), "اتصال");
    // Looks only for the user added above, because the company may hold others and the size of the
    // list is not fixed here.
    bool userListed = false;
    for (const Row& u : details.users) userListed = userListed || u.text("id") == std::to_string(user);
    EXPECT_TRUE(userListed);

    // A lead removed meanwhile comes back without its row.
    company.db().execute("DELETE FROM crm_tasks WHERE lead_id = ?", {lead});
    // The lead goes after its tasks, so no crm_tasks row is left naming a lead that is gone.
    company.db().execute("DELETE FROM leads WHERE id = ?", {lead});
    // The load does not throw for a missing lead. A caller has to test the lead before reading it.
    EXPECT_FALSE(loadLeadDetails(context, lead).lead);

    // The first lead was deleted above, so this is the only one left for the board to show.
    company.addLead({.name = "هند"});
    const PipelineLoad board = loadPipeline(context, {.from = "2025-06-01", .to = "2025-06-30"});
    std::size_t shown = 0;
    // Adds up the leads of every stage, so the check does not depend on the column in which the
    // new lead lands.
    for (const auto& [stage, leads] : board.board) shown += leads.size();
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(board.sources.size(), CrmStore(context).listCrmSourceNames().size());
}

TEST(CrmScreenStates, PatientFileAndContactFile) {
    CrmCompany company;
    const std::int64_t patient = company.addNamedPatient("ريم", "0551112222");
    company.addActivity("call", "2025-06-01T10:00:00", patient, std::nullopt);
    const CrmContext context = company.crmContext();
    const Patient360Data data = loadPatient360(context, patient);
    EXPECT_EQ(data.facts.text("name"), "ريم");
    EXPECT_FALSE(data.timeline.empty());
    EXPECT_FALSE(data.refusesMarketing);
    // The patient's file opens as the 360 file, the same facts either way.
    EXPECT_TRUE(opensPatientFile("patient"));
    EXPECT_FALSE(opensPatientFile("partner"));
    // Compares two routes to one file: the general loader asked for kind "patient", and the view
    // built directly from the facts and timeline loaded above.
    EXPECT_EQ(loadContactFileView(context, "patient", patient).title, patientFileView(data.facts, data.timeline).title);

    struct Icon {
        const char* kind;
        const char* icon;
    };
    // The last kind is one the mapping does not know. It falls back on the info icon, so a new
    // kind of timeline entry still gets a picture.
    for (const Icon& c : {Icon{"visit", "building-hospital"}, Icon{"complaint", "alert-triangle"}, Icon{"campaign", "send"},
                          Icon{"something-new", "info-circle"}})
        EXPECT_EQ(patientTimelineIcon(c.kind), c.icon) << c.kind;
}

// Opening the desk escalates the complaints that ran late before it reads them.
TEST(CrmScreenStates, CareDeskLoadEscalatesLateComplaints) {
    CrmCompany company;
    const std::int64_t patient = company.addNamedPatient("ريم", "0551112222");
    // Both times lie years before the company's day in June 2025, so the open complaint is already
    // late when the desk loads.
    company.addComplaint("تأخير", "open", "2020-01-01T08:00:00", "2020-01-02T08:00:00", patient);
    // The range is wide enough to take in the 2020 complaint. Nothing else in this test asks for
    // an escalation, so the load itself must do it.
    const CustomerCareData data = loadCustomerCare(company.crmContext(), "2019-01-01", "2030-12-31", "", "");
    ASSERT_EQ(data.complaints.size(), 1u);
    // Reads the table instead of the loaded data, which shows that the new status was stored and
    // not merely displayed.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_complaints WHERE status = 'escalated'"), 1);
}

TEST(CrmScreenStates, StatusTonesAndRowRules) {
    struct Tone {
        const char* status;
        CampaignTone tone;
    };
    // "draft" stands for the statuses without a tone of their own, which end in
    // CampaignTone::other.
    for (const Tone& c : {Tone{"sent", CampaignTone::sent}, Tone{"cancelled", CampaignTone::cancelled},
                          Tone{"undelivered", CampaignTone::undelivered}, Tone{"draft", CampaignTone::other}})
        EXPECT_EQ(campaignStatusTone(c.status), c.tone) << c.status;
    for (const char* kind : {"campaign", "other", "inactive", "recall"}) EXPECT_TRUE(templateOfferedForCampaigns(kind)) << kind;
    for (const char* kind : {"birthday", "appointment", ""}) EXPECT_FALSE(templateOfferedForCampaigns(kind)) << kind;
    EXPECT_TRUE(contactHasOutcome("call"));
    for (const char* kind : {"whatsapp", "sms", "meeting", "email", "note"}) EXPECT_FALSE(contactHasOutcome(kind)) << kind;
    EXPECT_TRUE(isTaskOpen("open"));
    for (const char* status : {"done", "cancelled"}) EXPECT_FALSE(isTaskOpen(status)) << status;

    CrmCompany company;
    const std::int64_t fresh = company.addLead({.status = "new"});
    const std::int64_t booked = company.addLead({.mobile = "0557654321", .status = "booked"});
    const Lead freshLead{company.lead(fresh)}, bookedLead{company.lead(booked)};
    // The rights a user holds and what they allow on a new lead.
    struct Case {
        const char* name;
        std::set<std::string> rights;
        bool followUp, book;
    };
    // Following up needs the leads right alone, while booking needs both rights. With the
    // appointments right only, neither is offered.
    for (const Case& c : {Case{"both rights", {"clinic.leads", "clinic.appointments"}, true, true},
                          Case{"leads only", {"clinic.leads"}, true, false}, Case{"appointments only", {"clinic.appointments"}, false, false}}) {
        const CrmContext context = company.crmContext(c.rights);
        EXPECT_EQ(webLeadMayFollowUp(freshLead, context), c.followUp) << c.name;
        EXPECT_EQ(webLeadMayBook(freshLead, context), c.book) << c.name;
        // The status outweighs the rights: even the case holding both rights may do nothing more
        // with a booked lead.
        EXPECT_FALSE(webLeadMayFollowUp(bookedLead, context)) << c.name << ": a booked lead is done";
        EXPECT_FALSE(webLeadMayBook(bookedLead, context)) << c.name << ": a booked lead is done";
    }
}
