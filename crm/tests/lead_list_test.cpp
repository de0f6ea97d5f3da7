// The lead lists on a real company file: the web-leads list's date bases, statuses and search, the half-open
// received range against the inclusive day range it replaces, the pipeline's columns, and the follow-up of
// one lead with its stage, reason and contact times, on a file and through two synced devices.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_list.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Keeps the order of the list, so one comparison of names checks both which leads came and how
// they were sorted.
std::vector<std::string> leadNames(const std::vector<Lead>& leads) {
    std::vector<std::string> out;
    for (const Lead& lead : leads) out.push_back(lead.name());
    return out;
}

TEST(LeadStatusRules, StageAndWebStatusMoveTogether) {
    // Several statuses share a stage: no_answer goes with contacted, not_interested and duplicate
    // go with lost, and an unknown or empty status falls back to new. The way back is therefore
    // not fixed by the stage alone, which is why webStatusForStage also takes the current status
    // and the reason.
    const std::vector<std::pair<std::string, std::string>> stageOf{
        {"new", "new"},        {"contacted", "contacted"}, {"no_answer", "contacted"}, {"booked", "booked"},
        {"not_interested", "lost"}, {"duplicate", "lost"},  {"other", "new"},          {"", "new"}};
    for (const auto& [status, stage] : stageOf) EXPECT_EQ(stageForWebStatus(status), stage) << status;

    struct Case {
        std::string stage, current, reason, status;
    };
    // The current status survives only where it says more than the stage does: contacted keeps
    // no_answer, but interested turns no_answer into contacted. For a lost lead the reason
    // decides: "duplicate" gives the status duplicate, while "price" gives not_interested.
    const std::vector<Case> statusOf{{"new", "contacted", "", "new"},
                                     {"contacted", "no_answer", "", "no_answer"},
                                     {"contacted", "new", "", "contacted"},
                                     {"interested", "no_answer", "", "contacted"},
                                     {"booked", "new", "", "booked"},
                                     {"visited", "contacted", "", "booked"},
                                     {"lost", "new", "duplicate", "duplicate"},
                                     {"lost", "new", "price", "not_interested"}};
    for (const Case& c : statusOf)
        EXPECT_EQ(webStatusForStage(c.stage, c.current, c.reason), c.status) << c.stage << " " << c.current;
    EXPECT_EQ(webLeadStatusLabel("no_answer"), "لم يرد");
    // A code without a label comes back as it is, so a row with an odd status still shows
    // something.
    EXPECT_EQ(webLeadStatusLabel("odd"), "odd");
}

// Googletest builds a new fixture for each test, so each one starts with its own company and with
// the counter at 0. The store takes its context from the company, so the company must stay
// declared before it.
class LeadListTest : public ::testing::Test {
protected:
    CrmCompany company;  // today is 2025-06-15
    LeadListStore store{company.crmContext()};

    std::int64_t lead(const std::string& name, const std::string& receivedAt, const std::string& status = "new",
                      const std::string& stage = "new") {
        // The counter makes the mobiles differ: the first lead gets 0550000001, the second
        // 0550000002. Status and stage are passed on separately, so a test can also store a pair
        // that the rules would not produce.
        return company.addLead({.name = name, .mobile = "05" + std::to_string(50000000 + ++n), .receivedAt = receivedAt,
                                .status = status, .stage = stage});
    }
    int n = 0;
};

// The rows sit on the edges of the range. Times compare as text, so the bare "2025-06-14" equals
// the lower bound and is in, while "2025-06-16T00:00:00" is longer than the bound "2025-06-16",
// sorts after it and is out.
TEST_F(LeadListTest, TheReceivedRangeTakesTheSameRowsAsTheDayRangeAndUsesTheIndex) {
    lead("قبل", "2025-06-13T23:59:59");
    lead("أول اليوم", "2025-06-14");
    lead("صباح", "2025-06-14T08:00:00");
    lead("آخر الفترة", "2025-06-15T23:59:59");
    lead("بعد", "2025-06-16T00:00:00");
    lead("بلا وقت", "2025-06-15");
    const auto listed = leadNames(store.listWebLeads({.from = "2025-06-14", .to = "2025-06-15"}));
    // The expected rows come from a second query that cuts the day out of the text and compares it
    // inclusively, independent of how the store builds its bounds.
    std::vector<std::string> byDay;
    for (const Row& row : company.db().query("SELECT name FROM leads WHERE substr(received_at, 1, 10) BETWEEN ? AND ? "
                                             "ORDER BY received_at DESC",
                                             {"2025-06-14", "2025-06-15"}))
        byDay.push_back(row.text("name"));
    EXPECT_EQ(listed, byDay);
    // The written-out list guards against both queries being wrong alike, for instance both empty.
    // A bare day sorts before any time of that day, so the lead without a time stands after
    // 23:59:59 of the 15th and before the morning of the 14th.
    EXPECT_EQ(listed, (std::vector<std::string>{"آخر الفترة", "بلا وقت", "صباح", "أول اليوم"}));

    // The comparison is on the bare column, which an index on received_at can serve; with substr()
    // around the column it could not. The SQL is written out here, so the check speaks for this
    // form of the query and has to follow the store's when that changes.
    std::string plan;
    for (const Row& row : company.db().query("EXPLAIN QUERY PLAN SELECT * FROM leads WHERE received_at >= ? AND "
                                             "received_at < ? ORDER BY received_at DESC LIMIT 2000",
                                             {"2025-06-14", "2025-06-16"}))
        plan += row.text("detail") + "\n";
    EXPECT_NE(plan.find("ix_leads_received"), std::string::npos) << plan;
}

TEST_F(LeadListTest, BasesStatusesAndSearch) {
    const auto a = lead("سارة", "2025-06-15T09:00:00", "new");
    const auto b = lead("منى", "2025-06-15T10:00:00", "contacted");
    const auto c = lead("هند", "2025-06-15T11:00:00", "booked", "booked");
    lead("ريم", "2025-06-15T12:00:00", "not_interested", "lost");
    // Each update marks a single lead in a column the helper does not set. The follow-up date lies
    // before the day the leads were received, so a list that went on filtering by received_at
    // would not find the lead under the follow_up basis.
    company.db().execute("UPDATE leads SET preferred_date = '2025-06-20', service = 'تنظيف' WHERE id = ?", {a});
    company.db().execute("UPDATE leads SET follow_up_date = '2025-06-10' WHERE id = ?", {b});
    company.db().execute("UPDATE leads SET mobile = '0559998877' WHERE id = ?", {c});

    struct Case {
        WebLeadFilter filter;
        std::vector<std::string> names;
    };
    // "open" takes new and contacted and leaves out booked and not_interested; no status takes all
    // four leads, newest first. The search is trimmed and looks beyond the name: one text is found
    // in the service, and 99988 inside the mobile 0559998877. As LIKE wildcards, "%" and "_" would
    // each have matched all four leads.
    const std::vector<Case> cases{
        {{.from = "2025-06-15", .to = "2025-06-15", .status = "open"}, {"منى", "سارة"}},
        {{.from = "2025-06-15", .to = "2025-06-15", .status = "booked"}, {"هند"}},
        {{.from = "2025-06-15", .to = "2025-06-15"}, {"ريم", "هند", "منى", "سارة"}},
        {{.basis = "preferred", .from = "2025-06-20", .to = "2025-06-20"}, {"سارة"}},
        {{.basis = "follow_up", .from = "2025-06-01", .to = "2025-06-14"}, {"منى"}},
        {{.from = "2025-06-15", .to = "2025-06-15", .search = "  تنظيف "}, {"سارة"}},
        {{.from = "2025-06-15", .to = "2025-06-15", .search = "99988"}, {"هند"}},
        {{.from = "2025-06-15", .to = "2025-06-15", .search = "%"}, {}},  // taken literally
        {{.from = "2025-06-15", .to = "2025-06-15", .search = "_"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(leadNames(store.listWebLeads(c.filter)), c.names) << c.filter.basis;
}

TEST_F(LeadListTest, PipelineColumnsTakeEmptyStagesAsNewAndDropUnknownOnes) {
    lead("جديد", "2025-06-15T09:00:00", "new", "new");
    lead("فارغ", "2025-06-15T10:00:00", "new", "");
    lead("غريب", "2025-06-15T11:00:00", "new", "weird");
    const auto later = lead("مهتم", "2025-06-14T11:00:00", "contacted", "interested");
    // A lead without a module counts as a clinic lead: the clinic filter below still finds it, and
    // leadModule() answers "clinic" for it.
    company.db().execute("UPDATE leads SET module = NULL WHERE id = ?", {later});
    lead("خارج", "2025-04-01T11:00:00", "new", "new");

    const PipelineLeads columns = store.listPipelineLeads({.from = "2025-06-01", .to = "2025-06-15"});
    // The six columns come back even when some are empty. This is an ASSERT because the lines
    // below index into the list, and going on with a shorter one would read past its end.
    ASSERT_EQ(columns.size(), 6U);
    std::vector<std::string> codes;
    std::size_t total = 0;
    for (const auto& [code, leads] : columns) {
        codes.push_back(code);
        total += leads.size();
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"new", "contacted", "interested", "booked", "visited", "lost"}));
    EXPECT_EQ(leadNames(columns[0].second), (std::vector<std::string>{"فارغ", "جديد"}));
    // Five leads were added; the unknown stage and the one received in April drop out, which
    // leaves 3.
    EXPECT_EQ(total, 3U);  // "weird" is in no column
    const PipelineLeads clinic = store.listPipelineLeads({.from = "2025-06-01", .to = "2025-06-15", .module = "clinic"});
    EXPECT_EQ(leadNames(clinic[2].second), (std::vector<std::string>{"مهتم"}));
    EXPECT_EQ(clinic[2].second.front().leadModule(), "clinic");
}

TEST_F(LeadListTest, FollowUpMovesStageReasonAndContactTimes) {
    const auto id = lead("سارة", "2025-06-15T09:00:00");
    // No reason is passed in, yet the lead ends up lost with one: the web status not_interested is
    // itself stored as lost_reason when the lead has none.
    store.updateWebLeadStatus(id, "2025-06-18", "اتصلت", "not_interested");
    Row row = company.lead(id);
    EXPECT_EQ(row.text("stage"), "lost");
    EXPECT_EQ(row.text("lost_reason"), "not_interested");
    EXPECT_EQ(row.text("follow_up_date"), "2025-06-18");
    EXPECT_EQ(row.text("staff_note"), "اتصلت");
    const std::string first = row.text("first_contact_at");
    EXPECT_FALSE(first.empty());

    // Back to "new": the reason goes (reports read it only for lost leads); the contact times stay.
    store.updateWebLeadStatus(id, std::nullopt, std::nullopt, "new");
    row = company.lead(id);
    EXPECT_EQ(row.text("stage"), "new");
    EXPECT_TRUE(row["lost_reason"].isNull());
    // Passing no date clears the stored one; it does not mean "leave it as it is". A caller that
    // wants to keep the follow-up date has to pass it again.
    EXPECT_TRUE(row["follow_up_date"].isNull());
    EXPECT_EQ(row.text("first_contact_at"), first);

    // The stage is set directly to one that no web status leads to. The status contacted maps to
    // the stage contacted, but a lead already at interested is not pulled back to it.
    company.db().execute("UPDATE leads SET stage = 'interested' WHERE id = ?", {id});
    store.updateWebLeadStatus(id, std::nullopt, std::nullopt, "contacted");
    EXPECT_EQ(company.lead(id).text("stage"), "interested");
    // The lead is already lost with a reason of its own, so the new status must not write over it:
    // "price" stays, although a lead without a reason would take one from the status.
    company.db().execute("UPDATE leads SET stage = 'lost', lost_reason = 'price' WHERE id = ?", {id});
    store.updateWebLeadStatus(id, std::nullopt, std::nullopt, "duplicate");
    EXPECT_EQ(company.lead(id).text("lost_reason"), "price");
}

TEST_F(LeadListTest, RefusedFollowUpsChangeNothing) {
    const auto id = lead("سارة", "2025-06-15T09:00:00");
    // The whole row is kept, so a change to any column shows, not only to the ones a follow-up
    // writes.
    const auto before = company.lead(id).values();
    struct Case {
        std::int64_t lead;
        std::string status;
        bool withRight;
        std::string message;
    };
    // The company holds a single lead, so id + 99 belongs to none. An empty message means that
    // only the type of the error is checked, not its text.
    const std::vector<Case> cases{{id, "booked?", true, "حالة غير معروفة"},
                                  {id + 99, "contacted", true, "المسجل غير موجود"},
                                  {id, "contacted", false, ""}};
    for (const Case& c : cases) {
        // The rights are part of the context a store is built with, so each case needs a store of
        // its own.
        LeadListStore s{c.withRight ? company.crmContext() : company.crmContext(std::set<std::string>{"crm.view"})};
        try {
            s.updateWebLeadStatus(c.lead, std::nullopt, std::nullopt, c.status);
            ADD_FAILURE() << c.status;
        } catch (const BusinessRuleError& e) {
            if (!c.message.empty()) EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(company.lead(id).values(), before);
    }
}

TEST(LeadFollowUpOnTheServer, TwoDevicesSeeOneFollowUp) {
    testing::TestDataServer server;
    // This gateway talks to the server without a device copy in between, so what it reads at the
    // end is what both devices really delivered.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    const std::int64_t id = direct.execute(
        "INSERT INTO leads (received_at, name, mobile, status, stage) VALUES ('2025-06-15T09:00:00', 'سارة', "
        "'0551234567', 'new', 'interested')");

    // The folder and the clock are declared before the gateways that use them, so they are
    // destroyed after them.
    testing::TempFolder folder;
    testing::ManualClock time;
    // Each device gets a folder named after its code, so the two share nothing but the server. The
    // code and the path are captured by value because the gateway calls these functions after the
    // lambda has returned.
    auto device = [&](const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        // A pause the gateway asks for returns at once, so the test does not wait in real time.
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey,
                                             testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // The work started by open() is finished before the device is handed out, so the
        // follow-ups start from a settled copy.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("LEADA111LEADA111LEAD");
    auto second = device("LEADB222LEADB222LEAD");
    // Every permission is granted, so a refusal here could not come from missing rights.
    const auto contextOf = [](std::shared_ptr<DataGateway> gateway) {
        CrmContext c;
        c.gateway = std::move(gateway);
        c.hasPermission = [](std::string_view) { return true; };
        return c;
    };
    LeadListStore one(contextOf(first)), two(contextOf(second));
    // The two follow-ups run one after the other on the same lead, so the second device writes to
    // a row that the first has just changed. Its status and note are the ones that must stand at
    // the end.
    one.updateWebLeadStatus(id, "2025-06-20", std::nullopt, "contacted");
    two.updateWebLeadStatus(id, std::nullopt, "لم يرد", "no_answer");
    const Rows rows = direct.query("SELECT * FROM leads WHERE id = ?", {id});
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].text("status"), "no_answer");
    EXPECT_EQ(rows[0].text("stage"), "interested");  // both statuses lead to "contacted", which keeps it
    EXPECT_EQ(rows[0].text("staff_note"), "لم يرد");
    EXPECT_FALSE(rows[0].text("first_contact_at").empty());
    // The second device's own list is asked as well, since the direct query shows only the
    // server's side.
    EXPECT_EQ(leadNames(two.listWebLeads({.from = "2025-06-15", .to = "2025-06-15", .status = "no_answer"})),
              (std::vector<std::string>{"سارة"}));
}

}  // namespace
}  // namespace tesvar
