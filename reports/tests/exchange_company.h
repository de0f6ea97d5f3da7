/*
 * Gives each test a private company file at low cost: a template database is seeded once per
 * process, and every ExchangeCompany copies it into its own temp folder and opens the copy. The
 * object also points the audit gateway, which the whole process shares, at that database, so audit
 * rows land in the file under test until the destructor detaches it. Import inputs are built from
 * the settings stored at that moment, so a setting has to be written before input() or context()
 * is called. The query helpers read the same open database, which lets a test compare it before
 * and after a run.
 */
#pragma once
// A company file as the first-run wizard makes it (schema, chart, warehouses, the general item group, the
// default settings) for the exchange tests, copied from one made once per test program; a context whose user
// holds the given rights; and an audit writer that goes through the real audit log.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/audit/audit_log.h"
#include "company/opening/company_seed.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/catalogue/inventory_context.h"
#include "reports/exchange/import_run.h"

namespace tesvar::testing {

inline const std::set<std::string>& allExchangeRights() {
    static const std::set<std::string> rights = {"data.import",      "items.edit",   "partners.edit", "accounts.edit",
                                                 "stock.take.close", "journals.edit", "items.view",   "cost.view"};
    return rights;
}

inline const std::string& exchangeTemplateCompanyFile() {
    // Declared before path because the initialiser of path asks it for the file name.
    static TempFolder folder;
    static const std::string path = [] {
        std::string p = folder.file("template.db");
        LocalDatabase db(p, {.sharedFolder = false, .separateConnection = true});
        db.open();
        ensureSchema(db);
        CompanyValues values;
        values.managerPassword = "Manager#2026";
        seedCompanyData(db, values);
        // Closed before the path is handed out: callers copy the file itself, and changes an open
        // SQLite connection has not yet put in the main file would be absent from the copy.
        db.close();
        return p;
    }();
    return path;
}

class ExchangeCompany {
public:
    ExchangeCompany() : path_(folder_.file("company.db")) {
        std::filesystem::copy_file(exchangeTemplateCompanyFile(), path_);
        db = std::make_shared<LocalDatabase>(path_);
        db->open();
        setAuditGateway(db);
        // No user id set earlier in the process carries over into this company's audit rows.
        setAuditUserId(std::nullopt);
    }
    ~ExchangeCompany() {
        setAuditGateway(nullptr);
        // Closed in the body because db is the first member and so is destroyed last, after the
        // folder that holds its file.
        db->close();
    }

    void setSetting(const std::string& key, const std::string& value) {
        db->execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value});
    }
    LedgerSettings settings() {
        LedgerSettings out;
        for (const Row& r : db->query("SELECT k, v FROM settings")) out[r.text("k")] = r.text("v");
        return out;
    }
    // The rights sit in a shared set captured by the permission check, so the context can be
    // copied and can outlive this call. The settings are a snapshot; a later setSetting does not
    // reach it.
    InventoryContext context(std::set<std::string> rights = allExchangeRights()) {
        InventoryContext c;
        c.ledger.settings = std::make_shared<LedgerSettings>(settings());
        auto held = std::make_shared<std::set<std::string>>(std::move(rights));
        c.ledger.hasPermission = [held](std::string_view key) { return held->count(std::string(key)) > 0; };
        c.ledger.audit = [](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                            std::string_view details) {
            writeAuditLog(action, {.entity = std::string(entity), .entityId = id, .details = std::string(details)});
        };
        return c;
    }
    ImportRunInput input(ImportKind kind, std::vector<std::vector<std::string>> rows,
                         std::set<std::string> rights = allExchangeRights()) {
        ImportRunInput in;
        in.kind = kind;
        in.rows = std::move(rows);
        // A borrowed pointer: the input must not be run after this company is gone. Tests replace
        // it to put another gateway in between.
        in.gateway = db.get();
        in.context = context(std::move(rights));
        in.userId = 1;
        in.openingWarehouseId = 3;
        in.today = "2026-03-10";
        return in;
    }

    std::int64_t count(const std::string& sql, const Args& args = {}) { return queryInt(*db, sql, args); }
    std::string text(const std::string& sql, const Args& args = {}) {
        const Rows rows = db->query(sql, args);
        // No row and an empty value both give an empty string. The index is typed because Row also
        // takes column names, and a bare 0 could mean a null name.
        return rows.empty() || rows.front().size() == 0 ? std::string() : rows.front()[std::size_t{0}].toText();
    }
    double number(const std::string& sql, const Args& args = {}) { return queryDouble(*db, sql, args); }
    // Every row of the tables as text, to compare the file before and after.
    std::string dump(const std::vector<std::string>& tables) {
        std::string out;
        for (const std::string& t : tables) {
            for (const Row& r : db->query("SELECT * FROM " + t + " ORDER BY rowid")) {
                out += t + ":";
                for (std::size_t i = 0; i < r.size(); ++i) out += "|" + (r[i].isNull() ? std::string("NULL") : r[i].toText());
                out += "\n";
            }
        }
        return out;
    }

    std::shared_ptr<LocalDatabase> db;

private:
    TempFolder folder_;
    std::string path_;
};

}  // namespace tesvar::testing
