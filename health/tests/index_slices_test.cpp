// The text indexes' lists worked off in slices: a search while a list is long still finds every row the
// index has not yet taken in (and not a row by a name it no longer has), and two computers working the same
// list at once, on one shared file or through the data server, take in every row once.

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "company/opening/text_index_upkeep.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/schema/text_indexes.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/synced_devices.h"
#include "health/clinic/patient_store.h"
#include "health/testing/health_fixture.h"
#include "inventory/catalogue/item_service.h"
#include "trade/doclist/documents_list.h"
#include "trade/partners/partner_service.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

// More rows than the few slices of the searches below take, so part of each list is still waiting when they read.
constexpr int kWaiting = 3 * kTextIndexSliceRows + 500;

std::int64_t listed(DataGateway& db, const std::string& list) {
    return queryInt(db, "SELECT COUNT(*) FROM " + list);
}

void addWaitingRows(DataGateway& db) {
    const std::string numbers = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                                std::to_string(kWaiting) + ") ";
    db.execute(numbers + "INSERT INTO patients (id, file_no, name) SELECT x, 'F' || x, 'وافد رقم ' || x FROM n");
    db.execute(numbers + "INSERT INTO items (code, name) SELECT 'W' || x, 'صنف وارد ' || x FROM n");
    db.execute(numbers + "INSERT INTO partners (code, name, kind) SELECT 'C' || x, 'عميل وارد ' || x, 'customer' FROM n");
    db.execute(numbers + "INSERT INTO invoices (kind, doc_no, doc_date, buyer_name) "
                         "SELECT 'sale', 'WS-' || x, '2025-06-02', 'مشتري وارد ' || x FROM n");
}

TEST(TextIndexSlices, ASearchFindsWhatTheIndexHasNotYetTakenIn) {
    testing::HealthCompany file;
    DataGateway& db = file.db();
    // A patient the index knows by a name he has since lost; his id comes after every waiting row's, so the
    // slices in key order reach him last.
    db.execute("INSERT INTO patients (id, file_no, name) VALUES (90000, 'OLD-1', 'مريض باسم قديم')");
    catchUpTextIndexes(db);
    addWaitingRows(db);
    db.execute("UPDATE patients SET name = 'مريض باسم جديد' WHERE id = 90000");
    const std::string last = std::to_string(kWaiting);

    PatientStore patients(file.context());
    EXPECT_EQ(patients.searchPatients("وافد رقم " + last, 20).size(), 1u);
    EXPECT_EQ(listed(db, "search_patients_pending"), kWaiting + 1 - kTextIndexSliceRows) << "the search took one slice";
    EXPECT_EQ(patients.searchPatients("مريض باسم جديد", 20).size(), 1u) << "a renamed file is found by its new name";
    EXPECT_TRUE(patients.searchPatients("مريض باسم قديم", 20).empty()) << "and not by the name the index still holds";

    InventoryContext inventory;
    inventory.ledger = file.context().ledgerContext();
    EXPECT_EQ(ItemService(&db, inventory).searchItems({.text = "صنف وارد " + last}).size(), 1u);
    EXPECT_EQ(PartnerService(&db, inventory.ledger).searchPartners("customer", "عميل وارد " + last).size(), 1u);
    for (const std::string& text : {"WS-" + last, "مشتري وارد " + last}) {
        const Rows found = loadDocumentListPage(db, DataScopes{}, "sale", "", "", text, "all", 50, 0);
        EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](const Row& r) { return r.text("doc_no") == "WS-" + last; }), 1)
            << text;
    }
    for (const char* list : {"search_items_pending", "search_partners_pending", "search_invoices_pending"})
        EXPECT_GT(listed(db, list), 0) << list << ": still waiting while the searches found its rows";

    // Worked off to the end, the same searches give the same files.
    catchUpTextIndexes(db);
    EXPECT_EQ(listed(db, "search_patients_pending"), 0);
    EXPECT_EQ(patients.searchPatients("وافد رقم " + last, 20).size(), 1u);
    EXPECT_EQ(patients.searchPatients("مريض باسم جديد", 20).size(), 1u);
    EXPECT_TRUE(patients.searchPatients("مريض باسم قديم", 20).empty());
}

// While the program's background work takes in a long list, a search leaves the list to it: it takes no slice
// of its own (which would only wait for the connection the background needs) and still finds every waiting
// row by what it now holds. The searches run inside a transaction of this thread, so the background, started
// by the first of them, waits for the connection until they have all answered.
TEST(TextIndexSlices, ASearchWhileTheBackgroundWorksTakesNoSliceAndFindsTheWaitingRows) {
    testing::HealthCompany file;
    auto gateway = std::make_shared<LocalDatabase>(file.path());  // the file's own connection, as the program holds it
    gateway->open();
    DataGateway& db = *gateway;
    db.execute("INSERT INTO patients (id, file_no, name) VALUES (90000, 'OLD-1', 'مريض باسم قديم')");
    catchUpTextIndexes(db);
    addWaitingRows(db);
    db.execute("UPDATE patients SET name = 'مريض باسم جديد' WHERE id = 90000");
    db.execute("INSERT INTO patients (id, file_no, name, name_en, mobile) VALUES (95000, 'W-1', 'زائر', 'Waiting Visitor', '0599887766')");
    watchTextIndexes(gateway);
    HealthContext context = file.context();
    context.gateway = gateway;
    PatientStore patients(context);
    const std::string last = "وافد رقم " + std::to_string(kWaiting);

    db.transaction([&] {
        EXPECT_EQ(patients.searchPatients(last, 20).size(), 1u);
        ASSERT_TRUE(textIndexUpkeepRuns(db)) << "the search that found the list long started the background work";
        const std::int64_t waiting = listed(db, "search_patients_pending");
        EXPECT_EQ(waiting, kWaiting + 2 - kTextIndexSliceRows) << "the first search took its slice";
        // Arabic and digits (no letter case), and Latin letters in another case than the file's.
        for (const std::string& text : {last, std::string("وافد رقم 1"), std::string("مريض باسم جديد"), std::string("زائر"),
                                        std::string("99887"), std::string("waiting VISITOR")})
            EXPECT_FALSE(patients.searchPatients(text, 20).empty()) << text;
        EXPECT_EQ(patients.searchPatients("وافد رقم 35", 200).size(), 12u) << "35 and 350 to 359, and 3500";
        EXPECT_TRUE(patients.searchPatients("مريض باسم قديم", 20).empty()) << "not by the name the index still holds";
        EXPECT_EQ(listed(db, "search_patients_pending"), waiting) << "no slice of their own while the background works";
        EXPECT_FALSE(textIndexUpkeepRuns(file.db())) << "told only for the watched gateway";
    });

    WorkerPool::shared().waitIdle();
    EXPECT_FALSE(textIndexUpkeepRuns(db));
    EXPECT_EQ(listed(db, "search_patients_pending"), 0) << "the background took the rest in";
    EXPECT_EQ(patients.searchPatients(last, 20).size(), 1u);
    EXPECT_TRUE(patients.searchPatients("مريض باسم قديم", 20).empty());
}

// A search while the index is behind gives the files, order and page it gives once the index has caught up:
// the waiting files are compared by the texts their list keeps (or by their own rows, for one listed without
// a text), a renamed file by its new name only, a removed or inactive one not at all. The searches leave the
// list to the background, as while the program's background work runs, so every one reads it long.
TEST(TextIndexSlices, ASearchWhileTheIndexIsBehindFindsWhatItFindsOnceCaughtUp) {
    testing::HealthCompany file;
    DataGateway& db = file.db();
    db.execute("INSERT INTO patients (id, file_no, name, name_en, mobile) VALUES "
               "(90000, 'OLD-1', 'مريض باسم قديم', 'Old Name', '0501112233'), "
               "(90001, 'OLD-2', 'وافد رقم قديم', NULL, '0509998877')");
    catchUpTextIndexes(db);
    addWaitingRows(db);
    db.execute("UPDATE patients SET name = 'مريض باسم جديد', name_en = 'New Name' WHERE id = 90000");
    db.execute("INSERT INTO patients (id, file_no, name, name_en, mobile, is_active) VALUES "
               "(95000, 'W-1', 'زائر', 'Waiting Visitor', '0599887766', 1), (96000, 'W-2', 'ضيف بلا نص', NULL, '0511', 1), "
               "(97000, 'W-3', 'راحل وافد', NULL, NULL, 1), (98000, 'W-4', 'غائب وافد', NULL, NULL, 0)");
    db.execute("UPDATE search_patients_pending SET texts = NULL WHERE patient_id = 96000");  // listed before texts were kept
    db.execute("DELETE FROM patients WHERE id = 97000");

    const std::pair<std::string, int> cases[] = {
        {"وافد رقم 35", 200}, {"وافد رقم", 20},  {"وافد", 7},          {"رقم 1", 50},     {"مريض باسم", 20},
        {"باسم قديم", 20},    {"Name", 20},      {"waiting VISITOR", 20}, {"99887", 20},   {"0511", 20},
        {"بلا نص", 20},       {"راحل", 20},      {"غائب", 20},          {"F12", 20},       {"W-2", 20},
    };
    PatientStore patients(file.context());
    auto searched = [&](const std::string& text, int limit) {
        std::vector<std::int64_t> ids;
        for (const Patient& p : patients.searchPatients(text, limit)) ids.push_back(*p.id);
        return ids;
    };
    std::vector<std::vector<std::int64_t>> behind;
    setTextIndexUpkeepCheck([](const DataGateway&) { return true; });
    for (const auto& [text, limit] : cases) behind.push_back(searched(text, limit));
    setTextIndexUpkeepCheck([](const DataGateway& gateway) { return textIndexUpkeepRuns(gateway); });
    EXPECT_EQ(listed(db, "search_patients_pending"), kWaiting + 5) << "no search took a slice";

    catchUpTextIndexes(db);
    ASSERT_EQ(listed(db, "search_patients_pending"), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(behind[i], searched(cases[i].first, cases[i].second)) << cases[i].first;
    EXPECT_EQ(behind[0].size(), 12u) << "35 and 350 to 359, and 3500";
    EXPECT_EQ(behind[2].size(), 7u) << "a page of a word most files hold";
    EXPECT_EQ(behind[5], (std::vector<std::int64_t>{})) << "not by the name the index held";
    EXPECT_EQ(behind[6], (std::vector<std::int64_t>{90000})) << "by the English name it has now";
    EXPECT_EQ(behind[10], (std::vector<std::int64_t>{96000})) << "listed without a text, compared by its row";
    EXPECT_TRUE(behind[11].empty() && behind[12].empty()) << "neither a removed nor an inactive file";

    // A copy whose list keeps no texts (made before they were kept) compares the listed files by their rows.
    for (const char* sql : {"DROP TRIGGER tg_search_patients_texts_insert", "DROP TRIGGER tg_search_patients_texts_update",
                            "DROP TABLE search_patients_pending",
                            "CREATE TABLE search_patients_pending (patient_id INTEGER PRIMARY KEY)",
                            "INSERT INTO patients (id, file_no, name) VALUES (99000, 'W-5', 'وافد رقم أخير')"})
        db.execute(sql);
    EXPECT_EQ(searched("رقم أخير", 20), (std::vector<std::int64_t>{99000}));
}

// An older file as the data server's company database: the program's upgrade sent to it gives its list the
// texts and the triggers there, a file saved through a device is listed with its text, and a search on the
// device finds it and the one listed before the upgrade while both wait.
TEST(TextIndexSlices, AnOlderFileOnTheDataServerListsTextsFromItsUpgradeOn) {
    testing::HealthCompany file;
    LocalDatabase& db = file.db();
    for (const char* sql : {"DROP TRIGGER tg_search_patients_texts_insert", "DROP TRIGGER tg_search_patients_texts_update",
                            "DROP TABLE search_patients_pending",
                            "CREATE TABLE search_patients_pending (patient_id INTEGER PRIMARY KEY)",
                            "INSERT INTO patients (id, file_no, name) VALUES (500, 'W-1', 'سارة قبل الترقية')",
                            "UPDATE app_meta SET v = '24' WHERE k = 'clinic_schema_version'"})
        db.execute(sql);
    const HealthContext base = file.context();
    db.close();

    testing::SyncedDevices devices(file.path());
    ServerDatabase& server = *devices.direct;
    ensureSchema(server);
    EXPECT_EQ(readClinicSchemaVersion(server), kClinicSchemaVersion);
    HealthContext context = base;
    context.gateway = devices.device(1);
    PatientStore patients(context);
    Patient saved;
    saved.name = "نورة بعد الترقية";
    saved.mobile = "0512345678";
    patients.savePatient(saved);
    EXPECT_EQ(queryScalar(server, "SELECT texts FROM search_patients_pending WHERE patient_id = ?", {*saved.id})->toText(),
              "نورة بعد الترقية\n" + saved.englishName.value_or("") + "\n0512345678");
    EXPECT_TRUE(queryScalar(server, "SELECT texts FROM search_patients_pending WHERE patient_id = 500")->isNull());

    setTextIndexUpkeepCheck([](const DataGateway&) { return true; });
    const std::size_t before = patients.searchPatients("قبل الترقية", 20).size(), after = patients.searchPatients("بعد الترقية", 20).size();
    setTextIndexUpkeepCheck([](const DataGateway& gateway) { return textIndexUpkeepRuns(gateway); });
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(after, 1u);
    EXPECT_EQ(listed(server, "search_patients_pending"), 2) << "both still waiting when found";
}

// Which texts the waiting files may be compared with by where the text occurs: only those whose letters have
// no case, so LIKE's folding of Latin letters could not have matched more.
TEST(TextIndexSlices, OnlyATextWithoutLetterCaseIsComparedByOccurrence) {
    const std::pair<const char*, bool> cases[] = {
        {"محمد الحربي", true}, {"0555 12-3", true}, {"١٢٣٤", true}, {"%_\\", true}, {"ﻻ", true},
        {"Ali", false},        {"محمد a", false},   {"É", false},   {"Ж", false},      {"\xD8", false},
    };
    for (const auto& [text, caseless] : cases) EXPECT_EQ(patientTextHasNoCase(text), caseless) << text;
}

TEST(TextIndexSlices, ASliceTakesInAtMostItsRows) {
    testing::HealthCompany file;
    DataGateway& db = file.db();
    addWaitingRows(db);
    EXPECT_EQ(catchUpTextIndexSlice(db, TextIndex::patients, 600), TextIndexState::behind);
    EXPECT_EQ(listed(db, "search_patients_pending"), kWaiting - 600);
    EXPECT_EQ(listed(db, "search_patients"), 600);
    EXPECT_EQ(catchUpTextIndexSlice(db, TextIndex::patients, kWaiting), TextIndexState::current);
    EXPECT_EQ(listed(db, "search_patients"), kWaiting);
    EXPECT_EQ(catchUpTextIndexSlice(db, TextIndex::patients, 600), TextIndexState::current);
}

// Works one list off through `db` in slices of 50 until it is empty; the last state it saw.
TextIndexState workOff(DataGateway& db, std::latch& start) {
    start.arrive_and_wait();
    TextIndexState state = TextIndexState::behind;
    while (state == TextIndexState::behind) state = catchUpTextIndexSlice(db, TextIndex::patients, 50);
    return state;
}

// Every patient of the file is in the index once, and nothing is left on the list.
void expectEveryPatientOnce(DataGateway& db) {
    EXPECT_EQ(listed(db, "search_patients_pending"), 0);
    EXPECT_EQ(listed(db, "search_patients"), listed(db, "patients"));
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM patients WHERE id NOT IN (SELECT rowid FROM search_patients)"), 0);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_patients WHERE search_patients MATCH '\"وافد رقم 77\"'"), 11)
        << "77 and 770 to 779";
}

TEST(TextIndexSlices, TwoComputersOnOneSharedFileTakeInEveryRowOnce) {
    testing::HealthCompany file;
    addWaitingRows(file.db());
    LocalDatabase first(file.path()), second(file.path());
    first.open();
    second.open();
    std::latch start(2);
    TextIndexState a{}, b{};
    std::thread one([&] { a = workOff(first, start); });
    std::thread two([&] { b = workOff(second, start); });
    one.join();
    two.join();
    EXPECT_EQ(a, TextIndexState::current);
    EXPECT_EQ(b, TextIndexState::current);
    expectEveryPatientOnce(file.db());
}

TEST(TextIndexSlices, TwoDevicesThroughTheDataServerTakeInEveryRowOnce) {
    testing::HealthCompany file;
    addWaitingRows(file.db());
    file.db().close();
    testing::SyncedDevices devices(file.path());
    const std::shared_ptr<SyncedDatabase> a = devices.device(1), b = devices.device(2);
    std::latch start(2);
    TextIndexState stateA{}, stateB{};
    std::thread one([&] { stateA = workOff(*a, start); });
    std::thread two([&] { stateB = workOff(*b, start); });
    one.join();
    two.join();
    EXPECT_EQ(stateA, TextIndexState::current);
    EXPECT_EQ(stateB, TextIndexState::current);
    expectEveryPatientOnce(*devices.direct);
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts"), 0) << devices.conflicts();
    // A search on either device reads the server's index, now whole.
    for (const auto& device : {a, b}) {
        HealthContext context = file.context();
        context.gateway = device;
        EXPECT_EQ(PatientStore(context).searchPatients("وافد رقم " + std::to_string(kWaiting), 20).size(), 1u);
    }
}

}  // namespace
}  // namespace tesvar
