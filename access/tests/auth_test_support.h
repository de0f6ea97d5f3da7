#pragma once
// A company file with the real schema, a clock the test moves and a recorder of audit rows.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "access/auth/auth_hooks.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"

namespace tesvar::testing {

struct AuditRow {
    std::string action;
    std::string entity;
    std::optional<std::int64_t> entityId;
    std::string details;
    std::optional<std::int64_t> userId;
};

class AuthFixture {
public:
    AuthFixture() {
        // Creating the schema takes most of a second; each test starts from a copy of one made per run.
        std::filesystem::copy_file(schemaTemplate(), folder.file("company.db"));
        db.open();
    }

    // A fixed moment well inside a year, away from daylight-saving changes of any zone.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1781000000);
    std::vector<AuditRow> audits;

    AuthClock clock() {
        return [this] { return now; };
    }
    AuditCallback auditCallback() {
        return [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                      std::string_view details, std::optional<std::int64_t> userId) {
            audits.push_back({std::string(action), std::string(entity), entityId, std::string(details), userId});
        };
    }
    std::vector<std::string> auditActions() const {
        std::vector<std::string> out;
        for (const auto& a : audits) out.push_back(a.action);
        return out;
    }

    std::int64_t addRole(const std::string& name, int isAdmin) {
        return db.execute("INSERT INTO roles (name, is_admin) VALUES (?, ?)", {name, isAdmin});
    }
    std::int64_t addUser(const std::string& name, const std::string& passwordHash, Value roleId) {
        return db.execute("INSERT INTO users (username, password_hash, role_id) VALUES (?, ?, ?)",
                          {name, passwordHash, roleId});
    }
    std::optional<std::string> setting(const std::string& key) {
        const auto v = queryScalar(db, "SELECT v FROM settings WHERE k = ?", {key});
        if (!v) return std::nullopt;
        return v->toText();
    }
    std::string userText(std::int64_t id, const std::string& column) {
        // column is one of the test's own constants
        return queryScalar(db, "SELECT " + column + " FROM users WHERE id = ?", {id}).value_or(Value()).toText();
    }

    TempFolder folder;
    LocalDatabase db{folder.file("company.db")};

private:
    static std::string schemaTemplate() {
        static TempFolder templateFolder;
        static const std::string path = [] {
            const std::string file = templateFolder.file("template.db");
            LocalDatabase source(file, {.separateConnection = true});
            source.open();
            ensureSchema(source);
            source.close();
            return file;
        }();
        return path;
    }
};

}  // namespace tesvar::testing
