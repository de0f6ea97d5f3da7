#pragma once
// LocalDatabase: the gateway over one SQLite file, on this computer or in a shared network folder.
//
// All objects of one path share one connection unless they ask for their own; closing any of them closes
// that connection. Statements of one connection run one at a time, threads taking turns in the order they
// asked for the connection. A transaction, batch or raw transaction holds the connection for its whole
// body: statements that other threads send meanwhile wait for it to end instead of joining it, and one
// asked for inside it on the same thread joins it as a savepoint.

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "database/gateway/data_gateway.h"

struct sqlite3;

namespace tesvar {

namespace detail {
class SqliteConnection;
}

// A failure reported by SQLite itself: its message and result code. Only TransactionGateway lets it reach
// the caller unwrapped; everything else wraps it in a DbException as the cause.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message);
    int code() const noexcept { return code_; }

private:
    int code_;
};

class TransactionGateway;

class LocalDatabase : public DataGateway {
public:
    struct Options {
        bool sharedFolder = false;
        bool separateConnection = false;
        // Runs on every new connection after the standard settings, before any statement of a caller; a
        // failure (any exception) closes the connection and fails the opening. Only for an own connection
        // (separateConnection), so a shared connection never carries another object's settings.
        std::function<void(sqlite3*)> onConnect;
        // Opens the file read-only ("mode=ro"); never creates it. Implies a connection of its own.
        bool readOnly = false;
        // Holds a shared lock on "<path>.inuse" while the connection is open. Every connection of a company
        // file asks for it: on this system a rename succeeds on an open file, so a restore that swapped the
        // file under an open connection would leave that connection writing into the moved-away file. The
        // restore takes the lock exclusively before it moves anything (tryTakeExclusiveUse).
        bool inUseLock = false;
    };

    explicit LocalDatabase(std::string path);
    LocalDatabase(std::string path, Options options);
    ~LocalDatabase() override;

    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    const std::string& path() const noexcept { return path_; }
    bool sharedFolder() const noexcept { return sharedFolder_; }
    bool separateConnection() const noexcept { return separateConnection_; }
    bool isOpen() const;

    Rows query(std::string_view sql, const Args& args = {}) override;
    void queryEach(std::string_view sql, const Args& args, const std::function<void(const Row&)>& each) override;
    void queryEachView(std::string_view sql, const Args& args, const std::function<void(const RowView&)>& each) override;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override;
    void batch(const std::vector<SqlStatement>& statements) override;
    void open() override;
    void close() override;
    bool ping() override;
    std::string describe() const override;
    bool isRemote() const override { return false; }

    // Copies the database into the SQLite file at `destination` (new or empty) with SQLite's online backup
    // on this object's own connection, `pagesPerStep` pages at a time. Between steps the connection is free,
    // so statements of other threads go on (one that asked for it during a step has it before the next
    // step); their writes reach the copy as they happen. A write through another connection (another
    // program, another computer on a shared folder) makes SQLite start the copy over. After each unfinished
    // step `afterStep` gets the pages still to copy and the page count; when it returns false the copy stops
    // and fails. Fails with DbException; the destination must then not be used.
    void backupInto(const std::string& destination, int pagesPerStep,
                    const std::function<bool(int remaining, int pageCount)>& afterStep);

    // Runs the body inside one SQLite transaction ("BEGIN IMMEDIATE", or a savepoint when one is already
    // running on this thread): committed when the body returns, rolled back when it throws. The body's
    // error reaches the caller unchanged.
    template <class Body>
    std::invoke_result_t<Body, TransactionGateway&> rawTransaction(Body&& body) {
        using R = std::invoke_result_t<Body, TransactionGateway&>;
        if constexpr (std::is_void_v<R>) {
            runRawTransaction([&](TransactionGateway& t) { body(t); });
        } else {
            std::optional<R> result;
            runRawTransaction([&](TransactionGateway& t) { result.emplace(body(t)); });
            return std::move(*result);
        }
    }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override;

private:
    void runRawTransaction(const std::function<void(TransactionGateway&)>& body);
    std::shared_ptr<detail::SqliteConnection> currentConnection() const;

    std::string path_;
    bool sharedFolder_;
    bool separateConnection_;
    bool readOnly_;
    bool inUseLock_;
    std::function<void(sqlite3*)> onConnect_;
    mutable std::mutex mutex_;  // guards connection_
    std::shared_ptr<detail::SqliteConnection> connection_;
};

// Sets SQLite's process-wide options the first time it is called, before SQLite starts; every connection
// this gateway opens calls it. A program that starts SQLite itself first calls it before that.
void configureSqlite();
// The size of a statement journal SQLite keeps itself before it opens it through the file layer: none, so
// every one reaches the layer that keeps it in memory (see configureSqlite).
inline constexpr int kStatementJournalThroughTheFileLayer = 0;

// The in-use sidecar of a database file: the path followed by ".inuse".
std::string inUseLockPath(const std::string& databasePath);

// An exclusive hold on a database file's in-use sidecar; released when destroyed.
class ExclusiveFileUse {
public:
    explicit ExclusiveFileUse(int fd) noexcept : fd_(fd) {}
    ~ExclusiveFileUse();
    ExclusiveFileUse(const ExclusiveFileUse&) = delete;
    ExclusiveFileUse& operator=(const ExclusiveFileUse&) = delete;

private:
    int fd_;
};

// Takes the exclusive hold without waiting: none while any connection, in this process or another, holds
// the file open with its in-use lock. Throws std::system_error when the sidecar cannot be created.
std::unique_ptr<ExclusiveFileUse> tryTakeExclusiveUse(const std::string& databasePath);

// Opens the database when needed and runs "SELECT 1"; false on any failure, never throws.
bool pingLocalDatabase(LocalDatabase& database);

// A gateway bound to one running transaction of a LocalDatabase. Its statements belong to that transaction;
// SQLite's errors reach the caller unchanged (SqliteError).
class TransactionGateway : public DataGateway {
public:
    TransactionGateway(std::shared_ptr<detail::SqliteConnection> connection, std::string description);
    ~TransactionGateway() override;

    Rows query(std::string_view sql, const Args& args = {}) override;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override;
    // An empty list does nothing; otherwise all statements or none (a savepoint inside the transaction).
    void batch(const std::vector<SqlStatement>& statements) override;
    // The gateway is open for as long as its transaction runs; it cannot be opened or closed.
    void open() override {}
    void close() override {}
    bool ping() override { return active_; }
    std::string describe() const override { return description_; }
    bool isRemote() const override { return false; }

    void end() noexcept { active_ = false; }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override;

private:
    detail::SqliteConnection& connection();

    std::shared_ptr<detail::SqliteConnection> connection_;
    std::string description_;
    bool active_ = true;
};

}  // namespace tesvar
