#pragma once
// Company files for the restore tests: a schema-complete file made once per program and copied, with an
// administrator (id 1) and a clerk (id 2), and a few rows of items that tell the files apart.

#include <filesystem>
#include <string>

#include "access/audit/audit_log.h"
#include "access/auth/signed_in_user.h"
#include "company/restore/restore_flow.h"
#include "company/testing/company_host.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"

namespace tesvar::testing {

inline const std::filesystem::path& templateCompanyFile() {
    static const TempFolder folder;
    static const std::filesystem::path file = [] {
        const std::filesystem::path f = folder.path() / "template.db";
        LocalDatabase db(f.string(), LocalDatabase::Options{.separateConnection = true});
        db.open();
        ensureSchema(db);
        db.execute("INSERT INTO roles (id, name, is_admin) VALUES (1, 'مدير النظام', 1), (2, 'كاتب', 0)");
        db.execute("INSERT INTO users (id, username, password_hash, role_id) VALUES (1, 'admin', 'x', 1), "
                   "(2, 'clerk', 'x', 2)");
        db.execute("PRAGMA journal_mode = DELETE");
        db.close();
        return f;
    }();
    return file;
}

// A copy of the template holding `items` rows named by `tag`.
inline void makeCompanyFile(const std::filesystem::path& path, const std::string& tag, int items = 1) {
    std::filesystem::copy_file(templateCompanyFile(), path, std::filesystem::copy_options::overwrite_existing);
    LocalDatabase db(path.string(), LocalDatabase::Options{.separateConnection = true});
    db.open();
    std::vector<SqlStatement> rows;
    for (int i = 0; i < items; ++i)
        rows.push_back({"INSERT INTO items (code, name) VALUES (?, ?)", {Value(tag + std::to_string(i)), Value(tag)}});
    db.batch(rows);
    db.close();
}

// `db` grown by `grownMiB` of settings rows that pack well and emptied again down to a tenth of them, on a
// SQLite that zeroes every page it frees (as Debian's does): the file keeps its size, nine tenths of it
// zeroed free pages, and its backup packs far beyond a hundred to one.
inline void growAndEmpty(DataGateway& db, int grownMiB) {
    db.execute("PRAGMA secure_delete = ON");
    const int rows = grownMiB * 1024;
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO settings (k, v) SELECT 'test.bulk.' || i, printf('%.1000c', 'x') FROM n",
               {Value(rows)});
    db.execute("DELETE FROM settings WHERE k LIKE 'test.bulk.%' AND CAST(substr(k, 11) AS INTEGER) > ?", {Value(rows / 10)});
}

inline void growAndEmpty(const std::filesystem::path& file, int grownMiB) {
    LocalDatabase db(file.string(), LocalDatabase::Options{.separateConnection = true});
    db.open();
    growAndEmpty(db, grownMiB);
    db.close();
}

// The item names in a file, opened on its own.
inline std::string itemTags(const std::filesystem::path& path) {
    LocalDatabase db(path.string(), LocalDatabase::Options{.readOnly = true});
    db.open();
    std::string tags;
    for (const Row& r : db.query("SELECT DISTINCT name FROM items ORDER BY name")) tags += r[std::size_t{0}].toText() + ";";
    db.close();
    return tags;
}

// A restore context over a test host: toasts collected, closing drops the host's gateway, no real waits.
inline RestoreContext testRestoreContext(TestCompanyHost& host, const SignedInUser& user,
                                         std::vector<std::pair<std::string, bool>>& toasts) {
    RestoreContext context;
    context.host = &host;
    context.user = &user;
    context.toast = [&toasts](const std::string& t, bool e) { toasts.emplace_back(t, e); };
    context.closeCompany = [&host] {
        if (auto g = host.store.gateway()) {
            host.store.setGateway(nullptr);
            setAuditGateway(nullptr);
            g->close();
        }
    };
    context.opening.readDeviceCode = [] { return std::string("AB12-CD34-EF56-7890-ABCD"); };
    context.opening.rememberProfile = [](const DatabaseProfile&) {};
    context.opening.calendarYear = [] { return std::int64_t{2026}; };
    context.jobOptions.pause = [](std::chrono::milliseconds) {};
    return context;
}

inline SignedInUser restoreUser(std::int64_t id, bool admin) {
    SignedInUser u;
    u.id = id;
    u.username = admin ? "admin" : "clerk";
    u.isAdmin = admin;
    return u;
}

}  // namespace tesvar::testing
