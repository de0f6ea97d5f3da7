#include <gtest/gtest.h>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "database/tests/schema_test_support.h"

namespace tesvar {
namespace {

// The whole company schema on a new file: every module's tables are there from the first day.
TEST(CompanySchema, NewFileHoldsEveryTableIndexAndTheTrigger) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    db.execute("PRAGMA synchronous = OFF");
    ensureSchema(db);
    const auto count = [&](const char* type) {
        return queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", {type});
    };
    // The tables of the lists, and the item, partner, document, patient and pilgrim searches' text indexes, each with
    // the five tables SQLite keeps for it, the partners' and the documents' trigram lists, the ledger totals and the
    // sales kept per item, the documents each item appears in, and the documents' rate groups.
    EXPECT_EQ(count("table"), 276);
    // The open orders' index, the accounts by parent and code length, the journal lines whose date is no plain
    // day, the ledger totals by account, the employees by code number and the claims' items, diagnoses,
    // statuses and follow-ups among them, the 90 of the columns that hold a document's id, and the waiting
    // documents whose listed text holds a character beyond ASCII.
    EXPECT_EQ(count("index"), 352);
    // Seven of them keep the ledger totals, seven the sales per item, twelve the documents each item appears
    // in, twelve the orders' worklist state, two the texts the patients' list keeps and two those the documents'
    // list keeps.
    EXPECT_EQ(count("trigger"), 61);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN ('tg_items_keep_traced', "
                           "'tg_search_items_insert', 'tg_search_items_update', 'tg_search_items_delete', 'tg_search_partners_insert', "
                           "'tg_search_partners_update', 'tg_search_partners_delete', 'tg_search_invoices_insert', "
                           "'tg_search_invoices_update', 'tg_search_invoices_delete', 'tg_search_patients_insert', "
                           "'tg_search_patients_update', 'tg_search_patients_delete', 'tg_search_pilgrims_insert', "
                           "'tg_search_pilgrims_update', 'tg_search_pilgrims_delete')"), 16);
    EXPECT_EQ(queryScalar(db, "SELECT v FROM app_meta WHERE k = 'schema_version'")->toText(), std::to_string(kCoreSchemaVersion));
    EXPECT_EQ(queryScalar(db, "SELECT v FROM app_meta WHERE k = 'hotel_schema_version'")->toText(), std::to_string(kHotelSchemaVersion));
    EXPECT_EQ(queryScalar(db, "SELECT v FROM app_meta WHERE k = 'clinic_schema_version'")->toText(), std::to_string(kClinicSchemaVersion));
    // Every table but the twenty keyed otherwise has `id INTEGER PRIMARY KEY` first.
    EXPECT_EQ(idKeyedTables().size(), 217u);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM htl_trx_codes"), 14);
}

TEST(CompanySchema, UpToDateLocalFileOnlyReadsItsVersions) {
    testing::TempFolder folder;
    LocalDatabase db(folder.file("company.db"));
    db.open();
    db.execute("PRAGMA synchronous = OFF");
    ensureSchema(db);
    testing::UpgradeRecordingGateway recorder(db, false);
    bool announced = false;
    ensureSchema(recorder, [&] { announced = true; });
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].kind, "query");
    EXPECT_NE(recorder.calls[0].sql.find("hotel_schema_version"), std::string::npos);
    EXPECT_FALSE(announced);
}

}  // namespace
}  // namespace tesvar
