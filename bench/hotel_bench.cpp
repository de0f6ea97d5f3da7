// The free count of a room type over a month, as the reservation editor asks for it on every date change:
// 2,000 stays and 50 group blocks of the type on a real company file, and the counts of ten types at once;
// the statements of each call counted. Then the daily statistics over a year of 10,000 stays, as the
// occupancy report reads them, and the tourism daily statistic of every day of a month. Last, the invoice of
// a 60-night window with 200 service lines, its document save included. And the night audit of a full
// house: 500 stays in house, 200 fixed charges and 50 no-shows, on a file and through the data server, and
// of ten times that house on a file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "company/opening/company_seed.h"
#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "dataserver/testing/test_server.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "core/testing/temp_folder.h"
#include "hotel/dashboard/hotel_today.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/loads/screen_loads.h"
#include "tourism/queue/gov_reporting_service.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/statistics/tourism_statistics.h"
#include "hotel/testing/hotel_fixture.h"

namespace {

using namespace tesvar;

void BM_FreeCountOfTypeOverThirtyNights(benchmark::State& state) {
    testing::HotelFixture hotel;
    hotel.setBusinessDate("2024-03-01");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    hotel.db().transaction([&] {
        for (int i = 0; i < 120; ++i) hotel.addRoom(std::to_string(1000 + i), type);
        const std::int64_t guest = hotel.addGuest("نزيل");
        // Stays of one to seven nights arriving across the two months around the range, some of them
        // cancelled or gone, some without a room.
        std::mt19937 random(7);
        const char* statuses[] = {"confirmed", "confirmed", "in_house", "tentative", "cancelled", "checked_out"};
        for (int i = 0; i < 2000; ++i) {
            const std::string arrival = addDaysIso("2024-02-15", static_cast<std::int64_t>(random() % 60));
            const std::string departure = addDaysIso(arrival, 1 + static_cast<std::int64_t>(random() % 7));
            hotel.db().execute(
                "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, arrival, departure) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {"B" + std::to_string(i), statuses[random() % 6], guest, type, arrival, departure});
        }
        for (int g = 0; g < 50; ++g) {
            const std::string arrival = addDaysIso("2024-02-25", g);
            const std::int64_t group = hotel.addGroup("مجموعة " + std::to_string(g), arrival, addDaysIso(arrival, 4));
            hotel.addBlock(group, type, 2 + g % 3);
        }
    });
    testing::CountingGateway counting(hotel.db());
    ReservationService service(hotel.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {})));
    std::int64_t free = 0;
    for (auto _ : state) {
        counting.reset();
        free = service.freeCountOfType("2024-03-01", "2024-03-31", type);
        benchmark::DoNotOptimize(free);
    }
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
    state.counters["free"] = static_cast<double>(free);
}
BENCHMARK(BM_FreeCountOfTypeOverThirtyNights)->Unit(benchmark::kMillisecond);

// The editor's quote asks for every active type at once: ten types of 20 rooms, 2,000 stays among them.
void BM_FreeCountsOfTenTypes(benchmark::State& state) {
    testing::HotelFixture hotel;
    hotel.setBusinessDate("2024-03-01");
    std::vector<std::int64_t> types;
    hotel.db().transaction([&] {
        for (int t = 0; t < 10; ++t) {
            types.push_back(hotel.addRoomType("T" + std::to_string(t), 300, t));
            for (int i = 0; i < 20; ++i) hotel.addRoom(std::to_string(100 * (t + 1) + i), types.back());
        }
        const std::int64_t guest = hotel.addGuest("نزيل");
        std::mt19937 random(11);
        for (int i = 0; i < 2000; ++i) {
            const std::string arrival = addDaysIso("2024-02-15", static_cast<std::int64_t>(random() % 60));
            hotel.db().execute(
                "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, arrival, departure) "
                "VALUES (?, 'confirmed', ?, ?, ?, ?)",
                {"B" + std::to_string(i), guest, types[random() % types.size()], arrival,
                 addDaysIso(arrival, 1 + static_cast<std::int64_t>(random() % 7))});
        }
    });
    testing::CountingGateway counting(hotel.db());
    ReservationService service(hotel.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {})));
    for (auto _ : state) {
        counting.reset();
        benchmark::DoNotOptimize(service.freeCountsByType("2024-03-01", "2024-03-31"));
    }
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
}
BENCHMARK(BM_FreeCountsOfTenTypes)->Unit(benchmark::kMillisecond);

// A year of a 100-room hotel: 10,000 stays of one to seven nights, in house or checked out (a tenth of them
// cancelled), a companion on every fourth stay, a room charge per stay and an audit row on most days.
struct StatisticsYear {
    testing::HotelFixture hotel;
    StatisticsYear() {
        hotel.db().execute("DELETE FROM htl_audit_days");
        const std::int64_t type = hotel.addRoomType("STD", 300);
        const std::int64_t room = hotel.codeId("ROOM");
        hotel.db().transaction([&] {
            std::vector<std::int64_t> rooms;
            for (int i = 0; i < 100; ++i) rooms.push_back(hotel.addRoom(std::to_string(1000 + i), type));
            const char* nationalities[] = {"SA", "SA", "KW", "AE", "EG", "", "sa"};
            std::vector<std::int64_t> guests;
            for (int g = 0; g < 7; ++g) guests.push_back(hotel.addGuest("نزيل", {.nationality = nationalities[g]}));
            std::mt19937 random(13);
            const char* statuses[] = {"checked_out", "checked_out", "in_house", "checked_out", "checked_out",
                                      "checked_out", "checked_out", "checked_out", "checked_out", "cancelled"};
            for (int i = 0; i < 10000; ++i) {
                const std::string arrival = addDaysIso("2024-01-01", static_cast<std::int64_t>(random() % 366));
                const std::int64_t id = hotel.db().execute(
                    "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, room_id, arrival, departure, "
                    "adults) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {"S" + std::to_string(i), statuses[random() % 10], guests[random() % guests.size()], type,
                     rooms[random() % rooms.size()], arrival, addDaysIso(arrival, 1 + static_cast<std::int64_t>(random() % 7)),
                     1 + static_cast<std::int64_t>(random() % 2)});
                if (i % 4 == 0)
                    hotel.db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?)",
                                       {id, guests[random() % guests.size()]});
                const std::int64_t folio = hotel.db().execute("INSERT INTO htl_folios (res_id, win) VALUES (?, 1)", {id});
                hotel.db().execute(
                    "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, amount, total) "
                    "VALUES (?, ?, ?, 'charge', ?, 300, 345)",
                    {folio, id, arrival, room});
            }
            for (const std::string& day : isoDatesInclusive("2024-01-01", "2024-12-31"))
                if (random() % 5 != 0)
                    hotel.db().execute("INSERT INTO htl_audit_days (biz_date, rooms_available) VALUES (?, 100)", {day});
        });
    }
};

void BM_DailyHotelStatisticsOfAYear(benchmark::State& state) {
    StatisticsYear year;
    testing::CountingGateway counting(year.hotel.db());
    HotelStatisticsRepository repository(counting);
    for (auto _ : state) {
        counting.reset();
        benchmark::DoNotOptimize(repository.dailyHotelStatistics("2024-01-01", "2024-12-31"));
    }
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
}
BENCHMARK(BM_DailyHotelStatisticsOfAYear)->Unit(benchmark::kMillisecond);

void BM_TourismDailyRowsOfAMonth(benchmark::State& state) {
    StatisticsYear year;
    testing::CountingGateway counting(year.hotel.db());
    TourismStatistics statistics(counting);
    for (auto _ : state) {
        counting.reset();
        benchmark::DoNotOptimize(statistics.tourismDailyRows("2024-03-01", "2024-03-31"));
    }
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
}
BENCHMARK(BM_TourismDailyRowsOfAMonth)->Unit(benchmark::kMillisecond);

// A window at check-out: a 60-night stay (VAT-inclusive nights with the municipality fee) and 200 service
// lines of five codes, two discounts among them, invoiced as one credit sale with the document save, its
// journal and the stamp of every line. Each run starts from the same uninvoiced lines.
void BM_InvoiceSixtyNightWindow(benchmark::State& state) {
    testing::HotelFixture hotel;
    seedCompanyData(hotel.db(), CompanyValues{});
    hotel.setSetting("hotel.rates_include_vat", "1");
    hotel.setSetting("hotel.muni_rate", "5");
    const std::int64_t type = hotel.addRoomType("STD", 450);
    const std::int64_t room = hotel.addRoom("204", type);
    const std::int64_t stay = hotel.addStay({.guest = "نزيل طويل", .status = "in_house", .typeId = type, .roomId = room,
                                             .arrival = "2024-01-01", .departure = "2024-03-01"});
    const HotelContext context = hotel.context();
    FolioService folios(context);
    HotelSetupService setup(context);
    hotel.db().transaction([&] {
        const TransactionCode night = setup.transactionCodeByCode("ROOM");
        for (int n = 0; n < 60; ++n) {
            const std::string date = addDaysIso("2024-01-01", n);
            folios.postCharge(night, stay, 450,
                              {.description = "إقامة ليلة " + date, .byAudit = true, .businessDate = date,
                               .actor = HotelActor::system});
        }
        const char* services[] = {"BRKF", "LNDRY", "MINI", "RSVC", "TRANS"};
        for (int i = 0; i < 200; ++i)
            folios.postCharge(setup.transactionCodeByCode(services[i % 5]), stay, 23 + i % 17,
                              {.businessDate = addDaysIso("2024-01-01", i % 60), .actor = HotelActor::system});
        for (int i = 0; i < 2; ++i)
            folios.postCharge(setup.transactionCodeByCode("DISC"), stay, 100,
                              {.businessDate = "2024-02-01", .actor = HotelActor::system});
    });
    const std::int64_t window = folios.listFolioWindows(stay)[0].id;
    std::size_t invoiceLines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hotel.db().execute("UPDATE htl_folio_lines SET invoice_id = NULL WHERE folio_id = ?", {window});
        state.ResumeTiming();
        const std::optional<WindowInvoice> invoice = FolioService(context).invoiceFolioWindow(window);
        benchmark::DoNotOptimize(invoice);
        state.PauseTiming();
        invoiceLines = static_cast<std::size_t>(
            queryInt(hotel.db(), "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?", {invoice ? invoice->invoiceId : 0}));
        state.ResumeTiming();
    }
    state.counters["invoice_lines"] = static_cast<double>(invoiceLines);
}
BENCHMARK(BM_InvoiceSixtyNightWindow)->Unit(benchmark::kMillisecond);

}  // namespace

// 500 rooms and stays in house on the night of 2024-03-07, a daily breakfast on 200 of them, 50 arrivals
// that did not come (half of them with a deposit, so the fee and its invoice), on a company's first day;
// `scale` times all of these for a larger hotel.
std::unique_ptr<testing::HotelFixture> fullHouse(int scale = 1) {
    auto hotel = std::make_unique<testing::HotelFixture>();
    seedCompanyData(hotel->db(), CompanyValues{});
    hotel->setSetting("hotel.no_show_charge", "first_night");
    hotel->setBusinessDate("2024-03-07");
    const std::int64_t type = hotel->addRoomType("STD", 300);
    const std::int64_t breakfast = hotel->codeId("BRKF");
    hotel->db().transaction([&] {
        const std::int64_t guest = hotel->addGuest("نزيل");
        for (int i = 0; i < 550 * scale; ++i) {
            const bool noShow = i >= 500 * scale;
            const std::optional<std::int64_t> room =
                noShow ? std::nullopt : std::optional(hotel->addRoom(std::to_string(1000 + i), type));
            const std::int64_t stay = hotel->addStay({.guestId = guest, .status = noShow ? "confirmed" : "in_house",
                                                      .typeId = type, .roomId = room, .rate = 300, .rateFixed = true,
                                                      .arrival = noShow ? "2024-03-07" : "2024-03-05",
                                                      .departure = "2024-03-10"});
            if (i < 200 * scale)
                hotel->db().execute("INSERT INTO htl_fixed_charges (res_id, code_id, amount, qty, freq, from_date) "
                                    "VALUES (?, ?, 57.5, 1, 'daily', '2024-03-05')",
                                    {stay, breakfast});
            if (noShow && i % 2 == 0)
                hotel->db().execute(
                    "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, qty, amount, total, method) "
                    "SELECT id, res_id, '2024-03-06', 'payment', 1, 200, 200, 'cash' FROM htl_folios WHERE res_id = ?",
                    {stay});
        }
    });
    return hotel;
}

// The run through a counting gateway over the desk's own.
NightAuditResult runAuditOn(testing::HotelFixture& hotel, testing::CountingGateway& counting) {
    const HotelContext context = hotel.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {}));
    return NightAuditService(context, std::make_shared<GovReportingService>(context.gateway, *context.settings))
        .runNightAudit();
}

void nightAuditOfAFullHouse(benchmark::State& state, int scale) {
    NightAuditResult result;
    std::size_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto hotel = fullHouse(scale);
        testing::CountingGateway counting(hotel->db());
        state.ResumeTiming();
        result = runAuditOn(*hotel, counting);
        statements = counting.statements();
    }
    const double stays = 550.0 * scale;
    state.counters["nights"] = result.nights;
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["statements_per_stay"] = static_cast<double>(statements) / stays;
    // Flat from one hotel size to the next when the audit grows no faster than the house.
    state.counters["per_stay"] = benchmark::Counter(stays * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NightAuditOfAFullHouse(benchmark::State& state) {
    nightAuditOfAFullHouse(state, 1);
    state.SetLabel("before: 151 ms real, 99 ms CPU");
}
BENCHMARK(BM_NightAuditOfAFullHouse)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten times the house: 5 000 rooms in house, 2 000 breakfasts and 500 no-shows. Each stay's check for its
// night is a lookup of its own lines, so the run takes about ten times as long, not a hundred.
void BM_NightAuditOfTenTimesTheHouse(benchmark::State& state) {
    nightAuditOfAFullHouse(state, 10);
    state.SetLabel("goal about 10x the house's audit; before: 4.47 s, every stay counting the day's folio lines");
}
BENCHMARK(BM_NightAuditOfTenTimesTheHouse)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same run from a desk with its device copy, the data server on loopback.
void BM_NightAuditOfAFullHouseOnTheDataServer(benchmark::State& state) {
    NightAuditResult result;
    std::size_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto hotel = fullHouse();
        hotel->db().close();
        testing::TestDataServer server;
        testing::TempFolder folder;
        std::filesystem::copy_file(hotel->path(), server.companyFile());
        SyncedDatabase::Options options{.scheduler = false};
        options.deviceCode = [] { return std::string("BENCH000000000001"); };
        const std::filesystem::path where = folder.path() / "desk";
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        SyncedDatabase desk(std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey,
                                                             testing::TestDataServer::kCompany),
                            options);
        desk.open();
        desk.waitForBackgroundWork();
        testing::CountingGateway counting(desk);
        state.ResumeTiming();
        result = runAuditOn(*hotel, counting);
        statements = counting.statements();
        state.PauseTiming();
        desk.close();
        state.ResumeTiming();
    }
    state.counters["nights"] = result.nights;
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["statements_per_stay"] = static_cast<double>(statements) / 550.0;
}
BENCHMARK(BM_NightAuditOfAFullHouseOnTheDataServer)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reservation editor on every change of the dates: the free counts of ten types over a 7-night stay with
// 2,000 stays among them, alone and as the whole quote (the chosen type's free rooms and nightly rates too).
void BM_EditorQuoteOfASevenNightStay(benchmark::State& state) {
    testing::HotelFixture hotel;
    hotel.setBusinessDate("2024-03-01");
    std::vector<std::int64_t> types;
    hotel.db().transaction([&] {
        for (int t = 0; t < 10; ++t) {
            types.push_back(hotel.addRoomType("Q" + std::to_string(t), 300, t));
            for (int i = 0; i < 20; ++i) hotel.addRoom(std::to_string(100 * (t + 1) + i), types.back());
        }
        const std::int64_t guest = hotel.addGuest("نزيل");
        std::mt19937 random(17);
        for (int i = 0; i < 2000; ++i) {
            const std::string arrival = addDaysIso("2024-02-15", static_cast<std::int64_t>(random() % 60));
            hotel.db().execute(
                "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, arrival, departure) "
                "VALUES (?, 'confirmed', ?, ?, ?, ?)",
                {"Q" + std::to_string(i), guest, types[random() % types.size()], arrival,
                 addDaysIso(arrival, 1 + static_cast<std::int64_t>(random() % 7))});
        }
    });
    const bool wholeQuote = state.range(0) == 1;
    ReservationService service(hotel.context());
    ReservationEditorForm form;
    form.arrival = "2024-03-10";
    form.departure = "2024-03-17";
    form.roomTypeId = types[3];
    for (auto _ : state) {
        if (wholeQuote) {
            quoteStay(hotel.context(), form);
            benchmark::DoNotOptimize(form.averageRate);
        } else {
            benchmark::DoNotOptimize(service.freeCountsByType(form.arrival, form.departure));
        }
    }
    state.SetLabel(wholeQuote ? "whole quote" : "freeCountsByType");
}
BENCHMARK(BM_EditorQuoteOfASevenNightStay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The room rack of a 500-room hotel with 500 stays in house (each with a charge and a payment) and 200
// arrivals on their rooms, as the desk reloads it after every action.
void BM_RoomRackOfFiveHundredRooms(benchmark::State& state) {
    testing::HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    hotel.db().transaction([&] {
        const std::int64_t guest = hotel.addGuest("نزيل");
        for (int i = 0; i < 500; ++i) {
            const std::int64_t room = hotel.addRoom(std::to_string(1000 + i), type, {.floor = std::to_string(1 + i / 50)});
            // The next guest of 200 of the rooms is expected today.
            if (i < 200)
                hotel.db().execute(
                    "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, room_id, arrival, departure) "
                    "VALUES (?, 'confirmed', ?, ?, ?, '2024-03-05', '2024-03-07')",
                    {"A" + std::to_string(i), guest, type, room});
            const std::int64_t stay = hotel.db().execute(
                "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, room_id, arrival, departure) "
                "VALUES (?, 'in_house', ?, ?, ?, '2024-03-03', '2024-03-08')",
                {"H" + std::to_string(i), guest, type, room});
            const std::int64_t folio = hotel.db().execute("INSERT INTO htl_folios (res_id, win) VALUES (?, 1)", {stay});
            hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total) VALUES (?, ?, '2024-03-04', 'charge', 345), "
                               "(?, ?, '2024-03-04', 'payment', 200)",
                               {folio, stay, folio, stay});
            if (i % 10 == 0)
                hotel.db().execute("INSERT INTO htl_notes (res_id, kind, body, done) VALUES (?, 'alert', 'x', 0)", {stay});
        }
    });
    testing::CountingGateway counting(hotel.db());
    const HotelContext context = hotel.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {}));
    std::size_t rooms = 0;
    for (auto _ : state) {
        counting.reset();
        const std::vector<RoomRackEntry> rack = roomRack(context);
        rooms = rack.size();
        benchmark::DoNotOptimize(rack.data());
    }
    state.counters["statements_per_load"] = static_cast<double>(counting.statements());
    state.counters["rooms"] = static_cast<double>(rooms);
}
BENCHMARK(BM_RoomRackOfFiveHundredRooms)->Unit(benchmark::kMillisecond);

// The home's hotel figures and the performance report over a year, on a hotel of 300 rooms with 10,000
// stays across the year (a tenth of them in house or arriving on the business date) and a room charge a
// night for the stays that have left.
void buildYearOfStays(testing::HotelFixture& hotel) {
    hotel.setBusinessDate("2024-06-15");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t room = hotel.codeId("ROOM");
    hotel.db().transaction([&] {
        std::vector<std::int64_t> rooms;
        for (int i = 0; i < 300; ++i) rooms.push_back(hotel.addRoom(std::to_string(1000 + i), type));
        const std::int64_t guest = hotel.addGuest("نزيل");
        const char* sources[] = {"booking", "direct", "", "agent"};
        std::mt19937 random(11);
        for (int i = 0; i < 10000; ++i) {
            const bool today = i % 10 == 0;
            const std::string arrival = today ? std::string("2024-06-1") + std::to_string(2 + i % 4)
                                              : addDaysIso("2024-01-01", static_cast<std::int64_t>(random() % 360));
            const std::string departure = addDaysIso(arrival, 1 + static_cast<std::int64_t>(random() % 5));
            const std::string status = today ? (i % 20 == 0 ? "in_house" : "confirmed")
                                             : (arrival < "2024-06-15" ? "checked_out" : "confirmed");
            const std::int64_t stay = hotel.db().execute(
                "INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, room_id, rate, arrival, departure, "
                "source, checked_out_at) VALUES (?, ?, ?, ?, ?, 300, ?, ?, ?, ?)",
                {"Y" + std::to_string(i), status, guest, type, rooms[static_cast<std::size_t>(i) % rooms.size()], arrival,
                 departure, sources[i % 4], status == "checked_out" ? Value(departure + "T11:00:00") : Value()});
            if (status != "checked_out") continue;
            const std::int64_t folio = hotel.db().execute("INSERT INTO htl_folios (res_id, win) VALUES (?, 1)", {stay});
            hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, amount, total) "
                               "VALUES (?, ?, ?, 'charge', ?, 300, 345)",
                               {folio, stay, arrival, room});
        }
    });
}

void BM_HotelDashboardOfTenThousandStays(benchmark::State& state) {
    testing::HotelFixture hotel;
    buildYearOfStays(hotel);
    testing::CountingGateway counting(hotel.db());
    const HotelContext context = hotel.contextOn(std::shared_ptr<DataGateway>(&counting, [](DataGateway*) {}));
    std::int64_t persons = 0;
    for (auto _ : state) {
        counting.reset();
        const HotelTodayFigures figures = hotelDashboardData(context);
        persons = figures.inHousePersons;
        benchmark::DoNotOptimize(persons);
    }
    state.counters["statements_per_load"] = static_cast<double>(counting.statements());
    state.counters["in_house_persons"] = static_cast<double>(persons);
}
BENCHMARK(BM_HotelDashboardOfTenThousandStays)->Unit(benchmark::kMillisecond);

void BM_PerformanceBySourceOverAYear(benchmark::State& state) {
    testing::HotelFixture hotel;
    buildYearOfStays(hotel);
    testing::CountingGateway counting(hotel.db());
    std::size_t labels = 0;
    for (auto _ : state) {
        counting.reset();
        const auto lines = HotelStatisticsRepository(counting).performanceByGrouping("source", "2024-01-01", "2024-12-31");
        labels = lines.size();
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["statements_per_call"] = static_cast<double>(counting.statements());
    state.counters["labels"] = static_cast<double>(labels);
}
BENCHMARK(BM_PerformanceBySourceOverAYear)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
