// The account mapping of one company on the data server, written and read by two devices through their
// synced gateways: a full match lands as one batch that the other device reads whole, and its undo too.

#include <gtest/gtest.h>

#include <filesystem>

#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"
#include "tourism/ntmp/ministry_chart.h"
#include "tourism/tests/mapping_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::TestDataServer;

struct MappedCompanyOnServer {
    testing::NtmpCompany local;
    testing::MappingCompany golden{true, local.db};
    TestDataServer server;

    MappedCompanyOnServer() {
        local.db->close();
        fs::copy_file(local.db->path(), server.companyFile());
    }
    std::shared_ptr<SyncedDatabase> desk(const std::string& code) {
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [code] { return normalizeDeviceCode(code); };
        const fs::path where = local.folder.path() / ("desk-" + code);
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    }
};

std::map<std::int64_t, std::pair<std::string, std::string>> mappingOf(DataGateway& db) {
    std::map<std::int64_t, std::pair<std::string, std::string>> out;
    for (const Row& r : db.query("SELECT account_id, account_number, source FROM ntmp_map"))
        out[r["account_id"].intValue()] = {r.text("account_number"), r.text("source")};
    return out;
}

TEST(MappingOnServer, AMatchAndItsUndoOnOneDeviceAreWhatTheOtherReads) {
    MappedCompanyOnServer t;
    auto deskA = t.desk(testing::kDeviceA);
    auto deskB = t.desk(testing::kDeviceB);
    const auto before = mappingOf(*deskB);
    MinistryMatcher a(deskA), b(deskB);

    const MappingProposal p = a.proposeMappings();
    ASSERT_EQ(p.changes.size(), t.golden.golden.changes.size());
    a.applyProposal(p);
    const auto applied = mappingOf(*deskB);
    EXPECT_NE(applied, before);
    EXPECT_EQ(applied.at(t.golden.idOf.at("2101")), (std::pair<std::string, std::string>{"2101", "auto"}));
    EXPECT_EQ(leafCoverage(*deskB), p.coverageAfter);
    EXPECT_EQ(b.autoMatchNewAccounts(), 0);  // the other device finds nothing left to fill in

    setManualMapping(*deskB, t.golden.idOf.at("6104"), "6501");
    EXPECT_EQ(mappingOf(*deskA).at(t.golden.idOf.at("6104")), (std::pair<std::string, std::string>{"6501", "manual"}));
    EXPECT_TRUE(a.proposeMappings().changes.empty());  // the hand choice fits, a full run keeps it

    a.undoProposal(p);
    auto undone = mappingOf(*deskB);
    EXPECT_EQ(undone.count(t.golden.idOf.at("6104")), 0u);  // it was made by the match, so the undo removes it
    EXPECT_EQ(undone, before);
}

}  // namespace
}  // namespace tesvar
