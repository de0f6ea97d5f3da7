// Two desks of one company on the data server over loopback, each with its own device copy: the last room of
// a type goes to exactly one of them, whether one save slips in between the other's checks and its write or
// both are let go at once.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/counting_gateway.h"
#include "dataserver/testing/test_server.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

namespace fs = std::filesystem;
using testing::CountingGateway;
using testing::HotelFixture;
using testing::TempFolder;
using testing::TestDataServer;

std::shared_ptr<DataGateway> unownedDesk(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

// One STD room and a guest, the company file put on the server.
class HotelOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        type = hotel.addRoomType("STD", 300);
        hotel.addRoom("204", type);
        guest = hotel.addGuest("أحمد");
        hotel.db().close();
        fs::copy_file(hotel.path(), server.companyFile());
        direct = std::make_unique<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    }
    std::unique_ptr<SyncedDatabase> desk(int n, bool deviceCopy = true) {
        SyncedDatabase::Options options{.scheduler = false};
        const std::string code = std::string(16, "ABCDEF0123456789"[n % 16]) + "000" + std::to_string(n % 10);
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / ("desk" + std::to_string(n));
        if (deviceCopy) options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_unique<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        // With a device copy the saves go through the checked commit, without one through the plain path.
        EXPECT_EQ(db->atomicCommitReady(), deviceCopy);
        return db;
    }
    Reservation stay(const char* arrival, const char* departure) const {
        return {.guest_id = guest, .type_id = type, .arrival = arrival, .departure = departure};
    }
    std::int64_t serverCount(const char* table) {
        return queryInt(*direct, std::string("SELECT COUNT(*) FROM ") + table);
    }

    TestDataServer server;
    HotelFixture hotel;
    TempFolder folder;
    std::unique_ptr<ServerDatabase> direct;
    std::int64_t type = 0, guest = 0;
};

TEST_F(HotelOnServer, ASaveThatSlipsInBeforeAnotherDesksWriteTakesTheLastRoom) {
    auto deskA = desk(1);
    auto deskB = desk(2);
    CountingGateway b(*deskB);
    ReservationService serviceA(hotel.contextOn(unownedDesk(*deskA)));
    ReservationService serviceB(hotel.contextOn(unownedDesk(b)));
    Reservation first = stay("2024-03-05", "2024-03-07");
    Reservation second = stay("2024-03-06", "2024-03-08");
    b.beforeNextTransaction([&] { serviceA.saveReservation(first, 1); });
    try {
        serviceB.saveReservation(second, 1);
        FAIL() << "both desks sold the last room";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "لا غرف متاحة من هذا النوع في الفترة");
    }
    ASSERT_TRUE(first.id);
    EXPECT_FALSE(second.id);
    EXPECT_EQ(serverCount("htl_reservations"), 1);
    EXPECT_EQ(serverCount("htl_folios"), 1);
    EXPECT_EQ(serverCount("htl_changes"), 1);
    EXPECT_EQ(queryScalar(*direct, "SELECT conf_no FROM htl_reservations")->toText(), "R" + std::to_string(*first.id));
}

TEST_F(HotelOnServer, TwoDesksSavingAtOnceSellTheLastRoomOnce) {
    auto deskA = desk(1);
    auto deskB = desk(2);
    std::atomic<int> saved{0}, refused{0};
    std::latch start(2);
    const auto save = [&](DataGateway& db) {
        ReservationService service(hotel.contextOn(unownedDesk(db)));
        Reservation r = stay("2024-03-05", "2024-03-07");
        start.arrive_and_wait();
        try {
            service.saveReservation(r, 1);
            ++saved;
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), "لا غرف متاحة من هذا النوع في الفترة");
            ++refused;
        }
    };
    std::thread one([&] { save(*deskA); });
    std::thread two([&] { save(*deskB); });
    one.join();
    two.join();
    EXPECT_EQ(saved.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(serverCount("htl_reservations"), 1);
    EXPECT_EQ(serverCount("htl_folios"), 1);
}

// Without a device copy a save's writes travel as one batch after its body, whose reads do not see them: the
// new stay still gets its number, its guest window and its company's window.
TEST_F(HotelOnServer, ADeskWithoutADeviceCopySavesAStayWithItsWindows) {
    auto plain = desk(3, false);
    const std::int64_t company = queryInt(*direct, "SELECT COUNT(*) FROM partners") + 1000;
    direct->execute("INSERT INTO partners (id, code, name, kind) VALUES (?, 'C1', 'شركة النور', 'customer')", {company});
    ReservationService service(hotel.contextOn(unownedDesk(*plain)));
    Reservation r = stay("2024-03-05", "2024-03-07");
    r.partner_id = company;
    service.saveReservation(r, 1);
    ASSERT_TRUE(r.id);
    EXPECT_EQ(queryScalar(*direct, "SELECT conf_no FROM htl_reservations WHERE id = ?", {*r.id})->toText(),
              "R" + std::to_string(*r.id));
    const Rows windows = direct->query("SELECT win, payer, name FROM htl_folios WHERE res_id = ? ORDER BY win", {*r.id});
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].text("payer"), "guest");
    EXPECT_EQ(windows[1].text("payer"), "company");
    EXPECT_EQ(windows[1].text("name"), "شركة النور");
    // And the next one, with the first holding the only room, is refused.
    Reservation next = stay("2024-03-06", "2024-03-08");
    EXPECT_THROW(service.saveReservation(next, 1), ValidationError);
}

// A guest card and a group through two desks' checked commits: the new guest gets its code in the same unit,
// the other desk's card with that identity number is refused naming it, and a group's stays hold its rooms
// against the other desk.
TEST_F(HotelOnServer, GuestsAndGroupsSavedOnOneDeskHoldAgainstTheOther) {
    auto deskA = desk(1);
    auto deskB = desk(2);
    ReservationService serviceA(hotel.contextOn(unownedDesk(*deskA)));
    ReservationService serviceB(hotel.contextOn(unownedDesk(*deskB)));

    HotelGuest card;
    card.name = "سارة";
    card.id_no = "1012345678";
    const std::int64_t id = serviceA.saveGuest(card);
    EXPECT_EQ(card.code, "G" + std::to_string(id));
    EXPECT_EQ(direct->query("SELECT code FROM htl_guests WHERE id = ?", {id})[0].text("code"), card.code);

    HotelGuest other;
    other.name = "منتحلة";
    other.id_no = "1012345678";
    try {
        serviceB.saveGuest(other);
        ADD_FAILURE() << "a second guest with the same identity number";
    } catch (const GuestIdTakenError& taken) {
        EXPECT_EQ(taken.guestId, id);
        EXPECT_EQ(std::string(taken.what()), "رقم الهوية 1012345678 مسجّل للنزيل " + card.code);
    }
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM htl_guests WHERE id_no = '1012345678'"), 1);

    GroupRequest group{.name = "وفد", .responsibleGuestId = guest, .arrival = "2024-03-10", .departure = "2024-03-12",
                       .blocks = {{type, 1, 300}}};
    const std::int64_t groupId = serviceA.createGroup(group, 1);
    EXPECT_EQ(direct->query("SELECT code FROM htl_groups WHERE id = ?", {groupId})[0].text("code"),
              "GRP" + std::to_string(groupId));
    EXPECT_EQ(queryInt(*direct, "SELECT COUNT(*) FROM htl_reservations WHERE group_id = ?", {groupId}), 1);
    const std::int64_t stays = serverCount("htl_reservations");
    EXPECT_THROW(serviceB.createGroup(group, 1), ValidationError) << "the one room is the first group's";
    EXPECT_EQ(serverCount("htl_reservations"), stays);
    EXPECT_EQ(serverCount("htl_groups"), 1);
}

}  // namespace
}  // namespace tesvar
