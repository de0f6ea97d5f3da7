#include "database/schema/schema.h"
#include "database/schema/reference_indexes.h"

#include <atomic>

#include <exception>

#include "database/gateway/data_gateway.h"
#include "database/schema/schema_check.h"

namespace tesvar {

namespace {

constexpr const char* kHotelVersionKey = "hotel_schema_version";
constexpr const char* kClinicVersionKey = "clinic_schema_version";

schema::StatementList joined(std::initializer_list<const schema::StatementList*> lists) {
    schema::StatementList out;
    for (const schema::StatementList* list : lists) out.insert(out.end(), list->begin(), list->end());
    return out;
}

int versionFrom(const Value& value) { return static_cast<int>(valueToIntOrZero(value)); }

int readVersion(DataGateway& gateway, std::string_view sql, const Args& args) {
    try {
        return static_cast<int>(valueToIntOrZero(queryScalar(gateway, sql, args)));
    } catch (const std::exception&) {
        return 0;
    }
}

// A list travels to the data server as one batch (one request, all or nothing); on a file its statements
// run one by one inside one transaction, so the first failure stops and leaves the file as it was, and a new
// company file costs one disk sync instead of one per table.
void runStatementList(DataGateway& gateway, const schema::StatementList& list) {
    if (gateway.isRemote()) {
        std::vector<SqlStatement> statements;
        statements.reserve(list.size());
        for (std::string_view sql : list) statements.emplace_back(std::string(sql));
        gateway.batch(statements);
        return;
    }
    gateway.transaction([&] {
        for (std::string_view sql : list) gateway.execute(sql);
    });
}

struct ModuleSchema {
    const char* versionKey;
    int latest;
    const schema::StatementList& (*statements)();
    void (*upgrade)(DataGateway&, int);
    std::vector<SqlStatement> (*seed)();
    // Run with errors ignored after the statements, the steps or the seed (may be null).
    const schema::StatementList& (*lenient)() = nullptr;
};

bool createsTable(std::string_view sql) {
    return sql.substr(0, 13) == "CREATE TABLE " || sql.substr(0, 21) == "CREATE VIRTUAL TABLE ";
}

void ensureModuleSchema(DataGateway& gateway, std::optional<int> known, const ModuleSchema& module) {
    const int current = known ? *known : readVersion(gateway, "SELECT v FROM app_meta WHERE k = ?", {module.versionKey});
    if (current == module.latest) return;
    if (current == 0) {
        runStatementList(gateway, module.statements());
    } else {
        // An older module's tables lack the columns its upgrade steps add, which some of today's indexes and
        // triggers name: the tables are made first (a failure stops), those are made where they can be now
        // and again after the steps.
        for (std::string_view sql : module.statements()) {
            if (createsTable(sql)) gateway.execute(sql);
            else executeIgnoringErrors(gateway, sql);
        }
    }
    if (module.lenient)
        for (std::string_view sql : module.lenient()) executeIgnoringErrors(gateway, sql);
    if (current != 0) {
        module.upgrade(gateway, current);
        for (std::string_view sql : module.statements())
            if (!createsTable(sql)) executeIgnoringErrors(gateway, sql);
        gateway.execute("UPDATE app_meta SET v = ? WHERE k = ?", {std::to_string(module.latest), module.versionKey});
    } else {
        // The seed batch writes the module's version row last: the module counts as new until all of it is in.
        gateway.batch(module.seed());
    }
}

}  // namespace

int readSchemaVersion(DataGateway& gateway) {
    return readVersion(gateway, "SELECT v FROM app_meta WHERE k = 'schema_version'", {});
}

int readHotelSchemaVersion(DataGateway& gateway) {
    return readVersion(gateway, "SELECT v FROM app_meta WHERE k = ?", {kHotelVersionKey});
}

int readClinicSchemaVersion(DataGateway& gateway) {
    return readVersion(gateway, "SELECT v FROM app_meta WHERE k = ?", {kClinicVersionKey});
}

SchemaVersions readSchemaVersions(DataGateway& gateway) {
    try {
        const Rows rows = gateway.query(
            "SELECT (SELECT v FROM app_meta WHERE k = 'schema_version') AS v, "
            "(SELECT v FROM app_meta WHERE k = 'hotel_schema_version') AS h, "
            "(SELECT v FROM app_meta WHERE k = 'clinic_schema_version') AS c");
        if (rows.empty() || rows.front().size() < 3) return {};
        const Row& row = rows.front();
        return {versionFrom(row[std::size_t{0}]), versionFrom(row[std::size_t{1}]), versionFrom(row[std::size_t{2}])};
    } catch (const std::exception&) {
        return {};
    }
}

void executeIgnoringErrors(DataGateway& gateway, std::string_view sql) {
    try {
        gateway.execute(sql);
    } catch (const std::exception&) {
        // Repeated column additions and data fixes of older files are expected to fail harmlessly.
    }
}

void addColumnIgnoringErrors(DataGateway& gateway, std::string_view table, std::string_view definition) {
    std::string sql = "ALTER TABLE ";
    sql.append(table).append(" ADD COLUMN ").append(definition);
    executeIgnoringErrors(gateway, sql);
}

const schema::StatementList& coreSchemaStatements() {
    static const schema::StatementList list =
        joined({&schema::systemTables(), &schema::accountingTables(), &schema::itemStockTables(),
                &schema::tradeTables(), &schema::hrOrganisationTables(), &schema::hrPayrollTables()});
    return list;
}

const schema::StatementList& hotelModuleSchemaStatements() {
    static const schema::StatementList list = joined({&schema::hotelTables(), &schema::propertyUmrahTables()});
    return list;
}

const schema::StatementList& clinicModuleSchemaStatements() {
    static const schema::StatementList list = joined({&schema::healthTables(), &schema::insuranceCrmTables()});
    return list;
}

void ensureHotelSchema(DataGateway& gateway, std::optional<int> current) {
    static const ModuleSchema module{kHotelVersionKey, kHotelSchemaVersion, &hotelModuleSchemaStatements,
                                     &upgradeHotelSchema, &schema::hotelSeedStatements,
                                     &schema::pilgrimTextIndexStatements};
    ensureModuleSchema(gateway, current, module);
}

void ensureClinicSchema(DataGateway& gateway, std::optional<int> current) {
    static const ModuleSchema module{kClinicVersionKey, kClinicSchemaVersion, &clinicModuleSchemaStatements,
                                     &upgradeClinicSchema, &schema::clinicSeedStatements,
                                     &schema::patientTextIndexStatements};
    ensureModuleSchema(gateway, current, module);
}

namespace {
std::atomic<DocumentFiguresFill> gDocumentFiguresFill{nullptr};
}  // namespace

DocumentFiguresFill documentFiguresFill() { return gDocumentFiguresFill.load(); }
void setDocumentFiguresFill(DocumentFiguresFill fill) { gDocumentFiguresFill.store(fill); }

void ensureSchema(DataGateway& gateway, const std::function<void()>& onUpgrade, const std::function<void(int, int)>& onStep) {
    bool upgradeAnnounced = false;
    {
        // A current database costs one query (one request on the data server), so opening an up-to-date
        // company file only reads its versions; a new or older one runs the lists (one batch each remotely).
        const SchemaVersions versions = readSchemaVersions(gateway);
        // A file a newer program upgraded is left exactly as it is: today's statements and steps would write
        // into tables whose meaning this program does not know.
        if (versions.core > kCoreSchemaVersion || versions.hotel > kHotelSchemaVersion || versions.clinic > kClinicSchemaVersion)
            throw DbException(kNewerCompanyFile, "company file of a newer schema version");
        if (versions.core == kCoreSchemaVersion) {
            ensureHotelSchema(gateway, versions.hotel);
            ensureClinicSchema(gateway, versions.clinic);
            return;
        }
        if (versions.core >= 1 && versions.core < kCoreSchemaVersion && onUpgrade) {
            onUpgrade();
            upgradeAnnounced = true;
        }
        // Before anything of the upgrade plans a statement: no step, list or drop below plans on the
        // statistics of the file's first days.
        if (versions.core >= 1 && versions.core < kCoreSchemaVersion) forgetStoredStatistics(gateway, versions.core);
        // An older file's index or trigger that the statements below make, held in a text an earlier version
        // wrote, is dropped first and so made again in today's text. (The data server upgrades its own files.)
        if (versions.core >= 1 && versions.core < kCoreSchemaVersion && !gateway.isRemote())
            for (const std::string& drop : outdatedProgramObjects(gateway)) executeIgnoringErrors(gateway, drop);
    }
    runStatementList(gateway, coreSchemaStatements());

    const int version = readSchemaVersion(gateway);
    const bool upgraded = version >= 1 && version < kCoreSchemaVersion;
    if (version == 0) {
        // A new file: the CREATE statements already hold every column, so no upgrade step runs.
        gateway.execute("INSERT INTO app_meta (k, v) VALUES ('schema_version', ?)", {std::to_string(kCoreSchemaVersion)});
    } else if (upgraded) {
        if (onUpgrade && !upgradeAnnounced) onUpgrade();
        // Each step writes the file's version with its own work (runSchemaMigrations).
        runSchemaMigrations(gateway, version, onStep);
    }

    for (std::string_view sql : postUpgradeIndexStatements()) executeIgnoringErrors(gateway, sql);
    executeIgnoringErrors(gateway, schema::itemsKeepTracedTriggerStatement());
    // An older file that lost a kept table's rows, or the table itself (made again empty above), after the
    // step that filled it has it filled again: nothing after refills it, and the triggers keep only changes.
    if (upgraded) schema::refillEmptyKeptTables(gateway);

    ensureHotelSchema(gateway);
    ensureClinicSchema(gateway);
    // After the modules: some of the columns are in their tables, or come with their steps.
    for (std::string_view sql : schema::referenceIndexStatements()) executeIgnoringErrors(gateway, sql);
}

namespace {

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Collects the table name of every "CREATE TABLE IF NOT EXISTS <name> (" whose first column, after any white
// space, is "id INTEGER PRIMARY KEY". Scanned by hand: the joined texts are long and a regex engine that
// recurses per character is not used on them.
void collectIdKeyedTables(std::string_view text, std::set<std::string, std::less<>>& out) {
    static constexpr std::string_view kCreate = "CREATE TABLE IF NOT EXISTS ";
    static constexpr std::string_view kIdColumn = "id INTEGER PRIMARY KEY";
    std::size_t pos = 0;
    while ((pos = text.find(kCreate, pos)) != std::string_view::npos) {
        std::size_t p = pos + kCreate.size();
        pos = p;
        const std::size_t nameStart = p;
        while (p < text.size() && isWordChar(text[p])) ++p;
        if (p == nameStart) continue;
        const std::string_view name = text.substr(nameStart, p - nameStart);
        if (text.substr(p, 2) != " (") continue;
        p += 2;
        while (p < text.size() && isSpace(text[p])) ++p;
        if (text.substr(p, kIdColumn.size()) != kIdColumn) continue;
        out.emplace(name);
        pos = p + kIdColumn.size();
    }
}

}  // namespace

const std::set<std::string, std::less<>>& idKeyedTables() {
    static const std::set<std::string, std::less<>> tables = [] {
        std::string text;
        for (const schema::StatementList* list :
             {&coreSchemaStatements(), &hotelModuleSchemaStatements(), &clinicModuleSchemaStatements()}) {
            for (std::string_view sql : *list) {
                if (!text.empty()) text += '\n';
                text.append(sql);
            }
        }
        std::set<std::string, std::less<>> out;
        collectIdKeyedTables(text, out);
        return out;
    }();
    return tables;
}

}  // namespace tesvar
