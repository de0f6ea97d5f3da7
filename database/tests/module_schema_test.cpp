/*
 * Checks what the module table lists and the seed batches leave behind in a company database. The
 * lists run in a fixed order into the test's own SQLite file, and the resulting sqlite_master
 * entries are turned into text lines, to be compared with a golden file or with an earlier
 * snapshot. Two tests read the statement texts themselves instead of running them. The seed tests
 * build on the same fixture: they add app_meta, create the module tables, run the batches, and
 * then count rows, compare snapshots or make a batch fail to see that nothing of it stays.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/schema_tables.h"
#include "core/testing/temp_folder.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using schema::StatementList;

// The name also stands in the golden file, as a line "list <name>", so renaming an entry means
// changing both places.
struct NamedList {
    const char* name;
    const StatementList& (*statements)();
};

// The module lists in the order the module steps create them: clinic, then hotel (hotel, property, Umrah).
const std::vector<NamedList>& moduleLists() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The golden file follows this order: moving an entry breaks the comparison even if the
    // tables stay the same.
    static const std::vector<NamedList> lists = {
        {"healthTables", &schema::healthTables},
        {"insuranceCrmTables", &schema::insuranceCrmTables},
        {"hotelTables", &schema::hotelTables},
        {"propertyUmrahTables", &schema::propertyUmrahTables},
    };
    return lists;
}

// Runs the statements one by one in list order, so an index has to come after the table it is on.
void runList(DataGateway& db, const StatementList& list) {
    for (auto sql : list) db.execute(sql);
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of throwing. Upper and lower case count as different.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The schema objects created after the given sqlite_master row, one line per table, column and index, in
// creation order; the same form as the checked-in golden file.
std::vector<std::string> describeObjectsAfter(DataGateway& db, std::int64_t lastRowid) {
    std::vector<std::string> lines;
    // A new entry gets a rowid above the largest one present, so the bound leaves out what was
    // there before. The LIKE filter drops SQLite's own objects, such as sqlite_sequence and the
    // sqlite_autoindex entries behind UNIQUE constraints.
    const Rows objects = db.query(
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE rowid > ? AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid",
        {lastRowid});
    for (const auto& object : objects) {
        const std::string name = object.text("name");
        if (object.text("type") == "table") {
            const bool autoincrement = object.text("sql").find("AUTOINCREMENT") != std::string::npos;
            lines.push_back("table " + name + (autoincrement ? " autoincrement" : ""));
            for (const auto& column : db.query("SELECT * FROM pragma_table_info(?) ORDER BY cid", {name})) {
                // Null when the column has no DEFAULT clause, printed as "-". A default comes back
                // as its SQL text, so DEFAULT '' prints two quotes and stays distinct from no
                // default. pk is 0 outside the primary key and otherwise the column's place in it,
                // counted from 1.
                const Value& dflt = column["dflt_value"];
                lines.push_back("  column " + column.text("name") + " " + column.text("type") +
                                " notnull=" + column.text("notnull") +
                                " default=" + (dflt.isNull() ? std::string("-") : dflt.toText()) +
                                " pk=" + column.text("pk"));
            }
        } else if (object.text("type") == "index") {
            const std::string table = object.text("tbl_name");
            const auto unique = queryInt(db, "SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?", {table, name});
            std::string columns;
            // seqno is the column's place within the index. An index on (a, b) serves other
            // lookups than one on (b, a), so a swapped order has to show as a changed line.
            for (const auto& column : db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {name})) {
                columns += (columns.empty() ? "" : ", ") + column.text("name");
            }
            lines.push_back("index " + name + " on " + table + (unique ? " unique" : "") + " (" + columns + ")");
        } else {
            // A trigger or view gives only its type and name, so a change inside its body does not
            // show in these lines.
            lines.push_back(object.text("type") + " " + name);
        }
    }
    return lines;
}

// MAX over an empty sqlite_master is NULL, which becomes 0 here. Rowids of schema entries start at
// 1, so a bound of 0 takes in everything.
std::int64_t lastSchemaRowid(DataGateway& db) { return queryInt(db, "SELECT COALESCE(MAX(rowid), 0) FROM sqlite_master"); }

std::vector<std::string> readGolden() {
    std::ifstream in(std::string(TESVAR_TEST_DATA_DIR) + "/module_schema.txt");
    // EXPECT lets the test go on: without the file the result is empty, and the caller reports its
    // lines against "<nothing>".
    EXPECT_TRUE(in.good()) << "golden file missing";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Blank lines are skipped, so a line number in a failure message counts the non-blank
        // lines of the golden file only.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Hands each test an open database without module tables. folder must be declared before db, whose
// initializer asks it for a path; members are destroyed in reverse order, so db goes before the
// folder that holds its file.
class ModuleSchemaTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    LocalDatabase db{folder.file("company.db")};

    void SetUp() override {
        db.open();
        db.execute("PRAGMA synchronous = OFF");  // test files need no disk syncs
    }

    void createModuleTables() {
        for (const auto& list : moduleLists()) runList(db, list.statements());
    }
};

// The rowid bound is taken anew before each list, so the lines under a list name cover only what
// that list created. An object moved to another list is therefore a difference, even though the
// finished database would hold the same objects.
TEST_F(ModuleSchemaTest, FreshFileHoldsExactlyTheGoldenTablesColumnsAndIndexesInOrder) {
    std::vector<std::string> actual;
    for (const auto& list : moduleLists()) {
        const auto before = lastSchemaRowid(db);
        runList(db, list.statements());
        actual.push_back(std::string("list ") + list.name);
        for (auto& line : describeObjectsAfter(db, before)) actual.push_back(std::move(line));
    }
    const auto golden = readGolden();
    std::size_t shown = 0;
    for (std::size_t i = 0; i < std::max(actual.size(), golden.size()) && shown < 20; ++i) {
        const std::string a = i < actual.size() ? actual[i] : "<nothing>";
        const std::string g = i < golden.size() ? golden[i] : "<nothing>";
        if (a != g) {
            ADD_FAILURE() << "line " << i + 1 << "\n  golden: " << g << "\n  actual: " << a;
            ++shown;
        }
    }
    // Still tells the difference in length when the loop has stopped at its limit.
    EXPECT_EQ(actual.size(), golden.size());
}

// Works on the statement texts without running them. The expected counts add up to 128 tables and
// 105 indexes; a new table or index needs its count raised here and its lines added to the golden
// file.
TEST_F(ModuleSchemaTest, ListsHaveTheTableAndIndexCountsOfTheModules) {
    struct Case {
        const char* list;
        const StatementList& statements;
        int tables;
        int indexes;
    };
    const Case cases[] = {
        {"healthTables", schema::healthTables(), 44, 38},
        {"insuranceCrmTables", schema::insuranceCrmTables(), 34, 28},
        {"hotelTables", schema::hotelTables(), 23, 21},
        {"propertyUmrahTables", schema::propertyUmrahTables(), 27, 18},
    };
    for (const auto& c : cases) {
        int tables = 0;
        int indexes = 0;
        for (auto sql : c.statements) {
            if (startsWith(sql, "CREATE TABLE IF NOT EXISTS ")) {
                ++tables;
            } else if (startsWith(sql, "CREATE INDEX IF NOT EXISTS ") ||
                       startsWith(sql, "CREATE UNIQUE INDEX IF NOT EXISTS ")) {
                ++indexes;
            } else {
                // A CREATE without IF NOT EXISTS would throw when the list runs a second time on
                // the same file.
                ADD_FAILURE() << c.list << ": not a guarded CREATE statement: " << sql.substr(0, 60);
            }
            // Looks through the whole statement, so the word in a default value or an SQL comment
            // would be reported too.
            EXPECT_EQ(sql.find("REFERENCES"), std::string_view::npos) << c.list << ": a table declares a foreign key";
        }
        EXPECT_EQ(tables, c.tables) << c.list;
        EXPECT_EQ(indexes, c.indexes) << c.list;
    }
}

TEST_F(ModuleSchemaTest, RunningTheListsAgainChangesNothing) {
    createModuleTables();
    // The bound 0 describes the whole database, so objects that the second run adds, drops or
    // alters all show up in the comparison.
    const auto before = describeObjectsAfter(db, 0);
    createModuleTables();
    EXPECT_EQ(describeObjectsAfter(db, 0), before);
}

// The synced gateway finds the id-keyed tables by the text "CREATE TABLE IF NOT EXISTS <name> (" followed by
// white space and "id INTEGER PRIMARY KEY"; every module table but the seven keyed otherwise must read so.
TEST_F(ModuleSchemaTest, EveryModuleTableButSevenStartsWithAnIntegerIdInTheTextTheSyncReads) {
    const std::set<std::string> keyedOtherwise = {"ref_codes", "payer_prices", "drug_codes", "bnpl_excluded",
                                                  "crm_optouts", "search_patients_pending", "search_pilgrims_pending"};
    std::set<std::string> notIdKeyed;
    for (const auto& list : moduleLists()) {
        for (auto sql : list.statements()) {
            constexpr std::string_view prefix = "CREATE TABLE IF NOT EXISTS ";
            if (!startsWith(sql, prefix)) continue;
            // Take "CREATE TABLE IF NOT EXISTS t (", a line break and "id INTEGER PRIMARY KEY".
            // Cutting the 27 characters of the prefix leaves "t (" in front, the name ends before
            // " (", and after the bracket and the white space the rest begins with the id column.
            auto rest = sql.substr(prefix.size());
            const auto nameEnd = rest.find(" (");
            ASSERT_NE(nameEnd, std::string_view::npos);
            const std::string name(rest.substr(0, nameEnd));
            rest = rest.substr(nameEnd + 2);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n' || rest.front() == '\t')) {
                rest.remove_prefix(1);
            }
            // Tests only the beginning, so a key that goes on with AUTOINCREMENT passes as well.
            if (!startsWith(rest, "id INTEGER PRIMARY KEY")) notIdKeyed.insert(name);
        }
    }
    // Comparing whole sets fails both ways: when a new table lacks the id key, and when one of the
    // seven gains it.
    EXPECT_EQ(notIdKeyed, keyedOtherwise);
}

TEST_F(ModuleSchemaTest, UniqueIndexesRefuseASecondRowWithTheSameKey) {
    createModuleTables();
    struct Case {
        const char* what;
        const char* first;
        const char* second;  // differs from the first only in columns outside the unique key
    };
    // The cases share one database and their rows stay. lab_samples has two separate unique keys:
    // (order 2, B1) is refused for its barcode, (order 5, B6) for its order. The second pair
    // starts from order 5 and B5 because the pair before it has taken order 1 and B1.
    const Case cases[] = {
        {"room number", "INSERT INTO htl_rooms (room_no, type_id) VALUES ('101', 1)",
         "INSERT INTO htl_rooms (room_no, type_id) VALUES ('101', 2)"},
        {"transaction code", "INSERT INTO htl_trx_codes (code, name) VALUES ('ROOM', 'a')",
         "INSERT INTO htl_trx_codes (code, name) VALUES ('ROOM', 'b')"},
        {"sample barcode", "INSERT INTO lab_samples (order_id, visit_id, barcode) VALUES (1, 1, 'B1')",
         "INSERT INTO lab_samples (order_id, visit_id, barcode) VALUES (2, 1, 'B1')"},
        {"sample order", "INSERT INTO lab_samples (order_id, visit_id, barcode) VALUES (5, 1, 'B5')",
         "INSERT INTO lab_samples (order_id, visit_id, barcode) VALUES (5, 1, 'B6')"},
        {"patient file", "INSERT INTO patients (file_no, name) VALUES ('F1', 'a')",
         "INSERT INTO patients (file_no, name) VALUES ('F1', 'b')"},
        {"folio window", "INSERT INTO htl_folios (res_id, win) VALUES (7, 1)",
         "INSERT INTO htl_folios (res_id, win, payer) VALUES (7, 1, 'company')"},
        {"night audit day", "INSERT INTO htl_audit_days (biz_date) VALUES ('2026-03-01')",
         "INSERT INTO htl_audit_days (biz_date, rooms_sold) VALUES ('2026-03-01', 4)"},
    };
    for (const auto& c : cases) {
        // The first insert has to succeed, otherwise the refusal of the second would prove nothing
        // about the unique key.
        EXPECT_NO_THROW(db.execute(c.first)) << c.what;
        EXPECT_THROW(db.execute(c.second), DbException) << c.what;
    }
}

// ---- module seed rows ----

class ModuleSeedTest : public ModuleSchemaTest {
protected:
    // The base SetUp comes first because it opens db. app_meta is created by hand since no module
    // list holds it, and both seed batches end by writing a version row to it.
    void SetUp() override {
        ModuleSchemaTest::SetUp();
        db.execute("CREATE TABLE IF NOT EXISTS app_meta (k TEXT PRIMARY KEY, v TEXT)");
        createModuleTables();
    }

    // Keeps the order hotel, then clinic, in every call; the snapshot of app_meta depends on it.
    void seedBoth() {
        db.batch(schema::hotelSeedStatements());
        db.batch(schema::clinicSeedStatements());
    }

    // Every row of the tables the seeds write, for comparing before and after.
    std::vector<std::string> seededRows() {
        std::vector<std::string> out;
        // leads is included because the clinic batch fills in the module of leads that have none.
        for (const char* table : {"htl_trx_codes", "htl_rate_plans", "ref_codes", "report_templates", "crm_sources",
                                  "crm_templates", "app_meta", "leads"}) {
            for (const auto& row : db.query(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
                std::string line = table;
                for (const auto& value : row.values()) line += "|" + value.toText();
                out.push_back(line);
            }
        }
        // The clinic batch creates indexes as well as rows, so their names belong in the snapshot.
        for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name")) {
            out.push_back("index|" + row.text("name"));
        }
        return out;
    }
};

TEST_F(ModuleSeedTest, NewModulesGetTheirSeedRowsAndVersionRows) {
    seedBoth();
    struct Case {
        const char* what;
        const char* sql;
        std::int64_t expected;
    };
    // Each query yields one number. The group_concat case compares inside SQL and gives 1 when the
    // codes and their order match. The sort values 1 to 14 add up to 14 * 15 / 2 = 105.
    const Case cases[] = {
        {"transaction codes", "SELECT COUNT(*) FROM htl_trx_codes", 14},
        {"public rate plan", "SELECT COUNT(*) FROM htl_rate_plans WHERE code = 'RACK' AND name = 'السعر العام' AND meals = 'RO'", 1},
        {"diagnosis codes", "SELECT COUNT(*) FROM ref_codes WHERE system = 'icd10am'", 25},
        {"radiology templates", "SELECT COUNT(*) FROM report_templates WHERE kind = 'radiology'", 2},
        {"lead sources", "SELECT COUNT(*) FROM crm_sources", 9},
        {"message templates", "SELECT COUNT(*) FROM crm_templates", 6},
        {"hotel version", "SELECT v FROM app_meta WHERE k = 'hotel_schema_version'", kHotelSchemaVersion},
        {"clinic version", "SELECT v FROM app_meta WHERE k = 'clinic_schema_version'", kClinicSchemaVersion},
        {"codes charged with the municipality fee", "SELECT group_concat(code) = 'ROOM,XBED,LATE' FROM "
                                                     "(SELECT code FROM htl_trx_codes WHERE muni = 1 ORDER BY sort)", 1},
        {"codes at price 0 and VAT 15", "SELECT COUNT(*) FROM htl_trx_codes WHERE price = 0 AND vat_rate = 15", 14},
        {"codes sorted 1 to 14", "SELECT SUM(sort) FROM htl_trx_codes", 105},
        {"indexes on columns the clinic module added later",
         "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('ix_leads_stage', 'ix_patients_source', "
         "'ix_patients_referred', 'ix_appointments_campaign', 'ix_crm_act_contact', 'ix_crm_tasks_contact')", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(queryInt(db, c.sql), c.expected) << c.what;

    const Rows discount = db.query("SELECT name, name_en, kind, sort FROM htl_trx_codes WHERE code = 'DISC'");
    ASSERT_EQ(discount.size(), 1u);
    EXPECT_EQ(discount[0].text("name"), "خصم");
    EXPECT_EQ(discount[0].text("kind"), "discount");
    EXPECT_EQ(discount[0].text("sort"), "14");

    const Rows chest = db.query("SELECT findings, impression FROM report_templates WHERE name = 'Chest X-ray — normal'");
    ASSERT_EQ(chest.size(), 1u);
    EXPECT_EQ(chest[0].text("findings"),
              "The lungs are clear. No focal consolidation, effusion or pneumothorax.\n"
              "The cardiac silhouette is within normal limits.\nBony thorax is intact.");
    EXPECT_EQ(chest[0].text("impression"), "Normal chest radiograph.");

    // at(0) throws if the row is missing, which gtest reports as a failure; the plain [0] accesses
    // above rely on the ASSERT_EQ before them.
    EXPECT_EQ(db.query("SELECT match_keys FROM crm_sources WHERE name = 'إكس (تويتر)'").at(0).text("match_keys"),
              "twitter,x.com,تويتر");
    EXPECT_EQ(db.query("SELECT display_ar FROM ref_codes WHERE system = 'icd10am' AND code = 'I10'").at(0).text("display_ar"),
              "ارتفاع ضغط الدم");
}

// The version rows are written with INSERT OR REPLACE, which gives them new rowids on the second
// run. The snapshot sorts by rowid yet stays equal, because both rows are rewritten in the same
// order.
TEST_F(ModuleSeedTest, SeedingTwiceAddsAndChangesNothing) {
    seedBoth();
    const auto first = seededRows();
    seedBoth();
    EXPECT_EQ(seededRows(), first);
}

TEST_F(ModuleSeedTest, SeedLeavesRowsThatUsersAlreadyHaveAlone) {
    db.execute("INSERT INTO htl_trx_codes (code, name, price, vat_rate) VALUES ('ROOM', 'غرفة', 250, 0)");
    db.execute("INSERT INTO crm_sources (name, kind, match_keys) VALUES ('واتساب', 'other', 'wa')");
    db.execute("INSERT INTO crm_sources (name, kind) VALUES ('سناب', 'social')");  // a seed source renamed by a user
    seedBoth();

    const Rows room = db.query("SELECT name, price, vat_rate FROM htl_trx_codes WHERE code = 'ROOM'");
    ASSERT_EQ(room.size(), 1u);
    EXPECT_EQ(room[0].text("name"), "غرفة");
    // The price is stored as a real, so the 250 inserted above reads back as "250.0".
    EXPECT_EQ(room[0]["price"].toText(), "250.0");
    // The user's ROOM takes the place of the seed's, so 13 seed codes join it to make 14.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM htl_trx_codes"), 14);

    const Rows whatsapp = db.query("SELECT kind, match_keys FROM crm_sources WHERE name = 'واتساب'");
    ASSERT_EQ(whatsapp.size(), 1u);
    EXPECT_EQ(whatsapp[0].text("kind"), "other");
    EXPECT_EQ(whatsapp[0].text("match_keys"), "wa");
    // The renamed source stays and the seed name comes back beside it.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_sources WHERE name IN ('سناب', 'سناب شات')"), 2);
    // Of the 9 seed names one was already taken by the user, so 8 rows join the user's 2.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM crm_sources"), 10);
}

// The first lead names no module and must end up with "clinic"; the second must keep its "umrah".
// The contact statements are enough for this, without the rest of the clinic seed.
TEST_F(ModuleSeedTest, ContactBackfillGivesOldLeadsToTheClinicAndKeepsOthers) {
    db.execute("INSERT INTO leads (received_at, name, mobile) VALUES ('2026-01-01', 'a', '1')");
    db.execute("INSERT INTO leads (received_at, name, mobile, module) VALUES ('2026-01-01', 'b', '2', 'umrah')");
    db.batch(schema::crmContactIndexStatements());
    const Rows rows = db.query("SELECT module FROM leads ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("module"), "clinic");
    EXPECT_EQ(rows[1].text("module"), "umrah");
}

TEST_F(ModuleSeedTest, VersionRowComesLastSoAFailedBatchLeavesTheModuleNew) {
    for (const auto& batch : {schema::hotelSeedStatements(), schema::clinicSeedStatements()}) {
        ASSERT_FALSE(batch.empty());
        // Only the SQL text is compared here; the key and the version are bound parameters.
        EXPECT_EQ(batch.back().sql, "INSERT OR REPLACE INTO app_meta (k, v) VALUES (?, ?)");
    }
    // Without this table the inserts of the message templates fail. The two zero counts then show
    // that the batch is undone as a whole: no diagnosis codes remain, and no version row claims
    // that the module is seeded.
    db.execute("DROP TABLE crm_templates");
    EXPECT_THROW(db.batch(schema::clinicSeedStatements()), DbException);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM ref_codes"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM app_meta WHERE k = 'clinic_schema_version'"), 0);
}

TEST_F(ModuleSeedTest, UpgradeBatchesAreThePiecesOfTheClinicSeed) {
    const auto radiology = schema::radiologyTemplateSeed();
    const auto crm = schema::crmSeedStatements();
    const auto contacts = schema::crmContactIndexStatements();
    EXPECT_EQ(radiology.size(), 2u);
    EXPECT_EQ(crm.size(), 4u + 9u + 6u);
    EXPECT_EQ(contacts.size(), 3u);

    std::vector<SqlStatement> expected;
    for (const auto* part : {&radiology, &crm, &contacts}) expected.insert(expected.end(), part->begin(), part->end());
    const auto clinic = schema::clinicSeedStatements();
    // Then the appointment slot index, the visit queue index, the task key index, the two open admission
    // indexes, the drug code and prescription number indexes, the index of the claims by the claim they
    // follow, the open orders' index with the triggers that keep their state, and the version row last.
    const std::size_t worklist = schema::orderWorklistStatements().size();
    // Adds up to 25 + (2 + 19 + 3) + 9 + worklist = 58 + worklist. It has to be an ASSERT: the
    // positions below are unsigned and counted back from the end, so a shorter batch would wrap
    // around.
    ASSERT_EQ(clinic.size(), 25u + expected.size() + 9u + worklist);
    EXPECT_EQ(std::vector<SqlStatement>(clinic.begin() + 25, clinic.end() - 9 - worklist), expected);
    // Position 49, right after the pieces; the single indexes run on to position 56.
    EXPECT_EQ(clinic[clinic.size() - 9 - worklist].sql, schema::kAppointmentSlotIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 8 - worklist].sql, schema::kVisitQueueIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 7 - worklist].sql, schema::kCrmTaskKeyIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 6 - worklist].sql, schema::kAdmittedPatientIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 5 - worklist].sql, schema::kAdmittedBedIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 4 - worklist].sql, schema::kDrugCodesGtinKeyIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 3 - worklist].sql, schema::kExtPrescriptionNoIndexSql);
    EXPECT_EQ(clinic[clinic.size() - 2 - worklist].sql, schema::kClaimsByFollowedClaimIndexSql);
    // The worklist statements fill positions 57 to 56 + worklist. That leaves the very last
    // position for the version row, which the test before this one compares.
    for (std::size_t i = 0; i < worklist; ++i)
        EXPECT_EQ(clinic[clinic.size() - 1 - worklist + i].sql, schema::orderWorklistStatements()[i]);
}

}  // namespace
}  // namespace tesvar
