// The care desk's claimed work when several runs meet: two connections of one file at once, and two
// computers synced through the data server on loopback. Each late complaint is escalated once, with one
// contact note and one overdue task; each paid bill earns its points once.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"
#include "crm/care/complaint_desk.h"
#include "crm/loyalty/loyalty_programme.h"
#include "crm/tasks/follow_up_actions.h"
#include "crm/store/care_stores.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/local_database.h"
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

// Performs the same care work from two places on one company and counts the rows left behind. The
// first test races two threads, each with its own connection to one file; the others give two
// synced computers one data server and call them in turn. In those, the schema and starting rows
// go in through a direct server connection before the computers open, and the final counts are
// read through it too, so they show what reached the server and not one computer's view.
TEST(ComplaintEscalation, TwoConnectionsAtOnceEscalateEachComplaintOnce) {
    CrmCompany company;  // now is 2025-06-15T10:30:00
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    constexpr int kComplaints = 12;
    // Odd numbers start open and even ones in progress, six of each, so both statuses that can be
    // escalated take part in the race.
    for (int i = 0; i < kComplaints; ++i)
        company.addComplaint("شكوى " + std::to_string(i), i % 2 ? "open" : "in_progress", "2025-06-10T09:00:00",
                             "2025-06-14T09:00:00", patient);
    LocalDatabase second(company.path());
    second.open();
    CrmContext other = company.crmContext();
    // Aliasing an empty shared_ptr gives a pointer to second that owns nothing, so no copy of it
    // will try to delete a stack object. In return, second has to outlive the context and the
    // store that use it, which its earlier declaration ensures.
    other.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &second);
    ComplaintStore one(company.crmContext()), two(other);

    // Holds each thread until both have arrived, so the two passes overlap. Without it the first
    // thread could finish all twelve complaints before the second one started.
    std::barrier start(2);
    // Both threads add to this total, hence the atomic. How the twelve are split between them may
    // differ from run to run; only the sum is fixed.
    std::atomic<int> escalated{0};
    auto run = [&](ComplaintStore& store) {
        start.arrive_and_wait();
        escalated += store.overdueComplaints();
    };
    std::thread a([&] { run(one); });
    std::thread b([&] { run(two); });
    // Both threads use locals of this test by reference, and the counts below are only final once
    // both have ended.
    a.join();
    b.join();
    EXPECT_EQ(escalated.load(), kComplaints);
    // The sum shows that no complaint was counted by both passes; these row counts show that the
    // losing pass left no second note or task behind either.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_complaints WHERE status = 'escalated'"), kComplaints);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_activities WHERE ref_type = 'complaint'"), kComplaints);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks WHERE kind = 'complaint' AND priority = 1"), kComplaints);
}

TEST(ComplaintEscalation, TwoSyncedComputersEscalateOnce) {
    testing::TestDataServer server;
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    // Has to come before the inserts below, which need the tables.
    ensureSchema(direct);
    const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name, mobile) VALUES ('P-1', 'نورة', '0500000001')");
    const std::int64_t complaint = direct.execute(
        "INSERT INTO crm_complaints (subject, status, opened_at, due_at, patient_id) "
        "VALUES ('انتظار طويل', 'open', '2025-06-10T09:00:00', '2025-06-13T09:00:00', ?)",
        {patient});

    testing::TempFolder folder;
    testing::ManualClock time;
    // Both computers share the server, the folder and the clock and differ only in their code.
    // Those shared objects are declared first, so they are destroyed after the computers that use
    // them.
    auto device = [&](const std::string& code) { return testing::openSyncedComputer(server, folder, time, code); };
    auto first = device("CRMA1111CRMA1111CRMA");
    auto second = device("CRMB2222CRMB2222CRMB");
    CrmContext a, b;
    a.gateway = first;
    b.gateway = second;
    // Both computers see the complaint late before either escalates it.
    ComplaintStore one(a), two(b);
    EXPECT_EQ(one.getComplaint(complaint).text("status"), "open");
    EXPECT_EQ(two.getComplaint(complaint).text("status"), "open");
    // The second computer last read this complaint as open. Had it trusted that reading it would
    // return 1 as well; 0 means it found the complaint already taken.
    EXPECT_EQ(one.overdueComplaints(), 1);
    EXPECT_EQ(two.overdueComplaints(), 0);
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM crm_complaints WHERE id = ?", {complaint})->toText(), "escalated");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_activities WHERE ref_type = 'complaint'"), 1);
    // The overdue task has a key prefix of its own, apart from the "complaint:" key of the task
    // made when a complaint is opened, so one complaint can have both.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = ?",
                       {"complaint_overdue:" + std::to_string(complaint)}),
              1);
}

TEST(LoyaltyEarning, TwoSyncedComputersCreditEachBillOnce) {
    testing::TestDataServer server;
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name, mobile) VALUES ('P-1', 'نورة', '0500000001')");
    // Three fully paid invoices of 90, each tied to its own bill through patient_invoice_id. The
    // visit number is the same on all three, so the invoice is what tells the bills apart.
    for (int i = 0; i < 3; ++i) {
        const std::int64_t invoice = direct.execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) "
            "VALUES (?, 'sale', '2025-06-01', 90, 90, 1, 'posted')",
            {"INV-S" + std::to_string(i)});
        direct.execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, patient_invoice_id) "
                       "VALUES (1, ?, '2025-06-01', 90, ?)",
                       {patient, invoice});
    }
    testing::TempFolder folder;
    testing::ManualClock time;
    auto first = testing::openSyncedComputer(server, folder, time, "LOYA1111LOYA1111LOYA");
    auto second = testing::openSyncedComputer(server, folder, time, "LOYB2222LOYB2222LOYB");
    // Settings are held as text. At 0.7 points per unit a bill of 90 earns 63, and three bills
    // earn 189.
    auto settings = std::make_shared<LedgerSettings>(LedgerSettings{{"crm.points_per_sar", "0.7"}});
    CrmContext a, b;
    a.gateway = first;
    b.gateway = second;
    a.settings = b.settings = settings;
    // The second computer has read the bills as uncredited before the first one earns.
    EXPECT_EQ(queryInt(*second, "SELECT COUNT(*) FROM clinic_bills"), 3);
    EXPECT_EQ(LoyaltyProgramme(a).runLoyaltyUpkeep().first.bills, 3);
    // The result of this run is not looked at; the rows on the server decide. Crediting the bills
    // again would leave six rows and 378 points.
    LoyaltyProgramme(b).runLoyaltyUpkeep();
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_loyalty WHERE reason = 'invoice'"), 3);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT SUM(points) FROM crm_loyalty WHERE patient_id = ?", {patient}), 189);
}

TEST(CareDesk, TwoSyncedComputersOpenComplaintsAndCompleteATaskOnce) {
    testing::TestDataServer server;
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name, mobile) VALUES ('P-1', 'نورة', '0500000001')");
    testing::TempFolder folder;
    testing::ManualClock time;
    auto first = testing::openSyncedComputer(server, folder, time, "CARA1111CARA1111CARA");
    auto second = testing::openSyncedComputer(server, folder, time, "CARB2222CARB2222CARB");
    // The desk checks rights through this callback, so both contexts need one that grants them;
    // the tests here are about doubled work, not about rights.
    auto allowAll = [](std::string_view) { return true; };
    CrmContext a, b;
    a.gateway = first;
    b.gateway = second;
    a.hasPermission = b.hasPermission = allowAll;
    a.userId = b.userId = 1;

    // Each computer opens a complaint: each gets its ticket, task and note, in one save.
    const std::int64_t onA = ComplaintDesk(a).openComplaint({.patientId = patient, .subject = "انتظار", .severity = "high"});
    const std::int64_t onB = ComplaintDesk(b).openComplaint({.patientId = patient, .subject = "موقف"});
    // Ticket number and task key are both built from the complaint id, so the two computers must
    // end up with different ids. With a shared id, the counts of one would not hold.
    for (const std::int64_t id : {onA, onB}) {
        EXPECT_EQ(queryScalar(direct, "SELECT ticket_no FROM crm_complaints WHERE id = ?", {id})->toText(), "C" + std::to_string(id));
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = ?", {"complaint:" + std::to_string(id)}), 1);
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_activities WHERE ref_type = 'complaint' AND ref_id = ?", {id}), 1);
    }

    // Both computers complete the same task: one completion, one log entry, one call-back task.
    const std::int64_t task = queryInt(direct, "SELECT id FROM crm_tasks WHERE dedupe_key = ?", {"complaint:" + std::to_string(onA)});
    // A busy outcome completes the task and also creates a call-back task, so a repeated
    // completion would show up twice: in the log and in the task list.
    EXPECT_TRUE(FollowUpActions(a).completeTask(task, {.outcome = "busy"}));
    // The late computer gets a rule error, not a quiet false, so its user learns that the task was
    // already done.
    EXPECT_THROW(FollowUpActions(b).completeTask(task, {.outcome = "busy"}), BusinessRuleError);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_activities WHERE ref_type = 'task' AND ref_id = ?", {task}), 1);
    // No filter on the task is needed: nothing else in this test writes a note that begins this
    // way.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_tasks WHERE note LIKE 'معاودة%'"), 1);
}

}  // namespace
}  // namespace tesvar
