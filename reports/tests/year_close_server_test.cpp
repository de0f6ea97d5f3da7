// The year close of a company database on the data server, on loopback: the closing-stock journal, the close
// journal and the lock reach the server in one commit or not at all, and two devices closing the same year at
// once leave one close.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "reports/closing/year_close.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// Each test starts its own data server, fills one company on it through a direct connection, and
// closes 2025 through one or two synced devices. The expected state is read back over that direct
// connection and not through the device that wrote it, so it shows what reached the server. The
// books are written before a device is opened, and a device is handed out only once its background
// work has finished.
LedgerContext everyRight() {
    LedgerContext c;
    c.hasPermission = [](std::string_view) { return true; };
    return c;
}

// Member order matters: direct takes its address from server, so server has to be built first and
// is destroyed after it. The devices are declared after the company in the tests, so the folder
// and clock they use outlive them.
struct ServerCompany {
    TestDataServer server;
    testing::TempFolder folder;
    testing::ManualClock time;
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};

    ServerCompany() {
        direct.open();
        ensureSchema(direct);
        testing::insertFirstRunChart(direct);
        testing::writeLedgerL1(direct);
    }

    // Opens a device of its own on the company. The code names a separate folder under the temp
    // folder, so two devices share no local files. The lambdas hold copies of the code and the
    // path because they stay in the options after the arguments are gone.
    std::unique_ptr<SyncedDatabase> device(const std::string& code) {
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const auto where = folder.path() / code;
        options.branchFolder = [where] { return where; };
        options.copyPullWait = std::chrono::minutes(1);
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    }

    // What a close leaves on the server, read there.
    std::string closeState() {
        // Everything goes into one string, so a single comparison covers it. The sequences are
        // included because a number drawn by a failed close would leave the row counts equal and
        // still be a change.
        return "year_close " + std::to_string(queryInt(direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'year_close'")) +
               ", closing_stock " + std::to_string(queryInt(direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'closing_stock'")) +
               ", journals " + std::to_string(queryInt(direct, "SELECT COUNT(*) FROM journals")) +
               ", lines " + std::to_string(queryInt(direct, "SELECT COUNT(*) FROM journal_lines")) +
               ", lock " + queryScalar(direct, "SELECT v FROM settings WHERE k = 'system.lock_date'").value_or(Value{"none"}).toText() +
               ", numbers " + queryScalar(direct, "SELECT group_concat(name || '=' || next_no) FROM sequences").value_or(Value{}).toText();
    }
};

TEST(YearCloseOnTheServer, OneCommitHoldsTheWholeClose) {
    // Both sides of the close journal add up to 2,440.00: debits 400 + 360 + 840 + 840, credits
    // 1,000 + 600 + 840.
    ServerCompany company;
    auto device = company.device("ab12-cd34");
    LedgerMaintenanceService service(device.get(), everyRight());
    const ToolRunResult r = service.closeFiscalYear("2025-01-01", "2025-12-31", 1);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(testing::journalsText(company.direct, "year_close", "2025-12-31"),
              "Dr 411 400.00 إقفال مبيعات بضاعة | Cr 505 1,000.00 إقفال نقل وانتقال | Cr 61 600.00 إقفال المشتريات | "
              "Dr 72 360.00 إقفال بضاعة آخر المدة | Cr 92 840.00 صافي الخسارة | Dr 92 840.00 ترحيل النتيجة إلى رأس المال | "
              "Dr 2111 840.00 تحميل الخسارة على رأس المال");
    EXPECT_EQ(testing::journalsText(company.direct, "closing_stock", "2025-12-31"),
              "Dr 1232 360.00 إثبات مخزون آخر المدة | Cr 72 360.00 بضاعة آخر المدة");
    EXPECT_EQ(queryScalar(company.direct, "SELECT v FROM settings WHERE k = 'system.lock_date'")->toText(), "2025-12-31");
    device->close();
}

// The server refuses the close journal after the closing-stock journal was sent in the same unit: nothing of
// the close is there afterwards, not the closing-stock journal, not the lock, not a number.
TEST(YearCloseOnTheServer, AFailureAfterTheClosingStockJournalLeavesNothingOnTheServer) {
    ServerCompany company;
    auto device = company.device("ab12-cd34");
    {
        LocalDatabase serverFile(company.server.companyFile());
        serverFile.open();
        // The trigger refuses only the year_close source type, so the closing_stock insert before
        // it is accepted and there is something to roll back.
        serverFile.execute("CREATE TRIGGER refuse_close BEFORE INSERT ON journals WHEN NEW.source_type = 'year_close' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        serverFile.close();
    }
    const std::string before = company.closeState();
    LedgerMaintenanceService service(device.get(), everyRight());
    // A refusal by the database comes out of the service as an exception, not as a result with ok
    // false.
    EXPECT_ANY_THROW(service.closeFiscalYear("2025-01-01", "2025-12-31", 1));
    EXPECT_EQ(company.closeState(), before);
    device->close();
}

TEST(YearCloseOnTheServer, TwoDevicesClosingTheSameYearLeaveOneClose) {
    ServerCompany company;
    auto first = company.device("ab12-cd34");
    auto second = company.device("ee99-ff00");
    // Both threads wait here until the other has arrived, so the two closes overlap as far as
    // possible. Which one wins is not fixed, and the checks below don't assume it.
    std::latch start(2);
    ToolRunResult a, b;
    std::string errorA, errorB;
    // Each thread has its own device, result and error text, so no lock is needed, and they are
    // read only after the joins. The catch is required: an exception leaving a thread function
    // would end the whole test program.
    auto run = [&start](SyncedDatabase& db, ToolRunResult& out, std::string& error) {
        start.arrive_and_wait();
        try {
            LedgerMaintenanceService service(&db, everyRight());
            out = service.closeFiscalYear("2025-01-01", "2025-12-31", 1);
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    std::thread one(run, std::ref(*first), std::ref(a), std::ref(errorA));
    std::thread two(run, std::ref(*second), std::ref(b), std::ref(errorB));
    one.join();
    two.join();
    // The losing device must get an ordinary refusal, so an exception in either thread fails the
    // test before the results are compared.
    ASSERT_EQ(errorA, "");
    ASSERT_EQ(errorB, "");
    EXPECT_NE(a.ok, b.ok) << a.message << " / " << b.message;
    const ToolRunResult& refused = a.ok ? b : a;
    EXPECT_EQ(refused.message, "السنة مقفلة مسبقاً بتاريخ 2025-12-31 — لم يتغيّر شيء.");
    EXPECT_EQ(queryInt(company.direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'year_close'"), 1);
    EXPECT_EQ(queryInt(company.direct, "SELECT COUNT(*) FROM journals WHERE source_type = 'closing_stock'"), 1);
    first->close();
    second->close();
}

}  // namespace
}  // namespace tesvar
