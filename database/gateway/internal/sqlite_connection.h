#pragma once
// One SQLite connection with its lock, its statement cache and its transaction depth. Internal to the
// gateway: callers hold mutex() for every call below.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "database/gateway/sql_statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesvar::detail {

// The lock of one connection: recursive for its holder, and handed to the threads that ask for it in the
// order they asked. A plain mutex lets the thread that just let go take it straight back: a long job that
// works in short steps (the online backup) then kept the connection for step after step while a save that
// was waiting for it waited on, for as long as the scheduler happened to keep the waiter asleep. Here a
// thread that asks again stands behind every thread already waiting.
class ConnectionMutex {
public:
    void lock() {
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock guard(state_);
        if (owner_ == me) {
            ++depth_;
            return;
        }
        const std::uint64_t ticket = nextTicket_++;
        turns_.wait(guard, [&] { return depth_ == 0 && serving_ == ticket; });
        owner_ = me;
        depth_ = 1;
    }
    void unlock() {
        {
            std::lock_guard guard(state_);
            if (--depth_ > 0) return;
            owner_ = std::thread::id();
            ++serving_;
        }
        turns_.notify_all();
    }
    // Threads waiting for the lock now.
    int waiting() {
        std::lock_guard guard(state_);
        return static_cast<int>(nextTicket_ - serving_) - (depth_ > 0 ? 1 : 0);
    }

private:
    std::mutex state_;
    std::condition_variable turns_;
    std::thread::id owner_;
    int depth_ = 0;
    std::uint64_t nextTicket_ = 0;  // the turn the next thread to ask is given
    std::uint64_t serving_ = 0;     // the turn that may hold the lock
};

class SqliteConnection {
public:
    // Opens the file and runs the connection settings; throws SqliteError when either fails. A read-only
    // connection opens the file as the URI "file:<path>?mode=ro" and never creates it.
    static std::shared_ptr<SqliteConnection> openFile(const std::string& path, bool sharedFolder,
                                                      const std::function<void(sqlite3*)>& onConnect = {},
                                                      bool readOnly = false);
    ~SqliteConnection();

    ConnectionMutex& mutex() noexcept { return mutex_; }
    bool isOpen() const noexcept { return open_.load(std::memory_order_acquire); }
    // Finalises the cached statements and closes the handle; waits for a transaction of another thread.
    void close();

    Rows query(std::string_view sql, const Args& args);
    // The rows handed to `each` one by one as SQLite steps to them, none kept.
    void queryEach(std::string_view sql, const Args& args, const std::function<void(const Row&)>& each);
    // The same rows handed to `each` as views of the statement's current row, read in place.
    void queryEachView(std::string_view sql, const Args& args, const std::function<void(const RowView&)>& each);
    std::int64_t execute(std::string_view sql, const Args& args);
    // Runs a statement and drops its rows.
    void run(std::string_view sql, const Args& args);

    // Transactions nest: the outermost is "BEGIN IMMEDIATE", inner ones are savepoints. The outermost first
    // passes the file's writers' turnstile (see begin()).
    void begin();
    void commit();
    void rollback() noexcept;
    int depth() const noexcept { return depth_; }
    // The handle itself, for SQLite calls the methods above do not cover (the online backup); null once
    // closed.
    sqlite3* handle() const noexcept { return db_; }
    // Keeps the descriptor of a shared in-use lock until close; a connection that holds one already closes
    // the new descriptor.
    void adoptInUseLock(int fd) noexcept;
    bool holdsInUseLock() const noexcept { return inUseFd_ >= 0; }

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    void requireOpen() const;
    void exec(const char* sql);
    // Runs every statement of the text; binds args to the first and collects its rows into out, hands them
    // to each, or hands views of them to view.
    void runText(std::string_view sql, const Args& args, Rows* out,
                 const std::function<void(const Row&)>* each = nullptr,
                 const std::function<void(const RowView&)>* view = nullptr);
    void clearCache() noexcept;
    // The descriptor of the writers' turnstile "<path>.writers", opened at the first write transaction; -1
    // when the connection has none (read-only, or a folder where the file cannot be made).
    int writersTurnstile();

    sqlite3* db_;
    std::atomic<bool> open_{true};
    ConnectionMutex mutex_;
    int depth_ = 0;
    int inUseFd_ = -1;
    std::string turnstilePath_;  // empty: no turnstile
    bool turnstileShared_ = false;  // in a shared folder the turnstile is one every user of the share can open
    int turnstileFd_ = -1;
    // Found by the statement's text as the caller holds it, without copying it for the look-up.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

}  // namespace tesvar::detail
