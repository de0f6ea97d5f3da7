#pragma once
// Where the data server keeps its company databases. The server reaches a company's data only through this
// interface, so a company can later live somewhere else than one SQLite file in the data folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/gateway/local_database.h"

struct sqlite3;

namespace tesvar::dataserver {

class CompanyStore {
public:
    // The company's database for the length of one request. Holding a lease keeps the database from being
    // swapped by a restore or seed meanwhile.
    struct Lease {
        std::shared_ptr<LocalDatabase> db;
        // A second connection to the same database for a client's single statement, which the server
        // prepares, checks and steps itself. The server uses it only while no other statement of the
        // company runs (the company's turn), so the two connections never wait on each other.
        sqlite3* statements = nullptr;
        std::shared_lock<std::shared_mutex> hold;
    };

    // A connection of the company's database that only reads, for one client select while a lease is held.
    // The database is in WAL mode, so several such selects run side by side and beside the company's writer:
    // a slow select holds up neither the others nor a write. Handed back when the reader ends.
    class Reader {
    public:
        Reader(std::shared_ptr<sqlite3> db, std::function<void(std::shared_ptr<sqlite3>)> giveBack)
            : db_(std::move(db)), giveBack_(std::move(giveBack)) {}
        Reader(Reader&&) = default;
        Reader& operator=(Reader&&) = delete;
        ~Reader() {
            if (db_ && giveBack_) giveBack_(std::move(db_));
        }
        sqlite3* get() const { return db_.get(); }

    private:
        std::shared_ptr<sqlite3> db_;
        std::function<void(std::shared_ptr<sqlite3>)> giveBack_;
    };

    virtual ~CompanyStore() = default;
    // Opens (creating an empty database on first use) and leases the company's database.
    virtual Lease open(const std::string& company) = 0;
    // A reading connection; only while a lease of the company is held, and given back before it ends.
    virtual Reader reader(const std::string& company) = 0;
    // A consistent copy of the company's database as one SQLite file at target.
    virtual void copyOut(const std::string& company, const std::string& target) = 0;
    // Makes the checked file at staged the company's database. With keepAside the replaced database stays
    // beside under a new name, which is returned, and only the newest few such copies of the company are
    // kept; otherwise it is removed. Waits for running requests.
    virtual std::string replace(const std::string& company, const std::string& staged, bool keepAside) = 0;
    // The size of the company's database in bytes.
    virtual std::int64_t size(const std::string& company) = 0;
    // A private folder on the same file system, for uploads being checked. Whatever a stopped server left
    // there is removed when the store is made.
    virtual std::string stagingFolder() const = 0;
    // The registered companies, once the keys file has been read again.
    virtual void setCompanies(std::set<std::string> companies) = 0;
};

// One SQLite file per company, "<company>.db" in the data folder. Every connection is set up by the given
// hook (the server's hardening). A restore keeps the replaced database as
// "<company>-before-restore-<YYYYMMDD-HHMMSS>[-n].db", the newest kKeptBeforeRestore of them; a name that
// is itself a registered company's database is never taken for such a copy.
class FolderCompanyStore : public CompanyStore {
public:
    static constexpr std::size_t kKeptBeforeRestore = 3;

    FolderCompanyStore(std::string dataFolder, std::function<void(sqlite3*)> onConnect,
                       std::set<std::string> companies = {});

    Lease open(const std::string& company) override;
    Reader reader(const std::string& company) override;
    void copyOut(const std::string& company, const std::string& target) override;
    std::string replace(const std::string& company, const std::string& staged, bool keepAside) override;
    std::int64_t size(const std::string& company) override;
    std::string stagingFolder() const override;
    void setCompanies(std::set<std::string> companies) override;

private:
    struct Entry {
        std::shared_mutex swap;  // shared for requests, exclusive for a swap
        std::mutex openMutex;    // guards db and statements
        std::shared_ptr<LocalDatabase> db;
        std::shared_ptr<sqlite3> statements;
        std::mutex readersMutex;  // guards the two below
        std::vector<std::shared_ptr<sqlite3>> idleReaders;
        std::uint64_t generation = 0;  // a swap closes every reader of the replaced file
    };
    Entry& entry(const std::string& company);
    std::string pathOf(const std::string& company) const;
    std::shared_ptr<LocalDatabase> openDatabase(Entry& e, const std::string& company);
    // A connection of the company's file for SQL the server steps itself: the setting, then the hook.
    std::shared_ptr<sqlite3> openConnection(const std::string& company, const char* setting);
    // The company's before-restore copies, newest first.
    struct OldCopy {
        std::string stamp;
        long n;
        std::filesystem::path path;
    };
    std::vector<OldCopy> oldCopies(const std::string& company) const;
    void dropOldCopies(const std::string& company);
    bool isRegistered(const std::string& company) const;

    std::string folder_;
    std::function<void(sqlite3*)> onConnect_;
    mutable std::mutex companiesMutex_;  // guards companies_
    std::set<std::string> companies_;
    std::mutex mutex_;  // guards entries_
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace tesvar::dataserver
