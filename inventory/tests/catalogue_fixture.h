#pragma once
// A company file for one catalogue test: a real SQLite file with the company schema in a temporary folder,
// a context with the rights the test gives, an audit writer that keeps its rows in the file itself, and a
// gateway wrapper that remembers the statements it passed on.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/testing/forwarding_gateway.h"
#include "database/schema/statement_builders.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar::testing {

struct ContextOptions {
    bool canEdit = true;
    int securityLevel = 9;
    IdScope warehouses = std::nullopt;
};

class CatalogueFile {
public:
    CatalogueFile();

    LocalDatabase& db() { return *db_; }
    std::shared_ptr<LocalDatabase> shared() { return db_; }
    const std::string& path() const { return path_; }

    InventoryContext context(const ContextOptions& options = {});

    // An item row with the given columns on top of code and name; returns its id.
    std::int64_t addItem(const std::string& code, const std::string& name, const ValueMap& columns = {});
    std::int64_t addGroup(const std::string& code, const std::string& name, std::optional<std::int64_t> parent = std::nullopt);
    std::int64_t addUnit(const std::string& name, std::optional<std::string> nameLat = std::nullopt);
    // Every table's rows as text, to compare the file before and after a refused write.
    std::string dump();
    std::int64_t count(const std::string& sql, const Args& args = {});

private:
    TempFolder folder_;
    std::string path_;
    std::shared_ptr<LocalDatabase> db_;
};

// Passes everything to the real gateway and keeps the SQL of every statement.
class RecordingGateway : public StandInGateway {
public:
    explicit RecordingGateway(DataGateway& inner) : StandInGateway(inner) {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        note(sql);
        return ForwardingGateway::query(sql, args);
    }
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        note(sql);
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        for (const auto& s : statements) note(s.sql);
        ForwardingGateway::batch(statements);
    }

    std::vector<std::string> statements() const {
        std::lock_guard lock(mutex_);
        return sql_;
    }
    // How many statements began with the prefix.
    std::size_t countStarting(std::string_view prefix) const;
    void clear() {
        std::lock_guard lock(mutex_);
        sql_.clear();
    }

private:
    void note(std::string_view sql) {
        std::lock_guard lock(mutex_);
        sql_.emplace_back(sql);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> sql_;
};

}  // namespace tesvar::testing
