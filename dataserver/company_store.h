#pragma once
// Where the data server keeps its company databases. The server reaches a company's data only through this
// interface, so a company can later live somewhere else than one SQLite file in the data folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "database/gateway/local_database.h"

struct sqlite3;

namespace tesvar::dataserver {

class CompanyStore {
public:
    // The company's database for the length of one request. Holding a lease keeps the database from being
    // swapped by a restore or seed meanwhile.
    struct Lease {
        std::shared_ptr<LocalDatabase> db;
        std::shared_lock<std::shared_mutex> hold;
    };

    virtual ~CompanyStore() = default;
    // Opens (creating an empty database on first use) and leases the company's database.
    virtual Lease open(const std::string& company) = 0;
    // A consistent copy of the company's database as one SQLite file at target.
    virtual void copyOut(const std::string& company, const std::string& target) = 0;
    // Makes the checked file at staged the company's database. With keepAside the replaced database stays
    // beside under a new name, which is returned; otherwise it is removed. Waits for running requests.
    virtual std::string replace(const std::string& company, const std::string& staged, bool keepAside) = 0;
    // The size of the company's database in bytes.
    virtual std::int64_t size(const std::string& company) = 0;
    // A private folder on the same file system, for uploads being checked.
    virtual std::string stagingFolder() const = 0;
};

// One SQLite file per company, "<company>.db" in the data folder. Every connection is set up by the given
// hook (the server's hardening).
class FolderCompanyStore : public CompanyStore {
public:
    FolderCompanyStore(std::string dataFolder, std::function<void(sqlite3*)> onConnect);

    Lease open(const std::string& company) override;
    void copyOut(const std::string& company, const std::string& target) override;
    std::string replace(const std::string& company, const std::string& staged, bool keepAside) override;
    std::int64_t size(const std::string& company) override;
    std::string stagingFolder() const override;

private:
    struct Entry {
        std::shared_mutex swap;  // shared for requests, exclusive for a swap
        std::mutex openMutex;    // guards db
        std::shared_ptr<LocalDatabase> db;
    };
    Entry& entry(const std::string& company);
    std::string pathOf(const std::string& company) const;
    std::shared_ptr<LocalDatabase> openDatabase(Entry& e, const std::string& company);

    std::string folder_;
    std::function<void(sqlite3*)> onConnect_;
    std::mutex mutex_;  // guards entries_
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace tesvar::dataserver
