// Leads imported on two devices of one company on the data server: both online at the same moment, the
// second cut off, or both cut off and linked back over a link that loses replies. A lead file and the sheet's
// feed: every lead a summary counts as added is on the server once, the counts add up to the rows, a refused
// row is listed once, a row both devices bring while online is stored once, and nothing is listed as a
// conflict, not even the time each device's pull ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_store.h"
#include "crm/testing/crm_fixture.h"
#include "crm/testing/fake_lead_feed.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/forwarding_gateway.h"
#include "dataserver/testing/link_cases.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"

namespace tesvar {
namespace {

using testing::LinkCase;

constexpr const char* kFeedToken = "s3cret-t0ken";

class LeadsOnTwoDevices : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        testing::startWithProgramSchema(devices.server);
        ensureSchema(direct);
        // A lead of this mobile is still open: a new row of it is stored as a duplicate lead.
        direct.execute("INSERT INTO leads (origin, received_at, name, mobile, service, status, stage) "
                       "VALUES ('manual', '2025-06-01T09:00:00', 'سابق', '0559000000', 'كشف', 'new', 'new')");
        testing::twoDevices(devices, gateways, contexts);
    }
    LeadStore store(std::size_t i) { return LeadStore(contexts[i], vault, http, {.caFile = feed.caFile()}); }
    std::int64_t serverInt(const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); }
    // Both devices import as the test's link says; what an import that failed said is kept in `failures`.
    int bothImport(const std::function<void(std::size_t)>& import) {
        return testing::bothDo(devices, gateways, GetParam().link, [&](std::size_t i) {
            try {
                import(i);
            } catch (const std::exception& e) {
                failures[i] = e.what();
                throw;
            }
        });
    }
    void expectNoConflicts() {
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    }

    testing::SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::TempFolder folder;
    testing::FakeLeadFeed feed{folder.path(), kFeedToken};
    MemorySecretStore secrets;
    SettingsVault vault{"CRMDEVICE1CRMDEVICE1", secrets};
    std::shared_ptr<HttpClient> http = std::make_shared<testing::LoopbackOnlyClient>();
    CrmContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    std::string failures[2];
};

// Device i's file: three rows both files hold, three of its own (the first of them twice), a row whose date
// is a Hijri one, a mobile too short and a row for the open lead's mobile; a blank row between.
std::vector<std::vector<std::string>> leadFile(std::size_t i) {
    const std::string me = std::to_string(i + 1);
    std::vector<std::vector<std::string>> rows{{"الاسم", "رقم الجوال", "الخدمة", "تاريخ التسجيل"}};
    for (int n = 1; n <= 3; ++n) rows.push_back({"مشترك " + std::to_string(n), "055100000" + std::to_string(n), "كشف", "2025-06-10 10:00"});
    for (int n = 1; n <= 3; ++n)
        rows.push_back({"خاص " + me + "-" + std::to_string(n), "05520000" + me + std::to_string(n), "تنظيف", "2025-06-11 10:00"});
    rows.push_back(rows[4]);                                                  // line 8: the same row again
    rows.push_back({"", "", "", ""});                                          // line 9: blank
    rows.push_back({"هجري " + me, "05530000" + me + "1", "كشف", "1446-09-01"});  // line 10: refused
    rows.push_back({"قصير " + me, "12345", "كشف", "2025-06-11 10:00"});        // line 11: left out
    rows.push_back({"عائد " + me, "0559000000", "خدمة " + me, "2025-06-12 10:00"});
    return rows;
}

TEST_P(LeadsOnTwoDevices, ALeadFileImportedOnBothStoresEachLeadOnceAndCountsIt) {
    LeadFileSummary summaries[2];
    const int done = bothImport([&](std::size_t i) { summaries[i] = store(i).importWebLeadRows(leadFile(i)); });
    EXPECT_EQ(done, 2) << failures[0] << " | " << failures[1];
    int added = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const LeadFileSummary& s = summaries[i];
        SCOPED_TRACE("device " + std::to_string(i + 1) + ": " + leadFileSummaryText(s));
        ASSERT_EQ(s.refused.size(), 1u);
        EXPECT_TRUE(s.refused[0].starts_with("السطر 10: ")) << s.refused[0];
        // Ten rows that are not blank: each added, left out or refused once.
        EXPECT_EQ(s.added + s.leftOut + static_cast<int>(s.refused.size()), 10);
        // Its own three, the open lead's mobile; the repeated row and the short mobile are left out.
        EXPECT_GE(s.added, 4);
        EXPECT_GE(s.leftOut, 2);
        added += s.added;
    }
    const std::int64_t onServer = serverInt("SELECT COUNT(*) FROM leads WHERE origin = 'excel'");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM leads WHERE origin = 'excel' AND name LIKE 'خاص %'"), 6);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM leads WHERE origin = 'excel' AND name LIKE 'هجري %'"), 0);
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM leads WHERE mobile = '0559000000' AND status = 'duplicate' AND "
                        "lost_reason = 'duplicate'"),
              2);
    // Every lead a summary counts as added is on the server, once.
    EXPECT_EQ(added, onServer);
    if (GetParam().link == testing::Link::bothOnline) {
        // Online each device sees the other's rows: the three both files hold are stored once, by one of them.
        EXPECT_EQ(onServer, 11);
        EXPECT_EQ(onServer, serverInt("SELECT COUNT(DISTINCT mobile || '|' || substr(received_at, 1, 10) || '|' || "
                                      "service) FROM leads WHERE origin = 'excel'"))
            << "a lead stored twice";
    } else {
        // Cut off, neither copy holds the other's rows: each device adds the three both files hold and the
        // server gets both. The duplicate test is one statement, which keeps apart only devices that are online.
        EXPECT_EQ(onServer, 14);
    }
    expectNoConflicts();
}

// The sheet's rows 2 to 8 with their ids; row 5's registration date is a Hijri one.
std::vector<nlohmann::json> sheetRows() {
    std::vector<nlohmann::json> rows;
    for (int row = 2; row <= 8; ++row)
        rows.push_back({{"id", "s-" + std::to_string(row)}, {"row", row},
                        {"received_at", row == 5 ? "1446-09-01" : "2025-06-15 09:00:00"},
                        {"name", "زائر " + std::to_string(row)}, {"mobile", "05600000" + std::to_string(10 + row)},
                        {"service", "كشف"}});
    return rows;
}

TEST_P(LeadsOnTwoDevices, TheSheetFeedPulledOnBothStoresEachRowOnceAndCountsIt) {
    // The two devices' clocks a second apart, the first one ahead: each pull ends at its own moment.
    const char* pulledAt[2] = {"2026-03-01T09:00:01", "2026-03-01T09:00:00"};
    for (std::size_t i = 0; i < 2; ++i) contexts[i].clock = ServiceClock::fixed("2026-03-01", pulledAt[i]);
    feed.setRows(sheetRows());
    store(0).saveLeadSheetLink(feed.url(), kFeedToken, 15);
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
    LeadImportSummary summaries[2];
    const int done = bothImport([&](std::size_t i) { summaries[i] = store(i).importLeadsFromSheet(); });
    EXPECT_EQ(done, 2) << failures[0] << " | " << failures[1];
    int inserted = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const LeadImportSummary& s = summaries[i];
        SCOPED_TRACE("device " + std::to_string(i + 1) + ": " + std::to_string(s.inserted) + " " + leadRefusalsText(s.refused));
        // A device that pulled after the other found the rows already taken and the refused one behind.
        EXPECT_LE(s.refused.size(), 1u);
        if (!s.refused.empty()) EXPECT_TRUE(s.refused[0].starts_with("السطر 5: ")) << s.refused[0];
        EXPECT_LE(s.inserted, 6);
        inserted += s.inserted;
    }
    const std::int64_t onServer = serverInt("SELECT COUNT(*) FROM leads WHERE origin = 'sheet'");
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM leads WHERE ext_id = 's-5'"), 0);
    EXPECT_EQ(serverInt("SELECT v FROM settings WHERE k = 'leads.last_row'"), 8);
    EXPECT_EQ(inserted, onServer);
    if (GetParam().link == testing::Link::bothOnline) {
        EXPECT_EQ(onServer, 6);
        EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT ext_id) FROM leads WHERE origin = 'sheet'"), 6);
    } else {
        // The cut-off device's copy still asks for the rows after the first: it brings the six as well (the
        // duplicate test keeps apart only devices that are online).
        EXPECT_EQ(onServer, 12);
    }
    // Online at once, whichever pull wrote last stands; pulled apart, the later of the two pulls is the last.
    const std::string lastPull = direct.query("SELECT v FROM settings WHERE k = 'leads.synced_at'").at(0).text("v");
    if (GetParam().link == testing::Link::bothOnline)
        EXPECT_TRUE(lastPull == pulledAt[0] || lastPull == pulledAt[1]) << lastPull;
    else
        EXPECT_EQ(lastPull, pulledAt[0]);
    expectNoConflicts();
}

// A company file whose transactions run their body once more, as a gateway does when a condition the save
// rested on changed: the first run's writes are rolled back, then the body runs again on what is there.
class RunsEachBodyTwice : public testing::ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        struct Again {};
        try {
            inner().transaction([&] {
                body();
                throw Again{};
            });
        } catch (const Again&) {
        }
        if (onRetry) onRetry();
        inner().transaction(body);
    }
};

// What an import counts is what its last run of a body did: no added lead counted twice, no refused line
// listed twice.
TEST(LeadImportBodies, ABodyRunOnceMoreCountsNothingTwice) {
    testing::TempFolder folder;
    testing::FakeLeadFeed feed{folder.path(), kFeedToken};
    testing::CrmCompany company;
    MemorySecretStore secrets;
    SettingsVault vault{"CRMDEVICE1CRMDEVICE1", secrets};
    auto twice = std::make_shared<RunsEachBodyTwice>(company.db(), company.path());
    CrmContext context = company.crmContext();
    context.gateway = twice;
    LeadStore store(context, vault, std::make_shared<testing::LoopbackOnlyClient>(), {.caFile = feed.caFile()});

    const LeadFileSummary file = store.importWebLeadRows(leadFile(0));
    EXPECT_EQ(file.added, 7) << leadFileSummaryText(file);
    EXPECT_EQ(file.leftOut, 2);
    EXPECT_EQ(file.refused.size(), 1u) << leadFileSummaryText(file);
    if (!file.refused.empty()) EXPECT_TRUE(file.refused[0].starts_with("السطر 10: ")) << file.refused[0];
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM leads WHERE origin = 'excel'"), 7);

    feed.setRows(sheetRows());
    store.saveLeadSheetLink(feed.url(), kFeedToken, 15);
    const LeadImportSummary sheet = store.importLeadsFromSheet();
    EXPECT_EQ(sheet.inserted, 6);
    ASSERT_EQ(sheet.refused.size(), 1u) << leadRefusalsText(sheet.refused);
    EXPECT_TRUE(sheet.refused[0].starts_with("السطر 5: ")) << sheet.refused[0];
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM leads WHERE origin = 'sheet'"), 6);
}

INSTANTIATE_TEST_SUITE_P(Links, LeadsOnTwoDevices, testing::everyLink(), testing::linkCaseName);

}  // namespace
}  // namespace tesvar
