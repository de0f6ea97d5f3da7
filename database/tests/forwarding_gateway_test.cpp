// The tests' forwarding gateway breaks a save at the statement a test names, and the file's transaction
// takes back everything the broken attempt wrote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/testing/forwarding_gateway.h"

namespace tesvar {
namespace {

class ForwardingGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.open();
        db.execute("PRAGMA synchronous = OFF");  // test files need no disk syncs
        db.execute("CREATE TABLE t (a INTEGER NOT NULL)");
    }
    // Three statements in one transaction: a read, a write and a batch of two writes.
    void save(DataGateway& gateway) {
        gateway.transaction([&] {
            (void)gateway.query("SELECT COUNT(*) FROM t");
            gateway.execute("INSERT INTO t VALUES (1)");
            gateway.batch({{"INSERT INTO t VALUES (?)", {2}}, {"INSERT INTO t VALUES (?)", {3}}});
        });
    }
    std::int64_t rows() { return queryInt(db, "SELECT COUNT(*) FROM t"); }

    testing::TempFolder folder;
    LocalDatabase db{folder.file("forwarding.db")};
};

// Broken at each statement in turn, the save leaves the file as it was; past the last one it runs through.
TEST_F(ForwardingGatewayTest, EachStatementInTurnFailsAndTheFileKeepsNothing) {
    testing::ForwardingGateway gateway(db);
    for (int n = 1; n <= 3; ++n) {
        gateway.failAt(n);
        EXPECT_THROW(save(gateway), DbException) << n;
        EXPECT_EQ(gateway.calls(), n) << n;
        EXPECT_EQ(rows(), 0) << n;
    }
    gateway.failAt(4);
    EXPECT_NO_THROW(save(gateway));
    EXPECT_EQ(gateway.calls(), 3);
    EXPECT_EQ(rows(), 3);
}

TEST_F(ForwardingGatewayTest, WritesBeginningWithATextFailOnceOrEveryTime) {
    struct Case {
        bool once;
        std::vector<bool> refused;  // of three inserts in a row
    };
    const Case cases[] = {{true, {true, false, false}}, {false, {true, true, true}}};
    for (const Case& c : cases) {
        db.execute("DELETE FROM t");
        testing::ForwardingGateway gateway(db, "refusing");
        gateway.failExecutesStartingWith("INSERT INTO t", c.once);
        std::vector<bool> refused;
        for (int i = 0; i < 3; ++i) {
            try {
                gateway.execute("INSERT INTO t VALUES (?)", {i});
                refused.push_back(false);
            } catch (const DbException& e) {
                EXPECT_EQ(e.message(), "injected failure");
                refused.push_back(true);
            }
        }
        EXPECT_EQ(refused, c.refused) << c.once;
        // Other statements pass, and the gateway says what it is.
        EXPECT_NO_THROW(gateway.execute("DELETE FROM t"));
        EXPECT_EQ(gateway.describe(), "refusing");
        EXPECT_FALSE(gateway.isRemote());
    }
}

}  // namespace
}  // namespace tesvar
