#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "database/gateway/local_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"
#include "core/testing/temp_folder.h"
#include "database/tests/schema_test_support.h"
#include "database/testing/plan_recording_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CoreSchemaDescription;

class SchemaUpgradeTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    LocalDatabase db{folder.file("old.db"), {.separateConnection = true}};
    LocalDatabase fresh{folder.file("new.db"), {.separateConnection = true}};
    void SetUp() override {
        testing::openForTest(db);
        testing::openForTest(fresh);
        ensureSchema(fresh);
    }
    const std::vector<std::string>& coreTables() { return CoreSchemaDescription::get().tables; }
    std::string text(DataGateway& g, const std::string& sql, const Args& args = {}) {
        const auto v = queryScalar(g, sql, args);
        return v ? v->toText() : "<none>";
    }
};

TEST_F(SchemaUpgradeTest, OlderFileEndsWithTheColumnsAndIndexesOfANewFile) {
    for (int version : {1, 20, 35, 50, 66, 67, 68}) {
        SCOPED_TRACE("from version " + std::to_string(version));
        testing::TempFolder f;
        LocalDatabase old(f.file("old.db"), {.separateConnection = true});
        testing::openForTest(old);
        testing::createOldCoreFile(old, version);
        old.execute("INSERT INTO accounts (code, name) VALUES ('1', 'الأصول')");
        int upgrades = 0;
        ensureSchema(old, [&] { ++upgrades; });
        EXPECT_EQ(upgrades, 1);
        EXPECT_EQ(text(old, "SELECT v FROM app_meta WHERE k = 'schema_version'"), std::to_string(kCoreSchemaVersion));
        EXPECT_EQ(testing::columnSets(old, coreTables()), testing::columnSets(fresh, coreTables()));
        EXPECT_EQ(testing::indexNames(old), testing::indexNames(fresh));
        EXPECT_EQ(queryInt(old, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'tg_items_keep_traced'"), 1);
        // A row written before the upgrade takes the defaults of the added columns.
        EXPECT_EQ(text(old, "SELECT hide_in_search || '/' || budget_rate FROM accounts WHERE code = '1'"), "0/1.0");

        // Opening the upgraded file again runs no step and changes nothing.
        const std::string before = testing::dumpSchemaAndMeta(old);
        ensureSchema(old, [&] { ++upgrades; });
        EXPECT_EQ(upgrades, 1);
        EXPECT_EQ(testing::dumpSchemaAndMeta(old), before);
    }
}

// Journal lines written before they carried their journal's date and branch get them in the upgrade (their
// own branch stays; a line whose journal is gone gets no date), and from then on whoever writes a line or
// changes a journal, the lines follow their journal.
TEST_F(SchemaUpgradeTest, JournalLinesCarryTheirJournalsDateAndBranch) {
    for (const char* trigger : {"tg_jl_take_journal_date", "tg_journal_lines_follow", "tg_journal_dates_lines"})
        fresh.execute(std::string("DROP TRIGGER ") + trigger);
    fresh.execute("UPDATE app_meta SET v = '88' WHERE k = 'schema_version'");
    fresh.execute("INSERT INTO journals (id, doc_no, doc_date, branch_id) VALUES (1, '1', '2025-03-01', 2)");
    fresh.execute("INSERT INTO journal_lines (id, journal_id, account_id, debit, branch_id) VALUES (1, 1, 5, 10, NULL), "
                  "(2, 1, 6, 0, 3), (3, 99, 7, 4, NULL)");
    fresh.execute("UPDATE journal_lines SET doc_date = '2020-01-01' WHERE id = 3");
    ensureSchema(fresh);
    auto lines = [&] {
        std::string out;
        for (const Row& r : fresh.query("SELECT id, doc_date, branch_id FROM journal_lines ORDER BY id"))
            out += r["id"].toText() + ":" + r["doc_date"].toText() + "/" + r["branch_id"].toText() + " ";
        return out;
    };
    EXPECT_EQ(lines(), "1:2025-03-01/2 2:2025-03-01/3 3:/ ");
    fresh.execute("UPDATE journals SET doc_date = '2025-04-02', branch_id = 4 WHERE id = 1");
    fresh.execute("INSERT INTO journal_lines (id, journal_id, account_id, credit) VALUES (4, 1, 8, 10)");
    EXPECT_EQ(lines(), "1:2025-04-02/4 2:2025-04-02/3 3:/ 4:2025-04-02/4 ");
    // A journal written after its lines, as a copy may apply them.
    fresh.execute("INSERT INTO journal_lines (id, journal_id, account_id, debit) VALUES (5, 2, 8, 1)");
    fresh.execute("INSERT INTO journals (id, doc_no, doc_date, branch_id) VALUES (2, '2', '2025-05-05', 1)");
    EXPECT_EQ(queryScalar(fresh, "SELECT doc_date || '/' || branch_id FROM journal_lines WHERE id = 5")->toText(), "2025-05-05/1");
}

// The items of a file from before the item search's text index enter it during the upgrade, and later
// changes are noted for it.
TEST_F(SchemaUpgradeTest, AnOlderFilesItemsEnterTheTextIndex) {
    testing::createOldCoreFile(db, 67);
    db.execute("INSERT INTO items (code, name, barcode1) VALUES ('1', 'زيت زيتون', '6281234')");
    ensureSchema(db);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items WHERE search_items MATCH '\"زيتون\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items WHERE search_items MATCH '\"1234\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items_pending"), 0);
    db.execute("UPDATE items SET name = 'سمن' WHERE code = '1'");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_items_pending"), 1);
}

// A file of version 68 gains the indexes the stock card pages by.
TEST_F(SchemaUpgradeTest, AnOlderFileGainsTheStockCardIndexes) {
    testing::createOldCoreFile(db, 68);
    db.execute("DROP INDEX IF EXISTS ix_moves_item_date");
    db.execute("DROP INDEX IF EXISTS ix_lines_inv_item");
    ensureSchema(db);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('ix_moves_item_date', 'ix_lines_inv_item')"), 2);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
}

// The lines' index by account and journal alone gives way, in an older file as in a new one, to the index by
// account, date and journal that also holds their branches and amounts (the ageing's read); opening the file
// again changes nothing.
TEST_F(SchemaUpgradeTest, TheLinesByAccountAndJournalCarryTheirDatesAndAmounts) {
    auto indexes = [](DataGateway& g) {
        return std::pair{queryInt(g, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('ix_jl_acc_journal', "
                                     "'ix_jl_account_journal_dates')"),
                         queryInt(g, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_jl_account_date_journal'")};
    };
    EXPECT_EQ(indexes(fresh), (std::pair<std::int64_t, std::int64_t>{0, 1}));
    ensureSchema(db);
    db.execute("DROP INDEX ix_jl_account_date_journal");
    db.execute("DROP INDEX ix_jl_odd_dates");
    db.execute("CREATE INDEX ix_jl_acc_journal ON journal_lines(account_id, journal_id)");
    db.execute("UPDATE app_meta SET v = '105' WHERE k = 'schema_version'");
    int upgrades = 0;
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(indexes(db), (std::pair<std::int64_t, std::int64_t>{0, 1}));
    EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// A file whose documents' list keeps no texts gets the column and the triggers that write them: a search
// while a long list waits reads the list alone. The documents listed before are still found, by their own
// rows, and a save from now on lists its text.
TEST_F(SchemaUpgradeTest, AnOlderFilesDocumentsListKeepsTextsFromTheUpgradeOn) {
    ensureSchema(db);
    for (const char* sql : {"DROP TRIGGER tg_search_invoices_texts_insert", "DROP TRIGGER tg_search_invoices_texts_update",
                            "DROP TABLE search_invoices_pending",
                            "CREATE TABLE search_invoices_pending (invoice_id INTEGER PRIMARY KEY)",
                            "INSERT INTO invoices (id, doc_no, kind, doc_date, buyer_name) VALUES (7, 'S-77', 'sale', "
                            "'2026-01-01', 'سارة الحربي')",
                            "UPDATE app_meta SET v = '125' WHERE k = 'schema_version'"})
        db.execute(sql);
    ASSERT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_invoices_pending"), 1) << "the older triggers list the document";
    ensureSchema(db);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    const auto found = [&](const std::string& text) {
        return queryInt(db, "SELECT COUNT(*) FROM (" + invoiceTextIndexCandidates("texts LIKE ?") + ")",
                        {"\"لا أحد\"", "%" + text + "%"});
    };
    EXPECT_TRUE(queryScalar(db, "SELECT texts FROM search_invoices_pending WHERE invoice_id = 7")->isNull());
    EXPECT_EQ(found("الحربي"), 1) << "listed before the texts, compared by the row";
    EXPECT_EQ(found("s-7"), 1);
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, buyer_name, buyer_phone) VALUES (8, 'S-88', 'sale', "
               "'2026-01-02', 'نورة', '0509876543')");
    db.execute("UPDATE invoices SET buyer_name = 'سارة العتيبي' WHERE id = 7");
    EXPECT_EQ(queryScalar(db, "SELECT texts FROM search_invoices_pending WHERE invoice_id = 8")->toText(), "S-88\nنورة\n0509876543");
    EXPECT_EQ(queryScalar(db, "SELECT texts FROM search_invoices_pending WHERE invoice_id = 7")->toText(), "S-77\nسارة العتيبي\n");
    EXPECT_EQ(found("الحربي"), 0) << "not by the name the document no longer has";
    EXPECT_EQ(found("العتيبي"), 1);
    EXPECT_EQ(found("98765"), 1);
    EXPECT_EQ(testing::columnSets(db, {"search_invoices_pending"}), testing::columnSets(fresh, {"search_invoices_pending"}));
}

// A clinic file whose patients' list keeps no texts gets the column and the triggers that write them; the
// patients it listed before are still found, by their own rows, and a save from now on lists its text. An
// older copy that opened the file in between (and wrote its own module version back) leaves nothing for the
// step to do twice.
TEST_F(SchemaUpgradeTest, AnOlderClinicFilesPatientsListKeepsTextsFromTheUpgradeOn) {
    ensureSchema(db);
    for (const char* sql : {"DROP TRIGGER tg_search_patients_texts_insert", "DROP TRIGGER tg_search_patients_texts_update",
                            "DROP TABLE search_patients_pending",
                            "CREATE TABLE search_patients_pending (patient_id INTEGER PRIMARY KEY)",
                            "INSERT INTO patients (id, file_no, name, mobile) VALUES (7, '7', 'سارة الحربي', '0551234567')",
                            "UPDATE app_meta SET v = '24' WHERE k = 'clinic_schema_version'"})
        db.execute(sql);
    ASSERT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_patients_pending"), 1) << "the older triggers list the patient";
    ensureSchema(db);
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
    EXPECT_NE(testing::dumpSchemaAndMeta(db).find("tg_search_patients_texts_update"), std::string::npos);
    // The listed patients holding the text (the index's own part asked for a text no one holds).
    const auto found = [&](const std::string& text) {
        return queryInt(db, "SELECT COUNT(*) FROM (" + patientTextIndexCandidates("instr(texts, ?) > 0") + ")",
                        {"\"لا أحد\"", text});
    };
    EXPECT_TRUE(queryScalar(db, "SELECT texts FROM search_patients_pending WHERE patient_id = 7")->isNull());
    EXPECT_EQ(found("الحربي"), 1) << "listed before the texts, compared by the row";
    EXPECT_EQ(found("23456"), 1);
    db.execute("INSERT INTO patients (id, file_no, name, name_en, mobile) VALUES (8, '8', 'نورة', 'Noura', '0509876543')");
    db.execute("UPDATE patients SET name = 'سارة العتيبي' WHERE id = 7");
    EXPECT_EQ(queryScalar(db, "SELECT texts FROM search_patients_pending WHERE patient_id = 8")->toText(),
              "نورة\nNoura\n0509876543");
    EXPECT_EQ(queryScalar(db, "SELECT texts FROM search_patients_pending WHERE patient_id = 7")->toText(),
              "سارة العتيبي\n\n0551234567");
    EXPECT_EQ(found("الحربي"), 0) << "not by the name the patient no longer has";
    EXPECT_EQ(found("العتيبي"), 1);
    EXPECT_EQ(testing::columnSets(db, {"search_patients_pending"}), testing::columnSets(fresh, {"search_patients_pending"}));

    db.execute("UPDATE app_meta SET v = '24' WHERE k = 'clinic_schema_version'");
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db);
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
    db.execute("UPDATE app_meta SET v = '24' WHERE k = 'clinic_schema_version'");
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// The patients of a clinic file from before their text index enter it during the module's upgrade, with the
// index by name and the triggers that note later changes; opening the file again changes nothing.
TEST_F(SchemaUpgradeTest, AnOlderClinicFilesPatientsEnterTheTextIndex) {
    ensureSchema(db);
    db.execute("INSERT INTO patients (file_no, name, mobile) VALUES ('1', 'سارة الحربي', '0551234567')");
    for (const char* sql : {"DROP TRIGGER tg_search_patients_insert", "DROP TRIGGER tg_search_patients_update",
                            "DROP TRIGGER tg_search_patients_delete", "DROP TABLE search_patients",
                            "DROP TABLE search_patients_pending", "DROP INDEX ix_patients_name",
                            "UPDATE app_meta SET v = '20' WHERE k = 'clinic_schema_version'"})
        db.execute(sql);
    ensureSchema(db);
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_patients WHERE search_patients MATCH '\"الحربي\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_patients WHERE search_patients MATCH '\"234\"'"), 1);
    EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
    db.execute("UPDATE patients SET name = 'سارة' WHERE file_no = '1'");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_patients_pending"), 1) << "a rename is noted for the index";
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// Likewise the pilgrims of a file from before their text index, during the hotel module's upgrade.
TEST_F(SchemaUpgradeTest, AnOlderFilesPilgrimsEnterTheTextIndex) {
    ensureSchema(db);
    db.execute("INSERT INTO umr_pilgrims (file_no, name, passport_no) VALUES ('UM-1', 'فاطمة', 'P7012345')");
    for (const char* sql : {"DROP TRIGGER tg_search_pilgrims_insert", "DROP TRIGGER tg_search_pilgrims_update",
                            "DROP TRIGGER tg_search_pilgrims_delete", "DROP TABLE search_pilgrims",
                            "DROP TABLE search_pilgrims_pending",
                            "UPDATE app_meta SET v = '8' WHERE k = 'hotel_schema_version'"})
        db.execute(sql);
    ensureSchema(db);
    EXPECT_EQ(readHotelSchemaVersion(db), kHotelSchemaVersion);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_pilgrims WHERE search_pilgrims MATCH '\"7012345\"'"), 1);
    EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
    db.execute("UPDATE umr_pilgrims SET passport_no = 'P1' WHERE file_no = 'UM-1'");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_pilgrims_pending"), 1) << "a new passport is noted for the index";
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// An older file gains the items' order by name, the partners' and documents' trigram lists, the index of the
// partners' values of two characters and that of the buyers' names by their end; opening it again changes nothing.
TEST_F(SchemaUpgradeTest, AnOlderFileGainsTheListOrderAndTwoLetterSearchIndexes) {
    auto present = [](DataGateway& g) {
        return queryInt(g, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('ix_items_name_order', "
                           "'search_partners_terms', 'ix_partners_short_texts', 'search_invoices_terms', 'ix_inv_buyer_end')");
    };
    EXPECT_EQ(present(fresh), 5);
    ensureSchema(db);
    db.execute("INSERT INTO partners (code, name) VALUES ('P1', 'محمد')");
    for (const char* sql : {"DROP INDEX ix_items_name_order", "DROP TABLE search_partners_terms", "DROP INDEX ix_partners_short_texts",
                            "DROP TABLE search_invoices_terms", "DROP INDEX ix_inv_buyer_end"})
        db.execute(sql);
    db.execute("UPDATE app_meta SET v = '111' WHERE k = 'schema_version'");
    int upgrades = 0;
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(present(db), 5);
    EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
    EXPECT_EQ(queryInt(db, "SELECT doc FROM search_partners_terms WHERE term = 'محم'"), 1);
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// An older file gains the partners' index by name; opening it again changes nothing.
TEST_F(SchemaUpgradeTest, AnOlderFileGainsThePartnersByName) {
    auto present = [](DataGateway& g) { return queryInt(g, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_partners_name'"); };
    EXPECT_EQ(present(fresh), 1);
    ensureSchema(db);
    db.execute("DROP INDEX ix_partners_name");
    db.execute("UPDATE app_meta SET v = '115' WHERE k = 'schema_version'");
    int upgrades = 0;
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(present(db), 1);
    EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// The index of every account by parent, code length and code gives way, in a file from before it as in one that
// has it, to the index of the digits-only codes; the next code's reads then search that one.
TEST_F(SchemaUpgradeTest, TheAccountsByParentAndLengthKeepOnlyTheirDigitCodes) {
    auto indexes = [](DataGateway& g) {
        return std::pair{queryInt(g, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_accounts_parent_length_code'"),
                         queryInt(g, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_accounts_parent_digit_code' "
                                     "AND sql LIKE '%WHERE%'")};
    };
    EXPECT_EQ(indexes(fresh), (std::pair<std::int64_t, std::int64_t>{0, 1}));
    for (const char* version : {"118", "122"}) {
        SCOPED_TRACE(version);
        ensureSchema(db);
        db.execute("DROP INDEX ix_accounts_parent_digit_code");
        if (std::string(version) == "122")
            db.execute("CREATE INDEX ix_accounts_parent_length_code ON accounts(parent_id, length(code), code)");
        db.execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {std::string(version)});
        int upgrades = 0;
        ensureSchema(db, [&] { ++upgrades; });
        EXPECT_EQ(upgrades, 1);
        EXPECT_EQ(indexes(db), (std::pair<std::int64_t, std::int64_t>{0, 1}));
        EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
        const std::string before = testing::dumpSchemaAndMeta(db);
        ensureSchema(db, [&] { ++upgrades; });
        EXPECT_EQ(upgrades, 1);
        EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
    }
    std::string plan;
    for (const Row& step : db.query("EXPLAIN QUERY PLAN SELECT code FROM accounts WHERE parent_id = ? AND " +
                                        std::string(schema::kDigitCodeCondition) +
                                        " ORDER BY length(code) DESC, code DESC LIMIT 1",
                                    {std::int64_t{1}}))
        plan += step.text("detail") + "\n";
    EXPECT_NE(plan.find("ix_accounts_parent_digit_code"), std::string::npos) << plan;
}

// The service items the hotel, property and Umrah desks made for their invoices leave the till's tiles; the
// shop's own items, a service of the shop's own and an item merely named like them stay as they were.
TEST_F(SchemaUpgradeTest, AnOlderFilesModuleServiceItemsLeaveTheTill) {
    ensureSchema(db);
    db.execute("INSERT INTO items (code, name, item_type, show_in_pos) VALUES "
               "('HTL-ROOM', 'إقامة', 'service', 1), ('PRP-RENT', 'إيجار', 'service', 1), "
               "('UMR-PKG', 'باقة عمرة وحج', 'service', 1), ('SHOP-1', 'قهوة', 'stock', 1), "
               "('SVC-1', 'توصيل', 'service', 1), ('htl-x', 'مادة', 'service', 1), ('HTL-OLD', 'مخفي', 'service', 0)");
    db.execute("UPDATE app_meta SET v = '117' WHERE k = 'schema_version'");
    int upgrades = 0;
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(text(db, "SELECT group_concat(code || '=' || show_in_pos, ' ') FROM (SELECT code, show_in_pos FROM items "
                       "ORDER BY code)"),
              "HTL-OLD=0 HTL-ROOM=0 PRP-RENT=0 SHOP-1=1 SVC-1=1 UMR-PKG=0 htl-x=1");
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db, [&] { ++upgrades; });
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

// The partners of an older file enter the partner searches' text index during the upgrade, which also gives
// the journal lines the index that answers partner balances.
TEST_F(SchemaUpgradeTest, AnOlderFilesPartnersEnterTheTextIndex) {
    testing::createOldCoreFile(db, 68);
    db.execute("INSERT INTO partners (code, name, mobile) VALUES ('121001', 'مؤسسة الريان', '0551234567')");
    ensureSchema(db);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners WHERE search_partners MATCH '\"الريان\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners WHERE search_partners MATCH '\"1234\"'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners_pending"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_jl_account_amounts'"), 1);
    db.execute("UPDATE partners SET phone = '0112345678' WHERE code = '121001'");
    db.execute("UPDATE partners SET notes = 'not searched' WHERE code = '121001'");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_partners_pending"), 1);
}

// The documents of a file of version 78 enter the document searches' text index during the upgrade; later
// changes of a number or a buyer are noted for it, other columns are not.
TEST_F(SchemaUpgradeTest, AnOlderFilesDocumentsEnterTheTextIndex) {
    testing::createOldCoreFile(db, 78);
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, buyer_name, buyer_phone) "
               "VALUES ('S-4471', 'sale', '2026-01-01', 'سالم', '0551234567')");
    ensureSchema(db);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    for (const char* phrase : {"\"4471\"", "\"سالم\"", "\"1234\""})
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_invoices WHERE search_invoices MATCH ?", {phrase}), 1) << phrase;
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_invoices_pending"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_inv_owing'"), 1);
    db.execute("UPDATE invoices SET notes = 'not searched' WHERE doc_no = 'S-4471'");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_invoices_pending"), 0);
    db.execute("UPDATE invoices SET buyer_phone = '0569999999' WHERE doc_no = 'S-4471'");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_invoices_pending"), 1);
}

// The index of documents that may still owe is given its margin under half a halala by the upgrade of a file
// that holds it with the margin of half a halala, so a query repeating the new condition can use it.
TEST_F(SchemaUpgradeTest, AnOlderFilesIndexOfOwingDocumentsTakesTheNewMargin) {
    testing::createOldCoreFile(db, 127);
    db.execute("DROP INDEX IF EXISTS ix_inv_owing");
    db.execute("CREATE INDEX ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, status) "
               "WHERE status <> 'draft' AND net_total - paid_amount > 0.005");
    ensureSchema(db);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    EXPECT_EQ(queryScalar(db, "SELECT sql FROM sqlite_master WHERE name = 'ix_inv_owing'")->toText(),
              "CREATE INDEX ix_inv_owing ON invoices(kind, doc_date, net_total, paid_amount, status) "
              "WHERE status <> 'draft' AND net_total - paid_amount > 0.004");
}

// A document saved before its added amount could be marked as a tax-inclusive price's rounding keeps the
// whole added amount as a charge: the marker of every older row is 0.
TEST_F(SchemaUpgradeTest, AnOlderFilesAddedAmountsStayCharges) {
    testing::createOldCoreFile(db, 111);
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, extra_value, net_total) VALUES ('S-1', 'sale', '2026-01-01', 0.01, 100.09)");
    ensureSchema(db);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    EXPECT_EQ(text(db, "SELECT extra_value || '/' || rounding_value FROM invoices WHERE doc_no = 'S-1'"), "0.01/0.0");
}

// A file a newer program upgraded (its core or a module above this program's) is refused and left exactly as
// it is: no list, step or module step of this program writes into it.
TEST_F(SchemaUpgradeTest, VersionAboveTheCurrentOneIsLeftAlone) {
    struct Case {
        const char* key;
        int version;
    };
    for (const Case& c : {Case{"schema_version", kCoreSchemaVersion + 2}, Case{"hotel_schema_version", kHotelSchemaVersion + 1},
                          Case{"clinic_schema_version", kClinicSchemaVersion + 1}}) {
        SCOPED_TRACE(c.key);
        LocalDatabase db{folder.file(std::string(c.key) + ".db"), {.separateConnection = true}};
        testing::openForTest(db);
        testing::createOldCoreFile(db, 67);
        if (std::string(c.key) != "schema_version") ensureSchema(db);  // the modules are made at today's versions
        db.execute("UPDATE app_meta SET v = ? WHERE k = ?", {std::to_string(c.version), c.key});
        const std::string before = testing::dumpSchemaAndMeta(db);
        int upgrades = 0;
        try {
            ensureSchema(db, [&] { ++upgrades; });
            ADD_FAILURE() << "not refused";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), kNewerCompanyFile);
        }
        EXPECT_EQ(upgrades, 0);
        EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
    }
}

TEST_F(SchemaUpgradeTest, RepeatedStepsAreHarmless) {
    testing::createOldCoreFile(db, 20);
    runSchemaMigrations(db, 20);
    const auto once = testing::columnSets(db, coreTables());
    const std::int64_t leaveTypes = queryInt(db, "SELECT COUNT(*) FROM hr_leave_types");
    runSchemaMigrations(db, 20);  // a run cut short before the version was written repeats every step
    EXPECT_EQ(testing::columnSets(db, coreTables()), once);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM hr_leave_types"), leaveTypes);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM tax_rates"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM roles WHERE name = 'مسؤول موارد بشرية'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM accounts WHERE code = '511'"), 0);  // no parent '5' in this file
}

// Each case: a file at `version` with a few rows, upgraded, then read back.
struct DataFixCase {
    const char* name;
    int version;
    std::vector<const char*> setup;
    std::vector<std::pair<const char*, const char*>> expected;  // query → first cell as text
};

TEST_F(SchemaUpgradeTest, DataFixesOfTheUpgradeSteps) {
    const DataFixCase cases[] = {
        {"default VAT rate from the tax.rate setting",
         24,
         {"INSERT INTO settings (k, v) VALUES ('tax.rate', '5')"},
         {{"SELECT code || '|' || name || '|' || rate || '|' || kind || '|' || is_default || is_active FROM tax_rates",
           "VAT|ضريبة القيمة المضافة|5.0|vat|11"}}},
        {"default VAT rate of 15 without the setting", 24, {}, {{"SELECT rate FROM tax_rates", "15.0"}}},
        {"no VAT rate added when one exists",
         24,
         {"INSERT INTO tax_rates (code, name, rate) VALUES ('Z', 'صفر', 0)"},
         {{"SELECT COUNT(*) FROM tax_rates", "1"}}},
        {"stock difference account under the expenses parent",
         29,
         {"INSERT INTO accounts (id, code, name) VALUES (5, '5', 'المصروفات')"},
         {{"SELECT name || '|' || parent_id || '|' || category FROM accounts WHERE code = '511'", "فروقات الجرد|5|expense"},
          {"SELECT v FROM settings WHERE k = 'acc.stock_diff'", "511"}}},
        {"cost centres switched on and scale length widened",
         31,
         {"INSERT INTO settings (k, v) VALUES ('pos.scale_qty_len', '4'), ('costcenter.enabled', '0')"},
         {{"SELECT v FROM settings WHERE k = 'costcenter.enabled'", "1"},
          {"SELECT v FROM settings WHERE k = 'pos.scale_qty_len'", "6"}}},
        {"template options",
         34,
         {"INSERT INTO print_templates (name, kind, options) VALUES ('a', 'invoice', '{\"show_serials\":false}'), "
          "('b', 'label', '{\"show_serials\":false}'), ('c', 'quote', '{\"layout\":\"elegant\"}'), "
          "('d', 'invoice', '{\"layout\":\"elegant\"}')"},
         {{"SELECT group_concat(options, ' ') FROM (SELECT options FROM print_templates ORDER BY name)",
           "{\"show_serials\":true} {\"show_serials\":false} {\"layout\":\"standard\"} {\"layout\":\"elegant\"}"}}},
        {"HR defaults and the HR role",
         54,
         {},
         {{"SELECT COUNT(*) FROM hr_pay_items", "4"},
          {"SELECT COUNT(*) FROM hr_leave_types", "11"},
          {"SELECT days || '|' || paid FROM hr_leave_types WHERE code = 'IDDAH'", "130.0|1.0"},
          {"SELECT is_admin FROM roles WHERE name = 'مسؤول موارد بشرية'", "0"},
          {"SELECT group_concat(name, ',') FROM (SELECT name FROM sequences ORDER BY name)", "employee,hr_contract,hr_leave,hr_loan,hr_run"},
          {"SELECT v FROM settings WHERE k = 'hr.late_mode'", "minute"}}},
        {"e-invoice device filled from the first bound certificate",
         50,
         {"INSERT INTO zatca_certs (id, environment) VALUES (1, 'sandbox')",
          "INSERT INTO zatca_docs (invoice_id, uuid) VALUES (1, 'u1')"},
         {{"SELECT COUNT(*) FROM zatca_docs WHERE egs IS NULL", "1"}}},
        {"opening journals are not automatic",
         57,
         {"INSERT INTO journals (doc_no, doc_date, source_type, is_auto) VALUES ('1', 'd', 'opening', 1), ('2', 'd', 'sale', 1)"},
         {{"SELECT group_concat(is_auto, ',') FROM (SELECT is_auto FROM journals ORDER BY doc_no)", "0,1"}}},
    };
    for (const DataFixCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder f;
        LocalDatabase old(f.file("old.db"), {.separateConnection = true});
        testing::openForTest(old);
        testing::createOldCoreFile(old, c.version);
        for (const char* sql : c.setup) old.execute(sql);
        ensureSchema(old);
        for (const auto& [sql, value] : c.expected) EXPECT_EQ(text(old, sql), value) << sql;
    }
}

TEST_F(SchemaUpgradeTest, EInvoiceDeviceComesFromTheFirstCertificateBoundToADevice) {
    testing::createOldCoreFile(db, 50);
    addColumnIgnoringErrors(db, "zatca_certs", "device_id TEXT");  // present since 45
    db.execute("INSERT INTO zatca_certs (id, device_id) VALUES (3, ''), (5, 'DEV-B'), (4, 'DEV-A')");
    db.execute("INSERT INTO zatca_docs (invoice_id, uuid, icv) VALUES (1, 'u1', 1), (2, 'u2', 2)");
    ensureSchema(db);
    EXPECT_EQ(text(db, "SELECT group_concat(egs, ',') FROM zatca_docs"), "DEV-A,DEV-A");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_zatca_egs'"), 1);
}

TEST_F(SchemaUpgradeTest, ReturnDocumentsAreCappedAndTakeTheirSourceBuyer) {
    testing::createOldCoreFile(db, 58);
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, partner_id, net_total, paid_amount, buyer_name, buyer_phone) VALUES "
               "(1, 'S1', 'sale', 'd', 7, 100, 100, 'أحمد', '0500'),"
               "(2, 'R1', 'sale_return', 'd', 7, 100, 110, NULL, ''),"         // capped; takes the buyer
               "(3, 'R2', 'purchase_return', 'd', 7, 100, 100.004, NULL, NULL),"  // within half a halala: kept
               "(4, 'R3', 'sale_return', 'd', 8, 50, 0, NULL, NULL),"          // another partner: no buyer
               "(5, 'R4', 'sale_return', 'd', 7, 50, 0, NULL, NULL),"          // already reported: no buyer
               "(6, 'S2', 'sale', 'd', NULL, 10, 10, NULL, '0511'),"
               "(7, 'R5', 'sale_return', 'd', NULL, 10, 0, '', NULL),"          // both without partner: takes it
               "(8, 'R6', 'sale_return', 'd', 7, 50, 0, 'سعد', NULL)");        // has its own buyer: kept
    db.execute("UPDATE invoices SET source_doc_id = 1 WHERE id IN (2, 3, 4, 5, 8)");
    db.execute("UPDATE invoices SET source_doc_id = 6 WHERE id = 7");
    db.execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (5, 'u', 'reported_with_warnings')");
    ensureSchema(db);
    const Rows rows = db.query("SELECT id, paid_amount, COALESCE(buyer_name, '-') AS n, COALESCE(buyer_phone, '-') AS p "
                               "FROM invoices ORDER BY id");
    std::vector<std::string> got;
    for (const Row& r : rows) got.push_back(r.text("id") + ":" + r.text("paid_amount") + ":" + r.text("n") + ":" + r.text("p"));
    EXPECT_EQ(got, (std::vector<std::string>{"1:100.0:أحمد:0500", "2:100.0:أحمد:0500", "3:100.004:-:-", "4:0.0:-:-",
                                              "5:0.0:-:-", "6:10.0:-:0511", "7:0.0:-:0511", "8:0.0:سعد:-"}));
}

TEST_F(SchemaUpgradeTest, PartnersTakeTheCodeOfTheirOwnLedgerAccount) {
    testing::createOldCoreFile(db, 60);
    db.execute("INSERT INTO settings (k, v) VALUES ('acc.vendors', ' 22 ')");
    db.execute("INSERT INTO accounts (id, code, name) VALUES (1, '1211', 'a'), (2, '1212', 'b'), (3, '1213', 'c'), "
               "(4, '121', 'd'), (5, '2205', 'e'), (6, '2211', 'f'), (7, '1214', 'g'), (8, '1215', 'h'), (9, '1216', 'i')");
    db.execute("INSERT INTO partners (id, code, name, kind, account_id, is_retail) VALUES "
               "(1, 'C1', 'p', 'customer', 1, 0),"   // takes 1211
               "(2, 'C2', 'p', 'customer', 2, 0),"   // 1212 is already another partner's code: kept
               "(3, '1212', 'p', 'customer', 9, 0)," // takes 1216
               "(4, 'C4', 'p', 'both', 3, 0),"       // account shared with partner 5: kept
               "(5, 'C5', 'p', 'customer', 3, 0),"
               "(6, 'C6', 'p', 'customer', 4, 0),"   // the parent itself: kept
               "(7, 'V1', 'p', 'vendor', 5, 0),"     // under the vendors parent set to 22: takes 2205
               "(8, 'V2', 'p', 'vendor', 6, 1),"     // retail: kept
               "(9, 'C9', 'p', 'employee', 7, 0),"   // not a trading partner: kept
               "(10, 'C10', 'p', 'customer', NULL, 0)");
    ensureSchema(db);
    std::vector<std::string> codes;
    for (const Row& r : db.query("SELECT code FROM partners ORDER BY id")) codes.push_back(r.text("code"));
    // Partner 2 can take 1212 only once partner 3 has left it, which the second pass does.
    EXPECT_EQ(codes, (std::vector<std::string>{"1211", "1212", "1216", "C4", "C5", "C6", "2205", "V2", "C9", "C10"}));
}

TEST_F(SchemaUpgradeTest, TaxableCustomersAreFoundByTheirVatNumber) {
    testing::createOldCoreFile(db, 65);
    struct Case {
        const char* kind;
        int retail;
        const char* vat;
        int taxable;
    };
    const Case cases[] = {
        {"customer", 0, "300000000000003", 1}, {"both", 0, " 312345678901233 ", 1}, {"customer", 1, "300000000000003", 0},
        {"vendor", 0, "300000000000003", 0},   {"customer", 0, "3000000000A0003", 0}, {"customer", 0, "30000000000003", 0},
        {"customer", 0, "300000000000004", 0}, {"customer", 0, "", 0},
    };
    int id = 0;
    for (const Case& c : cases) {
        db.execute("INSERT INTO partners (id, code, name, kind, is_retail, tax_number) VALUES (?, ?, 'p', ?, ?, ?)",
                   {++id, "P" + std::to_string(id), c.kind, c.retail, c.vat});
    }
    ensureSchema(db);
    id = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(queryInt(db, "SELECT is_taxable FROM partners WHERE id = ?", {++id}), c.taxable) << c.kind << " " << c.vat;
    }
}

// Claims of an older file: the refused items of a partly accepted claim with a follow-up are marked as claimed
// again there (the latest follow-up not cancelled, at the claim's sendings then); a partly accepted claim
// without one, its accepted items and the claims of other states keep their items as they were.
TEST_F(SchemaUpgradeTest, RefusedItemsOfAClaimWithAFollowUpAreMarkedClaimedAgain) {
    ensureSchema(db);
    // Before the columns came.
    db.execute("ALTER TABLE claim_items DROP COLUMN claimed_again_in");
    db.execute("ALTER TABLE claim_items DROP COLUMN claimed_again_after");
    db.execute("UPDATE app_meta SET v = '27' WHERE k = 'clinic_schema_version'");
    db.execute("INSERT INTO claims (id, claim_no, patient_id, coverage_id, payer_id, status, resubmission, related_claim_id) VALUES "
               "(1, 'CL1', 1, 1, 1, 'partial', 2, NULL), (2, 'CL2', 1, 1, 1, 'accepted', 0, 1), (3, 'CL3', 1, 1, 1, 'cancelled', 0, 1), "
               "(4, 'CL4', 1, 1, 1, 'partial', 0, NULL), (5, 'CL5', 1, 1, 1, 'accepted', 0, NULL), (6, 'CL6', 1, 1, 1, 'draft', 0, 5)");
    db.execute("INSERT INTO claim_items (id, claim_id, seq, adjudication) VALUES (1, 1, 1, 'approved'), (2, 1, 2, 'rejected'), "
               "(3, 1, 3, 'rejected'), (4, 4, 1, 'rejected'), (5, 5, 1, 'rejected')");
    ensureSchema(db);
    std::string marks;
    for (const Row& r : db.query("SELECT id, claimed_again_in, claimed_again_after FROM claim_items ORDER BY id"))
        marks += r.text("id") + ":" + r.text("claimed_again_in") + "/" + r.text("claimed_again_after") + " ";
    EXPECT_EQ(marks, "1:/ 2:2/2 3:2/2 4:/ 5:/ ");
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
}

// Clinic services saved before their items posted to the services revenue account: the upgrade sends those
// still on the default sales account to 412, and leaves an account the user chose, a group's account, other
// items, and a chart whose 412 is not a posting account alone.
TEST_F(SchemaUpgradeTest, OlderClinicServicesPostToTheServicesRevenueAccount) {
    for (const bool leaf : {true, false}) {
        testing::TempFolder place;
        LocalDatabase old{place.file("clinic.db"), {.separateConnection = true}};
        testing::openForTest(old);
        testing::createOldCoreFile(old, 108);
        ensureClinicSchema(old);
        for (const auto& [id, code, parent] : std::vector<std::tuple<int, const char*, Value>>{
                 {1, "41", Value()}, {2, "411", Value(std::int64_t{1})}, {3, "412", Value(std::int64_t{1})}, {4, "419", Value(std::int64_t{1})}})
            old.execute("INSERT INTO accounts (id, code, name, parent_id) VALUES (?, ?, ?, ?)", {id, std::string(code), std::string(code), parent});
        if (!leaf) old.execute("INSERT INTO accounts (id, code, name, parent_id) VALUES (5, '4121', 'فرعي', 3)");
        old.execute("INSERT INTO item_groups (id, code, name, sales_account_id) VALUES (1, 'G', 'مجموعة', 4)");
        struct Case {
            int item;
            Value own;
            Value group;
            bool service;
            Value expected;
        };
        const Case cases[] = {
            {1, Value(), Value(), true, Value(std::int64_t{3})},         // no account of its own: the services revenue
            {2, Value(std::int64_t{2}), Value(), true, Value(std::int64_t{3})},        // the default sales account named on the item
            {3, Value(std::int64_t{4}), Value(), true, Value(std::int64_t{4})},        // an account the user chose stays
            {4, Value(), Value(std::int64_t{1}), true, Value()},         // its group names one: it posts there, untouched
            {5, Value(), Value(), false, Value()},         // not a clinic service
        };
        for (const Case& c : cases) {
            old.execute("INSERT INTO items (id, code, name, group_id, sales_account_id) VALUES (?, ?, 'x', ?, ?)",
                        {c.item, "I" + std::to_string(c.item), c.group, c.own});
            if (c.service)
                old.execute("INSERT INTO service_catalog (code, name, item_id) VALUES (?, 's', ?)", {"S" + std::to_string(c.item), c.item});
        }
        ensureSchema(old);
        for (const Case& c : cases) {
            const Value expected = leaf ? c.expected : (c.service && c.item <= 2 ? c.own : c.expected);
            EXPECT_EQ(text(old, "SELECT sales_account_id FROM items WHERE id = ?", {c.item}), expected.isNull() ? "" : expected.toText())
                << "item " << c.item << (leaf ? "" : " (412 has children)");
        }
    }
}

// --- module steps, on stand-in tables so they do not depend on the module schema ---------------------

std::vector<std::string> executedSql(const testing::UpgradeRecordingGateway& g) {
    std::vector<std::string> out;
    for (const auto& c : g.calls) {
        if (c.kind != "query") out.push_back(c.kind == "batch" ? "batch:" + std::to_string(c.statements) : c.sql);
    }
    return out;
}

TEST_F(SchemaUpgradeTest, HotelStepsAddTheirColumnsInOrder) {
    testing::UpgradeRecordingGateway g(db, false);
    upgradeHotelSchema(g, 1);
    EXPECT_EQ(executedSql(g), (std::vector<std::string>{
                                  "ALTER TABLE htl_gov_queue ADD COLUMN ref_date TEXT",
                                  "ALTER TABLE prop_leases ADD COLUMN deposit_paid REAL NOT NULL DEFAULT 0",
                                  "ALTER TABLE prop_rent_schedule ADD COLUMN services REAL NOT NULL DEFAULT 0",
                                  "ALTER TABLE prop_assoc_charges ADD COLUMN partner_id INTEGER",
                                  "ALTER TABLE htl_hk_tasks ADD COLUMN staff_id INTEGER",
                                  "ALTER TABLE prop_technicians ADD COLUMN staff_id INTEGER",
                              }));
    g.calls.clear();
    upgradeHotelSchema(g, 3);
    EXPECT_EQ(executedSql(g).size(), 2u);
}

TEST_F(SchemaUpgradeTest, TheOneDailyStatisticPerDateRuleIsAddedOnlyToAFileWithoutTwoOfADate) {
    const char* rule = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ux_htl_gov_queue_daily'";
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice);
        LocalDatabase file(folder.file(twice ? "twice.db" : "once.db"));
        testing::openForTest(file);
        file.execute("CREATE TABLE htl_gov_queue (id INTEGER PRIMARY KEY, target TEXT, event TEXT, ref_date TEXT)");
        file.execute("INSERT INTO htl_gov_queue (target, event, ref_date) VALUES ('tourism', 'daily', '2025-03-01'), "
                     "('shomoos', 'checkin', NULL), ('shomoos', 'checkin', NULL)");
        if (twice) file.execute("INSERT INTO htl_gov_queue (target, event, ref_date) VALUES ('tourism', 'daily', '2025-03-01')");
        upgradeHotelSchema(file, 5);
        EXPECT_EQ(queryInt(file, rule), twice ? 0 : 1);
    }
}

TEST_F(SchemaUpgradeTest, ModuleVersionOtherThanTheLatestIsRewritten) {
    ensureSchema(db);
    for (const char* stored : {"3", "8"}) {
        SCOPED_TRACE(stored);
        db.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES ('hotel_schema_version', ?)", {stored});
        ensureHotelSchema(db);
        EXPECT_EQ(readHotelSchemaVersion(db), kHotelSchemaVersion);
    }
    testing::UpgradeRecordingGateway g(db, false);
    ensureHotelSchema(g, kHotelSchemaVersion);  // current: nothing at all runs
    EXPECT_TRUE(g.calls.empty());
}

TEST_F(SchemaUpgradeTest, LeaseAndRequestCountersGoOnFromTheRowsAFileHolds) {
    ensureSchema(db);
    for (int i = 0; i < 3; ++i)
        db.execute("INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date) "
                   "VALUES (?, 1, 1, '2024-01-01', '2024-12-31')", {"L-2024-000" + std::to_string(i + 1)});
    db.execute("INSERT INTO prop_maint_requests (req_no, description) VALUES ('M-00001', 'تسرب')");
    db.execute("DELETE FROM sequences WHERE name IN ('prop_lease', 'prop_maint')");
    // A counter already ahead of the rows (numbers handed out and their rows removed) is never moved back.
    db.execute("INSERT INTO sequences (name, prefix, next_no) VALUES ('prop_maint', '', 9)");
    upgradeHotelSchema(db, 6);
    auto next = [&](const char* name) { return queryInt(db, "SELECT next_no FROM sequences WHERE name = ?", {name}); };
    EXPECT_EQ(next("prop_lease"), 4);
    EXPECT_EQ(next("prop_maint"), 9);
    upgradeHotelSchema(db, 6);  // a repeated step changes nothing
    EXPECT_EQ(next("prop_lease"), 4);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sequences WHERE name LIKE 'prop_%'"), 2);
}

TEST_F(SchemaUpgradeTest, ClinicStepsFromVersionSevenMoveLeadsToStages) {
    db.execute("CREATE TABLE leads (id INTEGER PRIMARY KEY, status TEXT, appointment_id INTEGER)");
    db.execute("CREATE TABLE appointments (id INTEGER PRIMARY KEY, status TEXT)");
    db.execute("INSERT INTO appointments (id, status) VALUES (1, 'arrived'), (2, 'booked')");
    db.execute("INSERT INTO leads (id, status, appointment_id) VALUES (1, 'contacted', NULL), (2, 'no_answer', NULL), "
               "(3, 'booked', 1), (4, 'booked', 2), (5, 'not_interested', NULL), (6, 'duplicate', NULL), (7, 'other', NULL)");
    // The rest of the module's tables as a version-7 file has them; the two above keep their older form.
    for (std::string_view st : clinicModuleSchemaStatements()) executeIgnoringErrors(db, st);
    testing::UpgradeRecordingGateway g(db, false);
    upgradeClinicSchema(g, 7);
    std::vector<std::string> stages;
    for (const Row& r : db.query("SELECT stage || ':' || COALESCE(lost_reason, '-') AS s FROM leads ORDER BY id")) {
        stages.push_back(r.text("s"));
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"contacted:-", "contacted:-", "visited:-", "booked:-", "lost:-",
                                                 "lost:duplicate", "new:-"}));
    auto sql = executedSql(g);
    // Step 28, the last, marks the items a follow-up claims again, after adding the columns that hold it;
    // step 27 before it indexes the claims by the claim they follow; step 26 before it links a claim to the
    // partly accepted one whose refused items it claims again; step 25 before it gives the patients' list the texts a search compares and then the two triggers that write
    // them; step 24 before it counts the corrected sendings of a refused claim; step 23 before it keeps when
    // the payer made each decision, on claims and prior authorisations; the steps before them are read below
    // without them.
    ASSERT_GE(sql.size(), 10u);
    EXPECT_EQ(sql.back().rfind("UPDATE claim_items SET claimed_again_in = ", 0), 0u) << sql.back();
    sql.pop_back();
    EXPECT_EQ(sql.back(), "ALTER TABLE claim_items ADD COLUMN claimed_again_after INTEGER");
    sql.pop_back();
    EXPECT_EQ(sql.back(), "ALTER TABLE claim_items ADD COLUMN claimed_again_in INTEGER");
    sql.pop_back();
    EXPECT_EQ(sql.back(), schema::kClaimsByFollowedClaimIndexSql);
    sql.pop_back();
    EXPECT_EQ(sql.back(), "ALTER TABLE claims ADD COLUMN related_claim_id INTEGER");
    sql.pop_back();
    EXPECT_EQ(sql.back(), "batch:2");
    sql.pop_back();
    EXPECT_EQ(sql.back(), "ALTER TABLE search_patients_pending ADD COLUMN texts TEXT");
    sql.pop_back();
    EXPECT_EQ(sql.back(), "ALTER TABLE claims ADD COLUMN resubmission INTEGER NOT NULL DEFAULT 0");
    sql.pop_back();
    EXPECT_EQ(sql[sql.size() - 2], "ALTER TABLE claims ADD COLUMN decided_at TEXT");
    EXPECT_EQ(sql.back(), "ALTER TABLE prior_auths ADD COLUMN decided_at TEXT");
    sql.resize(sql.size() - 2);
    // Version 7 is not run again; 8 and 9 end with their seed batches.
    EXPECT_EQ(std::count_if(sql.begin(), sql.end(), [](const std::string& s) { return s.find("bnpl_payments") != std::string::npos; }), 0);
    auto visited = std::find_if(sql.begin(), sql.end(), [](const std::string& s) { return s.find("stage = 'visited'") != std::string::npos; });
    ASSERT_NE(visited, sql.end());
    ASSERT_NE(visited + 1, sql.end());
    EXPECT_EQ(*(visited + 1), "batch:" + std::to_string(schema::crmSeedStatements().size()));
    // The later steps add indexes: step 13's visit queue index, then step 14's leads' mobile index and the task
    // key index, the file holding no two tasks of one key, then step 16's open admission indexes. Step 9's is
    // the last batch before step 22's, which ends the list (below).
    ASSERT_FALSE(sql.empty());
    const auto lastBatch = std::find_if(sql.rbegin() + 1, sql.rend(), [](const std::string& s) { return s.rfind("batch:", 0) == 0; });
    ASSERT_NE(lastBatch, sql.rend());
    EXPECT_EQ(*lastBatch, "batch:" + std::to_string(schema::crmContactIndexStatements().size()));
    EXPECT_NE(std::find(sql.begin(), sql.end(), std::string(schema::kVisitQueueIndexSql)), sql.end());
    // Step 16 adds the two open admission indexes; step 18 then the drug codes' GTIN index and, the file
    // holding no number twice, the prescription number index; step 19 the stock moves' expiry index; step 20
    // drops the samples' index that the one carrying the barcode replaces; step 22 adds the orders' kept
    // worklist state, fills it, then makes its index and triggers in one batch.
    ASSERT_GE(sql.size(), 11u);
    EXPECT_NE(sql[sql.size() - 11].find("ix_leads_mobile"), std::string::npos);
    EXPECT_EQ(sql[sql.size() - 10], schema::kCrmTaskKeyIndexSql);
    EXPECT_EQ(sql[sql.size() - 9], schema::kAdmittedPatientIndexSql);
    EXPECT_EQ(sql[sql.size() - 8], schema::kAdmittedBedIndexSql);
    EXPECT_EQ(sql[sql.size() - 7], schema::kDrugCodesGtinKeyIndexSql);
    EXPECT_EQ(sql[sql.size() - 6], schema::kExtPrescriptionNoIndexSql);
    EXPECT_EQ(sql[sql.size() - 5], schema::kStockMovesExpiryIndexSql);
    EXPECT_EQ(sql[sql.size() - 4], "DROP INDEX IF EXISTS ix_lab_samples_status");
    EXPECT_EQ(sql[sql.size() - 3], "ALTER TABLE visit_orders ADD COLUMN worklist_open INTEGER NOT NULL DEFAULT 0");
    EXPECT_EQ(sql[sql.size() - 2], schema::kOrderWorklistFillSql);
    EXPECT_EQ(sql.back(), "batch:" + std::to_string(schema::orderWorklistStatements().size()));

    g.calls.clear();
    upgradeClinicSchema(g, 1);  // step 2 first: the radiology templates
    ASSERT_FALSE(g.calls.empty());
    EXPECT_EQ(executedSql(g).front(), "batch:" + std::to_string(schema::radiologyTemplateSeed().size()));
    EXPECT_EQ(executedSql(g)[1], "ALTER TABLE bnpl_payments ADD COLUMN invoice_id INTEGER");
}

TEST(HrSeedListsTest, SettingsComeFirstAndOnlyWhenAsked) {
    const auto hr = hrSeedStatements(true);
    const auto leave = hrLeaveTypeSeedStatements(true);
    EXPECT_EQ(hr.size(), 7u + 4u + 2u);
    EXPECT_EQ(hrSeedStatements(false).size(), 6u);
    EXPECT_EQ(leave.size(), 6u + 11u + 3u);
    EXPECT_EQ(hrLeaveTypeSeedStatements(false).size(), 14u);
    EXPECT_EQ(hr.front().args, (Args{"hr.month_basis", "30"}));
    EXPECT_EQ(hr[6].args, (Args{"acc.employees", ""}));
    EXPECT_EQ(hr[7].args, (Args{"BASIC", "الراتب الأساسي", "Basic salary", 1, "basic", 1}));
    EXPECT_EQ(hr.back().args, (Args{"hr_contract"}));
    EXPECT_EQ(leave[6].args, (Args{"ANNUAL", "الإجازة السنوية", "Annual leave", "annual", 21, 1.0}));
    EXPECT_EQ(leave.back().sql, "INSERT OR IGNORE INTO sequences (name, prefix, next_no) VALUES (?, '', 1)");
    EXPECT_EQ(leave.back().args, (Args{"hr_run"}));
}

// --- remote gateways: each list travels as one batch, a current file costs one query -------------------

TEST_F(SchemaUpgradeTest, RemoteNewDatabaseGetsTheCoreListAsOneBatch) {
    testing::UpgradeRecordingGateway remote(db, true);
    ensureSchema(remote);
    ASSERT_FALSE(remote.calls.empty());
    EXPECT_EQ(remote.calls.front().kind, "query");
    EXPECT_NE(remote.calls.front().sql.find("hotel_schema_version"), std::string::npos);  // the three versions at once
    ASSERT_FALSE(remote.batches.empty());
    const auto& core = coreSchemaStatements();
    ASSERT_EQ(remote.batches.front().size(), core.size());
    for (std::size_t i = 0; i < core.size(); ++i) {
        EXPECT_EQ(remote.batches.front()[i].sql, core[i]);
        EXPECT_TRUE(remote.batches.front()[i].args.empty());
    }
    for (const auto& call : remote.calls) {
        if (call.kind == "execute") {
            EXPECT_EQ(call.sql.find("CREATE TABLE"), std::string::npos) << call.sql;
        }
    }
    // The module lists go as one batch each as well.
    ASSERT_GE(remote.batches.size(), 3u);
    EXPECT_EQ(remote.batches[1].size(), hotelModuleSchemaStatements().size());
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    EXPECT_EQ(testing::columnSets(db, coreTables()), testing::columnSets(fresh, coreTables()));
}

TEST_F(SchemaUpgradeTest, RemoteCurrentDatabaseCostsOneQuery) {
    ensureSchema(db);
    db.execute("INSERT OR REPLACE INTO app_meta (k, v) VALUES ('hotel_schema_version', ?), ('clinic_schema_version', ?)",
               {std::to_string(kHotelSchemaVersion), std::to_string(kClinicSchemaVersion)});
    testing::UpgradeRecordingGateway remote(db, true);
    int upgrades = 0;
    ensureSchema(remote, [&] { ++upgrades; });
    ASSERT_EQ(remote.calls.size(), 1u);
    EXPECT_EQ(remote.calls.front().kind, "query");
    EXPECT_EQ(upgrades, 0);
}

TEST_F(SchemaUpgradeTest, RemoteOlderDatabaseAnnouncesTheUpgradeOnceBeforeTheBatch) {
    testing::createOldCoreFile(db, 66);
    testing::UpgradeRecordingGateway remote(db, true);
    std::vector<std::size_t> callsSeenAtUpgrade;
    ensureSchema(remote, [&] { callsSeenAtUpgrade.push_back(remote.count("batch")); });
    EXPECT_EQ(callsSeenAtUpgrade, std::vector<std::size_t>{0});
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM pragma_table_info('items') WHERE name IN ('shelf', 'drawer')"), 2);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
}

TEST_F(SchemaUpgradeTest, LocalGatewayRunsTheStatementsOneByOne) {
    testing::UpgradeRecordingGateway local(db, false);
    ensureSchema(local);
    for (const auto& batch : local.batches) {
        for (const auto& st : batch) EXPECT_EQ(st.sql.find("CREATE TABLE"), std::string::npos) << st.sql;
    }
    std::size_t creates = 0;
    for (const auto& call : local.calls) creates += call.kind == "execute" && call.sql.find("CREATE TABLE IF NOT EXISTS") == 0;
    std::size_t listed = 0;
    for (const auto* list : {&coreSchemaStatements(), &hotelModuleSchemaStatements(), &clinicModuleSchemaStatements()}) {
        for (std::string_view sql : *list) listed += sql.find("CREATE TABLE IF NOT EXISTS") == 0;
    }
    EXPECT_EQ(creates, listed);
    EXPECT_GE(creates, coreTables().size());
}

TEST_F(SchemaUpgradeTest, FailingTableStatementStopsTheSchemaAndLeavesTheVersionUnwritten) {
    // A view in the place of a table makes its CREATE TABLE IF NOT EXISTS a no-op but the index on it fails.
    db.execute("CREATE VIEW print_templates AS SELECT 1 AS kind, 0 AS is_default");
    EXPECT_THROW(ensureSchema(db), DbException);
    EXPECT_EQ(readSchemaVersion(db), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'users'"), 0);  // earlier ones undone too
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'media_files'"), 0);

    testing::TempFolder f;
    LocalDatabase other(f.file("remote.db"), {.separateConnection = true});
    testing::openForTest(other);
    other.execute("CREATE VIEW print_templates AS SELECT 1 AS kind, 0 AS is_default");
    testing::UpgradeRecordingGateway remote(other, true);
    EXPECT_THROW(ensureSchema(remote), DbException);
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'users'"), 0);  // the batch is all or nothing
}

// A clinic file from before the claims' indexes gains them: a listed partly accepted claim reads its refused
// items and its follow-up claim by index. A new file has the same indexes, the follow-up's from the seed.
TEST_F(SchemaUpgradeTest, AnOlderClinicFileGainsTheClaimsIndexes) {
    const char* names = "'ix_claim_items_claim', 'ix_claim_diagnoses_claim', 'ix_claims_by_status', 'ix_claims_related'";
    const auto present = [&](DataGateway& g) {
        return queryInt(g, std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN (") + names + ")");
    };
    EXPECT_EQ(present(fresh), 4);
    ensureSchema(db);
    for (const char* sql : {"DROP INDEX ix_claim_items_claim", "DROP INDEX ix_claim_diagnoses_claim", "DROP INDEX ix_claims_by_status",
                            "DROP INDEX ix_claims_related"})
        db.execute(sql);
    // Before the follow-up's column came.
    db.execute("UPDATE app_meta SET v = '25' WHERE k = 'clinic_schema_version'");
    ensureSchema(db);
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
    EXPECT_EQ(present(db), 4);
    EXPECT_EQ(testing::indexNames(db), testing::indexNames(fresh));
    std::string plan;
    for (const Row& r : db.query("EXPLAIN QUERY PLAN SELECT c.id, (SELECT COUNT(*) FROM claim_items i WHERE i.claim_id = c.id AND "
                                 "i.adjudication = 'rejected'), (SELECT f.claim_no FROM claims f WHERE f.related_claim_id = c.id "
                                 "ORDER BY f.id DESC LIMIT 1) FROM claims c WHERE c.status = 'partial' ORDER BY c.id DESC LIMIT 1000"))
        plan += r.text("detail") + "\n";
    EXPECT_NE(plan.find("SEARCH i USING INDEX ix_claim_items_claim"), std::string::npos) << plan;
    EXPECT_NE(plan.find("SEARCH f USING INDEX ix_claims_related"), std::string::npos) << plan;
    EXPECT_NE(plan.find("INDEX ix_claims_by_status (status=?)"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

// A file whose statistics were gathered in its first days (an upgrade step ran ANALYZE on a few rows) says a
// journal is one row for ever after, and the ledger totals' fill then walked every journal for each line.
// The upgrade drops those statistics; the fill reads each line's journal by its key, and opening the file
// again changes nothing.
TEST_F(SchemaUpgradeTest, AnOlderFilesStatisticsOfItsFirstDaysAreDropped) {
    ensureSchema(db);
    const std::int64_t journal =
        db.execute("INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('J-1', '2025-01-05', 'manual')");
    db.execute("INSERT INTO accounts (code, name) VALUES ('1', 'الأصول')");
    db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, 1, 10, 0)", {journal});
    db.execute("ANALYZE");
    db.execute("ANALYZE sqlite_schema");
    const auto walks = [&] {
        testing::PlanRecordingGateway recorder(db);
        rebuildLedgerTotals(recorder);
        return recorder.nestedTableWalks(db, {});
    };
    ASSERT_FALSE(walks().empty()) << "the statistics of a few rows make the fill walk the journals";
    db.execute("UPDATE app_meta SET v = ? WHERE k = 'schema_version'", {std::to_string(kNoStoredStatisticsStep - 1)});
    ensureSchema(db);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'sqlite\\_stat%' ESCAPE '\\'"), 0);
    EXPECT_EQ(walks(), std::vector<std::string>{});
    EXPECT_EQ(queryInt(db, "SELECT SUM(debit) FROM _ledger_totals"), 1000);
    const std::string before = testing::dumpSchemaAndMeta(db);
    ensureSchema(db);
    EXPECT_EQ(testing::dumpSchemaAndMeta(db), before);
}

}  // namespace
}  // namespace tesvar
