// The task and contact-log store on a real company file: the task filters and their order, one task per
// dedupe key across threads, two connections and two synced devices, the lead moves of a logged contact,
// contact naming of every kind, the activities of converted leads, the assignee list and the opt-out test.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "crm/store/crm_store.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Reduces tasks to their titles in list order, so one comparison covers both which tasks a filter
// picks and how they are sorted.
std::vector<std::string> titles(const std::vector<CrmTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.title());
    return out;
}

class CrmStoreTest : public ::testing::Test {
protected:
    CrmCompany company;  // today is 2025-06-15
    // Built from the company, so it must stay declared after it: members are initialized in
    // declaration order. GoogleTest makes a new fixture for each test, so no rows carry over from
    // one to the next.
    CrmStore store{company.crmContext()};
};

// An empty context has no gateway. The refusal comes from the constructor, so a store that exists
// has passed this check.
TEST_F(CrmStoreTest, NoDatabaseRefusesTheStore) {
    try {
        CrmStore none{CrmContext{}};
        FAIL();
    } catch (const DbException& e) {
        // Searches for the text instead of comparing it whole, as the exception may put other
        // words around it.
        EXPECT_NE(std::string(e.what()).find(kNoDatabaseMessage), std::string::npos);
    }
}

TEST_F(CrmStoreTest, TaskFiltersAndOrder) {
    const std::int64_t me = company.addUser("sara", "سارة");
    const std::int64_t other = company.addUser("omar", "عمر");
    company.addTaskRow({.title = "متأخرة", .dueDate = "2025-06-10", .assignedTo = me});
    company.addTaskRow({.title = "اليوم عاجلة", .dueDate = "2025-06-15", .priority = 1});
    company.addTaskRow({.title = "اليوم", .dueDate = "2025-06-15", .priority = 3, .assignedTo = other});
    company.addTaskRow({.title = "غداً", .dueDate = "2025-06-16", .kind = "call"});
    // The two finished tasks have the earliest due dates on purpose. In the "all" list they still
    // come last, so open tasks are placed ahead of finished ones before dates are compared.
    company.addTaskRow({.title = "منجزة", .dueDate = "2025-06-01", .status = "done"});
    company.addTaskRow({.title = "ملغاة", .dueDate = "2025-06-02", .status = "cancelled"});

    struct Case {
        CrmTaskFilter filter;
        std::vector<std::string> titles;
    };
    // "today" means due by today, so the task of 2025-06-10 is in it, while "overdue" leaves out
    // the two due on 2025-06-15. An assignee filter keeps unassigned tasks too: asking for Sara's
    // drops only Omar's. A limit cuts the list after sorting, so the two most pressing tasks
    // remain.
    for (const Case& c : std::vector<Case>{
             {{.status = "today"}, {"متأخرة", "اليوم عاجلة", "اليوم"}},
             {{.status = "overdue"}, {"متأخرة"}},
             {{.status = "open"}, {"متأخرة", "اليوم عاجلة", "اليوم", "غداً"}},
             {{.status = "done"}, {"منجزة"}},
             {{.status = "all"}, {"متأخرة", "اليوم عاجلة", "اليوم", "غداً", "منجزة", "ملغاة"}},
             {{.status = "open", .assignee = me}, {"متأخرة", "اليوم عاجلة", "غداً"}},
             {{.status = "open", .kind = "call"}, {"غداً"}},
             {{.status = "all", .limit = 2}, {"متأخرة", "اليوم عاجلة"}},
         }) {
        EXPECT_EQ(titles(store.listCrmTasks(c.filter)), c.titles) << c.filter.status;
    }
    const auto open = store.listCrmTasks({.status = "open"});
    EXPECT_TRUE(open[0].isOverdue("2025-06-15"));
    // A task due on the very day is not overdue yet; it becomes so the day after.
    EXPECT_FALSE(open[1].isOverdue("2025-06-15"));
    EXPECT_EQ(open[0].row.text("assignee"), "سارة");
    EXPECT_EQ(open[0].assignedTo(), me);
    // A task nobody holds gives no assignee at all, not an id of zero.
    EXPECT_EQ(open[1].assignedTo(), std::nullopt);
}

TEST_F(CrmStoreTest, TaskNamesComeFromWhomTheyConcern) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    const std::int64_t lead = company.addLead({.name = "فهد", .mobile = "0500000002"});
    // This partner has a blank mobile and only a landline, which the expected list wants shown in
    // the mobile's place.
    const std::int64_t customer = company.addContactPartner("شركة الريان", "", "0112345678");
    const std::int64_t guest = company.addGuest("جون", "0500000003");
    const std::int64_t pilgrim = company.addPilgrim("عبدالرحمن", "0500000004");
    // The task names both a patient and a lead. The patient's name and mobile are expected, so the
    // patient takes precedence.
    company.addTaskRow({.title = "1", .dueDate = "2025-06-01", .patientId = patient, .leadId = lead});
    company.addTaskRow({.title = "2", .dueDate = "2025-06-02", .leadId = lead});
    company.addTaskRow({.title = "3", .dueDate = "2025-06-03", .contactType = "customer", .contactId = customer});
    company.addTaskRow({.title = "4", .dueDate = "2025-06-04", .contactType = "guest", .contactId = guest});
    company.addTaskRow({.title = "5", .dueDate = "2025-06-05", .contactType = "pilgrim", .contactId = pilgrim});
    // The same partner id under another type: customers and tenants are both named from the
    // partners.
    company.addTaskRow({.title = "6", .dueDate = "2025-06-06", .contactType = "tenant", .contactId = customer});
    // A type the store does not know leaves name and mobile blank, but the task must stay in the
    // list.
    company.addTaskRow({.title = "7", .dueDate = "2025-06-07", .contactType = "alien", .contactId = customer});

    struct Expect {
        std::string name, mobile;
    };
    // Matched to the tasks by position. That works because the due dates rise from 2025-06-01 to
    // 2025-06-07 in the order of the titles and the list is sorted by date.
    const std::vector<Expect> expected{{"نورة", "0500000001"}, {"فهد", "0500000002"}, {"شركة الريان", "0112345678"},
                                       {"جون", "0500000003"},  {"عبدالرحمن", "0500000004"}, {"شركة الريان", "0112345678"},
                                       {"", ""}};
    const auto tasks = store.listCrmTasks();
    // The loop below indexes expected with the size of tasks, so the test has to stop here if the
    // two differ.
    ASSERT_EQ(tasks.size(), expected.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(tasks[i].displayName(), expected[i].name) << i;
        EXPECT_EQ(tasks[i].displayMobile(), expected[i].mobile) << i;
    }
    EXPECT_EQ(titles(store.listCrmTasks({.contactType = "guest", .contactId = guest})), std::vector<std::string>{"4"});
}

TEST_F(CrmStoreTest, ContactLookupOfEveryKind) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    const std::int64_t phoneOnly = company.addContactPartner("شركة الريان", "", "0112345678");
    // With both numbers present the mobile is returned. The landline serves only when the mobile
    // is blank, as for the partner above.
    const std::int64_t both = company.addContactPartner("مؤسسة", "0500000009", "0119999999");
    // A guest without a number is still found. Its mobile comes back empty, which is different
    // from no contact at all.
    const std::int64_t guest = company.addGuest("جون", "");
    const std::int64_t pilgrim = company.addPilgrim("عبدالرحمن", "0500000004");
    struct Case {
        std::string kind;
        std::int64_t id;
        std::optional<std::pair<std::string, std::string>> found;
    };
    // The last three cases find nothing for different reasons: 999 is no patient's id, and the
    // other two kinds are not among the known ones. A kind must match exactly, even when the id
    // beside it exists.
    for (const Case& c : std::vector<Case>{
             {"patient", patient, {{"نورة", "0500000001"}}},
             {"customer", phoneOnly, {{"شركة الريان", "0112345678"}}},
             {"tenant", both, {{"مؤسسة", "0500000009"}}},
             {"guest", guest, {{"جون", ""}}},
             {"pilgrim", pilgrim, {{"عبدالرحمن", "0500000004"}}},
             {"patient", 999, std::nullopt},
             {"patient' OR '1'='1", patient, std::nullopt},
             {"partners", phoneOnly, std::nullopt},
         }) {
        const auto got = store.lookupContact(c.kind, c.id);
        // Checks presence first, so that when got holds a contact, c.found can be dereferenced
        // below.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.kind;
        if (got) {
            EXPECT_EQ(got->name, c.found->first);
            EXPECT_EQ(got->mobile, c.found->second);
        }
    }
}

TEST_F(CrmStoreTest, AddTaskTrimsDefaultsAndRefusesBlankTitles) {
    const auto id = store.addCrmTask({.dueDate = "2025-06-20", .kind = "call", .title = "  اتصل بالمريض  "});
    ASSERT_TRUE(id);
    // Reads the stored row directly, so the defaults are checked as they were written: priority 2,
    // status open, not automatic, and a creation time taken from the company's clock.
    const Row row = company.db().query("SELECT * FROM crm_tasks WHERE id = ?", {*id}).front();
    EXPECT_EQ(row.text("title"), "اتصل بالمريض");
    EXPECT_EQ(row.text("priority"), "2");
    EXPECT_EQ(row.text("status"), "open");
    EXPECT_EQ(row.text("auto"), "0");
    EXPECT_EQ(row.text("created_at"), "2025-06-15T10:30:00");
    // A missing key is stored as NULL and not as an empty text. A unique index in SQLite treats
    // NULLs as distinct, so any number of tasks without a key can stand side by side, whereas
    // empty texts would collide.
    EXPECT_TRUE(row["dedupe_key"].isNull());

    // Taken after the first task was added, so the comparison below covers only what the refused
    // call might have changed, in the whole dump and not just the task table.
    const auto before = company.dump();
    try {
        // Three spaces trim down to nothing, so the title is refused just like an empty one.
        store.addCrmTask({.dueDate = "2025-06-20", .title = "   "});
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(e.what(), kTaskTitleRequired);
    }
    EXPECT_EQ(company.dump(), before);
    // Tasks without a key never collide with each other.
    EXPECT_TRUE(store.addCrmTask({.dueDate = "2025-06-20", .title = "اتصل بالمريض"}));
}

TEST_F(CrmStoreTest, ADedupeKeyYieldsOneTaskEverOfAnyStatus) {
    // The key names the event, here complaint 12 running late, so a job that meets the same event
    // again can repeat the call without first checking for the task.
    const NewCrmTask task{.dueDate = "2025-06-15", .kind = "complaint", .title = "شكوى C12 متأخرة", .priority = 1,
                          .dedupeKey = "complaint_overdue:12", .automatic = true};
    const auto first = store.addCrmTask(task);
    ASSERT_TRUE(first);
    // A taken key is an ordinary outcome: the caller gets no id, and nothing is thrown.
    EXPECT_EQ(store.addCrmTask(task), std::nullopt);
    // Finishing the task does not release its key, and neither does cancelling it below. Otherwise
    // the next run would bring back a task someone has already dealt with.
    company.db().execute("UPDATE crm_tasks SET status = 'done' WHERE id = ?", {*first});
    EXPECT_EQ(store.addCrmTask(task), std::nullopt);
    company.db().execute("UPDATE crm_tasks SET status = 'cancelled' WHERE id = ?", {*first});
    EXPECT_EQ(store.addCrmTask(task), std::nullopt);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = 'complaint_overdue:12'"), 1);
    // Only the number at the end differs, and that is enough for a task of its own.
    EXPECT_TRUE(store.addCrmTask({.dueDate = "2025-06-15", .title = "t", .dedupeKey = "complaint_overdue:13"}));
}

TEST_F(CrmStoreTest, TwoThreadsAndTwoConnectionsAddOneTaskPerKey) {
    // Another connection to the same company file, so a lock held inside one gateway object cannot
    // by itself keep the keys single.
    LocalDatabase second(company.path());
    second.open();
    CrmContext otherContext = company.crmContext();
    // A shared_ptr with an empty owner points at the local object without owning it, so nothing
    // tries to delete it. The database is declared before the context and the store and therefore
    // outlives both.
    otherContext.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &second);
    CrmStore other(otherContext);

    constexpr int kRounds = 40;
    // The count must equal the number of threads started below. With fewer threads the rounds
    // would wait forever, and with more the threads would no longer meet on the same key.
    std::barrier start(4);
    std::atomic<int> added{0};
    // Each store is run by two threads, which covers callers sharing one connection as well as
    // callers on separate ones.
    auto run = [&](CrmStore& s) {
        for (int i = 0; i < kRounds; ++i) {
            // Releases all four threads together at the start of each round, so they compete for
            // the same key. Without it one thread could run ahead and the others would merely find
            // finished work.
            start.arrive_and_wait();
            // Only the call that really added the task gets an id. In 40 rounds there are 160
            // calls, of which 40 must count and 120 must come back empty.
            if (s.addCrmTask({.dueDate = "2025-06-15", .title = "t", .dedupeKey = "complaint_overdue:" + std::to_string(i)}))
                ++added;
        }
    };
    std::thread a([&] { run(store); }), b([&] { run(store); }), c([&] { run(other); }), d([&] { run(other); });
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(added.load(), kRounds);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks"), kRounds);
    // As many distinct keys as rows, 40 of each, means that every round left exactly one task and
    // none was lost or doubled.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(DISTINCT dedupe_key) FROM crm_tasks"), kRounds);
}

TEST_F(CrmStoreTest, LoggedContactsMoveTheLead) {
    const std::int64_t user = company.addUser("sara", "سارة");
    // With no fields given the lead starts at stage and status "new", the state from which a first
    // contact moves it.
    const std::int64_t lead = company.addLead({});
    // A note never touches the lead.
    store.logCrmContact({.kind = "note", .note = "ملاحظة", .leadId = lead, .userId = user});
    // The row is a copy of what was read, so it has to be fetched again after each logged contact.
    Row row = company.lead(lead);
    EXPECT_EQ(row.text("stage"), "new");
    EXPECT_EQ(row.text("status"), "new");
    EXPECT_TRUE(row["first_contact_at"].isNull());

    // The first real contact sets the stage, the status and both contact times. The times come
    // from the entry's own 09:00 and not from the clock, which stands at 10:30.
    store.logCrmContact({.kind = "call", .note = "", .leadId = lead, .outcome = "no_answer", .userId = user,
                         .at = "2025-06-15T09:00:00"});
    row = company.lead(lead);
    EXPECT_EQ(row.text("stage"), "contacted");
    EXPECT_EQ(row.text("status"), "no_answer");
    EXPECT_EQ(row.text("first_contact_at"), "2025-06-15T09:00:00");
    EXPECT_EQ(row.text("last_contact_at"), "2025-06-15T09:00:00");
    EXPECT_EQ(row.text("handled_by"), std::to_string(user));

    // The second contact moves only the latest time and the handler's time; a missing user keeps the handler.
    store.logCrmContact({.kind = "whatsapp", .note = "", .leadId = lead, .outcome = "reached"});
    row = company.lead(lead);
    EXPECT_EQ(row.text("first_contact_at"), "2025-06-15T09:00:00");
    EXPECT_EQ(row.text("last_contact_at"), "2025-06-15T10:30:00");
    EXPECT_EQ(row.text("handled_at"), "2025-06-15T10:30:00");
    EXPECT_EQ(row.text("handled_by"), std::to_string(user));
    // The outcome "reached" does not replace the status set by the first contact. On the untouched
    // lead further down, the same outcome does set it.
    EXPECT_EQ(row.text("status"), "no_answer");

    // This lead is already past the contacted stage. An unanswered call must not pull it back, so
    // only the latest contact time changes.
    const std::int64_t interested = company.addLead({.status = "contacted", .stage = "interested"});
    store.logCrmContact({.kind = "call", .note = "", .leadId = interested, .outcome = "no_answer"});
    row = company.lead(interested);
    EXPECT_EQ(row.text("stage"), "interested");
    EXPECT_EQ(row.text("status"), "contacted");
    EXPECT_EQ(row.text("last_contact_at"), "2025-06-15T10:30:00");

    const std::int64_t fresh = company.addLead({});
    // A first contact that reached the person gives the status "contacted", where the unanswered
    // first call above gave "no_answer".
    store.logCrmContact({.kind = "sms", .note = "", .leadId = fresh, .outcome = "reached"});
    EXPECT_EQ(company.lead(fresh).text("status"), "contacted");

    // All three entries are kept, including the note that did not move the lead. The latest
    // contact comes first, ahead of the call at 09:00.
    const Rows activities = store.listCrmActivities({.leadId = lead});
    ASSERT_EQ(activities.size(), 3u);
    EXPECT_EQ(activities[0].text("kind"), "whatsapp");
    // The entry gave no direction, so it was stored as outgoing.
    EXPECT_EQ(activities[0].text("direction"), "out");
    // Sara logged both the note and the call, so the second row carries her name.
    EXPECT_EQ(activities[1].text("user_name"), "سارة");
}

TEST_F(CrmStoreTest, ALoggedContactNeedsSomeoneToConcern) {
    const auto before = company.dump();
    // The entries name nobody, a type without an id, and an id without a type. A contact counts
    // only when both halves are given.
    for (const CrmContactEntry& entry : std::vector<CrmContactEntry>{
             {.kind = "call", .note = "x"},
             {.kind = "call", .note = "x", .contactType = "guest"},
             {.kind = "call", .note = "x", .contactId = 4},
         }) {
        try {
            store.logCrmContact(entry);
            FAIL();
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), kContactRequired);
        }
    }
    // One comparison after the loop covers all three refusals, since any row left by one of them
    // would still be in the dump.
    EXPECT_EQ(company.dump(), before);
    // This test adds no guest, yet the entry is accepted: the store asks that a contact be named
    // and does not look up whether it exists.
    EXPECT_GT(store.logCrmContact({.kind = "note", .note = "x", .contactType = "guest", .contactId = 4}), 0);
}

TEST_F(CrmStoreTest, ActivitiesOfAContactIncludeItsConvertedLeads) {
    const std::int64_t customer = company.addContactPartner("شركة", "0500000001");
    const std::int64_t guest = company.addGuest("جون", "0500000002");
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000003");
    // The lead carries the customer's partner id. That link, and not a contact type on the
    // activity, is what brings its messages into the customer's history.
    const std::int64_t converted = company.addLead({.partnerId = customer});
    const std::int64_t patientsLead = company.addLead({.patientId = patient});
    const std::int64_t stranger = company.addLead({});
    company.addActivity("call", "2025-06-01T08:00:00", std::nullopt, std::nullopt, "customer", customer);
    company.addActivity("sms", "2025-06-02T08:00:00", std::nullopt, converted);
    company.addActivity("note", "2025-06-03T08:00:00", std::nullopt, std::nullopt, "guest", guest);
    company.addActivity("visit", "2025-06-04T08:00:00", patient, std::nullopt);
    company.addActivity("whatsapp", "2025-06-05T08:00:00", std::nullopt, patientsLead);
    company.addActivity("email", "2025-06-06T08:00:00", std::nullopt, stranger);
    // A guest's id that equals the customer's converted partner id still sees only its own rows.
    company.addLead({.partnerId = guest});

    // Each activity has a kind of its own, so the kinds alone tell which rows came back and in
    // what order.
    auto kinds = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const Row& r : rows) out.push_back(r.text("kind"));
        return out;
    };
    struct Case {
        CrmActivityFilter filter;
        std::vector<std::string> kinds;
    };
    // The customer sees its own call and the sms of its converted lead, newest first. The same id
    // as a tenant sees only the sms: the call was logged under "customer", while the lead is tied
    // to the partner itself. A patient's history likewise takes in its lead's message. An empty
    // filter returns all six.
    for (const Case& c : std::vector<Case>{
             {{.contactType = "customer", .contactId = customer}, {"sms", "call"}},
             {{.contactType = "tenant", .contactId = customer}, {"sms"}},
             {{.contactType = "guest", .contactId = guest}, {"note"}},
             {{.patientId = patient}, {"whatsapp", "visit"}},
             {{.leadId = stranger}, {"email"}},
             {{}, {"email", "whatsapp", "visit", "note", "sms", "call"}},
         }) {
        EXPECT_EQ(kinds(store.listCrmActivities(c.filter)), c.kinds);
    }
}

TEST_F(CrmStoreTest, ActiveUserNamesFallBackOnTheUserName) {
    // Removes the users the company starts with, so that the count of two below is exact.
    company.db().execute("DELETE FROM users");
    company.addUser("zaid", "");
    company.addUser("a", "بدر");
    // The last argument makes this user inactive, and the list must leave him out.
    company.addUser("gone", "أحمد", false);
    const Rows rows = store.listActiveUserNames();
    ASSERT_EQ(rows.size(), 2u);
    // The blank name is replaced by the user name. Sorting by user name would have put "a" ahead
    // of "zaid", so the order does not follow that column.
    EXPECT_EQ(rows[0].text("name"), "zaid");
    EXPECT_EQ(rows[1].text("name"), "بدر");
}

TEST_F(CrmStoreTest, OptOutsMatchInTheInternationalForm) {
    company.addOptOut("966501234567");
    // The local form drops its leading zero and takes the country code: 0501234567 becomes
    // 966501234567, the number stored above.
    EXPECT_TRUE(store.isMobileOptedOut("0501234567"));
    // The plus sign and the spaces are ignored, which leaves the same twelve digits.
    EXPECT_TRUE(store.isMobileOptedOut("+966 50 123 4567"));
    EXPECT_FALSE(store.isMobileOptedOut("0501234568"));
    // A blank mobile matches no opt-out and is no error, so a contact without a number is not
    // reported as refusing messages.
    EXPECT_FALSE(store.isMobileOptedOut(""));
}

// The clinic's schema step adds the unique key index to a file without duplicate keys and leaves a file
// that holds some as it is; the store keeps new tasks single on both.
TEST(CrmTaskKeyIndex, UpgradeAddsItOnlyWithoutDuplicates) {
    for (const bool duplicates : {false, true}) {
        CrmCompany company;
        auto& db = company.db();
        // Puts the file back into its state before the index existed. It must go first, as the
        // index would reject the second row with the same key.
        db.execute("DROP INDEX ux_crm_tasks_key");
        company.addTaskRow({.dedupeKey = "recall:1"});
        if (duplicates) company.addTaskRow({.dedupeKey = "recall:1"});
        // Sets the recorded version back, so that ensureSchema runs the clinic step again instead
        // of taking the file as up to date.
        db.execute("UPDATE app_meta SET v = '12' WHERE k = 'clinic_schema_version'");
        ensureSchema(db);
        ensureSchema(db);  // a repeated run is harmless
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ux_crm_tasks_key'"), duplicates ? 0 : 1);
        // The version moves on in both cases, so a file with duplicates does not hold up the
        // upgrade.
        EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
        // The step deletes no tasks to make room for the index: both duplicates are still there.
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_tasks"), duplicates ? 2 : 1);
        CrmStore store(company.crmContext());
        // The key is refused with the index and without it, so the store cannot be relying on the
        // index alone to notice a taken key.
        EXPECT_EQ(store.addCrmTask({.dueDate = "2025-06-15", .title = "t", .dedupeKey = "recall:1"}), std::nullopt);
    }
}

TEST(CrmTasksOnTheServer, TwoDevicesAddOneTaskPerKey) {
    testing::TestDataServer server;
    // A connection that bypasses both devices. It prepares the schema and later shows what the
    // server itself holds.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);

    // The folder and the clock are declared before the devices and so are destroyed after them.
    // The devices use both for as long as they live.
    testing::TempFolder folder;
    testing::ManualClock time;
    // Opens one synced gateway for the company, as a separate machine would have. Calling it twice
    // with different codes gives two devices that share nothing but the server.
    auto device = [&](const std::string& code) {
        // With the scheduler off and a clock moved by hand, no timed work starts by itself during
        // the test.
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // Captures the code by value, because the gateway keeps this function after the lambda has
        // returned. The folder below is captured the same way.
        options.deviceCode = [code] { return code; };
        // Each device gets a folder named after its code, so their local files cannot mix.
        const std::filesystem::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        // Returns at once, so any pause the gateway asks for takes no real time.
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey,
                                             testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Lets the work begun by opening finish, so both devices are settled before the first task
        // is added.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("CRMA1111CRMA1111CRMA");
    auto second = device("CRMB2222CRMB2222CRMB");
    CrmContext a, b;
    a.gateway = first;
    b.gateway = second;
    CrmStore one(a), two(b);
    const NewCrmTask task{.dueDate = "2025-06-15", .kind = "complaint", .title = "شكوى C12 متأخرة",
                          .dedupeKey = "complaint_overdue:12", .automatic = true};
    const auto added = one.addCrmTask(task);
    ASSERT_TRUE(added);
    // No sync is asked for between the two calls, yet the second device must already learn that
    // the key is taken.
    EXPECT_EQ(two.addCrmTask(task), std::nullopt);
    // Asks the server directly, so the answer does not come from either device's local copy.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_tasks WHERE dedupe_key = 'complaint_overdue:12'"), 1);
    // The unique index is present on the server's company too, where both devices' tasks meet.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ux_crm_tasks_key'"), 1);
}

}  // namespace
}  // namespace tesvar
