// Renders the home's hotel panel of a hotel with 24 rooms, offscreen, in Arabic and in English, wide (the
// gauge beside the cards, the lists side by side) and narrow:
//   QT_QPA_PLATFORM=offscreen hotel-today-shot <folder>
#include <QApplication>
#include <QDir>
#include <QScrollArea>

#include <cstdio>

#include "access/modules/module_catalogue.h"
#include "company/opening/company_seed.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/screens/hotel_today_panel.h"
#include "hotel/testing/hotel_fixture.h"

using namespace tesvar;

namespace {

// Fills the hotel by arithmetic on the room index, so each run gives the same picture.
void buildHotel(testing::HotelFixture& hotel) {
    hotel.setBusinessDate("2024-03-05");
    const auto standard = hotel.addRoomType("STD", 300);
    hotel.db().execute("UPDATE htl_room_types SET name = 'غرفة مزدوجة' WHERE id = ?", {standard});
    // Has no WHERE, so it sets the figures on all audit days present. The 23 available are the 24
    // rooms less the one out of order.
    hotel.db().execute("UPDATE htl_audit_days SET rooms_sold = 15, rooms_available = 23");
    const char* guests[] = {"محمد العتيبي", "سارة القحطاني", "عبدالله الشهري", "نورة الدوسري", "خالد الحربي",
                            "ريم المطيري", "فهد الزهراني", "هند الغامدي", "سلطان العنزي", "لمى السبيعي"};
    for (int i = 0; i < 24; ++i) {
        // Eight rooms to a floor: index 0 gives 101, 7 gives 108, 8 gives 201 and 23 gives 308.
        const std::string no = std::to_string((i / 8 + 1) * 100 + i % 8 + 1);
        // True for indexes 3, 10 and 17, so rooms 104, 203 and 302 are dirty; 302 is also the one
        // out of order.
        const std::string hk = i % 7 == 3 ? "dirty" : "clean";
        const auto room = hotel.addRoom(no, standard, {.floor = std::to_string(i / 8 + 1), .oos = i == 17 ? "ooo" : "", .hkStatus = hk});
        // The 12 even indexes are in house; of these 0, 6, 12 and 18 leave on the business date.
        // Indexes 1, 5, 9, 13, 17, 21 and 23 are arrivals due that day, the last without a room.
        // The other odd rooms stay empty.
        if (i % 2 == 0 && i != 17)
            hotel.addStay({.guest = guests[i % 10], .status = "in_house", .typeId = standard, .roomId = room,
                           .rate = 300.0 + 50 * (i % 3), .arrival = "2024-03-03",
                           .departure = i % 6 == 0 ? "2024-03-05" : (i % 4 == 0 ? "2024-03-07" : "2024-03-10"),
                           .adults = 1 + i % 2 + (i % 3 == 0)});
        else if (i % 4 == 1 || i == 23)
            hotel.addStay({.guest = guests[(i + 3) % 10], .status = "confirmed", .typeId = standard,
                           .roomId = i == 23 ? std::nullopt : std::optional<std::int64_t>(room), .rate = 300,
                           .arrival = "2024-03-05", .departure = "2024-03-08"});
        // Gives each of the three dirty rooms an open cleaning task for the same business date.
        if (hk == "dirty")
            hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind) VALUES (?, '2024-03-05', 'clean')", {room});
    }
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
        // A new hotel for each language, so the second pass does not add its rooms to those of the
        // first.
        testing::HotelFixture hotel;
        seedCompanyData(hotel.db(), CompanyValues{});
        buildHotel(hotel);
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Read once and passed to both panels, so the wide and narrow pictures show the same
        // figures and there is no load to wait for.
        const HotelTodayFigures figures = hotelDashboardData(hotel.context());
        for (const auto& [name, width, height] : {std::tuple{"wide", 1300, 820}, std::tuple{"narrow", 760, 1500}}) {
            HotelTodayPanel panel(figures, moduleColorText(AppModule::hotel), {});
            panel.resize(width, height);
            panel.show();
            // Lets the panel take its size and lay itself out before the grab.
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            if (panel.grab().save(QStringLiteral("%1/hotel-today-%2-%3.png").arg(out, name, language))) ++written;
        }
    }
    std::printf("%d pictures in %s\n", written, out.toLocal8Bit().constData());
    // Two languages times two sizes make 4 pictures; fewer means a save failed.
    return written == 4 ? 0 : 1;
}
