#pragma once
// One migration run: master data, balances and documents copied from an older company file (the source,
// only read) into the company database that is open now (the target).
//
// Ids never carry over. Records are matched by code (roles by name, users by user name); every row written
// takes a new id of the target, and each section records which target id stands for which source id so
// that later sections translate references. Rows are written with the target's current column list, so a
// source of an older or newer schema can be read.
//
// A run must add up: before it commits, every table's source rows (in range) equal copied + already present +
// skipped, the opening journal's lines equal the source balances in halalas, and every stock pair the run
// wrote holds its source quantity. A mismatch fails the run, which a local target then rolls back whole.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"
#include "core/errors/errors.h"

namespace tesvar {

class LocalDatabase;

// Column name to schema default, in the order of the CREATE TABLE text; a column without a literal default
// has a null value.
using ColumnDefaults = std::vector<std::pair<std::string, Value>>;

// One line of the reconciliation: what the source held and where each row went.
struct MigrationTally {
    std::string label;  // the Arabic name of the table or group
    std::int64_t source = 0;
    std::int64_t copied = 0;
    std::int64_t present = 0;
    std::int64_t skipped = 0;
    // How the reconciliation counts the source afresh, apart from the rows the section read.
    std::string countTable;
    std::string countCondition;  // empty: every row
    Args countArgs;
    bool addsUp() const { return source == copied + present + skipped; }
};

// The checks made before the commit. `mismatches` non-empty means the run failed.
struct MigrationReport {
    std::vector<MigrationTally> tallies;
    std::vector<std::string> mismatches;
    std::vector<std::string> warnings;  // new findings of the integrity check on the target
};

struct MigrationResult {
    std::int64_t groups = 0;
    std::int64_t units = 0;
    std::int64_t items = 0;
    std::int64_t partners = 0;
    std::int64_t newAccounts = 0;
    std::int64_t warehouses = 0;
    double openingDebit = 0;
    double openingCredit = 0;
    std::int64_t stockBalances = 0;
    std::int64_t users = 0;
    std::int64_t invoices = 0;
    std::int64_t stockNotes = 0;
    std::int64_t vouchers = 0;
    std::int64_t journals = 0;
    std::int64_t existingDocuments = 0;
    std::int64_t renumberedDocuments = 0;
    std::vector<std::string> notes;
    MigrationReport report;
};

// What the wizard hands a run. The dates are "yyyy-MM-dd" (already checked); from and to may be empty.
struct MigrationOptions {
    bool items = true;
    bool partners = true;
    bool accounts = true;
    bool balances = true;
    bool stock = true;
    std::set<std::string> documentGroups;  // among journals, invoices, vouchers, stock_in, stock_out
    std::string fromDate;
    std::string toDate;
    std::string openingDate;
    // The signed-in user may migrate (data.migrate); the first-run wizard's new company, before any sign-in,
    // sets it too.
    bool allowed = false;
    // For tests: called with each section's label inside its transaction, after its writes (for the
    // documents, inside each chunk's); a throw stands for a failure there.
    std::function<void(const std::string&)> afterSectionWrites;
};

class MigrationEngine {
public:
    explicit MigrationEngine(DataGateway& target) : target(target) {}

    DataGateway& target;
    std::map<std::int64_t, std::int64_t> accountIds;
    std::map<std::string, std::int64_t> accountIdsByCode;
    std::map<std::int64_t, std::int64_t> groupIds;
    std::map<std::int64_t, std::int64_t> itemIds;
    std::map<std::int64_t, std::int64_t> warehouseIds;
    std::map<std::string, ColumnDefaults> columnDefaults;
    std::map<std::string, std::set<std::string>> figureColumns;  // per table, tableFigureColumns read once

    // Reconciliation state filled by the sections.
    std::map<std::string, MigrationTally> tallies;  // by table or group key
    std::int64_t openingJournalId = 0;
    std::int64_t openingDifferenceLine = 0;  // line number of the balancing line, 0 without one
    using Pair = std::pair<std::int64_t, std::int64_t>;  // item id, warehouse id
    std::vector<std::pair<Pair, Pair>> stockPairsWritten;  // source pair, target pair
    // Notes of a step that has no result at hand (the item price tables), moved to the result after it.
    std::vector<std::string> pendingNotes;

    // The tally of a table or group; the first call names it and says how its source rows are counted.
    MigrationTally& tally(const std::string& key, const std::string& label, const std::string& countTable = {},
                          const std::string& countCondition = {}, const Args& countArgs = {});
};

inline constexpr std::string_view kMigrationSourceMissing = "ملف القاعدة القديمة غير موجود: ";
inline constexpr std::string_view kMigrationSourceDamaged = "الملف المختار تالف — لا يُرحَّل منه";
inline constexpr std::string_view kMigrationIntoItself = "لا يمكن الترحيل من الملف إلى نفسه";
inline constexpr std::string_view kNoMigrateRight = "لا تملك صلاحية معالج السحب والترحيل";
inline constexpr std::string_view kMigrationDoesNotAddUp = "لم يتطابق الترحيل — لم يُكتب منه شيء";

// Opens the source read-only on a connection of its own, with the settings for an outside file, after
// `PRAGMA quick_check`. A missing file: kMigrationSourceMissing + path; a damaged one: kMigrationSourceDamaged.
std::unique_ptr<LocalDatabase> openMigrationSource(const std::string& path);

// True when the two paths name one file (std::filesystem::equivalent). A check that cannot be made (a path
// that does not exist, a folder that cannot be read) counts as the same file, so the caller refuses.
bool isSameDatabaseFile(const std::string& a, const std::string& b);

std::int64_t countRows(LocalDatabase& source, std::string_view table);
std::int64_t countRowsWhere(LocalDatabase& source, std::string_view table, std::string_view condition, const Args& args);
std::map<std::string, std::int64_t> countSourceRows(LocalDatabase& source);

// The columns of a table of the core schema with their literal defaults; "id" and table constraints are left
// out. A table the schema does not list is a DbException.
ColumnDefaults tableColumnDefaults(std::string_view table);
// The columns of a table of the core schema that hold figures (declared REAL or NUMERIC): the amounts,
// quantities, rates and prices a source row must bring as numbers.
std::set<std::string> tableFigureColumns(std::string_view table);

SqlStatement buildInsertFromSource(MigrationEngine& engine, std::string_view table, const Row& sourceRow,
                                   const std::map<std::string, Value>& overrides);
std::int64_t insertFromSource(MigrationEngine& engine, std::string_view table, const Row& sourceRow,
                              const std::map<std::string, Value>& overrides);

std::string mapIdList(const std::optional<std::string>& text, const std::map<std::int64_t, std::int64_t>& ids);
std::string placeholdersFor(std::size_t count);

// A run that ended without committing because it did not add up; the report says what differed.
class MigrationFailed : public DbException {
public:
    explicit MigrationFailed(MigrationResult result);
    const MigrationResult& result() const { return *result_; }

private:
    std::shared_ptr<const MigrationResult> result_;
};

// Normalises the three dates (normalizeDateText); an invalid one is refused with invalidDateMessage. The
// opening date is required when balances are on; the others may be empty.
void validateMigrationDates(MigrationOptions& options);

// The run. `targetPath` is the target's file when it is a file on this machine (empty otherwise); the
// source path is compared with it by identity. `target` is a LocalDatabase for a local file: the whole
// run is then one SQLite transaction. Any other gateway (the data server, the synced gateway) runs the
// resumable plan, recording its progress in app_meta.
MigrationResult runMigration(DataGateway& target, const std::string& targetPath, const std::string& sourcePath,
                             const MigrationOptions& options, const std::function<void(const std::string&)>& onSection);

// A cut run on a server target: the source path and options it ran with, so that the wizard resumes it.
struct PendingMigration {
    std::string sourcePath;
    std::string optionsKey;
};
std::optional<PendingMigration> pendingMigration(DataGateway& target);
// The text form of the options a resumed run must match.
std::string migrationOptionsKey(const MigrationOptions& options);
std::optional<MigrationOptions> migrationOptionsFromKey(const std::string& key);
inline constexpr std::string_view kMigrationPendingOther =
    "ترحيلٌ سابق لم يكتمل — أكمله بالمصدر والخيارات نفسها قبل ترحيلٍ جديد";

// The sections in their fixed order, on an engine whose target is already the unit of work.
// markDone is called inside each section's transaction with its label and -1, and inside each chunk of the
// documents section with the number of documents done so far.
void runMigrationSections(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result,
                          const MigrationOptions& options, const std::function<void(const std::string&)>& onSection,
                          const std::function<void(const std::string&, std::int64_t)>& markDone = {});

// The sections (also used alone by tests).
void migrateAccounts(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, bool createMissing);
void migrateWarehouses(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result);
void migrateItemGroupsAndUnits(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result);
void migrateItems(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result);
void copyItemPriceTable(MigrationEngine& engine, LocalDatabase& source, std::string_view table, std::string_view columns);
void migratePartners(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result);
std::map<std::int64_t, std::int64_t> buildKeyMap(MigrationEngine& engine, LocalDatabase& source, std::string_view table,
                                                 std::string_view keyColumn = "code");
// The documents section. Every kMigrationDocumentChunk source documents are one unit of work (one
// transaction of the target, with their stock changes); chunkDone runs inside each unit with the number of
// documents done so far, so that a server target records its progress with them.
inline constexpr std::int64_t kMigrationDocumentChunk = 500;
void migrateDocuments(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const MigrationOptions& options,
                      const std::function<void(std::int64_t)>& chunkDone = {});
void migrateOpeningBalances(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const std::string& openingDate);
void migrateStockBalances(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const std::string& openingDate);
void migrateUsersAndRoles(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result);

// The reconciliation of a run against its source (a filled report's mismatches say what failed).
void reconcileMigration(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result);

// The Arabic labels of the result page, in the order shown, with the counter they show.
std::vector<std::pair<std::string, std::int64_t>> migrationResultRows(const MigrationResult& result);
bool migrationWroteSomething(const MigrationResult& result);

}  // namespace tesvar
