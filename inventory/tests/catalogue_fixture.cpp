/*
 * Makes a separate company database for each test by copying a template whose schema is created
 * once, then opening the copy. The helpers write rows with direct SQL, past the permission check
 * and the audit writer that the context hands to the code under test. Dumping the file as text
 * before and after a call shows whether that call changed anything.
 */
#include "inventory/tests/catalogue_fixture.h"

#include <filesystem>

#include "database/schema/schema.h"

namespace tesvar::testing {

namespace {
// The whole schema takes a moment to create: it is made once per run and every test starts from a copy.
const std::string& catalogueTemplateFile() {
    // The folder is declared before the path because the path is made inside it. Both are static,
    // so the template stays on disk for later copies.
    static TempFolder folder;
    static const std::string path = [] {
        std::string p = folder.file("template.db");
        LocalDatabase db(p, {.sharedFolder = false, .separateConnection = true});
        db.open();
        ensureSchema(db);
        // Closed before the path is handed out, so the file is complete when it is copied.
        db.close();
        return p;
    }();
    return path;
}
}  // namespace

// path_ is built from folder_, so folder_ must stay declared before it in the class.
CatalogueFile::CatalogueFile() : path_(folder_.file("company.db")) {
    std::filesystem::copy_file(catalogueTemplateFile(), path_);
    db_ = std::make_shared<LocalDatabase>(path_);
    db_->open();
}

InventoryContext CatalogueFile::context(const ContextOptions& options) {
    InventoryContext context;
    const bool canEdit = options.canEdit;
    // Only items.edit can be withheld; other keys are granted. The flag is captured by value
    // because options may be a temporary.
    context.ledger.hasPermission = [canEdit](std::string_view key) { return key != "items.edit" || canEdit; };
    // A weak pointer, so a context that outlives the fixture does not keep the database open; its
    // audit calls then write nothing.
    std::weak_ptr<LocalDatabase> weak = db_;
    context.ledger.audit = [weak](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                  std::string_view details) {
        if (auto db = weak.lock())
            db->execute("INSERT INTO audit_log (at, action, entity, entity_id, details) VALUES ('t', ?, ?, ?, ?)",
                        {action, entity, id ? Value(*id) : Value(), details});
    };
    context.ledger.scopes.securityLevel = options.securityLevel;
    context.warehouses = options.warehouses;
    return context;
}

std::int64_t CatalogueFile::addItem(const std::string& code, const std::string& name, const ValueMap& columns) {
    // The extra columns are appended, not merged, so passing code or name among them would put
    // that column in the insert twice.
    ValueMap row{{"code", code}, {"name", name}};
    row.insert(row.end(), columns.begin(), columns.end());
    const SqlStatement insert = buildInsertStatement("items", row);
    return db_->execute(insert.sql, insert.args);
}

std::int64_t CatalogueFile::addGroup(const std::string& code, const std::string& name, std::optional<std::int64_t> parent) {
    return db_->execute("INSERT INTO item_groups (code, name, parent_id) VALUES (?, ?, ?)",
                        {code, name, parent ? Value(*parent) : Value()});
}

std::int64_t CatalogueFile::addUnit(const std::string& name, std::optional<std::string> nameLat) {
    return db_->execute("INSERT INTO units (name, name_lat) VALUES (?, ?)", {name, Value(nameLat)});
}

std::string CatalogueFile::dump() {
    std::string out;
    // Tables are sorted by name, so two dumps differ only when the contents do.
    for (const Row& t : db_->query("SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name")) {
        const std::string table = t.text("name");
        out += "[" + table + "]\n";
        // A table without rowid (the ledger totals) reads in the order of its key.
        for (const Row& r : db_->query("SELECT * FROM " + table + (t.text("wr") == "1" ? "" : " ORDER BY rowid"))) {
            for (const Value& v : r.values()) out += v.toText() + "|";
            out += "\n";
        }
    }
    return out;
}

std::int64_t CatalogueFile::count(const std::string& sql, const Args& args) { return queryInt(*db_, sql, args); }

std::size_t RecordingGateway::countStarting(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Searching backwards from position 0 can match only at the start of the statement.
    for (const auto& s : sql_) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace tesvar::testing
