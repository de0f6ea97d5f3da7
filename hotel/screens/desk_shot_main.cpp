// Renders the room rack with 40 rooms on four floors, the housekeeping board and the front desk's reservations
// list, offscreen, in Arabic and in English:
//   QT_QPA_PLATFORM=offscreen hotel-desk-shot <folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include "company/opening/company_seed.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include <QTabWidget>

#include "hotel/screens/front_desk_screens.h"
#include "hotel/screens/housekeeping_board_screen.h"
#include "hotel/screens/room_rack_screen.h"
#include "hotel/testing/hotel_fixture.h"

using namespace tesvar;

namespace {

// Fills a new hotel fixture for each language, then shows the rack, the housekeeping board and the
// reservations list in turn and saves their pictures. pump turns the event loop until a screen
// reports its first load as shown; the second tab of the board and of the list is grabbed after a
// few more event passes. The fixture rows follow from the room index by remainders, so changing
// one divisor moves guests, dirty rooms and tasks together. The exit code is 0 only when all ten
// pictures were saved.
template <class Done>
void pump(Done done) {
    QElapsedTimer waited;
    waited.start();
    // A screen that never reports its load holds the run for 60 seconds at most, then is grabbed
    // as it stands.
    while (!done() && waited.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Forty rooms, four floors: guests in house (one owing, one in credit, one due out), arrivals, dirty rooms,
// one out of order, open tasks and a found item.
void buildHotel(testing::HotelFixture& hotel) {
    hotel.setBusinessDate("2024-03-05");
    const auto standard = hotel.addRoomType("STD", 300);
    hotel.db().execute("UPDATE htl_room_types SET name = 'غرفة مزدوجة' WHERE id = ?", {standard});
    const char* guests[] = {"محمد العتيبي", "سارة القحطاني", "عبدالله الشهري", "نورة الدوسري", "خالد الحربي",
                            "ريم المطيري", "فهد الزهراني", "هند الغامدي", "سلطان العنزي", "لمى السبيعي"};
    // The cleaning tasks below refer to staff id 1 under the first of these names, so this row has
    // to be the first in the table.
    hotel.db().execute("INSERT INTO htl_staff (name) VALUES ('منى'), ('فاطمة')");
    for (int i = 0; i < 40; ++i) {
        // Ten rooms to a floor, numbered from 1: i = 27 gives floor 3 and room 300 + 7 + 1 = 308.
        const int floor = i / 10 + 1;
        const std::string no = std::to_string(floor * 100 + i % 10 + 1);
        // Dirty is tested first and wins where both remainders match: i = 38 fits both and is
        // dirty. That leaves six dirty rooms (3, 10, 17, 24, 31, 38) and three inspected ones (5,
        // 16, 27).
        const std::string hk = i % 7 == 3 ? "dirty" : (i % 11 == 5 ? "inspected" : "clean");
        // The out-of-order room is i = 17, number 208. It is dirty as well, and neither branch
        // below gives it a stay.
        const auto room = hotel.addRoom(no, standard, {.floor = std::to_string(floor), .oos = i == 17 ? "ooo" : "", .hkStatus = hk});
        if (i == 17) hotel.db().execute("UPDATE htl_rooms SET oos_reason = 'تسرّب في الحمّام' WHERE id = ?", {room});
        // Fourteen rooms are occupied. Those with i divisible by 9 (0, 9, 18, 27, 36) leave on the
        // business date, the others on the 8th.
        if (i % 3 == 0) {
            const auto stay = hotel.addStay({.guest = guests[i % 10], .status = "in_house", .typeId = standard, .roomId = room,
                                             .rate = 300, .arrival = "2024-03-03", .departure = i % 9 == 0 ? "2024-03-05" : "2024-03-08"});
            // Lines hang on a folio, not on the stay, so this relies on addStay having left a
            // folio for the reservation.
            const auto folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {stay});
            const double total = i % 6 == 0 ? 690 : (i % 4 == 0 ? -150 : 0);
            if (total != 0)
                hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total) VALUES (?, ?, '2024-03-04', ?, ?)",
                                   {folio, stay, total > 0 ? "charge" : "payment", total > 0 ? total : -total});
            // Room 110, also due out today. The guest is reached through the reservation because
            // addStay returns the stay's id.
            if (i == 9) hotel.db().execute("UPDATE htl_guests SET vip = 1 WHERE id = (SELECT guest_id FROM htl_reservations WHERE id = ?)", {stay});
        } else if (i % 5 == 1) {
            // Multiples of 3 were taken above, which leaves i = 1, 11, 16, 26 and 31 as arrivals.
            // The last, room 402, is dirty too, so the pictures include an arrival whose room is
            // not ready.
            hotel.addStay({.guest = guests[(i + 3) % 10], .status = "confirmed", .typeId = standard, .roomId = room, .rate = 300,
                           .arrival = "2024-03-05", .departure = "2024-03-07"});
        }
        // One cleaning task for each dirty room. Odd indexes (3, 17, 31) go to staff 1, and the id
        // and the name are set together; even ones stay unassigned.
        if (hk == "dirty")
            hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind, staff_id, assigned_to) VALUES (?, '2024-03-05', 'clean', ?, ?)",
                               {room, i % 2 ? Value(std::int64_t{1}) : Value(), i % 2 ? Value(std::string("منى")) : Value()});
        // Room 105 is clean and has no stay, so this task stands apart from the cleaning ones.
        if (i == 4)
            hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind, notes) VALUES (?, '2024-03-05', 'amenities', 'منشفتان إضافيتان')", {room});
    }
    // Room id 1 is written out rather than taken from addRoom, so it counts on the fixture
    // numbering its rooms from 1.
    hotel.db().execute("INSERT INTO htl_lost_found (room_id, item, found_at, found_by) VALUES (1, 'ساعة يد', '2024-03-05', 'منى')");
    // A group of three due today without rooms yet: the rack's «بلا غرفة 3».
    const std::int64_t group = hotel.addGroup("وفد الرياض", "2024-03-05", "2024-03-08");
    for (int k = 0; k < 3; ++k)
        hotel.addStay({.guest = guests[k], .typeId = standard, .rate = 300, .arrival = "2024-03-05", .departure = "2024-03-08",
                       .groupId = group});
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    int written = 0;
    for (const char* language : {"ar", "en"}) {
        // A new database for each language keeps the fixed ids in buildHotel valid on the second
        // round.
        testing::HotelFixture hotel;
        seedCompanyData(hotel.db(), CompanyValues{});
        buildHotel(hotel);
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        {
            // Each screen lives in its own block, so it is gone before the next is built and
            // before the hotel it refers to.
            RoomRackScreen rack([&hotel] { return hotel.context(); });
            rack.resize(1400, 900);
            rack.show();
            pump([&] { return rack.loadsShown() >= 1; });
            if (rack.grab().save(QStringLiteral("%1/room-rack-%2.png").arg(out).arg(language))) ++written;
        }
        {
            HousekeepingBoardScreen board([&hotel] { return hotel.context(); });
            board.resize(1400, 800);
            board.show();
            pump([&] { return board.loadsShown() >= 1; });
            if (board.grab().save(QStringLiteral("%1/housekeeping-rooms-%2.png").arg(out).arg(language))) ++written;
            // No second load is awaited after the tab change: loadsShown() is already 1, and the
            // passes only let the new tab lay out and paint.
            board.tabs()->setCurrentIndex(1);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            if (board.grab().save(QStringLiteral("%1/housekeeping-tasks-%2.png").arg(out).arg(language))) ++written;
        }
        {
            ReservationListScreen desk([&hotel] { return hotel.context(); });
            desk.resize(1400, 800);
            desk.show();
            pump([&] { return desk.loadsShown() >= 1; });
            if (desk.grab().save(QStringLiteral("%1/reservations-arrivals-%2.png").arg(out).arg(language))) ++written;
            desk.tabs()->setCurrentIndex(1);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            if (desk.grab().save(QStringLiteral("%1/reservations-in-house-%2.png").arg(out).arg(language))) ++written;
        }
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // One rack picture, two of the board and two of the list, in two languages.
    return written == 10 ? 0 : 1;
}
