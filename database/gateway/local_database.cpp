#include "database/gateway/local_database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/format/sentence.h"
#include "database/gateway/internal/sqlite_connection.h"
#include "database/gateway/internal/statement_journals.h"
#include "core/errors/errors.h"

namespace fs = std::filesystem;

namespace tesvar {

namespace {

constexpr const char* kNotOpen = "قاعدة البيانات غير مفتوحة";
constexpr const char* kBatchFailed = "فشلت الدفعة (تم التراجع عن كل العمليات)";
constexpr std::size_t kStatementCacheSize = 256;
// How long a connection waits for a lock of its file: the busy timeout of SQLite's locks, and the longest wait
// at the writers' turnstile.
constexpr int kLockWaitMs = 8000;

// The mode a company file and its sidecars are created with: the file holds IBANs, national ids, wages and
// patients' records, so only its owner reads it, whatever the umask. In a shared folder the sidecars are locks
// every user of the share must be able to open, and the umask decides as it does for the share's other files.
mode_t createdFileMode(bool sharedFolder) { return sharedFolder ? 0666 : 0600; }

// A new local company file is made empty here with the private mode before SQLite fills it; SQLite gives its
// journal and WAL files the mode of the file itself. An existing file is left as it is.
void createPrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createdFileMode(false));
    if (fd >= 0) ::close(fd);
}

// A shared lock on the in-use sidecar, as a descriptor (-1 when the sidecar cannot be made). Waits up to ten
// seconds while a restore holds it exclusively (it does only while it swaps the files); std::system_error
// after that.
int takeSharedUse(const std::string& databasePath, bool sharedFolder) {
    const std::string sidecar = inUseLockPath(databasePath);
    int fd = ::open(sidecar.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, createdFileMode(sharedFolder));
    // Another user's sidecar in a shared folder may be read-only to us; a shared lock needs no writing.
    if (fd < 0 && errno == EACCES) fd = ::open(sidecar.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A folder where nothing can be created (a read-only share) cannot be restored into either: the file
    // opens without the lock rather than not at all.
    if (fd < 0) return -1;
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return fd;
        const int err = errno;
        if ((err != EWOULDBLOCK && err != EINTR) || attempt >= 100) {
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "flock " + sidecar);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The writers' turnstile of a database file (see SqliteConnection::begin), beside it.
std::string writersTurnstilePath(const std::string& databasePath) { return databasePath + ".writers"; }

// Closes a descriptor unless released.
struct FdHold {
    int fd = -1;
    ~FdHold() {
        if (fd >= 0) ::close(fd);
    }
    int release() noexcept { return std::exchange(fd, -1); }
};

bool onlyTrailingNoise(const char* p, const char* end) {
    for (; p < end; ++p) {
        const char c = *p;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';' && c != '\f' && c != '\v') return false;
    }
    return true;
}

void bindValue(sqlite3_stmt* st, int index, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
    case Value::Kind::null:
        rc = sqlite3_bind_null(st, index);
        break;
    case Value::Kind::integer:
        rc = sqlite3_bind_int64(st, index, v.intValue());
        break;
    case Value::Kind::real:
        rc = sqlite3_bind_double(st, index, v.realValue());
        break;
    case Value::Kind::text: {
        const std::string& s = v.textValue();
        // The argument list outlives the statement's run and the bindings are cleared afterwards.
        rc = sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    case Value::Kind::bytes: {
        const Bytes& b = v.bytesValue();
        rc = sqlite3_bind_blob64(st, index, b.empty() ? "" : static_cast<const void*>(b.data()), b.size(), SQLITE_STATIC);
        break;
    }
    }
    if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(sqlite3_db_handle(st)));
}

// The cell left where SQLite holds it: valid until the statement steps on. The text is asked for before its
// length, as SQLite wants.
CellView columnView(sqlite3_stmt* st, int i) {
    CellView c;
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        c.kind = Value::Kind::integer;
        c.integer = static_cast<std::int64_t>(sqlite3_column_int64(st, i));
        break;
    case SQLITE_FLOAT:
        c.kind = Value::Kind::real;
        c.real = sqlite3_column_double(st, i);
        break;
    case SQLITE_TEXT: {
        c.kind = Value::Kind::text;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        c.text = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        break;
    }
    case SQLITE_BLOB: {
        c.kind = Value::Kind::bytes;
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        c.text = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        break;
    }
    default:
        break;
    }
    return c;
}

Value columnValue(sqlite3_stmt* st, int i) { return columnView(st, i).value(); }

std::string registryKey(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec) p = fs::absolute(fs::path(path), ec).lexically_normal();
    return p.string();
}

struct SharedConnections {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<detail::SqliteConnection>> byPath;
};

SharedConnections& sharedConnections() {
    static SharedConnections registry;
    return registry;
}

// Begins a transaction level on construction; rolls it back unless commit() ran.
class TransactionScope {
public:
    explicit TransactionScope(detail::SqliteConnection& c) : c_(c) { c_.begin(); }
    ~TransactionScope() {
        if (!done_) c_.rollback();
    }
    void commit() {
        done_ = true;
        c_.commit();
    }
    void rollback() noexcept {
        done_ = true;
        c_.rollback();
    }

private:
    detail::SqliteConnection& c_;
    bool done_ = false;
};

}  // namespace

SqliteError::SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

void configureSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Every statement journal (the first form of each page a statement that may fail halfway changes, so
        // that it alone can be undone) is opened through the file layer, which keeps it in memory in a buffer
        // that stays for the next statement (see statement_journals.cpp). Left to SQLite, it either went to a
        // temporary file past a size, and stayed there for the rest of the transaction, or lived in chunks of
        // 1 KB allocated and freed at every statement: each move, line or item written with its triggers paid
        // about as much again for its journal as for the tables it keeps. Refused (SQLite already started by
        // someone else), the default size holds, and a journal past it still reaches the same layer.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kStatementJournalThroughTheFileLayer);
        detail::installStatementJournalsInMemory();
    });
}

// ---------------------------------------------------------------------------------------------------------
// SqliteConnection

namespace detail {

std::shared_ptr<SqliteConnection> SqliteConnection::openFile(const std::string& path, bool sharedFolder,
                                                            const std::function<void(sqlite3*)>& onConnect,
                                                            bool readOnly) {
    configureSqlite();
    if (sqlite3_libversion_number() < 3035000) {
        throw SqliteError(SQLITE_MISUSE, std::string("SQLite 3.35 or newer is needed, found ") + sqlite3_libversion());
    }
    // A file in a shared folder is never created here: sharing reaches a database that already exists.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (!sharedFolder) flags |= SQLITE_OPEN_CREATE;
    std::string name = path;
    if (readOnly) {
        // The URI form, so that the mode is the file's own promise and not only a flag of this handle; every
        // character outside the plain set is percent-encoded, so no part of the path reads as a URI parameter.
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        static const char* hex = "0123456789ABCDEF";
        name = "file:";
        for (unsigned char ch : path) {
            if (std::isalnum(ch) || ch == '/' || ch == '.' || ch == '-' || ch == '_' || ch == '~') {
                name += static_cast<char>(ch);
            } else {
                name += '%';
                name += hex[ch >> 4];
                name += hex[ch & 15];
            }
        }
        name += "?mode=ro";
    }
    if ((flags & SQLITE_OPEN_CREATE) && !path.empty() && path != ":memory:") createPrivateFile(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteError(rc, msg);
    }
    sqlite3_extended_result_codes(db, 1);
    // Not yet shared with anyone, so no lock: taking it here, under the caller's own lock, would order the
    // two locks against the order every statement inside a transaction takes them in.
    std::shared_ptr<SqliteConnection> c(new SqliteConnection(db));
    // A memory database has no file beside which a turnstile could lie, and no other connection to wait for.
    if (!readOnly && !path.empty() && path != ":memory:") c->turnstilePath_ = writersTurnstilePath(path);
    c->turnstileShared_ = sharedFolder;
    try {
        c->run("PRAGMA foreign_keys = ON", {});
        c->query("PRAGMA busy_timeout = " + std::to_string(kLockWaitMs), {});
        // Up to 32 MB of pages in memory instead of SQLite's 2 MB: a company file runs to hundreds of megabytes,
        // and a list that reads a few thousand rows across several tables (a worklist, a statement) otherwise
        // reads the same pages from the file again on every refresh. The pragma reads the schema: a file that is
        // no database (or is locked past the wait) opens as before and fails on its first statement, where its
        // caller says what is wrong with it.
        try {
            c->run("PRAGMA cache_size = -32768", {});
        } catch (const SqliteError&) {
        }
        if (sharedFolder) {
            c->query("PRAGMA journal_mode = DELETE", {});
            c->run("PRAGMA synchronous = FULL", {});
        }
        if (onConnect) onConnect(c->db_);
    } catch (...) {
        c->close();
        throw;
    }
    return c;
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::adoptInUseLock(int fd) noexcept {
    std::lock_guard lock(mutex_);
    if (inUseFd_ >= 0 || !db_) {
        ::close(fd);
        return;
    }
    inUseFd_ = fd;
}

void SqliteConnection::close() {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    clearCache();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // After the handle: the lock says the file is no longer in use only once it truly is not.
    if (inUseFd_ >= 0) {
        ::close(inUseFd_);
        inUseFd_ = -1;
    }
    if (turnstileFd_ >= 0) ::close(turnstileFd_);
    turnstileFd_ = -1;
    turnstilePath_.clear();
    depth_ = 0;
    open_.store(false, std::memory_order_release);
}

void SqliteConnection::clearCache() noexcept {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    cache_.clear();
}

void SqliteConnection::requireOpen() const {
    if (!db_) throw DbException(kNotOpen);
}

void SqliteConnection::exec(const char* sql) {
    requireOpen();
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(rc, msg);
    }
}

void SqliteConnection::runText(std::string_view sql, const Args& args, Rows* out,
                               const std::function<void(const Row&)>* each,
                               const std::function<void(const RowView&)>* view) {
    requireOpen();
    const char* p = sql.data();
    const char* const end = sql.data() + sql.size();
    bool first = true;
    while (p < end) {
        sqlite3_stmt* st = nullptr;
        bool cached = false;
        const char* tail = end;
        if (first) {
            auto it = cache_.find(sql);
            if (it != cache_.end()) {
                st = it->second;
                cached = true;
            }
        }
        if (!st) {
            const int rc = sqlite3_prepare_v3(db_, p, static_cast<int>(end - p),
                                              first ? SQLITE_PREPARE_PERSISTENT : 0, &st, &tail);
            if (rc != SQLITE_OK) throw SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            if (!st) {  // only white space or a comment
                p = tail;
                continue;
            }
            if (first && onlyTrailingNoise(tail, end)) {
                if (cache_.size() >= kStatementCacheSize) clearCache();
                cache_.emplace(std::string(sql), st);
                cached = true;
                tail = end;
            }
        }

        struct Release {
            sqlite3_stmt* st;
            bool cached;
            ~Release() {
                if (cached) {
                    sqlite3_reset(st);
                    sqlite3_clear_bindings(st);
                } else {
                    sqlite3_finalize(st);
                }
            }
        } release{st, cached};

        if (first) {
            const int params = sqlite3_bind_parameter_count(st);
            if (static_cast<int>(args.size()) > params) {
                throw SqliteError(SQLITE_RANGE, "the statement has " + std::to_string(params) +
                                                    " placeholders but " + std::to_string(args.size()) +
                                                    " arguments were given");
            }
            for (std::size_t i = 0; i < args.size(); ++i) bindValue(st, static_cast<int>(i + 1), args[i]);
        }

        std::shared_ptr<Row::Columns> columns;
        std::vector<CellView> cells;
        const bool collect = first && (out || each || view);
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw SqliteError(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
            if (!collect) continue;
            const int n = sqlite3_column_count(st);
            if (!columns) {
                columns = std::make_shared<Row::Columns>();
                columns->reserve(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    const char* name = sqlite3_column_name(st, i);
                    columns->emplace_back(name ? name : "");
                }
            }
            if (view) {
                cells.resize(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) cells[static_cast<std::size_t>(i)] = columnView(st, i);
                (*view)(RowView(*columns, cells.data(), cells.size()));
                continue;
            }
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) values.push_back(columnValue(st, i));
            if (each) {
                (*each)(Row(columns, std::move(values)));
            } else {
                out->emplace_back(columns, std::move(values));
            }
        }
        p = tail;
        first = false;
    }
}

Rows SqliteConnection::query(std::string_view sql, const Args& args) {
    Rows rows;
    runText(sql, args, &rows);
    return rows;
}

void SqliteConnection::queryEach(std::string_view sql, const Args& args, const std::function<void(const Row&)>& each) {
    runText(sql, args, nullptr, &each);
}

void SqliteConnection::queryEachView(std::string_view sql, const Args& args,
                                     const std::function<void(const RowView&)>& each) {
    runText(sql, args, nullptr, nullptr, &each);
}

void SqliteConnection::run(std::string_view sql, const Args& args) { runText(sql, args, nullptr); }

std::int64_t SqliteConnection::execute(std::string_view sql, const Args& args) {
    const StatementKind kind = statementKind(sql);
    runText(sql, args, nullptr);
    switch (kind) {
    case StatementKind::insert:
        return sqlite3_changes64(db_) == 0 ? 0 : sqlite3_last_insert_rowid(db_);
    case StatementKind::update:
    case StatementKind::delete_:
        return sqlite3_changes64(db_);
    case StatementKind::other:
        return 0;
    }
    return 0;
}

int SqliteConnection::writersTurnstile() {
    if (turnstileFd_ < 0 && !turnstilePath_.empty()) {
        turnstileFd_ = ::open(turnstilePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, createdFileMode(turnstileShared_));
        // Another user's file in a shared folder may be read-only to us; a lock needs no writing.
        if (turnstileFd_ < 0 && errno == EACCES) {
            turnstileFd_ = ::open(turnstilePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        // Without the file the connection writes as before, with SQLite's busy wait alone.
        if (turnstileFd_ < 0) turnstilePath_.clear();
    }
    return turnstileFd_;
}

void SqliteConnection::begin() {
    requireOpen();
    if (depth_ == 0) {
        // SQLite's busy wait polls the write lock at growing intervals (up to 100 ms) and keeps no queue: a
        // connection that commits and begins again takes the lock back long before the sleeping one looks,
        // and under load it can keep it for the waiter's whole busy timeout ("database is locked"). So every
        // write transaction passes a turnstile first, and a writer that has to wait holds the turnstile
        // while it waits: the writer that just committed stops at the turnstile until the waiting one has
        // the lock. The turnstile is a lock on a file beside the database, so writers of other programs and
        // computers on a shared folder take their turns too. It is held only while the write lock is
        // waited for, which SQLite bounds by the busy timeout; a writer that cannot get the turnstile within
        // that time goes on without it rather than wait longer than before.
        const int turnstile = writersTurnstile();
        bool passing = turnstile >= 0 && ::flock(turnstile, LOCK_EX | LOCK_NB) == 0;
        if (turnstile >= 0 && !passing) {
            // No longer than this connection would wait for the lock itself (a caller may have shortened it).
            const Rows timeout = query("PRAGMA busy_timeout", {});
            const std::int64_t waitMs = timeout.empty() ? 0 : valueToIntOrZero(timeout.front()[std::size_t{0}]);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
            while (!(passing = ::flock(turnstile, LOCK_EX | LOCK_NB) == 0)) {
                if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        struct LeaveTurnstile {
            int fd;
            ~LeaveTurnstile() {
                if (fd >= 0) ::flock(fd, LOCK_UN);
            }
        } leave{passing ? turnstile : -1};
        exec("BEGIN IMMEDIATE");
    } else {
        // SQLite rolls the whole transaction back by itself on some errors (disk full, I/O): a savepoint then
        // would begin a transaction of its own, and its release would commit on its own what the caller
        // means to be part of the lost one.
        if (sqlite3_get_autocommit(db_)) throw SqliteError(SQLITE_ABORT, "the transaction was rolled back by SQLite");
        // Through the statement cache: a document's save opens a level for every unit inside it (its
        // numbers, its batches, its journal), and parsing the same few texts anew each time was waste.
        run("SAVEPOINT tesvar_sp" + std::to_string(depth_), {});
    }
    ++depth_;
}

void SqliteConnection::commit() {
    requireOpen();
    --depth_;
    // SQLite rolls the whole transaction back by itself on some errors (disk full, I/O); committing then
    // would report success for work that is gone.
    if (sqlite3_get_autocommit(db_)) {
        throw SqliteError(SQLITE_ABORT, "the transaction was rolled back by SQLite");
    }
    if (depth_ == 0) {
        try {
            exec("COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } else {
        run("RELEASE tesvar_sp" + std::to_string(depth_), {});
    }
}

void SqliteConnection::rollback() noexcept {
    if (depth_ > 0) --depth_;
    if (!db_ || sqlite3_get_autocommit(db_)) return;
    if (depth_ == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const std::string sp = "tesvar_sp" + std::to_string(depth_);
        sqlite3_exec(db_, ("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str(), nullptr, nullptr, nullptr);
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------
// LocalDatabase

LocalDatabase::LocalDatabase(std::string path) : LocalDatabase(std::move(path), Options{}) {}

LocalDatabase::LocalDatabase(std::string path, Options options)
    : path_(std::move(path)),
      sharedFolder_(options.sharedFolder),
      separateConnection_(options.separateConnection || options.onConnect || options.readOnly),
      readOnly_(options.readOnly),
      inUseLock_(options.inUseLock && !options.readOnly),
      onConnect_(std::move(options.onConnect)) {}

LocalDatabase::~LocalDatabase() {
    // An own connection ends with its object; a shared one ends with the last object that holds it.
    if (separateConnection_) {
        std::shared_ptr<detail::SqliteConnection> c;
        {
            std::lock_guard lock(mutex_);
            c = std::move(connection_);
        }
        if (c) c->close();
    }
}

std::shared_ptr<detail::SqliteConnection> LocalDatabase::currentConnection() const {
    std::lock_guard lock(mutex_);
    return connection_;
}

bool LocalDatabase::isOpen() const {
    auto c = currentConnection();
    return c && c->isOpen();
}

void LocalDatabase::open() {
    std::lock_guard lock(mutex_);
    if (connection_ && connection_->isOpen()) return;
    connection_.reset();

    std::error_code ec;
    if (sharedFolder_ && !fs::exists(fs::path(path_), ec)) {
        throw DbException("ملف القاعدة المشتركة غير موجود على المسار: " + path_ + "\n" +
                          "تأكّد أن مجلد الشبكة متاح وأن المسار صحيح — ولا تُنشئ قاعدة جديدة هنا، فالمشاركة تصل بقاعدة قائمة على جهاز واحد.");
    }
    try {
        const fs::path parent = fs::path(path_).parent_path();
        if (!sharedFolder_ && !readOnly_ && !parent.empty() && !fs::exists(parent)) fs::create_directories(parent);
        // The lock before the file: a restore that is swapping the file is waited for, so the connection
        // opens the file that is in place afterwards.
        FdHold use;
        if (separateConnection_) {
            if (inUseLock_) use.fd = takeSharedUse(path_, sharedFolder_);
            connection_ = detail::SqliteConnection::openFile(path_, sharedFolder_, onConnect_, readOnly_);
            if (use.fd >= 0) connection_->adoptInUseLock(use.release());
            return;
        }
        SharedConnections& registry = sharedConnections();
        std::lock_guard registryLock(registry.mutex);
        const std::string key = registryKey(path_);
        if (auto existing = registry.byPath[key].lock(); existing && existing->isOpen()) {
            if (inUseLock_ && !existing->holdsInUseLock()) {
                if (const int fd = takeSharedUse(path_, sharedFolder_); fd >= 0) existing->adoptInUseLock(fd);
            }
            connection_ = std::move(existing);
            return;
        }
        if (inUseLock_) use.fd = takeSharedUse(path_, sharedFolder_);
        connection_ = detail::SqliteConnection::openFile(path_, sharedFolder_);
        if (use.fd >= 0) connection_->adoptInUseLock(use.release());
        registry.byPath[key] = connection_;
    } catch (const std::exception& e) {
        connection_.reset();
        throw DbException("تعذّر فتح قاعدة البيانات على المسار: " + path_, e);
    }
}

void LocalDatabase::close() {
    std::shared_ptr<detail::SqliteConnection> c;
    {
        std::lock_guard lock(mutex_);
        c = std::move(connection_);
        connection_.reset();
    }
    if (!c) return;
    if (!separateConnection_) {
        SharedConnections& registry = sharedConnections();
        std::lock_guard registryLock(registry.mutex);
        auto it = registry.byPath.find(registryKey(path_));
        if (it != registry.byPath.end() && it->second.lock() == c) registry.byPath.erase(it);
    }
    c->close();
}

bool LocalDatabase::ping() { return pingLocalDatabase(*this); }

std::string inUseLockPath(const std::string& databasePath) { return databasePath + ".inuse"; }

ExclusiveFileUse::~ExclusiveFileUse() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<ExclusiveFileUse> tryTakeExclusiveUse(const std::string& databasePath) {
    const std::string sidecar = inUseLockPath(databasePath);
    const int fd = ::open(sidecar.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, createdFileMode(false));
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + sidecar);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ExclusiveFileUse>(fd);
}

std::string LocalDatabase::describe() const {
    return fillPlaceholders(sharedFolder_ ? "مجلد مشترك: {}" : "محلي: {}", {path_});
}

namespace {
// A failed statement tells the user only what failed: the statement's text (never its values) goes with
// the engine's message into the cause, for the log. A file that is not open has no statement to blame.
DbException statementFailure(const char* what, std::string_view sql, const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbException*>(&e); db && db->message() == kNotOpen) return DbException(what, e);
    return DbException(what, errorText(e) + " — " + std::string(sql));
}
}  // namespace

Rows LocalDatabase::query(std::string_view sql, const Args& args) {
    try {
        auto c = currentConnection();
        if (!c) throw DbException(kNotOpen);
        std::lock_guard lock(c->mutex());
        return c->query(sql, args);
    } catch (const std::exception& e) {
        throw statementFailure("فشل الاستعلام", sql, e);
    }
}

void LocalDatabase::queryEach(std::string_view sql, const Args& args, const std::function<void(const Row&)>& each) {
    try {
        auto c = currentConnection();
        if (!c) throw DbException(kNotOpen);
        std::lock_guard lock(c->mutex());
        c->queryEach(sql, args, each);
    } catch (const std::exception& e) {
        throw statementFailure("فشل الاستعلام", sql, e);
    }
}

void LocalDatabase::queryEachView(std::string_view sql, const Args& args,
                                  const std::function<void(const RowView&)>& each) {
    try {
        auto c = currentConnection();
        if (!c) throw DbException(kNotOpen);
        std::lock_guard lock(c->mutex());
        c->queryEachView(sql, args, each);
    } catch (const std::exception& e) {
        throw statementFailure("فشل الاستعلام", sql, e);
    }
}

std::int64_t LocalDatabase::execute(std::string_view sql, const Args& args) {
    try {
        auto c = currentConnection();
        if (!c) throw DbException(kNotOpen);
        std::lock_guard lock(c->mutex());
        return c->execute(sql, args);
    } catch (const std::exception& e) {
        throw statementFailure("فشل التنفيذ", sql, e);
    }
}

void LocalDatabase::batch(const std::vector<SqlStatement>& statements) {
    if (statements.empty()) return;
    try {
        auto c = currentConnection();
        if (!c) throw DbException(kNotOpen);
        std::lock_guard lock(c->mutex());
        TransactionScope tx(*c);
        for (const SqlStatement& st : statements) {
            try {
                c->run(st.sql, st.args);
            } catch (const SqliteError& e) {
                throw SqliteError(e.code(), std::string(e.what()) + " — " + st.sql);
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        throw DbException(kBatchFailed, e);
    }
}

void LocalDatabase::backupInto(const std::string& destination, int pagesPerStep,
                               const std::function<bool(int, int)>& afterStep) {
    constexpr const char* kCopyFailed = "تعذّر نسخ قاعدة البيانات";
    auto c = currentConnection();
    if (!c || !c->isOpen()) throw DbException(kNotOpen);
    createPrivateFile(destination);
    sqlite3* dest = nullptr;
    const int openRc = sqlite3_open_v2(destination.c_str(), &dest,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                           SQLITE_OPEN_NOFOLLOW,
                                       nullptr);
    struct CloseDest {
        sqlite3*& db;
        ~CloseDest() { sqlite3_close_v2(db); }
    } closeDest{dest};
    if (openRc != SQLITE_OK) {
        throw DbException(kCopyFailed, dest ? sqlite3_errmsg(dest) : sqlite3_errstr(openRc));
    }
    // The copy is flushed by the caller once it is whole; a journal beside it would only be in the way. Its
    // pages are never read back, so they go to the file as each step writes them: with SQLite's usual 2 MB
    // of cache the last step wrote that much out at the end, while the connection's other threads waited.
    sqlite3_exec(dest, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = 16", nullptr, nullptr,
                 nullptr);

    sqlite3_backup* backup = nullptr;
    {
        std::lock_guard lock(c->mutex());
        if (!c->isOpen()) throw DbException(kNotOpen);
        backup = sqlite3_backup_init(dest, "main", c->handle(), "main");
    }
    if (!backup) throw DbException(kCopyFailed, sqlite3_errmsg(dest));
    std::string failure;
    for (;;) {
        int rc = SQLITE_OK;
        int remaining = 0;
        int pageCount = 0;
        {
            // The connection must stay open for the step: closing it takes this lock first.
            std::lock_guard lock(c->mutex());
            if (!c->isOpen()) {
                failure = kNotOpen;
                break;
            }
            rc = sqlite3_backup_step(backup, pagesPerStep);
            remaining = sqlite3_backup_remaining(backup);
            pageCount = sqlite3_backup_pagecount(backup);
        }
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            failure = sqlite3_errstr(rc);
            break;
        }
        if (afterStep && !afterStep(remaining, pageCount)) {
            failure = "stopped";
            break;
        }
        // Another program holds the file's lock: give it a moment instead of spinning.
        if (rc != SQLITE_OK) sqlite3_sleep(20);
    }
    const int finishRc = sqlite3_backup_finish(backup);
    if (!failure.empty()) throw DbException(kCopyFailed, failure);
    if (finishRc != SQLITE_OK) throw DbException(kCopyFailed, sqlite3_errmsg(dest));
    const int closeRc = sqlite3_close(dest);
    dest = nullptr;
    if (closeRc != SQLITE_OK) throw DbException(kCopyFailed, sqlite3_errstr(closeRc));
}

namespace {

void beginUnit(detail::SqliteConnection& c) {
    const bool outermost = c.depth() == 0;
    try {
        c.begin();
    } catch (const DbException&) {
        throw;
    } catch (const std::exception& e) {
        throw DbException("فشل التنفيذ", std::string(outermost ? "BEGIN IMMEDIATE: " : "SAVEPOINT: ") + errorText(e));
    }
}

void commitUnit(detail::SqliteConnection& c) {
    const bool outermost = c.depth() == 1;
    try {
        c.commit();
    } catch (const DbException&) {
        throw;
    } catch (const std::exception& e) {
        throw DbException("فشل التنفيذ", std::string(outermost ? "COMMIT: " : "RELEASE: ") + errorText(e));
    }
}

}  // namespace

void LocalDatabase::runTransaction(const std::function<void()>& body, const std::function<void()>&) {
    auto c = currentConnection();
    if (!c || !c->isOpen()) throw DbException(kNotOpen);
    std::lock_guard lock(c->mutex());
    beginUnit(*c);
    try {
        body();
    } catch (...) {
        c->rollback();
        throw;
    }
    commitUnit(*c);
}

void LocalDatabase::runRawTransaction(const std::function<void(TransactionGateway&)>& body) {
    auto c = currentConnection();
    if (!c || !c->isOpen()) throw DbException(kNotOpen);
    std::lock_guard lock(c->mutex());
    beginUnit(*c);
    TransactionGateway gateway(c, describe());
    try {
        body(gateway);
    } catch (...) {
        gateway.end();
        c->rollback();
        throw;
    }
    gateway.end();
    commitUnit(*c);
}

bool pingLocalDatabase(LocalDatabase& database) {
    try {
        database.open();
        if (!database.isOpen()) return false;
        database.query("SELECT 1");
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// TransactionGateway

TransactionGateway::TransactionGateway(std::shared_ptr<detail::SqliteConnection> connection, std::string description)
    : connection_(std::move(connection)), description_(std::move(description)) {}

TransactionGateway::~TransactionGateway() = default;

detail::SqliteConnection& TransactionGateway::connection() {
    // Used after its transaction ended, the gateway would run statements outside any transaction.
    if (!active_) throw DbException(kNotOpen);
    return *connection_;
}

Rows TransactionGateway::query(std::string_view sql, const Args& args) {
    auto& c = connection();
    std::lock_guard lock(c.mutex());
    return c.query(sql, args);
}

std::int64_t TransactionGateway::execute(std::string_view sql, const Args& args) {
    auto& c = connection();
    std::lock_guard lock(c.mutex());
    return c.execute(sql, args);
}

void TransactionGateway::batch(const std::vector<SqlStatement>& statements) {
    if (statements.empty()) return;
    auto& c = connection();
    std::lock_guard lock(c.mutex());
    TransactionScope tx(c);
    for (const SqlStatement& st : statements) c.run(st.sql, st.args);
    tx.commit();
}

void TransactionGateway::runTransaction(const std::function<void()>& body, const std::function<void()>&) {
    auto& c = connection();
    std::lock_guard lock(c.mutex());
    TransactionScope tx(c);
    body();
    tx.commit();
}

}  // namespace tesvar
