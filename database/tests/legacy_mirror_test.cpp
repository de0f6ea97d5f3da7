/*
 * Runs LegacyMirrorDatabase against a server address that refuses connections, so whatever
 * succeeds here is done by the local mirror file alone. The fixture builds the mirror with its
 * queue tables, then each test writes through db and reads sync_queue back to see what was
 * recorded for the server. isQueuedWrite and queuedEntity are also asked directly, and their
 * answers compared with what execute really adds to the queue.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "database/gateway/legacy_mirror_database.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

// An address on this computer where nothing listens.
std::string refusedUrl() {
    // The address keeps port 0, so bind has the system pick a free port and getsockname reads
    // which one it was. Closing the socket leaves that port with no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

class LegacyMirrorTest : public ::testing::Test {
protected:
    // The tables are made on the mirror itself before a test writes through db: a queued write
    // needs sync_queue, and the device id is kept in sync_meta.
    LegacyMirrorTest() {
        db.open();
        db.mirror().batch({
            {"CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, op_uuid TEXT NOT NULL, device_id TEXT NOT NULL, "
             "seq INTEGER NOT NULL, sql TEXT NOT NULL, args TEXT NOT NULL DEFAULT '[]', entity TEXT, created_at TEXT NOT NULL, "
             "status TEXT NOT NULL DEFAULT 'pending', tries INTEGER NOT NULL DEFAULT 0, last_error TEXT, sent_at TEXT)"},
            {"CREATE UNIQUE INDEX ux_sync_uuid ON sync_queue (op_uuid)"},
            {"CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT)"},
            {"CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
            {"CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"},
        });
    }
    // The order of these members matters: db is built from folder and url, and it is destroyed
    // before the folder that holds its file.
    testing::TempFolder folder;
    std::string url = refusedUrl();
    LegacyMirrorDatabase db{folder.file("mirror.db"), std::make_shared<ServerDatabase>(url, "k", "acme")};
};

TEST_F(LegacyMirrorTest, WritesAreAppliedAndQueuedWithAStableDeviceId) {
    EXPECT_EQ(db.execute("INSERT INTO items (name) VALUES (?)", {"قلم"}), 1);
    const Rows q = db.query("SELECT op_uuid, device_id, seq, sql, args, entity, status FROM sync_queue");
    ASSERT_EQ(q.size(), 1u);
    const std::string device = q[0].text("device_id");
    EXPECT_EQ(device.size(), 10u);
    EXPECT_EQ(queryScalar(db, "SELECT v FROM sync_meta WHERE k = 'device_id'")->toText(), device);
    // The operation's id is the device id, a dash and seq padded to eight digits, so seq 1 ends in
    // -00000001.
    EXPECT_EQ(q[0].text("op_uuid"), device + "-00000001");
    EXPECT_EQ(q[0]["seq"], Value(1));
    EXPECT_EQ(q[0].text("args"), R"(["قلم"])");
    EXPECT_EQ(q[0].text("entity"), "items");
    EXPECT_EQ(q[0].text("status"), "pending");

    // Four statements, three queued: CREATE TABLE takes no seq, so the inserts get 2, 3 and 4.
    // They share one created_at.
    db.batch({{"INSERT INTO items (name) VALUES ('a')"}, {"CREATE TABLE extra (x)"}, {"INSERT INTO items (name) VALUES ('b')"},
              {"INSERT INTO items (name) VALUES ('c')"}});
    const Rows rows = db.query("SELECT seq, created_at, device_id FROM sync_queue WHERE seq > 1 ORDER BY seq");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]["seq"], Value(4));
    EXPECT_EQ(rows[0].text("created_at"), rows[2].text("created_at"));
    EXPECT_EQ(rows[0].text("device_id"), device);
    // Ten characters of date (0 to 9) come before the T.
    EXPECT_EQ(rows[0].text("created_at")[10], 'T');
}

TEST_F(LegacyMirrorTest, OnlyWritesToUserTablesAreQueued) {
    // The entity and the decision to queue are separate answers: a SELECT names items yet is not
    // queued, and an insert into items that reads SYNC_Queue is kept out, whatever the letter
    // case.
    struct Case {
        const char* sql;
        bool queued;
        std::optional<std::string> entity;
    } cases[] = {
        {"  update partners set name = 'x'", true, "partners"},
        {"DELETE FROM items WHERE id = 0", true, "items"},
        {"INSERT OR IGNORE INTO items (name) VALUES ('y')", true, "items"},
        {"UPDATE sync_meta SET v = 'x' WHERE k = 'other'", false, "sync_meta"},
        {"insert into items (name) select op_uuid from SYNC_Queue", false, "items"},
        {"SELECT * FROM items", false, "items"},
        {"CREATE TABLE more (x)", false, std::nullopt},
        {"REPLACE INTO items (id, name) VALUES (1, 'z')", false, "items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(isQueuedWrite(c.sql), c.queued);
        EXPECT_EQ(queuedEntity(c.sql), c.entity);
        const auto before = queryInt(db, "SELECT COUNT(*) FROM sync_queue");
        // The text decides, not the rows touched: the DELETE of id 0 matches nothing and still
        // adds one queue row.
        db.execute(c.sql);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sync_queue"), before + (c.queued ? 1 : 0));
    }
    // The keyword must end before the table's name begins.
    EXPECT_EQ(queuedEntity("UPDATEitems SET x = 1"), std::nullopt);
    EXPECT_EQ(queuedEntity("INSERT INTO\n  my_table2 VALUES (1)"), "my_table");
}

TEST_F(LegacyMirrorTest, WorksWithoutTheServer) {
    EXPECT_TRUE(db.ping());
    // The two escapes are Unicode's isolate marks, which keep the left-to-right address in order
    // inside the Arabic sentence.
    EXPECT_EQ(db.describe(), "دون اتصال: \u2068" + url + "\u2069 (مرآة محلية)");
    EXPECT_FALSE(db.isRemote());
    db.close();
    db.open();  // the server stays unreachable; opening does not care
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM items"), 0);
}

}  // namespace
}  // namespace tesvar
