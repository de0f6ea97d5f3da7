// Two desks of one agency on the data server over loopback, each with its own device copy: a booking
// confirmed while a desk cancels its departure makes the cancellation refuse, a passport saved at one desk
// is refused at the other, and new departures and pilgrims get their numbers in the same commit.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/forwarding_gateway.h"
#include "dataserver/testing/test_server.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/setup/umrah_setup_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestDataServer;
using testing::UmrahFixture;

// Passes every statement on and runs a hook once, right after the first read whose text holds a marker:
// the moment between a guard's read and the commit that relies on it.
class HookedGateway : public testing::StandInGateway {
public:
    // The marker has to appear letter for letter in the guard's SQL, since it is searched as plain
    // text. If the guard's wording changes, the hook no longer runs and the race is not played.
    HookedGateway(DataGateway& inner, std::string marker, std::function<void()> hook)
        : StandInGateway(inner), marker_(std::move(marker)), hook_(std::move(hook)) {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        // The rows are fetched before the hook runs, so the caller goes on with the state as it
        // was before the other desk's change.
        Rows rows = ForwardingGateway::query(sql, args);
        // The exchange empties hook_ before the call, so later reads with the same marker, even
        // one made by the hook itself, do not run it again.
        if (hook_ && sql.find(marker_) != std::string_view::npos) std::exchange(hook_, {})();
        return rows;
    }

private:
    std::string marker_;
    std::function<void()> hook_;
};

// Lends a gateway to a context that wants a shared_ptr. The deleter does nothing, so ownership
// stays with the caller and the gateway must outlive each context and repository built on it.
std::shared_ptr<DataGateway> unowned(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

class UmrahOnServer : public ::testing::Test {
protected:
    // Fills a local company file, then hands a copy of it to the server. The row ids kept in
    // departure and quote stay valid there, because the file is copied whole.
    void SetUp() override {
        departure = agency.addDeparture(agency.addPackage("P"));
        quote = agency.addBooking(departure, {.status = "quote", .pilgrims = {agency.addPilgrim("أحمد")}});
        // Closed before the copy, so the file is not taken while a connection is open on it. From
        // here on the agency serves to build contexts over other gateways.
        agency.db().close();
        fs::copy_file(agency.company().path(), server.companyFile());
        // A connection without a device copy, used to play the other desk's writes and to check
        // what really reached the server.
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    // Opens one desk with its own device code and its own folder, so two desks share nothing but
    // the server.
    std::unique_ptr<SyncedDatabase> desk(int n) {
        SyncedDatabase::Options options{.scheduler = false};
        // Sixteen times one character, then 000 and a digit: desk 1 gets sixteen B and 0001, desk
        // 2 sixteen C and 0002.
        const std::string code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
        // The code and the folder below are captured by value, since these locals are gone once
        // desk returns.
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / ("desk" + std::to_string(n));
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        // The desk is handed out after its background work has ended and it reports that atomic
        // commits are ready. The check is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        db->waitForBackgroundWork();
        EXPECT_TRUE(db->atomicCommitReady());
        return db;
    }
    // Asks the server and not a desk's copy. Values come back as text, so a count is compared with
    // "1", and no row gives an empty string.
    std::string serverText(const std::string& sql, const Args& args = {}) {
        const auto v = queryScalar(*direct, sql, args);
        return v ? v->toText() : std::string();
    }

    // Members are destroyed in reverse order, so direct is closed before the server goes down. The
    // desks are locals of the tests and are gone before both.
    TestDataServer server;
    UmrahFixture agency;
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
    std::int64_t departure = 0, quote = 0;
};

TEST_F(UmrahOnServer, ABookingConfirmedDuringTheCancellationMakesItRefuse) {
    auto deskA = desk(1);
    // The guard reads no confirmed booking, and the hook confirms the quote on the server right
    // after that read. The cancellation then rests on an outdated answer, and the commit has to
    // notice it.
    HookedGateway hooked(*deskA, "status = 'confirmed'", [&] {
        direct->execute("UPDATE umr_bookings SET status = 'confirmed' WHERE id = ?", {quote});
    });
    UmrahRepository repo(agency.contextOn(unowned(hooked)));
    try {
        repo.setDepartureStatus(departure, "cancelled");
        FAIL() << "cancelled under a confirmed booking";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "ألغِ حجوزاتها المؤكدة أولاً");
    }
    EXPECT_EQ(serverText("SELECT status FROM umr_departures WHERE id = ?", {departure}), "open");
    // The other desk's confirmation stands; the refused cancellation took nothing back.
    EXPECT_EQ(serverText("SELECT status FROM umr_bookings WHERE id = ?", {quote}), "confirmed");
}

TEST_F(UmrahOnServer, AReturnCompletesBookingsAndUsesVisasInOneCommit) {
    // Prepared on the server before the desk opens, so the desk starts from a confirmed booking
    // with an issued visa.
    direct->execute("UPDATE umr_bookings SET status = 'confirmed' WHERE id = ?", {quote});
    direct->execute("UPDATE umr_booking_pilgrims SET visa_status = 'issued', visa_no = 'V1'");
    auto deskA = desk(1);
    UmrahRepository(agency.contextOn(unowned(*deskA))).setDepartureStatus(departure, "returned");
    EXPECT_EQ(serverText("SELECT status FROM umr_departures WHERE id = ?", {departure}), "returned");
    EXPECT_EQ(serverText("SELECT status FROM umr_bookings WHERE id = ?", {quote}), "completed");
    EXPECT_EQ(serverText("SELECT visa_status FROM umr_booking_pilgrims"), "used");
}

TEST_F(UmrahOnServer, NumbersComeWithTheirRowsAndAPassportIsHeldOnce) {
    auto deskA = desk(1);
    auto deskB = desk(2);
    const std::int64_t dep = UmrahRepository(agency.contextOn(unowned(*deskA)))
                                 .saveDeparture({{"package_id", 1}, {"depart_date", "2025-05-01"}, {"return_date", "2025-05-09"}},
                                                std::nullopt);
    EXPECT_EQ(serverText("SELECT code FROM umr_departures WHERE id = ?", {dep}), departureCode(dep));

    const std::int64_t p = PilgrimRepository(agency.contextOn(unowned(*deskA)))
                               .savePilgrim({{"name", "سعيد"}, {"passport_no", "ab 12 3"}}, std::nullopt);
    // The file number is derived from the row's id, so it must reach the server together with the
    // row.
    EXPECT_EQ(serverText("SELECT file_no FROM umr_pilgrims WHERE id = ?", {p}), pilgrimFileNumber(p));
    try {
        // The first desk typed ab 12 3, which is stored without spaces and in capitals as AB123.
        // This spelling is therefore the same passport, though the two inputs differ as text.
        PilgrimRepository(agency.contextOn(unowned(*deskB))).savePilgrim({{"name", "خالد"}, {"passport_no", "AB123"}}, std::nullopt);
        FAIL() << "one passport saved for two pilgrims";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "الجواز AB123 مسجّل لمعتمر آخر");
    }
    EXPECT_EQ(serverText("SELECT COUNT(*) FROM umr_pilgrims WHERE passport_no = 'AB123'"), "1");
}

// Two desks selling the last seat of a departure: the second confirmation counts the first one's seat on
// the server and refuses; the first booking's invoice, customer and payment arrive with it.
class BookingsOnServer : public UmrahOnServer {
protected:
    // Replaces the base set-up rather than adding to it. The departure has one seat and both
    // quotes are saved on it, since a quote takes no seat; the confirmation does.
    void SetUp() override {
        agency.company().addStandardChart();
        agency.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'الرئيسي')");
        departure = agency.addDeparture(agency.addPackage("P", 1250), "2025-04-01", "2025-04-10", "open", 1);
        UmrahBookingService local(agency.context());
        // The agency has sold before: its package item exists.
        UmrahSetupService(agency.context()).ensureUmrahItem("UMR-PKG");
        agency.company().addAccount("121001", "زبون", "121");
        const std::int64_t customer = agency.company().addPartner("C1", "customer", "121001");
        for (const char* name : {"أحمد", "خالد"}) {
            UmrahQuoteInput in;
            in.departureId = departure;
            in.partnerId = customer;
            in.contactName = name;
            in.pilgrims = {{agency.addPilgrim(name), "quad"}};
            quotes.push_back(local.saveUmrahQuote(in));
        }
        agency.db().close();
        fs::copy_file(agency.company().path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    std::vector<std::int64_t> quotes;
};

TEST_F(BookingsOnServer, TheLastSeatIsSoldOnceAndTheInvoiceArrivesWithIt) {
    auto deskA = desk(1);
    auto deskB = desk(2);
    UmrahBookingService a(agency.contextOn(unowned(*deskA)));
    UmrahBookingService b(agency.contextOn(unowned(*deskB)));
    // The first confirmation takes the only seat and creates the invoice whose id is checked
    // below.
    const auto invoice = a.confirmUmrahBooking(quotes[0]).documentId;
    ASSERT_TRUE(invoice);
    try {
        b.confirmUmrahBooking(quotes[1]);
        FAIL() << "two bookings on one seat";
    } catch (const ValidationError& e) {
        // Zero free of one: the second desk counts the seat the first one sold.
        EXPECT_EQ(e.message(), "لا مقاعد كافية — المتاح 0 من 1");
    }
    EXPECT_EQ(serverText("SELECT status FROM umr_bookings WHERE id = ?", {quotes[0]}), "confirmed");
    EXPECT_EQ(serverText("SELECT status FROM umr_bookings WHERE id = ?", {quotes[1]}), "quote");
    EXPECT_EQ(serverText("SELECT kind FROM invoices WHERE id = ?", {*invoice}), "sale");
    EXPECT_EQ(serverText("SELECT invoice_id FROM umr_bookings WHERE id = ?", {quotes[0]}), std::to_string(*invoice));
    // The package item made in the set-up is used again; the sale adds no second one.
    EXPECT_EQ(serverText("SELECT COUNT(*) FROM items WHERE code = 'UMR-PKG'"), "1");
    // The second desk takes a payment on the booking the first one confirmed, so it must work from
    // the other desk's rows.
    b.takeUmrahPayment(quotes[0], "cash", 500);
    EXPECT_EQ(serverText("SELECT paid FROM umr_bookings WHERE id = ?", {quotes[0]}), "500.0");
    EXPECT_EQ(serverText("SELECT COUNT(*) FROM umr_payments"), "1");
}

}  // namespace
}  // namespace tesvar
