#include "dataserver/company_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <vector>

#include "database/gateway/local_database.h"

namespace fs = std::filesystem;

namespace tesvar::dataserver {

FolderCompanyStore::FolderCompanyStore(std::string dataFolder, std::function<void(sqlite3*)> onConnect,
                                       std::set<std::string> companies)
    : folder_(std::move(dataFolder)), onConnect_(std::move(onConnect)), companies_(std::move(companies)) {
    fs::create_directories(folder_);
    fs::create_directories(stagingFolder());
    ::chmod(folder_.c_str(), 0700);
    ::chmod(stagingFolder().c_str(), 0700);
    // Uploads and snapshot copies cut off by a crash or a kill: nothing else ever writes here, and a running
    // server names its files anew, so everything found at start is left over.
    std::error_code ec;
    for (const auto& leftover : fs::directory_iterator(stagingFolder(), ec)) {
        std::error_code ignored;
        if (!leftover.is_directory(ignored)) fs::remove(leftover.path(), ignored);
    }
}

std::string FolderCompanyStore::stagingFolder() const { return (fs::path(folder_) / ".staging").string(); }

// The company name was checked against the strict pattern before it reaches here, so it is a plain file name.
std::string FolderCompanyStore::pathOf(const std::string& company) const {
    return (fs::path(folder_) / (company + ".db")).string();
}

FolderCompanyStore::Entry& FolderCompanyStore::entry(const std::string& company) {
    std::lock_guard lock(mutex_);
    auto& e = entries_[company];
    if (!e) e = std::make_unique<Entry>();
    return *e;
}

std::shared_ptr<LocalDatabase> FolderCompanyStore::openDatabase(Entry& e, const std::string& company) {
    std::lock_guard lock(e.openMutex);
    if (e.db && e.db->isOpen()) return e.db;
    // WAL, so that reads run beside each other and beside the one writer; set before the hardening, which
    // refuses this pragma to everyone after it.
    auto setUp = [hook = onConnect_](sqlite3* db) {
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (hook) hook(db);
    };
    auto db = std::make_shared<LocalDatabase>(pathOf(company), LocalDatabase::Options{.separateConnection = true, .onConnect = setUp});
    db->open();
    ::chmod(pathOf(company).c_str(), 0600);
    // The same settings as the gateway's own connection: foreign keys on, a wait for a busy file.
    e.statements = openConnection(company, "PRAGMA foreign_keys = ON");
    e.db = db;
    return db;
}

std::shared_ptr<sqlite3> FolderCompanyStore::openConnection(const std::string& company, const char* setting) {
    configureSqlite();  // the options the gateway's own connections have
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(pathOf(company).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::shared_ptr<sqlite3> db(raw, &sqlite3_close_v2);
    if (rc != SQLITE_OK) throw std::runtime_error(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 8000);
    if (sqlite3_exec(raw, setting, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(raw));
    if (onConnect_) onConnect_(raw);
    return db;
}

CompanyStore::Reader FolderCompanyStore::reader(const std::string& company) {
    Entry& e = entry(company);
    std::uint64_t generation = 0;
    std::shared_ptr<sqlite3> db;
    {
        std::lock_guard lock(e.readersMutex);
        generation = e.generation;
        if (!e.idleReaders.empty()) {
            db = std::move(e.idleReaders.back());
            e.idleReaders.pop_back();
        }
    }
    if (!db) db = openConnection(company, "PRAGMA query_only = ON");
    return Reader(std::move(db), [&e, generation](std::shared_ptr<sqlite3> done) {
        std::lock_guard lock(e.readersMutex);
        if (e.generation == generation && e.idleReaders.size() < 64) e.idleReaders.push_back(std::move(done));
    });
}

CompanyStore::Lease FolderCompanyStore::open(const std::string& company) {
    Entry& e = entry(company);
    std::shared_lock hold(e.swap);
    auto db = openDatabase(e, company);
    sqlite3* statements = nullptr;
    {
        std::lock_guard lock(e.openMutex);
        statements = e.statements.get();
    }
    return Lease{std::move(db), statements, std::move(hold)};
}

void FolderCompanyStore::copyOut(const std::string& company, const std::string& target) {
    Entry& e = entry(company);
    std::shared_lock hold(e.swap);
    openDatabase(e, company);  // makes sure the file exists
    // A read-only connection of its own: the clients' connections never serve a copy.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(pathOf(company).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    struct Close {
        sqlite3* d;
        ~Close() { sqlite3_close_v2(d); }
    } close{db};
    if (rc != SQLITE_OK) throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db, 8000);
    sqlite3* out = nullptr;
    rc = sqlite3_open_v2(target.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Close closeOut{out};
    if (rc != SQLITE_OK) throw std::runtime_error(out ? sqlite3_errmsg(out) : sqlite3_errstr(rc));
    // A work file: a crash loses nothing, so nothing is journalled or flushed while it is written.
    sqlite3_exec(out, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    // The pages as they are, in one step and so in one read transaction: the file as it stood when the copy
    // began, while writers go on. A page copy, where VACUUM INTO built every table and index again: the copy
    // is packed once anyway by whoever takes out what it must not carry.
    sqlite3_backup* backup = sqlite3_backup_init(out, "main", db, "main");
    if (!backup) throw std::runtime_error(std::string("copy failed: ") + sqlite3_errmsg(out));
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("copy failed: ") + (rc == SQLITE_OK ? "not finished" : sqlite3_errstr(rc)));
    // The pages carry the company file's WAL mark: the copy becomes a file of its own, with no side files.
    char* err = nullptr;
    if (sqlite3_exec(out, "PRAGMA journal_mode = DELETE", nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string message = err ? err : "journal_mode";
        sqlite3_free(err);
        throw std::runtime_error("copy failed: " + message);
    }
}

std::string FolderCompanyStore::replace(const std::string& company, const std::string& staged, bool keepAside) {
    Entry& e = entry(company);
    std::unique_lock hold(e.swap);  // no request of this company runs now
    {
        std::lock_guard lock(e.readersMutex);
        e.idleReaders.clear();
        ++e.generation;
    }
    // Readers first: the last connection to close moves what the WAL holds into the file.
    {
        std::lock_guard lock(e.openMutex);
        if (e.db) e.db->close();
        e.db.reset();
        e.statements.reset();
    }
    const std::string path = pathOf(company);
    std::string aside;
    std::error_code ec;
    if (keepAside && fs::exists(path, ec)) {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        // Within one second the copies are numbered on from the newest one kept, so the newest always sorts
        // last even after older ones were dropped.
        long n = 0;
        for (const OldCopy& c : oldCopies(company))
            if (c.stamp == stamp) n = std::max(n, c.n);
        aside = company + "-before-restore-" + stamp + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".db";
        for (long k = n + 2; fs::exists(fs::path(folder_) / aside, ec); ++k)
            aside = company + "-before-restore-" + stamp + "-" + std::to_string(k) + ".db";
        fs::rename(path, fs::path(folder_) / aside);
    }
    fs::remove(path + "-journal", ec);
    fs::remove(path + "-wal", ec);
    fs::remove(path + "-shm", ec);
    fs::rename(staged, path);
    ::chmod(path.c_str(), 0600);
    if (!aside.empty()) dropOldCopies(company);
    return aside;
}

std::vector<FolderCompanyStore::OldCopy> FolderCompanyStore::oldCopies(const std::string& company) const {
    // The stamp sorts by time; a second copy within the same second carries "-2", "-3", ...
    static const std::regex kCopy(R"(-before-restore-(\d{8}-\d{6})(?:-(\d{1,6}))?\.db)");
    std::vector<OldCopy> copies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(company, 0) != 0 || !entry.is_regular_file(ec)) continue;
        const std::string rest = name.substr(company.size());
        std::smatch m;
        if (!std::regex_match(rest, m, kCopy)) continue;
        // A registered company may carry a name of this form: its database is never anyone's old copy.
        if (isRegistered(name.substr(0, name.size() - 3))) continue;
        copies.push_back({m[1].str(), m[2].matched ? std::stol(m[2].str()) : 1, entry.path()});
    }
    std::sort(copies.begin(), copies.end(), [](const OldCopy& a, const OldCopy& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.n > b.n;
    });
    return copies;
}

void FolderCompanyStore::setCompanies(std::set<std::string> companies) {
    std::lock_guard lock(companiesMutex_);
    companies_ = std::move(companies);
}

bool FolderCompanyStore::isRegistered(const std::string& company) const {
    std::lock_guard lock(companiesMutex_);
    return companies_.count(company) > 0;
}

void FolderCompanyStore::dropOldCopies(const std::string& company) {
    const std::vector<OldCopy> copies = oldCopies(company);
    std::error_code ec;
    for (std::size_t i = kKeptBeforeRestore; i < copies.size(); ++i) fs::remove(copies[i].path, ec);
}
std::int64_t FolderCompanyStore::size(const std::string& company) {
    std::error_code ec;
    const auto n = fs::file_size(pathOf(company), ec);
    return ec ? 0 : static_cast<std::int64_t>(n);
}

}  // namespace tesvar::dataserver
