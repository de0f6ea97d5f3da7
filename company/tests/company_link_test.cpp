// Linking a device to the company database on the real data server on loopback: the seed of an empty server
// from this device's file, the checks that refuse before anything is written, the reopen of the previous
// company when opening the linked one fails, and the states of the sync page and the paste-link dialog.

#include <gtest/gtest.h>

#include <future>

#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "company/linking/company_link.h"
#include "company/opening/company_open.h"
#include "company/opening/company_seed.h"
#include "company/profiles/gateway_for_profile.h"
#include "company/testing/company_host.h"
#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/legacy_mirror_database.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::TestDataServer;
using namespace link_texts;

// Starts each test with a company open on a local file and a separate, still empty data server.
// The tests call the linking functions through context, whose callbacks record questions and
// toasts and give scripted answers, and then look at both sides: host shows what the device has
// open, and direct reads the server without the sync layer in between.
class CompanyLinkTest : public ::testing::Test {
protected:
    testing::TestHome home;
    testing::TempFolder folder;
    TestDataServer server;
    // Must stay below server, because members are initialised in the order of declaration and this
    // one uses the server's address.
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    testing::TestCompanyHost host{false};
    SignedInUser manager;
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::string> asked;  // the titles of the confirmations, in order
    // The reply to every confirmation until a test changes it.
    bool answer = true;
    // While set, making a gateway for a remote profile throws; local profiles still open, so going
    // back to the previous company can succeed.
    bool failRemoteOpen = false;
    LinkContext context;
    DatabaseProfile localProfile;

    ServerLink link(const std::string& branch = "الرياض") const {
        return {server.url(), TestDataServer::kKey, TestDataServer::kCompany, branch};
    }

    void SetUp() override {
        // An administrator by default; tests about missing rights take this away.
        manager.isAdmin = true;
        CompanyOpening opening;
        opening.readDeviceCode = [] { return std::string("AB12-CD34-EF56-7890-ABCD"); };
        // Opening a company through these hooks therefore remembers no profile.
        opening.rememberProfile = [](const DatabaseProfile&) {};
        // Reads the flag at the moment of the call, so a test can switch the failure on and off
        // after SetUp, even though context holds its own copy of opening.
        opening.gatewayFor = [this](const DatabaseProfile& p) -> std::shared_ptr<DataGateway> {
            if (p.mode == DbMode::remote && failRemoteOpen) throw DbException("لا يمكن الاتصال بالخادم");
            return gatewayForProfile(p);
        };
        localProfile = {.mode = DbMode::local, .path = folder.file("company.db"), .title = "مؤسسة الفرع", .year = 2026};
        openCompanyDatabase(host, localProfile, true, {.companyName = "مؤسسة الفرع", .managerPassword = "pw"}, opening);
        // Two marks for later checks: item A1 shows whether this file's data reached the server,
        // and the queue row shows that the device's own sync rows stayed behind.
        host.store.gateway()->execute("INSERT INTO items (code, name) VALUES ('A1', 'سكر')");
        host.store.gateway()->execute(
            "INSERT INTO sync_queue (op_uuid, device_id, seq, sql, created_at) VALUES ('u', 'd', 1, 'x', '2026-01-01')");
        context.host = &host;
        context.user = &manager;
        context.screenShown = [] { return true; };
        // Keeps the title alone, which is enough to tell which question was asked.
        context.confirm = [this](const std::string& title, const std::string&, const std::string&) {
            asked.push_back(title);
            return answer;
        };
        context.toast = [this](const std::string& text, bool error) { toasts.emplace_back(text, error); };
        context.opening = opening;
        context.calendarYear = [] { return std::int64_t{2026}; };
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the open file is closed before its folder
        // goes. The store may hold no gateway.
        if (auto g = host.store.gateway()) g->close();
    }
    bool onLocalFile() const { return host.profile() && host.profile()->mode == DbMode::local; }
    std::int64_t serverTables() {
        // Leaves out tables whose names begin with an underscore. In LIKE a bare underscore
        // matches any character, which would exclude every name, hence the escape; the doubled
        // backslash is a single one in the SQL.
        return queryInt(direct, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '\\_%' ESCAPE '\\'");
    }
};

TEST_F(CompanyLinkTest, EmptyServerIsFilledFromThisDevicesFileAndTheDeviceRunsOnIt) {
    ASSERT_TRUE(linkCompanyDatabase(context, link()));
    EXPECT_TRUE(toasts.empty());
    // One question, the one about uploading: an empty server is filled and not joined.
    EXPECT_EQ(asked, std::vector<std::string>{"رفع ملفّ المنشأة"});
    ASSERT_TRUE(host.profile());
    EXPECT_EQ(host.profile()->mode, DbMode::remote);
    // The title is the company's name, a dash and the branch of the link.
    EXPECT_EQ(host.profile()->title, "مؤسسة الفرع — الرياض");
    EXPECT_FALSE(host.profile()->offlineFirst);
    EXPECT_NE(dynamic_cast<SyncedDatabase*>(host.store.gateway().get()), nullptr);
    EXPECT_TRUE(host.atLogin);
    // The company's file arrived whole, without this device's sync rows.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM items WHERE code = 'A1'"), 1);
    // The query itself shows that the table exists on the server, so the structure was sent and
    // just the rows were left out.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM sync_meta"), 0);
    EXPECT_EQ(getSetting(host.store, "cloud.url"), server.url());
    EXPECT_EQ(getSetting(host.store, "cloud.company"), TestDataServer::kCompany);
    // The same setting read past the sync layer, to show that it reached the server and is not
    // merely held on the device.
    EXPECT_EQ(queryScalar(direct, "SELECT v FROM settings WHERE k = 'cloud.company'")->toText(), TestDataServer::kCompany);
    EXPECT_TRUE(getFlagSetting(host.store, "sequences.per_terminal"));
    // The device's own file is as it was.
    LocalDatabase file(localProfile.path);
    file.open();
    // Still the row from SetUp: the sync rows were left out of what was sent and not deleted from
    // the source file.
    EXPECT_EQ(queryInt(file, "SELECT COUNT(*) FROM sync_queue"), 1);
}

TEST_F(CompanyLinkTest, RefusalsLeaveTheOpenCompanyAndWriteNothing) {
    // arrange brings about the one condition that must stop the link; toast is the beginning of
    // the message expected, or empty where the user stopped it and nothing needs to be said.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        ServerLink link;
        std::string toast;  // empty: no toast
    };
    // A loopback port where no server is expected, so the attempt fails without leaving the
    // machine.
    const auto wrongPort = ServerLink{"http://127.0.0.1:1", TestDataServer::kKey, TestDataServer::kCompany, ""};
    const Case cases[] = {
        {"server of a newer program",
         [&] {
             direct.batch({{"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
                           {"INSERT INTO app_meta VALUES ('schema_version', ?)", {std::to_string(kCoreSchemaVersion + 1)}}});
         },
         link(), kNewerServer},
        {"no right", [&] { manager.isAdmin = false; }, link(), kNoRight},
        {"server not reached", [] {}, wrongPort, kUnreachable},
        {"empty server, no local file",
         [&] { host.store.setGateway(std::make_shared<SyncedDatabase>(std::make_shared<ServerDatabase>(server.url(), "k", "c"))); },
         link(), kEmptyNoLocalFile},
        {"upload declined", [&] { answer = false; }, link(), ""},
        {"screen closed", [&] { context.screenShown = [] { return false; }; }, link(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept before arrange runs, because one case replaces the gateway.
        const auto gateway = host.store.gateway();
        c.arrange();
        // Counted after arrange, since the first case creates a table on the server itself;
        // counting earlier would blame the link for it.
        const std::int64_t tables = serverTables();
        EXPECT_FALSE(linkCompanyDatabase(context, c.link));
        if (c.toast.empty()) {
            EXPECT_TRUE(toasts.empty());
        } else {
            ASSERT_EQ(toasts.size(), 1u);
            // Compares the beginning alone, so a message may carry details after the fixed text.
            EXPECT_EQ(toasts[0].first.substr(0, c.toast.size()), c.toast);
            EXPECT_TRUE(toasts[0].second);
        }
        EXPECT_EQ(serverTables(), tables) << "nothing written to the server";
        // Asked apart from the count, as the plainest sign that no company file was uploaded.
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'items'"), 0);
        // put back what the case changed
        host.store.setGateway(gateway);
        // Without this the later cases would also meet a server of a newer schema and be refused
        // for the wrong reason.
        direct.execute("DROP TABLE IF EXISTS app_meta");
        manager.isAdmin = true;
        answer = true;
        context.screenShown = [] { return true; };
        toasts.clear();
        asked.clear();
        // The clean-up above restores the gateway but not the profile, so this shows that the
        // refused link left the profile alone.
        EXPECT_TRUE(onLocalFile());
    }
}

TEST_F(CompanyLinkTest, CompanyDatabaseWithDataAsksFirstAndAFailedOpeningReopensThePreviousCompany) {
    // The structure and one item make the server a company database with data, so the question is
    // about joining it and not about uploading.
    ensureSchema(direct);
    direct.execute("INSERT INTO items (code, name) VALUES ('S1', 'من الخادم')");
    answer = false;
    EXPECT_FALSE(linkCompanyDatabase(context, link("")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "ربط بقاعدة المنشأة");
    EXPECT_TRUE(onLocalFile());

    answer = true;
    // The user now agrees, and the failure comes when the remote gateway is made.
    failRemoteOpen = true;
    EXPECT_FALSE(linkCompanyDatabase(context, link("")));
    // Just one toast in all: declining the first time added none.
    ASSERT_EQ(toasts.size(), 1u);
    // rfind with position 0 looks at the start alone, so this is a test for a prefix.
    EXPECT_EQ(toasts[0].first.rfind(kLinkFailed, 0), 0u);
    EXPECT_TRUE(onLocalFile()) << "the previous company is open again";
    // A profile alone would not prove it; the query shows that the reopened file answers and still
    // holds its item.
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM items WHERE code = 'A1'"), 1);

    failRemoteOpen = false;
    // The same link succeeds once the failure is gone, so the failed attempt left nothing that
    // blocks another.
    ASSERT_TRUE(linkCompanyDatabase(context, link("")));
    EXPECT_EQ(host.profile()->title, "مؤسسة الفرع") << "no branch: no dash in the title";
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM items WHERE code = 'A1'"), 0) << "the local file is not merged";
}

TEST_F(CompanyLinkTest, SeedGoesOnlyIntoAnEmptyServerDatabaseAlsoWhenTwoDevicesRace) {
    // Casting to a reference throws if the open gateway is not a local file, so the test cannot go
    // on with the wrong kind.
    LocalDatabase& local = dynamic_cast<LocalDatabase&>(*host.store.gateway());
    std::promise<void> go;
    // Both threads wait on this one signal, with their server objects already built, so the
    // uploads start as close together as possible.
    std::shared_future<void> start = go.get_future().share();
    auto upload = [&] {
        ServerDatabase to(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
        start.wait();
        // A refusal becomes false. Another kind of exception is kept by the future and thrown
        // again at get(), where it fails the test and does not pass for a lost race.
        try {
            uploadLocalFileAsCompanyDatabase(local, to);
            return true;
        } catch (const DbException&) {
            return false;
        }
    };
    // The async policy is needed: a deferred task would run inside get(), one after the other, and
    // there would be no race.
    auto first = std::async(std::launch::async, upload);
    auto second = std::async(std::launch::async, upload);
    go.set_value();
    const bool a = first.get();
    const bool b = second.get();
    // Both true would mean two seeds accepted, both false that neither device could fill the
    // database.
    EXPECT_NE(a, b) << "exactly one device fills the empty database";
    ServerDatabase again(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    // The race does not tell why the loser was refused; this later attempt meets a filled database
    // for certain, so its message can be checked.
    try {
        uploadLocalFileAsCompanyDatabase(local, again);
        ADD_FAILURE() << "a second seed was accepted";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "قاعدة المنشأة على الخادم ليست فارغة");
    }
}

TEST_F(CompanyLinkTest, MoveOfferIsForAdministratorsOnTheOlderLinkOnly) {
    const DatabaseProfile remote{.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = TestDataServer::kKey,
                                 .company = TestDataServer::kCompany, .mirrorPath = folder.file("mirror.db"),
                                 .title = "مؤسسة الفرع — جدة"};
    // Given to the host without being opened, since the offer is refused or declined in both calls
    // below.
    auto mirror = std::make_shared<LegacyMirrorDatabase>(
        folder.file("mirror.db"), std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany));
    // The branch is recovered from the profile's title: what follows the dash, here جدة, becomes
    // the branch of the new link.
    EXPECT_EQ(legacyLinkAsServerLink(mirror.get(), remote),
              (ServerLink{server.url(), TestDataServer::kKey, TestDataServer::kCompany, "جدة"}));
    // The profile is the same as above, so it is the type of the gateway that decides.
    EXPECT_FALSE(legacyLinkAsServerLink(host.store.gateway().get(), remote)) << "not on the older link";
    const auto gateway = host.store.gateway();
    const auto profile = host.profile();
    host.store.setGateway(mirror);
    host.current = remote;
    manager.isAdmin = false;
    // The right is checked before the question, so asked stays empty; for the administrator the
    // same call asks once and returns false because the answer is no.
    EXPECT_FALSE(offerMoveToNewLink(context));
    EXPECT_TRUE(asked.empty()) << "no move dialog for a user who is not an administrator";
    manager.isAdmin = true;
    answer = false;
    EXPECT_FALSE(offerMoveToNewLink(context));
    EXPECT_EQ(asked, std::vector<std::string>{"تحديث ربط الفروع"});
    // Put back so that TearDown closes the company's file that SetUp opened and not the mirror.
    host.store.setGateway(gateway);
    host.current = profile;
}

TEST(SyncPage, CardFollowsTheOpenGatewayAndTheDialogWantsAWholeLink) {
    testing::TempFolder folder;
    // None of the gateways here is opened: the card is worked out from the kind of gateway and the
    // profile.
    auto server = std::make_shared<ServerDatabase>("http://127.0.0.1:1", "k", "c");
    LegacyMirrorDatabase legacy(folder.file("m.db"), server);
    SyncedDatabase synced(server);
    LocalDatabase local(folder.file("l.db"));
    const DatabaseProfile shared{.mode = DbMode::shared, .path = "/mnt/x.db"};
    struct Card {
        DataGateway* gateway;
        std::optional<DatabaseProfile> profile;
        SyncCardKind kind;
        const char* title;
        bool move, paste;
    };
    // The first two rows give no profile, so their cards follow from the gateway alone. The local
    // one offers pasting a link but no move, which belongs to the older link.
    const Card cards[] = {
        {&legacy, std::nullopt, SyncCardKind::legacyLink, "ربط الفروع القديم متوقّف", true, true},
        {&synced, std::nullopt, SyncCardKind::companyDatabase, "هذا الجهاز على قاعدة المنشأة", false, false},
        {&local, shared, SyncCardKind::notLinked, "المزامنة غير مفعّلة", false, true},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.title);
        const SyncPageCard card = syncPageCardFor(c.gateway, c.profile);
        EXPECT_EQ(card.kind, c.kind);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.moveButton, c.move);
        EXPECT_EQ(card.pasteButton, c.paste);
    }
    const SyncPageCard unlinked = syncPageCardFor(&local, shared);
    // Under the same title, the explanation still tells the user that this company lies in a
    // shared network folder.
    EXPECT_NE(unlinked.explanation.find("مجلد مشترك على الشبكة المحلية"), std::string::npos);
    // The way to link is the button on this very card, not a screen elsewhere.
    EXPECT_NE(unlinked.hint.find("«لصق رابط الاتصال»"), std::string::npos) << unlinked.hint;
    EXPECT_EQ(unlinked.hint.find("شاشة"), std::string::npos) << unlinked.hint;

    struct Text {
        const char* text;
        bool shown, ok;
        const char* status;
    };
    // Blank text shows no status, so an untouched field is not called wrong. The company and the
    // key are both required and the branch is optional; the status of a whole link names company
    // and branch but leaves the key out.
    const Text texts[] = {
        {"   ", false, false, ""},
        {"https://data.example.com/data/#company=acme&branch=jeddah", true, false, kIncompleteLink},
        {"https://data.example.com/data/#key=abc&branch=jeddah", true, false, kIncompleteLink},
        {"https://data.example.com/data/#company=acme&key=abc&branch=jeddah", true, true, "المنشأة: acme  ·  الفرع: jeddah"},
        {"https://data.example.com/data/#company=acme&key=abc", true, true, "المنشأة: acme"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        // A new dialog for each row, so no text or status carries over.
        ConnectionLinkDialogState dialog;
        dialog.setText(t.text);
        EXPECT_EQ(dialog.statusShown(), t.shown);
        EXPECT_EQ(dialog.canContinue(), t.ok);
        EXPECT_EQ(dialog.statusText(), t.status);
    }
    ConnectionLinkDialogState pasted;
    pasted.paste("  https://data.example.com/data/#company=acme&key=abc \n");
    // Pasting drops the spaces and the line break around the link, and the trimmed text is what
    // the field then holds.
    EXPECT_EQ(pasted.text(), "https://data.example.com/data/#company=acme&key=abc");
    EXPECT_TRUE(pasted.canContinue());
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(FoundationCopy, NewCompanyGoesToAnEmptyServerAsOneFileOnlyOnce) {
    testing::TestHome home;
    TestDataServer server;
    SyncedDatabase gateway(std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany));
    gateway.open();
    int prepared = 0;
    // Counts its calls, so the test can tell a copy that was never prepared from one prepared and
    // then refused. The schema comes first because the seed writes into its tables.
    const auto preparer = [&](LocalDatabase& found) {
        ++prepared;
        ensureSchema(found);
        seedCompanyData(found, {.companyName = "شركة جديدة", .managerPassword = "pw"});
    };
    ASSERT_TRUE(buildFoundationCopy(gateway, preparer));
    // Reads the server itself, so the counts show what arrived there and not what the gateway
    // holds on the device.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    EXPECT_GT(queryInt(direct, "SELECT COUNT(*) FROM accounts"), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM users"), 1);
    // False with the counter still at 1: the server is found filled before any second copy is
    // prepared.
    EXPECT_FALSE(buildFoundationCopy(gateway, preparer)) << "the server is no longer empty";
    EXPECT_EQ(prepared, 1);
    // Opening a new company on it adds nothing twice.
    prepareCompanyDatabase(gateway, {.companyName = "شركة جديدة", .managerPassword = "pw"}, {}, true);
    // Still the one manager, although the same company name and password were given again.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM users"), 1);
    gateway.close();
}

}  // namespace
}  // namespace tesvar
