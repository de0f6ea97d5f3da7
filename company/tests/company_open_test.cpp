#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "access/settings/settings_store.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "company/opening/company_open.h"
#include "company/opening/text_index_upkeep.h"
#include "ui/widgets/state/action_runner_core.h"
#include "company/testing/company_host.h"
#include "company/testing/slow_gateway.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/testing/earlier_companies.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

using TestHost = testing::TestCompanyHost;

using testing::SlowGateway;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class CompanyOpenTest : public ::testing::Test {
protected:
    CompanyOpening opening() {
        CompanyOpening o;
        o.readDeviceCode = [] { return std::string("AB12-CD34-EF56-7890-ABCD"); };
        o.rememberProfile = [this](const DatabaseProfile& p) { remembered.push_back(p); };
        o.calendarYear = [] { return std::int64_t{2031}; };
        return o;
    }
    DatabaseProfile profileFor(const std::string& name) { return DatabaseProfile{.path = folder.file(name), .title = "شركة"}; }

    testing::TempFolder folder;
    TestHost host;
    std::vector<DatabaseProfile> remembered;
    CompanyValues values{.companyName = "مؤسسة الاختبار", .managerPassword = "pw"};
};

TEST_F(CompanyOpenTest, ANewCompanyWalksEveryStepAndEndsAtLogin) {
    openCompanyDatabase(host, profileFor("new.db"), true, values, opening());
    EXPECT_EQ(host.steps, (std::vector<std::string>{"فتح قاعدة البيانات", "فحص جداول القاعدة", "مراجعة تواريخ القيود",
                                                    "تحديث فهارس البحث", "قراءة رمز الجهاز", "تحميل الإعدادات"}));
    EXPECT_TRUE(host.atLogin);
    ASSERT_NE(host.store.gateway(), nullptr);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(getSetting(host.store, "company.name"), "مؤسسة الاختبار");
    EXPECT_EQ(host.store.deviceCode(), "AB12-CD34-EF56-7890-ABCD");
    // Year 0 becomes the calendar year when no fiscal start is set, and is stored again.
    ASSERT_EQ(remembered.size(), 2u);
    EXPECT_EQ(remembered.back().year, 2031);
    EXPECT_EQ(host.profile()->year, 2031);
}

TEST_F(CompanyOpenTest, AnExistingCompanyIsOpenedUnchanged) {
    openCompanyDatabase(host, profileFor("c.db"), true, values, opening());
    host.store.gateway()->execute("UPDATE settings SET v = 'مُعدّل' WHERE k = 'company.name'");
    TestHost again;
    openCompanyDatabase(again, profileFor("c.db"), true, CompanyValues{.companyName = "غيرها"}, opening());
    EXPECT_EQ(getSetting(again.store, "company.name"), "مُعدّل");
    EXPECT_EQ(queryInt(*again.store.gateway(), "SELECT COUNT(*) FROM users"), 1);
}

TEST_F(CompanyOpenTest, FiscalStartGivesTheYear) {
    {
        LocalDatabase db(folder.file("fy.db"));
        db.open();
        ensureSchema(db);
        db.execute("INSERT INTO settings (k, v) VALUES ('company.fiscal_start', '2024-04-01')");
    }
    openCompanyDatabase(host, profileFor("fy.db"), false, {}, opening());
    EXPECT_EQ(host.profile()->year, 2024);
}

TEST_F(CompanyOpenTest, AnOpenPastItsLimitWhileBootingFailsAndTheLateGatewayIsClosed) {
    auto slow = std::make_shared<SlowGateway>(folder.file("slow.db"));
    CompanyOpening o = opening();
    o.gatewayFor = [&](const DatabaseProfile&) { return slow; };
    o.wait = [](std::future<void>&, std::chrono::seconds limit) {
        EXPECT_EQ(limit, 120s);
        return false;  // the limit passed
    };
    try {
        openCompanyDatabase(host, profileFor("slow.db"), false, {}, o);
        FAIL() << "no exception";
    } catch (const StepTimeoutException& e) {
        EXPECT_EQ(std::string(e.what()), "فتح قاعدة البيانات: > 120s");
    }
    EXPECT_EQ(host.store.gateway(), nullptr);
    slow->release();
    slow->waitClosed();  // the late open closes what it opened
    EXPECT_FALSE(slow->isOpen());
}

// The wait may take the work's future for itself. An open that ended just as its limit passed is then taken
// as finished, from the opening's own record, instead of waiting on the future the wait took away.
TEST_F(CompanyOpenTest, AWaitThatTakesTheFutureAfterTheOpenEndedStillOpens) {
    CompanyOpening o = opening();
    o.wait = [](std::future<void>& f, std::chrono::seconds) {
        std::future<void> taken = std::move(f);
        taken.wait();  // the work has ended...
        return false;  // ...but the limit is reported as passed
    };
    EXPECT_NO_THROW(openCompanyDatabase(host, profileFor("late.db"), true, values, o));
    EXPECT_TRUE(host.atLogin);
    ASSERT_NE(host.store.gateway(), nullptr);
    EXPECT_EQ(queryInt(*host.store.gateway(), "SELECT COUNT(*) FROM users"), 1);
}

TEST_F(CompanyOpenTest, TheWizardWaitsWithoutALimit) {
    host.booting = false;
    auto slow = std::make_shared<SlowGateway>(folder.file("slow.db"));
    CompanyOpening o = opening();
    o.gatewayFor = [&](const DatabaseProfile&) { return slow; };
    o.wait = [](std::future<void>&, std::chrono::seconds) -> bool { throw std::logic_error("no limit outside booting"); };
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        slow->release();
    });
    EXPECT_NO_THROW(openCompanyDatabase(host, profileFor("slow.db"), true, values, o));
    releaser.join();
    EXPECT_TRUE(host.atLogin);
}

TEST_F(CompanyOpenTest, TheDeviceCodePastItsLimitNamesItsStep) {
    CompanyOpening o = opening();
    // The slow read outlives this test's call, so everything it touches is shared, not on this stack.
    auto letGo = std::make_shared<std::atomic<bool>>(false);
    auto returned = std::make_shared<std::promise<void>>();
    std::future<void> readReturned = returned->get_future();
    o.readDeviceCode = [letGo, returned] {
        while (!*letGo) std::this_thread::sleep_for(5ms);
        returned->set_value();
        return std::string("X");
    };
    o.wait = [](std::future<void>& f, std::chrono::seconds limit) {
        if (limit == 60s) return false;
        f.wait();
        return true;
    };
    try {
        openCompanyDatabase(host, profileFor("d.db"), true, values, o);
        FAIL() << "no exception";
    } catch (const StepTimeoutException& e) {
        EXPECT_EQ(std::string(e.what()), "قراءة رمز الجهاز: > 60s");
    }
    *letGo = true;
    readReturned.wait();
    EXPECT_FALSE(host.atLogin);
}

TEST_F(CompanyOpenTest, OpeningAnotherCompanyClosesTheFirstEvenWhenTheSecondFails) {
    openCompanyDatabase(host, profileFor("first.db"), true, values, opening());
    auto first = host.store.gateway();
    ASSERT_NE(first, nullptr);
    std::filesystem::create_directories(folder.file("not-a-file.db"));
    EXPECT_THROW(openCompanyDatabase(host, profileFor("not-a-file.db"), false, {}, opening()), DbException);
    EXPECT_THROW(first->query("SELECT 1"), DbException);  // closed
    EXPECT_EQ(host.store.gateway(), nullptr);
    try {
        loadSettings(host.store);
        FAIL() << "no exception";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

// A company file in a shared folder opens only while its schema is the program's own: a trigger someone
// with the share planted keeps it closed, untouched, with the reason.
TEST_F(CompanyOpenTest, ASharedFileHoldingWhatTheProgramDoesNotMakeIsNotOpened) {
    // Made on the computer that holds the share, then reached through it.
    openCompanyDatabase(host, profileFor("shared.db"), true, values, opening());
    host.store.gateway()->close();
    DatabaseProfile shared = profileFor("shared.db");
    shared.mode = DbMode::shared;
    TestHost again;
    openCompanyDatabase(again, shared, false, {}, opening());
    EXPECT_TRUE(again.atLogin);
    again.store.gateway()->execute(
        "CREATE TRIGGER tg_share_wipe AFTER INSERT ON audit_log BEGIN DELETE FROM accounts; END");
    const std::int64_t accounts = queryInt(*again.store.gateway(), "SELECT COUNT(*) FROM accounts");
    ASSERT_GT(accounts, 0);
    again.store.gateway()->close();

    TestHost third;
    try {
        openCompanyDatabase(third, shared, false, {}, opening());
        FAIL() << "opened";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), std::string(kForeignSharedFile) + "مشغّل tg_share_wipe" + kForeignSharedFileEnd);
    }
    EXPECT_EQ(third.store.gateway(), nullptr);
    EXPECT_FALSE(third.atLogin);
    LocalDatabase file(shared.path, {.readOnly = true});
    file.open();
    EXPECT_EQ(queryInt(file, "SELECT COUNT(*) FROM accounts"), accounts);
    file.close();
}

// A company another computer's newer program upgraded in the shared folder is refused as the restore refuses a
// newer backup, and nothing is written into it: not the core's lists, nor a module's steps, nor the journal.
TEST_F(CompanyOpenTest, ACompanyANewerProgramUpgradedInTheSharedFolderIsRefusedUntouched) {
    struct Case {
        const char* name;
        std::vector<std::string> statements;
    };
    const std::vector<Case> cases = {
        {"core", {"UPDATE app_meta SET v = '" + std::to_string(kCoreSchemaVersion + 4) + "' WHERE k = 'schema_version'"}},
        {"core with a table of its own",
         {"UPDATE app_meta SET v = '" + std::to_string(kCoreSchemaVersion + 4) + "' WHERE k = 'schema_version'",
          "CREATE TABLE IF NOT EXISTS loyalty_cards (id INTEGER PRIMARY KEY, code TEXT)"}},
        {"clinic module",
         {"UPDATE app_meta SET v = '" + std::to_string(kClinicSchemaVersion + 1) + "' WHERE k = 'clinic_schema_version'"}},
    };
    openCompanyDatabase(host, profileFor("made.db"), true, values, opening());
    host.store.gateway()->close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseProfile shared = profileFor(std::string("newer-") + c.name + ".db");
        shared.mode = DbMode::shared;
        std::filesystem::copy_file(profileFor("made.db").path, shared.path);
        {
            LocalDatabase file(shared.path, {.separateConnection = true});
            file.open();
            for (const std::string& sql : c.statements) file.execute(sql);
            file.close();
        }
        const std::string before = fileBytes(shared.path);
        TestHost other;
        try {
            openCompanyDatabase(other, shared, false, {}, opening());
            ADD_FAILURE() << "opened";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), kNewerCompanyFile);
        }
        EXPECT_EQ(other.store.gateway(), nullptr);
        EXPECT_FALSE(other.atLogin);
        EXPECT_EQ(fileBytes(shared.path), before);
        EXPECT_FALSE(std::filesystem::exists(shared.path + "-journal"));
        EXPECT_FALSE(std::filesystem::exists(shared.path + "-wal"));
    }
}

// The companies earlier versions made open from a shared folder: the check of the file as it lies there
// passes, the opening upgrades it and every row stays.
TEST_F(CompanyOpenTest, CompaniesEarlierVersionsMadeOpenFromASharedFolder) {
    for (const testing::EarlierCompany& company : testing::earlierCompanies()) {
        SCOPED_TRACE("made at " + std::to_string(company.version));
        DatabaseProfile shared = profileFor("shared-" + std::to_string(company.version) + ".db");
        shared.mode = DbMode::shared;
        testing::writeEarlierCompanyFile(company, shared.path);
        testing::TableColumns columns;
        std::map<std::string, std::string> before;
        {
            LocalDatabase file(shared.path, {.readOnly = true});
            file.open();
            columns = testing::tableColumns(file);
            before = testing::tableRows(file, columns);
            file.close();
        }
        TestHost opened;
        openCompanyDatabase(opened, shared, false, {}, opening());
        ASSERT_NE(opened.store.gateway(), nullptr);
        DataGateway& db = *opened.store.gateway();
        EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
        // The upgrade shows the step it has reached, each from the file's next to the last.
        std::vector<std::string> shown;
        for (const std::string& step : opened.steps)
            if (step.rfind(kUpgradeBootStep, 0) == 0) shown.push_back(step);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(kCoreSchemaVersion - company.version + 1));
        EXPECT_EQ(shown.front(), kUpgradeBootStep);
        EXPECT_EQ(shown[1], upgradeBootStepText(company.version + 1, kCoreSchemaVersion));
        EXPECT_EQ(shown.back(), upgradeBootStepText(kCoreSchemaVersion, kCoreSchemaVersion));
        auto after = testing::tableRows(db, columns);
        opened.store.gateway()->close();
        // The version rows move, the upgrade carries counters on from the rows a file holds, and the opening
        // writes its own rows of the device and the session.
        for (const char* table : {"app_meta", "sequences", "settings", "audit_log", "devices", "user_sessions"}) {
            before.erase(table);
            after.erase(table);
        }
        for (const auto& [table, rows] : before) EXPECT_EQ(after[table], rows) << table;
    }
}

TEST_F(CompanyOpenTest, AFailingSchemaStepClosesTheNewGateway) {
    {
        LocalDatabase db(folder.file("odd.db"));
        db.open();
        db.execute("CREATE TABLE settings (x)");  // not the company table: the schema cannot complete
        db.execute("CREATE VIEW accounts AS SELECT 1 AS id");
    }
    std::shared_ptr<LocalDatabase> made;
    CompanyOpening o = opening();
    o.gatewayFor = [&](const DatabaseProfile& p) { return made = std::make_shared<LocalDatabase>(p.path); };
    EXPECT_THROW(openCompanyDatabase(host, profileFor("odd.db"), true, values, o), DbException);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isOpen());
    EXPECT_EQ(host.store.gateway(), nullptr);
}

TEST_F(CompanyOpenTest, OldDocumentDatesAreRepairedOnce) {
    {
        LocalDatabase db(folder.file("dates.db"));
        db.open();
        ensureSchema(db);
        db.execute("INSERT INTO invoices (kind, doc_no, doc_date) VALUES ('sale', '1', '15/01/2024')");
        db.execute("INSERT INTO invoices (kind, doc_no, doc_date) VALUES ('sale', '2', 'قريباً')");
        db.execute("INSERT INTO journals (doc_no, doc_date) VALUES ('1', '2024/2/3')");
    }
    openCompanyDatabase(host, profileFor("dates.db"), false, {}, opening());
    DataGateway& db = *host.store.gateway();
    EXPECT_EQ(queryScalar(db, "SELECT doc_date FROM invoices WHERE doc_no = '1'")->toText(), "2024-01-15");
    EXPECT_EQ(queryScalar(db, "SELECT doc_date FROM invoices WHERE doc_no = '2'")->toText(), "قريباً");
    EXPECT_EQ(queryScalar(db, "SELECT doc_date FROM journals")->toText(), "2024-02-03");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM audit_log WHERE action = 'fix_dates'"), 1);
    db.execute("UPDATE invoices SET doc_date = '01/02/2025' WHERE doc_no = '1'");
    EXPECT_EQ(repairDocumentDates(db), 0);  // examined once
    EXPECT_EQ(queryScalar(db, "SELECT doc_date FROM invoices WHERE doc_no = '1'")->toText(), "01/02/2025");
}

TEST_F(CompanyOpenTest, AnOlderChartsAccumulatedDepreciationMovesUnderTheFixedAssetsOnce) {
    {
        LocalDatabase db(folder.file("chart.db"));
        db.open();
        ensureSchema(db);
        for (const char* sql : {"INSERT INTO accounts (code, name, level) VALUES ('11', 'الموجودات الثابتة', 2)",
                                "INSERT INTO accounts (code, name, level) VALUES ('22', 'المطاليب المتداولة', 2)",
                                "INSERT INTO accounts (code, name, parent_id, level, nature, category) VALUES ('223', "
                                "'مجمع الاهتلاك', (SELECT id FROM accounts WHERE code = '22'), 3, 'credit', 'liability')"})
            db.execute(sql);
    }
    openCompanyDatabase(host, profileFor("chart.db"), false, {}, opening());
    DataGateway& db = *host.store.gateway();
    const auto parentOf223 = [&db] {
        return queryScalar(db, "SELECT p.code FROM accounts a JOIN accounts p ON p.id = a.parent_id WHERE a.code = '223'")->toText();
    };
    EXPECT_EQ(parentOf223(), "11");
    EXPECT_EQ(queryScalar(db, "SELECT category FROM accounts WHERE code = '223'")->toText(), "liability");
    // A company that puts it back on purpose keeps its choice.
    db.execute("UPDATE accounts SET parent_id = (SELECT id FROM accounts WHERE code = '22') WHERE code = '223'");
    EXPECT_FALSE(repairDepreciationAccountPlace(db));
    EXPECT_EQ(parentOf223(), "22");
}

// What other computers saved since the last search enters the search indexes while the company opens, so
// the first search of the day reads caught-up indexes instead of working the lists off itself.
TEST_F(CompanyOpenTest, TheSearchIndexesCatchUpWhileTheCompanyOpens) {
    {
        LocalDatabase db(folder.file("search.db"));
        db.open();
        ensureSchema(db);
        db.execute("INSERT INTO items (code, name) VALUES ('X1', 'مادة جديدة')");
        db.execute("INSERT INTO partners (code, name) VALUES ('P1', 'زبون جديد')");
        db.execute("INSERT INTO invoices (kind, doc_no, doc_date, buyer_name) VALUES ('sale', 'S-77', '2025-01-01', 'مشترٍ')");
        for (const char* list : {"search_items_pending", "search_partners_pending", "search_invoices_pending"})
            ASSERT_GT(queryInt(db, std::string("SELECT COUNT(*) FROM ") + list), 0) << list;
    }
    openCompanyDatabase(host, profileFor("search.db"), false, {}, opening());
    DataGateway& db = *host.store.gateway();
    for (const char* list : {"search_items_pending", "search_partners_pending", "search_invoices_pending"})
        EXPECT_EQ(queryInt(db, std::string("SELECT COUNT(*) FROM ") + list), 0) << list;
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items WHERE search_items MATCH '\"جديدة\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners WHERE search_partners MATCH '\"جديد\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_invoices WHERE search_invoices MATCH '\"S-77\"'"), 1);
}

// A long list (an import, a day of another computer's saves) does not keep the sign-in form waiting: the
// opening takes one slice of each list, each its own short transaction, and leaves the rest to the
// background, which works it off to the end.
TEST_F(CompanyOpenTest, ALongIndexListIsWorkedOffAfterTheSignInForm) {
    constexpr int kItems = 2500, kPartners = 7;
    {
        LocalDatabase db(folder.file("long.db"));
        db.open();
        ensureSchema(db);
        db.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                   "INSERT INTO items (code, name) SELECT 'L' || x, 'مادة طويلة ' || x FROM n",
                   {kItems});
        db.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                   "INSERT INTO partners (code, name) SELECT 'P' || x, 'زبون ' || x FROM n",
                   {kPartners});
        ASSERT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items_pending"), kItems);
    }
    CompanyOpening o = opening();
    o.indexSliceRows = 1000;
    std::shared_ptr<DataGateway> handed;
    std::optional<std::int64_t> itemsLeft, partnersLeft;
    o.indexUpkeep = [&](const std::shared_ptr<DataGateway>& gateway, int rows) {
        EXPECT_FALSE(host.atLogin) << "handed over before the sign-in form";
        EXPECT_EQ(rows, 1000);
        handed = gateway;
        itemsLeft = queryInt(*gateway, "SELECT COUNT(*) FROM search_items_pending");
        partnersLeft = queryInt(*gateway, "SELECT COUNT(*) FROM search_partners_pending");
    };
    openCompanyDatabase(host, profileFor("long.db"), false, {}, o);
    EXPECT_TRUE(host.atLogin);
    ASSERT_EQ(handed, host.store.gateway()) << "the rest is left to the background";
    EXPECT_EQ(itemsLeft, kItems - 1000) << "the opening took one slice";
    EXPECT_EQ(partnersLeft, 0) << "a short list is taken whole";

    catchUpTextIndexesInBackground(handed, 1000).wait();
    DataGateway& db = *host.store.gateway();
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items_pending"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items WHERE search_items MATCH '\"طويلة\"'"), kItems);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items WHERE id NOT IN (SELECT rowid FROM search_items)"), 0);
}

// Rows saved after the opening (an import, another computer) wait for no one: the first search that finds a
// list longer than its own slice starts the background work on the open company, which works it off.
TEST_F(CompanyOpenTest, ASearchThatLeavesAListBehindStartsTheBackgroundWork) {
    openCompanyDatabase(host, profileFor("later.db"), true, values, opening());
    DataGateway& db = *host.store.gateway();
    db.execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
               "INSERT INTO partners (code, name) SELECT 'Z' || x, 'زبون لاحق ' || x FROM n",
               {3 * kTextIndexSliceRows});
    ASSERT_TRUE(catchUpTextIndex(db, TextIndex::partners));  // what a partner search does first
    WorkerPool::shared().waitIdle();
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners_pending"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners WHERE search_partners MATCH '\"لاحق\"'"),
              3 * kTextIndexSliceRows);
}

// The background work lets a closed company go: it ends at its next slice instead of writing a file the
// program no longer holds, and its end is told all the same.
TEST_F(CompanyOpenTest, TheIndexUpkeepEndsWhenTheCompanyIsLetGo) {
    auto db = std::make_shared<LocalDatabase>(folder.file("gone.db"));
    db->open();
    ensureSchema(*db);
    db->execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 50) "
                "INSERT INTO items (code, name) SELECT 'G' || x, 'مادة ' || x FROM n");
    db->close();
    std::weak_ptr<DataGateway> gone = db;
    db.reset();
    catchUpTextIndexesInBackground(gone, 10).wait();

    auto closed = std::make_shared<LocalDatabase>(folder.file("gone.db"));
    closed->open();
    closed->close();
    catchUpTextIndexesInBackground(closed, 10).wait();
    closed->open();
    EXPECT_EQ(queryInt(*closed, "SELECT COUNT(*) FROM search_items_pending"), 50) << "nothing was written";
}

TEST_F(CompanyOpenTest, UnitLatinNamesReachTheEnglishInterface) {
    openCompanyDatabase(host, profileFor("u.db"), true, values, opening());
    host.store.gateway()->execute("UPDATE units SET name_lat = 'Carton' WHERE name = 'كرتونة'");
    TestHost again;
    openCompanyDatabase(again, profileFor("u.db"), false, {}, opening());
    setUiLanguage("en");
    EXPECT_EQ(tr("كرتونة"), "Carton");
    setUiLanguage("ar");
    EXPECT_EQ(tr("كرتونة"), "كرتونة");
    setRuntimeDictionary({});
}

}  // namespace
}  // namespace tesvar
