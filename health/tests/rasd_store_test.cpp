// Track-and-trace events on a real company file and through two devices' synced gateways on the data
// server: the latest event of a pack decides whether it may be dispensed, unknown kinds are refused, the
// GTIN lookup ignores leading zeros through its index, and an export marks only what is still pending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "core/text/translation.h"
#include "health/pharmacy/rasd_store.h"
#include "health/testing/health_fixture.h"
#include "health/tests/server_device_pair.h"

namespace tesvar {
namespace {

const std::string kRasdGtin = "06287012345679";

// Packs from this helper differ only in their serial, so the tests that compare packs turn on the
// serial alone. With no serial, a pack cannot be told from others of its batch.
DrugPack rasdPack(std::optional<std::string> serial) {
    return DrugPack{kRasdGtin, std::move(serial), std::string("LOT7"), std::string("2026-12-31")};
}

TEST(RasdStore, TheLatestEventOfAPackDecidesWhetherItMayBeDispensed) {
    // One history and the verdict on the next dispense. The history is replayed through the store
    // itself, so each earlier event must be acceptable at its point: the second dispense in the
    // return case passes only because a return stands before it.
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> before;  // (event, status) recorded first, in order
        std::optional<std::string> serial;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a new pack", {}, "A1", false},
        {"dispensed before", {{"dispense", "pending"}}, "A1", true},
        {"dispensed and exported", {{"dispense", "exported"}}, "A1", true},
        {"returned after the dispense", {{"dispense", "exported"}, {"return", "pending"}}, "A1", false},
        {"received back after the dispense", {{"dispense", "pending"}, {"receive", "pending"}}, "A1", false},
        {"dispensed again after a return", {{"dispense", "pending"}, {"return", "pending"}, {"dispense", "pending"}}, "A1", true},
        {"no serial: any number of times", {{"dispense", "pending"}, {"dispense", "pending"}}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a company of its own, because most of them reuse serial A1 and would
        // otherwise see each other's events.
        testing::HealthCompany file;
        file.setNow("2026-06-15 10:00:00");
        RasdStore store(file.context());
        for (const auto& [event, status] : c.before) {
            const auto id = store.recordRasdEvent(event, rasdPack(c.serial), std::nullopt, 1, "pharmacy_dispense");
            // The status is written straight to the row, which sets up an exported event without
            // running an export. Exported and pending dispenses must block the pack alike.
            file.db().execute("UPDATE rasd_events SET status = ? WHERE id = ?", {status, id});
        }
        // Taken after the history is in place, so the later comparison covers the refused attempt
        // alone.
        const std::string before = file.dump();
        if (c.refused) {
            try {
                store.recordRasdEvent("dispense", rasdPack(c.serial), std::nullopt, 2, "pharmacy_dispense");
                // This records a failure without throwing, so the handler below cannot swallow it.
                // It is reached only when the call wrongly returns.
                ADD_FAILURE() << "the pack was dispensed twice";
            } catch (const StateFailure& e) {
                // The message carries the bare text with the serial in brackets, while what() puts
                // "Bad state: " in front of the same text.
                EXPECT_EQ(e.message(), "هذه العلبة صُرفت من قبل (A1)");
                EXPECT_EQ(std::string(e.what()), "Bad state: هذه العلبة صُرفت من قبل (A1)");
            }
            EXPECT_EQ(file.dump(), before);
        } else {
            EXPECT_GT(store.recordRasdEvent("dispense", rasdPack(c.serial), std::nullopt, 2, "pharmacy_dispense"), 0);
        }
        // Both branches end with a serialised pack dispensed: a refused one already was, an
        // accepted one has just been. Without a serial the answer stays false, even after three
        // dispenses.
        EXPECT_EQ(store.isPackDispensed(kRasdGtin, c.serial.value_or("")), c.serial.has_value());
    }
}

TEST(RasdStore, UnknownKindsAreRefusedBeforeAnythingIsWritten) {
    testing::HealthCompany file;
    RasdStore store(file.context());
    // "Dispense" differs from a valid kind only in its capital letter, so the match is
    // case-sensitive.
    for (const char* kind : {"sale", "", "Dispense"})
        EXPECT_THROW(store.recordRasdEvent(kind, rasdPack("A1"), std::nullopt, 1, "pharmacy_dispense"), std::invalid_argument);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM rasd_events"), 0);
    EXPECT_EQ(rasdEventName("return"), "إرجاع");
    // Naming is lenient where recording is strict: an unknown kind comes back unchanged and does
    // not throw.
    EXPECT_EQ(rasdEventName("other"), "other");
}

TEST(RasdStore, TheItemComesFromTheDrugCodeWithoutLeadingZeros) {
    testing::HealthCompany file;
    const auto first = file.addItem("D1");
    const auto second = file.addItem("D2");
    const auto given = file.addItem("D3");
    // Both stored forms reduce to one key: ' 6287012345679 ' loses its spaces and '06287012345679'
    // its leading zero, leaving 6287012345679 for two different items.
    file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ' 6287012345679 '), (?, '06287012345679')", {first, second});
    RasdStore store(file.context());
    EXPECT_EQ(store.itemIdForGtin(kRasdGtin), first);  // the first code wins
    EXPECT_EQ(store.itemIdForGtin("6287012345679"), first);
    // A GTIN made only of zeros has no digits left once stripped, and must give no item rather
    // than a chance match.
    EXPECT_EQ(store.itemIdForGtin("00000000000000"), std::nullopt);
    // With no item passed, the store fills it in from the GTIN. In the next call the item is
    // given, and it wins over the lookup, which would have chosen the first item.
    const auto found = store.recordRasdEvent("receive", rasdPack("SN-A"), std::nullopt, std::nullopt, "");
    const auto kept = store.recordRasdEvent("receive", rasdPack("SN-B"), given, std::nullopt, "", 3);
    EXPECT_EQ(queryInt(file.db(), "SELECT item_id FROM rasd_events WHERE id = ?", {found}), first);
    const Row row = file.db().query("SELECT * FROM rasd_events WHERE id = ?", {kept}).front();
    EXPECT_EQ(row.text("item_id") + "|" + row.text("qty") + "|" + row.text("status") + "|" + row.text("batch") + "|" + row.text("expiry"),
              std::to_string(given) + "|3.0|pending|LOT7|2026-12-31");
    // The lookup runs on the trimmed, zero-stripped GTIN's index, not through every code.
    std::string plan;
    // SQLite uses an index on an expression only when the query spells the same expression, so
    // LTRIM(TRIM(gtin), '0') here has to stay in step with the index and the store's lookup.
    for (const Row& r : file.db().query("EXPLAIN QUERY PLAN SELECT item_id FROM drug_codes WHERE LTRIM(TRIM(gtin), '0') = ? "
                                        "ORDER BY item_id LIMIT 1",
                                        {"6287012345679"}))
        plan += r.text("detail") + "\n";
    EXPECT_NE(plan.find("ix_drug_codes_gtin_key"), std::string::npos) << plan;
}

TEST(RasdStore, AnExportMarksOnlyEventsStillPending) {
    testing::HealthCompany file;
    file.setNow("2026-06-15 10:00:00");
    const auto item = file.db().execute("INSERT INTO items (code, name) VALUES ('P', 'Panadol')");
    RasdStore store(file.context());
    const auto a = store.recordRasdEvent("dispense", rasdPack("A1"), item, 5, "pharmacy_dispense");
    const auto b = store.recordRasdEvent("damage", rasdPack("A2"), std::nullopt, std::nullopt, "");
    const auto pending = store.listPendingRasdEvents();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, b);  // newest first
    EXPECT_EQ(pending[1].itemName, "Panadol");
    // An event without an item must still be listed, with an empty name, or it could never be
    // exported.
    EXPECT_EQ(pending[0].itemName, "");

    // An empty list is accepted and marks nothing; the later checks would show otherwise, since b
    // gets its time only on the next day.
    store.markRasdExported({});
    store.markRasdExported({a});
    file.setNow("2026-06-16 09:00:00");
    RasdStore(file.context()).markRasdExported({a, b});  // a is no longer pending: its time stays
    const Rows rows = file.db().query("SELECT id, status, sent_at FROM rasd_events ORDER BY id");
    // Event a was marked on the 15th and passed in again on the 16th. Its date stays the 15th
    // while b takes the 16th, so a repeated export cannot rewrite when an event was first sent.
    EXPECT_EQ(rows[0].text("status") + "|" + rows[0].text("sent_at").substr(0, 10), "exported|2026-06-15");
    EXPECT_EQ(rows[1].text("status") + "|" + rows[1].text("sent_at").substr(0, 10), "exported|2026-06-16");
    EXPECT_TRUE(store.listPendingRasdEvents().empty());
}

TEST(RasdStore, TwoDevicesNeverBothDispenseOneSerial) {
    testing::TestDataServer server;
    ServerDatabase direct{server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany};
    ensureSchema(direct);
    testing::ServerDevicePair devices(server);
    // Each event a second after the one before, whichever device records it: "latest" never hangs on a tie.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    // Builds a new store over the given device on each call. The counter is shared through the
    // captured pointer, so both devices draw from one rising clock, and every permission is
    // granted, which leaves the dispensing rule as the reason for a refusal.
    const auto on = [ticks](const std::shared_ptr<SyncedDatabase>& device) {
        HealthContext context;
        context.gateway = device;
        context.hasPermission = [](std::string_view) { return true; };
        context.clock = [ticks] { return std::chrono::system_clock::from_time_t(1781510400) + std::chrono::seconds(++*ticks); };
        return RasdStore(context);
    };
    const auto item = direct.execute("INSERT INTO items (code, name) VALUES ('P', 'Panadol')");
    direct.execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, '6287012345679')", {item});
    // Each device takes its ids from a block of its own, so the two can never write one id.
    const auto blockA = devices[0]->idBlock();
    const auto blockB = devices[1]->idBlock();
    ASSERT_GE(blockA.end, blockA.start);
    ASSERT_GE(blockB.end, blockB.start);
    // Two inclusive ranges are apart when one ends before the other starts: 1 to 100 and 101 to
    // 200 pass, 1 to 100 and 100 to 200 do not.
    EXPECT_TRUE(blockA.end < blockB.start || blockB.end < blockA.start);
    // A device may also number from its spare range, so an id in either range counts as its own.
    // The block is read afresh at each check, and both ends are inclusive.
    const auto inBlockOf = [](const std::shared_ptr<SyncedDatabase>& device, std::int64_t id) {
        const auto block = device->idBlock();
        return (id >= block.start && id <= block.end) || (id >= block.spareStart && id <= block.spareEnd);
    };

    const auto first = on(devices[0]).recordRasdEvent("dispense", rasdPack("A1"), std::nullopt, 1, "pharmacy_dispense");
    EXPECT_TRUE(inBlockOf(devices[0], first)) << first;
    // The second device did not record the first dispense itself, so refusing this one depends on
    // it seeing what the other device wrote.
    EXPECT_THROW(on(devices[1]).recordRasdEvent("dispense", rasdPack("A1"), std::nullopt, 2, "pharmacy_dispense"), StateFailure);
    // Counted on the server directly, not through either device, so it shows what was really
    // stored.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM rasd_events WHERE serial = 'A1'"), 1);
    // No item was passed with the dispense: the link comes from the drug code, stored here without
    // the leading zero that the pack's GTIN carries.
    EXPECT_EQ(queryInt(direct, "SELECT item_id FROM rasd_events WHERE serial = 'A1'"), item);
    // The second device takes the pack back; then the first may dispense it again, once.
    const auto back = on(devices[1]).recordRasdEvent("return", rasdPack("A1"), std::nullopt, 3, "sale_return");
    EXPECT_TRUE(inBlockOf(devices[1], back)) << back;
    EXPECT_GT(on(devices[0]).recordRasdEvent("dispense", rasdPack("A1"), std::nullopt, 4, "pharmacy_dispense"), 0);
    EXPECT_THROW(on(devices[1]).recordRasdEvent("dispense", rasdPack("A1"), std::nullopt, 5, "pharmacy_dispense"), StateFailure);
    // Four dispenses were tried and two accepted: the first one and the one after the return. The
    // refused ones left no row.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM rasd_events WHERE event = 'dispense'"), 2);
}

// The events list names each kind in the interface's language, the dispensing in the pharmacy's sense; a kind
// outside the four stays as stored in both languages.
TEST(RasdStore, EventKindsReadInTheInterfacesLanguage) {
    struct Case {
        std::string_view kind;
        std::string arabic, english;
    };
    // The caption need not echo the stored kind: "damage" reads "Dispose" in English. "Dispense"
    // with a capital is outside the four kinds, so it stays as it is even in Arabic.
    const Case cases[]{{"dispense", "صرف", "Dispense"}, {"receive", "استلام", "Receive"}, {"return", "إرجاع", "Return"},
                       {"damage", "إتلاف", "Dispose"},  {"other", "other", "other"},      {"Dispense", "Dispense", "Dispense"}};
    // This loop sets no language first, so it relies on Arabic being in force when the test
    // starts.
    for (const Case& c : cases) EXPECT_EQ(rasdEventCaption(c.kind), c.arabic) << c.kind;
    setUiLanguage("en");
    for (const Case& c : cases) EXPECT_EQ(rasdEventCaption(c.kind), c.english) << c.kind;
    // The language outlives this test, so it is put back for those that run later in the same
    // process. The EXPECT checks above do not stop the test when they fail, so a mismatch still
    // reaches this line.
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
