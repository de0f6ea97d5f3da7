#include "dataserver/company_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tesvar::dataserver {

FolderCompanyStore::FolderCompanyStore(std::string dataFolder, std::function<void(sqlite3*)> onConnect)
    : folder_(std::move(dataFolder)), onConnect_(std::move(onConnect)) {
    fs::create_directories(folder_);
    fs::create_directories(stagingFolder());
    ::chmod(folder_.c_str(), 0700);
    ::chmod(stagingFolder().c_str(), 0700);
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
    auto db = std::make_shared<LocalDatabase>(pathOf(company),
                                              LocalDatabase::Options{.separateConnection = true, .onConnect = onConnect_});
    db->open();
    ::chmod(pathOf(company).c_str(), 0600);
    e.db = db;
    return db;
}

CompanyStore::Lease FolderCompanyStore::open(const std::string& company) {
    Entry& e = entry(company);
    std::shared_lock hold(e.swap);
    auto db = openDatabase(e, company);
    return Lease{std::move(db), std::move(hold)};
}

void FolderCompanyStore::copyOut(const std::string& company, const std::string& target) {
    Entry& e = entry(company);
    std::shared_lock hold(e.swap);
    openDatabase(e, company);  // makes sure the file exists
    // A read-only connection of its own: VACUUM INTO is refused on the connections that run clients' SQL.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(pathOf(company).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    struct Close {
        sqlite3* d;
        ~Close() { sqlite3_close_v2(d); }
    } close{db};
    if (rc != SQLITE_OK) throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db, 8000);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, target.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
    }
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error("VACUUM INTO failed: " + message);
}

std::string FolderCompanyStore::replace(const std::string& company, const std::string& staged, bool keepAside) {
    Entry& e = entry(company);
    std::unique_lock hold(e.swap);  // no request of this company runs now
    {
        std::lock_guard lock(e.openMutex);
        if (e.db) e.db->close();
        e.db.reset();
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
        aside = company + "-before-restore-" + stamp + ".db";
        for (int n = 2; fs::exists(fs::path(folder_) / aside, ec); ++n)
            aside = company + "-before-restore-" + stamp + "-" + std::to_string(n) + ".db";
        fs::rename(path, fs::path(folder_) / aside);
    }
    fs::remove(path + "-journal", ec);
    fs::remove(path + "-wal", ec);
    fs::remove(path + "-shm", ec);
    fs::rename(staged, path);
    ::chmod(path.c_str(), 0600);
    return aside;
}

std::int64_t FolderCompanyStore::size(const std::string& company) {
    std::error_code ec;
    const auto n = fs::file_size(pathOf(company), ec);
    return ec ? 0 : static_cast<std::int64_t>(n);
}

}  // namespace tesvar::dataserver
