// The free count of a room type over a month, as the reservation editor asks for it on every date change:
// 2,000 stays and 50 group blocks of the type on a real company file, and the counts of ten types at once;
// the statements of each call counted.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "hotel/reservations/reservation_service.h"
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

}  // namespace

BENCHMARK_MAIN();
