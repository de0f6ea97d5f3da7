// Wasfaty prescriptions in the company file and through two devices on the data server: saving by number
// (trimmed, reopened, refused once dispensed, one row per number on every device), mapping drugs to items
// literally, importing from the fake platform, the dispense's status flow with and without the link, the
// Wasfaty partner made once, and the link's settings saved by the set-up right and audited by host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "access/settings/settings_store.h"
#include "core/net/http_client.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/wasfaty_service.h"
#include "health/testing/fake_wasfaty.h"
#include "health/testing/health_fixture.h"
#include "health/tests/server_device_pair.h"

namespace tesvar {
namespace {

using json = nlohmann::ordered_json;
using testing::FakeWasfaty;

// The default identity has spaces around it on purpose, so each save that uses it also passes
// through the trimming. The single drug has no code and no item id, as when someone types it by
// hand.
WasfatyPrescription typedPrescription(std::string number, std::string nationalId = " 1012345678 ") {
    WasfatyPrescription p;
    p.extNo = std::move(number);
    p.idNo = std::move(nationalId);
    p.patientName = "سارة";
    p.drugs = {{"Panadol 500", std::nullopt, 2, "1x3", std::nullopt}};
    return p;
}

// Turns a refusal into its bare message, so that a test can compare it on one line. A call that
// goes through gives "no failure", which matches none of the expected texts, and an exception of
// another type passes on and fails the test.
std::string stateFailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const StateFailure& e) {
        return e.message();
    }
    return "no failure";
}

struct WasfatyFile {
    testing::HealthCompany file;
    std::vector<std::string> audit;
    // The clock is fixed so that the date written to created_at can be compared.
    WasfatyFile() { file.setNow("2026-06-15 10:00:00"); }
    // Called without rights, the context may save the link's settings; given a set that holds only
    // clinic.pharmacy, it is refused. The audit callback keeps a pointer to this object, so a
    // service made from the context must not be used after the WasfatyFile is gone.
    HealthContext context(std::optional<std::set<std::string>> rights = std::nullopt) {
        HealthContext c = file.context(std::move(rights));
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>, std::string_view details) {
            // The views are copied into strings because they need not outlive the call. The record
            // id is left out, so an entry reads as action, entity and details with a space
            // between.
            audit.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
        };
        return c;
    }
    WasfatyService service(SettingsStore* store = nullptr) { return WasfatyService(context(), store); }
    // Expects the row to exist: an unknown id gives no value to read the text from.
    std::string status(std::int64_t id) { return queryScalar(file.db(), "SELECT status FROM ext_prescriptions WHERE id = ?", {id})->toText(); }
};

TEST(WasfatyService, SavingByNumberTrimsReopensAndRefusesOnceDispensed) {
    WasfatyFile f;
    const WasfatyService service = f.service();
    const auto id = service.saveWasfatyPrescription(typedPrescription("  RX-1 "), 1);
    const Row row = f.file.db().query("SELECT * FROM ext_prescriptions WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("source") + "|" + row.text("ext_no") + "|" + row.text("id_no") + "|" + row.text("status") + "|" + row.text("user_id"),
              "wasfaty|RX-1|1012345678|open|1");
    EXPECT_EQ(row.text("payload"), R"([{"drug":"Panadol 500","sfda_code":null,"qty":2.0,"dose":"1x3","item_id":null}])");
    EXPECT_EQ(row.text("created_at").substr(0, 10), "2026-06-15");

    struct Step {
        const char* label;
        std::string statusBefore;  // set on the row before saving again
        std::string failure;       // "" when the save goes through
    };
    // The steps share one row, but each sets its own starting status first, so their order does
    // not matter. An unconfirmed row is refused with the same text as a dispensed one, since its
    // dispense has already been recorded and only the report is outstanding.
    const std::vector<Step> steps = {
        {"open again: updated", "open", ""},
        {"cancelled: reopened", "cancelled", ""},
        {"unconfirmed: refused", "unconfirmed", "الوصفة RX-1 صُرفت من قبل"},
        {"dispensed: refused", "dispensed", "الوصفة RX-1 صُرفت من قبل"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Written straight to the table, as the service offers no way to put a row into an
        // arbitrary status.
        f.file.db().execute("UPDATE ext_prescriptions SET status = ? WHERE id = ?", {s.statusBefore, id});
        // A different identity and a second drug make the save visible: an accepted one leaves two
        // drugs on the row, a refused one must leave the file exactly as it was.
        WasfatyPrescription again = typedPrescription("RX-1", "2000000001");
        again.drugs.push_back({"Amoxil", "SF-2", 1, std::nullopt, std::nullopt});
        // Taken after the status was set, so the comparison below covers nothing but the refused
        // save.
        const std::string before = f.file.dump();
        if (s.failure.empty()) {
            // The same id must come back: saving a known number updates its row and does not
            // replace it with a new one.
            EXPECT_EQ(service.saveWasfatyPrescription(again, 2), id);
            EXPECT_EQ(f.status(id), "open");
            EXPECT_EQ(service.wasfatyPrescription(id)->drugs.size(), 2u);
        } else {
            EXPECT_EQ(stateFailureOf([&] { service.saveWasfatyPrescription(again, 2); }), s.failure);
            EXPECT_EQ(f.file.dump(), before);
        }
    }
    EXPECT_EQ(queryInt(f.file.db(), "SELECT COUNT(*) FROM ext_prescriptions"), 1);
    EXPECT_EQ(stateFailureOf([&] { service.saveWasfatyPrescription(typedPrescription(" ", "1"), 1); }), "رقم الوصفة وهوية المريض مطلوبان");
    EXPECT_EQ(stateFailureOf([&] { service.saveWasfatyPrescription(typedPrescription("RX-2", "  "), 1); }), "رقم الوصفة وهوية المريض مطلوبان");
    // The unique index keeps one number single even for a writer that skips the lookup.
    EXPECT_ANY_THROW(f.file.db().execute("INSERT INTO ext_prescriptions (source, ext_no, id_no) VALUES ('wasfaty', 'RX-1', '1')"));
}

TEST(WasfatyService, DrugsMapToTheOneItemTheirCodeOrNameNames) {
    WasfatyFile f;
    auto add = [&](const char* code, const char* name, int active = 1, const char* barcode = nullptr) {
        return f.file.db().execute("INSERT INTO items (code, name, is_active, barcode1) VALUES (?, ?, ?, ?)",
                                   {code, name, active, barcode ? Value(barcode) : Value()});
    };
    // The percent sign is a wildcard in SQL LIKE. Used as a pattern, "Betadine 10%" would also
    // match "Betadine 100 ml", giving two items and so no single answer; the name has to be taken
    // literally.
    const auto betadine = add("B10", "Betadine 10%");
    add("B100", "Betadine 100 ml");
    const auto bySfda = add("P1", "Panadol");
    const auto byGtin = add("G1", "Brufen");
    const auto byBarcode = add("BC", "Zyrtec", 1, "6281000000001");
    const auto twinA = add("T1", "Twin A");
    const auto twinB = add("T2", "Twin B");
    const auto inactive = add("OLD", "Old drug", 0);
    // The two rows for SF-TWIN put one code on two items, and SF-OLD belongs to an inactive one.
    // Neither may lead to an item.
    f.file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (?, 'SF-1', NULL), (?, NULL, '06287012345679'), "
                        "(?, 'SF-TWIN', NULL), (?, 'SF-TWIN', NULL), (?, 'SF-OLD', NULL)",
                        {bySfda, byGtin, twinA, twinB, inactive});
    WasfatyPrescription p;
    p.extNo = "RX";
    p.idNo = "1";
    p.status = "whatever";
    // The code field may hold an SFDA code, a GTIN or an item's barcode, and spaces around it are
    // ignored. "Betadine" begins two item names and stays unmapped, as does SF-TWIN even with the
    // name "Twin" beside it. The drug "Kept" already has item 999 and keeps it, although its code
    // SF-1 belongs to Panadol.
    p.drugs = {
        {"x", " SF-1 ", 1, {}, {}},          {"x", "06287012345679", 1, {}, {}}, {"x", "6281000000001", 1, {}, {}},
        {"x", "SF-TWIN", 1, {}, {}},         {"x", "SF-OLD", 1, {}, {}},         {"Betadine 10%", std::nullopt, 1, {}, {}},
        {"Betadine", std::nullopt, 1, {}, {}}, {"Kept", "SF-1", 1, {}, 999},      {"Twin", "SF-TWIN", 1, {}, {}},
    };
    const WasfatyPrescription mapped = f.service().mapWasfatyDrugsToItems(p);
    std::vector<std::optional<std::int64_t>> items;
    for (const auto& d : mapped.drugs) items.push_back(d.itemId);
    // Compared by position: mapping keeps the drugs in their order and leaves those without a
    // match in the list with an empty item id.
    EXPECT_EQ(items, (std::vector<std::optional<std::int64_t>>{bySfda, byGtin, byBarcode, std::nullopt, std::nullopt, betadine,
                                                              std::nullopt, 999, std::nullopt}));
    EXPECT_EQ(mapped.status, "open");
    EXPECT_EQ(mapped.extNo, "RX");
}

TEST(WasfatyService, ImportFetchesMapsAndStores) {
    WasfatyFile f;
    // Declared before the fake, which works in this folder. Locals are destroyed in reverse order,
    // so the folder outlives it.
    testing::TempFolder folder;
    FakeWasfaty fake(folder.path().string());
    fake.storePrescription("RX-55", FakeWasfaty::plainPrescription("RX-55", "1012345678"));
    // The only item is already dispensed and is dropped on reading, which leaves a prescription
    // that was found but has nothing to hand out.
    fake.storePrescription("EMPTY", R"({"status":"active","items":[{"name":"X","status":"dispensed"}]})");
    const auto drug = f.file.db().execute("INSERT INTO items (code, name) VALUES ('A5', 'Amoxicillin 500 caps')");
    f.file.db().execute("INSERT INTO drug_codes (item_id, sfda_code) VALUES (?, '123-45')", {drug});
    // The settings accept https endpoints only, so the client is given the fake's own CA file to
    // check its certificate against.
    WasfatyClient client(WasfatySettings({{"wasfaty.endpoint", fake.baseUrl()}, {"wasfaty.pharmacy_id", "PH-001"}},
                                         EnvironmentMap{{"TESVAR_WASFATY_SECRET", "k"}}),
                         std::make_shared<CurlHttpClient>(), WasfatyClientOptions{.caFile = fake.caFile()});
    const WasfatyService service = f.service();
    // The spaces around both values must be gone before the address is built; otherwise they would
    // reach the platform as %20. The request target checked below shows the trimmed values.
    const auto id = service.importWasfatyPrescription(client, " RX-55 ", " 1012345678 ", 3);
    const auto stored = service.wasfatyPrescription(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->extNo, "RX-55");
    EXPECT_EQ(stored->prescriber, "Dr A — H1");
    ASSERT_EQ(stored->drugs.size(), 1u);
    // The stored drug already has its item id, so mapping took place before the save and not when
    // the row was read back.
    EXPECT_EQ(stored->drugs[0].itemId, drug);
    EXPECT_EQ(fake.requests().back().target, "/prescriptions/RX-55?national_id=1012345678");

    // Taken after the successful import, so it shows that neither failure below leaves a trace in
    // the file: not the unknown number, and not the one without drugs.
    const std::string before = f.file.dump();
    EXPECT_EQ(stateFailureOf([&] { service.importWasfatyPrescription(client, "NOPE", "1012345678", 3); }),
              "لم توجد الوصفة NOPE لهذه الهوية في وصفتي");
    EXPECT_EQ(stateFailureOf([&] { service.importWasfatyPrescription(client, "EMPTY", "1012345678", 3); }),
              "الوصفة EMPTY بلا أدوية قابلة للصرف");
    EXPECT_EQ(f.file.dump(), before);
}

TEST(WasfatyService, ADispenseClosesThePrescriptionAndReportsItWhenLinked) {
    WasfatyFile f;
    testing::TempFolder folder;
    FakeWasfaty fake(folder.path().string());
    // Only the number matters here, as this test saves its prescriptions directly and never
    // fetches this one.
    fake.storePrescription("RX-L", "{}");
    const WasfatyService service = f.service();
    WasfatyClient client(WasfatySettings({{"wasfaty.endpoint", fake.baseUrl()}, {"wasfaty.pharmacy_id", "PH-001"}},
                                         EnvironmentMap{{"TESVAR_WASFATY_SECRET", "k"}}),
                         std::make_shared<CurlHttpClient>(), WasfatyClientOptions{.caFile = fake.caFile()});

    // Without the link: dispensed at once, nothing sent.
    const auto plain = service.saveWasfatyPrescription(typedPrescription("RX-P"), 1);
    // A null client means the link is not in use: the row goes straight to dispensed and there is
    // no unconfirmed state to pass through.
    service.completeWasfatyDispense(plain, 11, nullptr);
    EXPECT_EQ(f.status(plain), "dispensed");
    EXPECT_EQ(queryInt(f.file.db(), "SELECT dispense_id FROM ext_prescriptions WHERE id = ?", {plain}), 11);
    EXPECT_EQ(fake.count(), 0u);
    // A second dispense is refused and 12 is not taken over. An id without a row has its own text,
    // so the two causes can be told apart.
    EXPECT_EQ(stateFailureOf([&] { service.completeWasfatyDispense(plain, 12, nullptr); }), "الوصفة مغلقة");
    EXPECT_EQ(stateFailureOf([&] { service.completeWasfatyDispense(9999, 12, nullptr); }), "الوصفة غير موجودة");

    // With the link: a refused report leaves the row unconfirmed; confirming again sends once more.
    const auto linked = service.saveWasfatyPrescription(typedPrescription("RX-L"), 1);
    fake.script({500, R"({"message":"busy"})"});
    // The failed report raises its error, yet the dispense itself is kept. The row has to survive
    // the exception as unconfirmed; otherwise the prescription would look open and could be
    // dispensed again.
    EXPECT_EQ(stateFailureOf([&] { service.completeWasfatyDispense(linked, 21, &client); }), "وصفتي (500): busy");
    EXPECT_EQ(f.status(linked), "unconfirmed");
    // The items given here are what gets reported: the prescription was saved with a quantity of
    // 2, but the body below must say 1.0.
    service.confirmWasfatyDispense(linked, client, std::vector<WasfatyDispenseItem>{{std::nullopt, "Panadol 500", 1}});
    EXPECT_EQ(f.status(linked), "dispensed");
    // One request for the refused report and one for the confirmation. This must hold before the
    // last request is read.
    ASSERT_EQ(fake.count(), 2u);
    const json body = json::parse(fake.requests().back().body);
    // The reference is PH followed by the dispense id. The confirmation was not given the 21, so
    // it must come from the row, where the first attempt stored it.
    EXPECT_EQ(body["dispense_ref"], "PH21");
    EXPECT_EQ(body["items"][0]["quantity"], 1.0);
    // A dispensed row is not reported again.
    service.confirmWasfatyDispense(linked, client);
    EXPECT_EQ(fake.count(), 2u);
}

TEST(WasfatyService, ThePartnerIsMadeOnceAndItsIdKeptInTheSettingsTable) {
    WasfatyFile f;
    f.file.addStandardChart();
    SettingsStore store(f.context().gateway);
    const WasfatyService service = f.service(&store);
    const auto first = service.wasfatyPartnerId();
    // The second call must find the partner through the stored id and not add another.
    EXPECT_EQ(service.wasfatyPartnerId(), first);
    EXPECT_EQ(queryInt(f.file.db(), "SELECT COUNT(*) FROM partners WHERE code = 'WASFATY'"), 1);
    const Row partner = f.file.db().query("SELECT name, kind, notes, account_id FROM partners WHERE id = ?", {first}).front();
    EXPECT_EQ(partner.text("name"), "وصفتي — مطالبات الصرف");
    EXPECT_EQ(partner.text("kind"), "customer");
    // Read once from the table and once through the store, because the id has to be in both: the
    // table keeps it for later sessions, and the store answers the next lookup.
    EXPECT_EQ(queryScalar(f.file.db(), "SELECT v FROM settings WHERE k = 'wasfaty.partner_id'")->toText(), std::to_string(first));
    EXPECT_EQ(getSetting(store, "wasfaty.partner_id"), std::to_string(first));
    // A stored id whose partner is gone makes a new partner.
    f.file.db().execute("DELETE FROM partners WHERE id = ?", {first});
    const auto second = service.wasfatyPartnerId();
    EXPECT_NE(second, first);
    EXPECT_EQ(getSetting(store, "wasfaty.partner_id"), std::to_string(second));
}

TEST(WasfatyService, TheLinksSettingsNeedTheSetUpRightAndAreAuditedByHost) {
    WasfatyFile f;
    SettingsStore store(f.context().gateway);
    loadSettings(store);
    // Covers three rules at once: spaces around a value are trimmed, {key} is stored as the
    // placeholder it is, and a key outside the link's own settings is dropped without an error.
    const WasfatySettingsMap values = {{"wasfaty.endpoint", " https://gw.example.sa/api "},
                                       {"wasfaty.auth_header", "X-Api-Key: {key}"},
                                       {"wasfaty.pharmacy_id", "PH-9"},
                                       {"other.key", "ignored"}};
    const std::string before = f.file.dump();
    // The right is checked before the first write, which the unchanged dump on the next line
    // confirms.
    EXPECT_THROW(WasfatyService(f.context(std::set<std::string>{"clinic.pharmacy"}), &store).saveWasfatySettings(values), BusinessRuleError);
    EXPECT_EQ(f.file.dump(), before);

    WasfatyService(f.context(), &store).saveWasfatySettings(values);
    EXPECT_EQ(getSetting(store, "wasfaty.endpoint"), "https://gw.example.sa/api");
    EXPECT_EQ(queryScalar(f.file.db(), "SELECT v FROM settings WHERE k = 'wasfaty.auth_header'")->toText(), "X-Api-Key: {key}");
    EXPECT_EQ(queryInt(f.file.db(), "SELECT COUNT(*) FROM settings WHERE k = 'other.key'"), 0);
    std::string trail;
    for (const auto& a : f.audit) trail += a + "\n";
    // The old value stands to the left of the arrow and the new one to the right, with a dash for
    // a setting that had none. An endpoint is recorded by host alone.
    EXPECT_NE(trail.find("wasfaty.endpoint: — ← gw.example.sa"), std::string::npos) << trail;
    // Neither the header template nor the endpoint's path may appear in the trail. A fixed header
    // can hold the key itself, and audit entries may be read by people who should not see it.
    EXPECT_EQ(trail.find("X-Api-Key"), std::string::npos) << trail;
    EXPECT_EQ(trail.find("/api"), std::string::npos) << trail;

    f.audit.clear();
    // Only the endpoint is given, so exactly one entry is expected: settings absent from the map
    // are not audited as cleared.
    WasfatyService(f.context(), &store).saveWasfatySettings({{"wasfaty.endpoint", "https://other.example/x"}});
    ASSERT_EQ(f.audit.size(), 1u);
    EXPECT_EQ(f.audit[0], "update settings wasfaty.endpoint: gw.example.sa ← other.example");
}

TEST(WasfatyService, OneNumberSavedOnTwoDevicesIsOneRow) {
    testing::TestHome home;
    testing::TestDataServer server;
    // A connection of its own beside the two devices. It creates the schema before they connect,
    // and later reads what really stands on the server.
    ServerDatabase direct{server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany};
    ensureSchema(direct);
    testing::ServerDevicePair devices(server);
    // Builds a fresh service for each call with every permission granted, so nothing is carried
    // from one step to the next and the outcome depends on the shared rows alone.
    const auto on = [](const std::shared_ptr<DataGateway>& device) {
        HealthContext context;
        context.gateway = device;
        context.hasPermission = [](std::string_view) { return true; };
        return WasfatyService(context);
    };
    const auto first = on(devices[0]).saveWasfatyPrescription(typedPrescription("RX-S"), 1);
    // The leading space would make this a different number if the lookup ran before trimming. Both
    // devices must get the same id.
    const auto second = on(devices[1]).saveWasfatyPrescription(typedPrescription(" RX-S", "1012345678"), 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM ext_prescriptions WHERE ext_no = 'RX-S'"), 1);
    on(devices[0]).completeWasfatyDispense(first, 5, nullptr);
    // Device 1 took no part in the dispense, so it can refuse only by reading the row's current
    // status from the server.
    EXPECT_EQ(stateFailureOf([&] { on(devices[1]).saveWasfatyPrescription(typedPrescription("RX-S"), 2); }), "الوصفة RX-S صُرفت من قبل");
    EXPECT_EQ(stateFailureOf([&] { on(devices[1]).completeWasfatyDispense(first, 6, nullptr); }), "الوصفة مغلقة");
    // The dispense id is still 5: the refused attempt from the other device did not write its 6.
    EXPECT_EQ(queryInt(direct, "SELECT dispense_id FROM ext_prescriptions WHERE id = ?", {first}), 5);
}

}  // namespace
}  // namespace tesvar
