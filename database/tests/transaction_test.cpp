#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/gateway/internal/statement_journals.h"
#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.open();
        db.execute("PRAGMA synchronous = OFF");  // test files need no disk syncs
        db.execute("CREATE TABLE t (a INTEGER NOT NULL)");
        db.execute("INSERT INTO t VALUES (1)");
    }
    std::int64_t count() { return queryInt(db, "SELECT COUNT(*) FROM t"); }
    std::int64_t sum() { return queryInt(db, "SELECT COALESCE(SUM(a), 0) FROM t"); }

    testing::TempFolder folder;
    LocalDatabase db{folder.file("tx.db")};
};

TEST_F(TransactionTest, SuccessfulBodyIsCommittedAndItsValueReturned) {
    const int value = db.transaction([&] {
        db.execute("INSERT INTO t VALUES (2)");
        return 42;
    });
    EXPECT_EQ(value, 42);
    // Seen from another connection, so it really is on disk.
    LocalDatabase other(db.path(), {.separateConnection = true});
    other.open();
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM t"), 2);
}

TEST_F(TransactionTest, FailingBodyLeavesTheFileExactlyAsBefore) {
    EXPECT_THROW(db.transaction([&] {
        db.execute("UPDATE t SET a = 100");
        db.execute("INSERT INTO t VALUES (5)");
        throw ValidationError("رفض");
    }),
                 ValidationError);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(sum(), 1);
}

TEST_F(TransactionTest, InnerFailureRollsBackTheWhole) {
    EXPECT_THROW(db.transaction([&] {
        db.execute("INSERT INTO t VALUES (2)");
        db.transaction([&] {
            db.execute("INSERT INTO t VALUES (3)");
            db.execute("INSERT INTO t VALUES (NULL)");
        });
    }),
                 DbException);
    EXPECT_EQ(count(), 1);
}

TEST_F(TransactionTest, CaughtInnerFailureUndoesOnlyTheInnerPart) {
    db.transaction([&] {
        db.execute("INSERT INTO t VALUES (2)");
        try {
            db.batch({{"INSERT INTO t VALUES (3)"}, {"INSERT INTO t VALUES (NULL)"}});
        } catch (const DbException&) {
        }
        db.execute("INSERT INTO t VALUES (4)");
    });
    EXPECT_EQ(sum(), 1 + 2 + 4);
}

TEST_F(TransactionTest, AUnitAfterSqliteRolledTheTransactionBackFailsAndCommitsNothingOnItsOwn) {
    // As SQLite does by itself on a full disk or an I/O error: the transaction is gone under the caller.
    EXPECT_THROW(db.transaction([&] {
        db.execute("INSERT INTO t VALUES (2)");
        db.execute("ROLLBACK");
        db.transaction([&] { db.execute("INSERT INTO t VALUES (3)"); });
    }),
                 std::exception);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(sum(), 1);
    // The connection is whole afterwards.
    db.transaction([&] { db.execute("INSERT INTO t VALUES (4)"); });
    EXPECT_EQ(sum(), 5);
}

TEST_F(TransactionTest, BatchInsideATransactionJoinsIt) {
    EXPECT_THROW(db.transaction([&] {
        db.batch({{"INSERT INTO t VALUES (2)"}, {"INSERT INTO t VALUES (3)"}});
        throw std::runtime_error("later failure");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 1);
}

TEST_F(TransactionTest, OtherThreadsStatementWaitsAndSurvivesAFailingTransaction) {
    std::atomic<bool> insideBody{false};
    std::atomic<bool> otherDone{false};
    std::thread other;
    EXPECT_THROW(db.transaction([&] {
        db.execute("INSERT INTO t VALUES (10)");
        other = std::thread([&] {
            db.execute("INSERT INTO t VALUES (20)");
            otherDone = true;
        });
        insideBody = true;
        std::this_thread::sleep_for(100ms);
        // The other thread waits for this transaction instead of joining it.
        EXPECT_FALSE(otherDone.load());
        throw std::runtime_error("fails");
    }),
                 std::runtime_error);
    other.join();
    EXPECT_TRUE(otherDone.load());
    EXPECT_EQ(sum(), 1 + 20);
}

TEST_F(TransactionTest, RawTransactionCommitsOrRollsBackAndPassesSqliteErrorsThrough) {
    db.rawTransaction([](TransactionGateway& t) {
        EXPECT_EQ(t.execute("INSERT INTO t VALUES (?)", {2}), 2);
        EXPECT_EQ(t.execute("UPDATE t SET a = a * 10"), 2);
        t.batch({{"INSERT INTO t VALUES (3)"}});
    });
    EXPECT_EQ(sum(), 10 + 20 + 3);

    try {
        db.rawTransaction([](TransactionGateway& t) {
            t.execute("DELETE FROM t");
            t.execute("INSERT INTO t VALUES (NULL)");
        });
        FAIL() << "no exception";
    } catch (const SqliteError& e) {
        EXPECT_NE(std::string(e.what()).find("NOT NULL constraint failed"), std::string::npos);
    }
    EXPECT_EQ(sum(), 33);
}

TEST_F(TransactionTest, RawTransactionReturnsTheBodysValueAndTransactionGatewayNests) {
    const auto n = db.rawTransaction([](TransactionGateway& t) {
        EXPECT_THROW(t.transaction([&] {
            t.execute("INSERT INTO t VALUES (7)");
            throw std::runtime_error("inner");
        }),
                     std::runtime_error);
        EXPECT_THROW(t.batch({{"INSERT INTO t VALUES (8)"}, {"INSERT INTO t VALUES (NULL)"}}), SqliteError);
        return queryInt(t, "SELECT COUNT(*) FROM t");
    });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(TransactionTest, TransactionOnAClosedDatabaseFails) {
    db.close();
    EXPECT_THROW(db.transaction([] {}), DbException);
}

TEST_F(TransactionTest, ManyThreadsInsertWithoutLosingARow) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < kEach; ++k) {
                if (k % 3 == 0) {
                    db.transaction([&] {
                        db.execute("INSERT INTO t VALUES (?)", {i});
                        db.execute("INSERT INTO t VALUES (?)", {i});
                    });
                } else {
                    db.execute("INSERT INTO t VALUES (?)", {i});
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const int transactions = (kEach + 2) / 3;
    EXPECT_EQ(count(), 1 + kThreads * (kEach + transactions));
}

TEST_F(TransactionTest, TwoConnectionsToOneFileWaitForEachOthersWriteLock) {
    LocalDatabase other(db.path(), {.separateConnection = true});
    other.open();
    std::thread writer([&] {
        other.transaction([&] {
            other.execute("INSERT INTO t VALUES (2)");
            std::this_thread::sleep_for(200ms);
        });
    });
    std::this_thread::sleep_for(50ms);
    // Waits for the other connection's write lock (busy time-out) instead of failing.
    db.execute("INSERT INTO t VALUES (3)");
    writer.join();
    EXPECT_EQ(sum(), 6);
}

// SQLite's busy wait alone lets a writer that commits and begins again at once take the lock back every time:
// the other writer, polling at growing intervals, then fails as "database is locked" after its busy timeout.
// Here one connection writes back to back until the other has made all its transactions, each of which must
// get its turn.
TEST_F(TransactionTest, AWriterThatBeginsAgainAtOnceLetsTheWaitingOneIn) {
    const LocalDatabase::Options unsynced{.onConnect = [](sqlite3* h) {
        sqlite3_exec(h, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    }};
    LocalDatabase hog(db.path(), unsynced);
    LocalDatabase waiting(db.path(), unsynced);
    hog.open();
    waiting.open();
    std::atomic<bool> waiterDone{false};
    std::atomic<int> hogCommits{0};
    std::atomic<bool> hogFailed{false};
    std::thread hogger([&] {
        try {
            while (!waiterDone) {
                // A transaction with some work in it holds the lock far longer than the gap before the next.
                hog.transaction([&] {
                    hog.query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                              "SELECT COUNT(*) FROM n");
                    hog.execute("UPDATE t SET a = a + 1 WHERE rowid = 1");
                });
                ++hogCommits;
            }
        } catch (...) {
            hogFailed = true;
            hogCommits = 10;  // lets the waiting writer go on to its end
        }
    });
    struct StopHog {
        std::atomic<bool>& done;
        std::thread& thread;
        void now() {
            done = true;
            if (thread.joinable()) thread.join();
        }
        ~StopHog() { now(); }
    } stop{waiterDone, hogger};
    while (hogCommits < 10) std::this_thread::yield();  // the other writer is at it
    constexpr int kTurns = 30;
    for (int i = 0; i < kTurns; ++i) {
        ASSERT_NO_THROW(waiting.transaction([&] { waiting.execute("INSERT INTO t VALUES (0)"); })) << "turn " << i;
    }
    stop.now();
    EXPECT_FALSE(hogFailed) << "the busy writer lost its own turns";
    EXPECT_EQ(count(), 1 + kTurns);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A statement with a journal of some megabytes inside a transaction, on a file of some megabytes: the
// statement succeeds (a journal written out past 128 KB in one call failed it with «disk is full»).
TEST(LargeStatementTest, AStatementWithAJournalOfMegabytesInsideATransactionSucceeds) {
    // Each row fills about a page: the journal passes SQLite's own 64 KB many times over, and 8 MB too.
    constexpr int kRows = 2400;
    static_assert(kRows * 4096 > (8 << 20));
    struct Case {
        const char* name;
        bool rowsWrittenInTheTransaction;
        std::function<void(LocalDatabase&)> act;
    };
    const std::vector<Case> cases = {
        // A statement that may fail halfway (a unique index) over the pages an earlier statement changed.
        {"one statement after another", false,
         [](LocalDatabase& db) {
             db.execute("UPDATE docs SET n = n + 1");
             db.execute("UPDATE docs SET status = 'open-' || id");
         }},
        // A save's savepoint over pages the same transaction wrote before it (an import, an upgrade step).
        {"a savepoint after the rows were written", true,
         [](LocalDatabase& db) { db.transaction([&] { db.execute("UPDATE docs SET n = n + 1, status = 'open-' || id"); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        LocalDatabase db(folder.file("large.db"));
        db.open();
        db.execute("PRAGMA synchronous = OFF");  // test files need no disk syncs
        db.execute("CREATE TABLE docs (id INTEGER PRIMARY KEY, n INTEGER NOT NULL, status TEXT NOT NULL, body TEXT)");
        db.execute("CREATE UNIQUE INDEX ux_docs_status ON docs (status, id)");
        const auto fill = [&] {
            db.execute("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < ?) "
                       "INSERT INTO docs (id, n, status, body) SELECT x, 0, 'draft', hex(randomblob(1800)) FROM r",
                       {kRows});
        };
        if (!c.rowsWrittenInTheTransaction) fill();
        EXPECT_NO_THROW(db.transaction([&] {
            if (c.rowsWrittenInTheTransaction) fill();
            c.act(db);
        }));
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM docs WHERE n = 1 AND status = 'open-' || id"), kRows);
    }
}

// The statement journals SQLite opens, seen by a file layer in front of the program's own that passes every
// call on: where each one is kept, by the name of the file layer that answers for it.
struct SubjournalFiles {
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs counting{};
    static inline std::atomic<int> opened{0};
    static inline std::atomic<int> outsideMemory{0};
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        const int rc = real->xOpen(real, name, file, flags, outFlags);
        if (rc == SQLITE_OK && (flags & SQLITE_OPEN_SUBJOURNAL)) {
            ++opened;
            char* layer = nullptr;
            file->pMethods->xFileControl(file, SQLITE_FCNTL_VFSNAME, &layer);
            if (!layer || std::string_view(layer) != detail::kStatementJournalsLayer) ++outsideMemory;
            sqlite3_free(layer);
        }
        return rc;
    }
    SubjournalFiles() {
        real = sqlite3_vfs_find(nullptr);
        counting = *real;
        counting.zName = "tesvar-test-subjournals";
        counting.xOpen = &SubjournalFiles::open;
        sqlite3_vfs_register(&counting, 1);
    }
    ~SubjournalFiles() {
        sqlite3_vfs_register(real, 1);
        sqlite3_vfs_unregister(&counting);
    }
    SubjournalFiles(const SubjournalFiles&) = delete;
    SubjournalFiles& operator=(const SubjournalFiles&) = delete;
};

// A file of documents whose rows a trigger counts elsewhere, as the kept tables count moves and lines.
struct KeptFile {
    testing::TempFolder folder;
    LocalDatabase db{folder.file("journal.db")};
    KeptFile() {
        db.open();
        db.execute("PRAGMA synchronous = OFF");
        db.execute("CREATE TABLE docs (id INTEGER PRIMARY KEY, n INTEGER NOT NULL CHECK (n < 1000000), body TEXT)");
        db.execute("CREATE TABLE kept (k INTEGER PRIMARY KEY, rows INTEGER NOT NULL)");
        db.execute("CREATE TRIGGER tg_kept AFTER INSERT ON docs BEGIN INSERT INTO kept (k, rows) VALUES (NEW.n % 7, 1) "
                   "ON CONFLICT (k) DO UPDATE SET rows = rows + 1; END");
        db.execute("CREATE TRIGGER tg_kept_update AFTER UPDATE OF n ON docs BEGIN UPDATE kept SET rows = rows + 1 "
                   "WHERE k = NEW.n % 7; END");
        db.execute("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 400) "
                   "INSERT INTO docs (n, body) SELECT x, hex(randomblob(1800)) FROM r");
    }
    // Everything the file holds, as one text.
    std::string image() {
        return db.query("SELECT (SELECT group_concat(id || ':' || n || ':' || body, ',') FROM (SELECT * FROM docs ORDER BY id)) || "
                        "'|' || (SELECT group_concat(k || ':' || rows, ',') FROM (SELECT * FROM kept ORDER BY k)) AS image")[0]
            .text("image");
    }
};

// A row a trigger counts elsewhere, written one by one inside a transaction after a statement that changed
// many pages of the transaction again (as a save's lines follow its document, an import's rows their batch):
// each such row's statement journal stays in memory, never a file written at every row.
TEST(LargeStatementTest, AStatementJournalIsNeverWrittenToAFile) {
    configureSqlite();
    SubjournalFiles files;
    KeptFile file;
    file.db.transaction([&] {
        file.db.execute("UPDATE docs SET n = n + 1");
        file.db.execute("UPDATE docs SET n = n + 1");
        for (int i = 0; i < 200; ++i) file.db.execute("INSERT INTO docs (n, body) VALUES (?, 'x')", {i});
    });
    EXPECT_GT(SubjournalFiles::opened.load(), 0);
    EXPECT_EQ(SubjournalFiles::outsideMemory.load(), 0);
    EXPECT_EQ(queryInt(file.db, "SELECT SUM(rows) FROM kept"), 1400);
}

// A statement that fails halfway, after its trigger wrote, takes back exactly its own writes and nothing the
// transaction wrote before it, whatever its journal holds: a few pages, or every page of the file several
// times over (each of its journals reused by the statement after it). So does a savepoint rolled back.
TEST(LargeStatementTest, AStatementOrSavepointThatFailsTakesBackOnlyItsOwnWrites) {
    configureSqlite();
    KeptFile file;
    const auto failing = [&](const std::string& sql) {
        EXPECT_THROW(file.db.execute(sql), std::exception) << sql;
    };
    std::string expected;
    file.db.transaction([&] {
        file.db.execute("UPDATE docs SET n = n + 1, body = hex(randomblob(1800))");
        for (int i = 0; i < 50; ++i) file.db.execute("INSERT INTO docs (n, body) VALUES (?, 'x')", {i});
        expected = file.image();
        // One row and its count, then its second row refused.
        failing("INSERT INTO docs (n, body) VALUES (5, 'y'), (2000000, 'z')");
        EXPECT_EQ(file.image(), expected);
        // Every row changed, its count with it, then the last one refused: a journal of the whole file.
        failing("UPDATE docs SET body = hex(randomblob(2000)), n = CASE WHEN id = (SELECT MAX(id) FROM docs) THEN 2000000 ELSE n + 1 END");
        EXPECT_EQ(file.image(), expected);
        file.db.execute("INSERT INTO docs (n, body) VALUES (77, 'after')");
        expected = file.image();
        // A savepoint with a large statement of its own, rolled back.
        EXPECT_THROW(file.db.transaction([&] {
            file.db.execute("UPDATE docs SET n = n + 3, body = hex(randomblob(1900))");
            failing("INSERT INTO docs (n, body) VALUES (1, 'in'), (3000000, 'refused')");
            file.db.execute("INSERT INTO docs (n, body) VALUES (8, 'inside')");
            throw std::runtime_error("undo the savepoint");
        }),
                     std::runtime_error);
        EXPECT_EQ(file.image(), expected);
    });
    EXPECT_EQ(file.image(), expected);
    EXPECT_EQ(queryInt(file.db, "SELECT COUNT(*) FROM docs"), 451);
    EXPECT_EQ(queryInt(file.db, "SELECT SUM(rows) FROM kept"), 400 + 400 + 50 + 1);
    EXPECT_EQ(file.db.query("PRAGMA integrity_check")[0].text("integrity_check"), "ok");
}

}  // namespace
}  // namespace tesvar
