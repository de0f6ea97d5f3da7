// The home's hotel panel as widgets: six rows and the closing line for seven arrivals, a tap handing over the
// stay, no state card and a "0%" gauge without rooms, the bar heights, and the English forms.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "core/text/translation.h"
#include "hotel/screens/hotel_today_panel.h"

namespace tesvar {
namespace {

// Builds HotelTodayPanel from figures filled in by hand, without a database, and reads the result
// back from its widgets. Labels are found by object name or by their text, rows and bars through
// the panel's own accessors. The figures are independent of one another here: the room states do
// not have to add up to the available rooms.
HotelTodayFigures sevenArrivals() {
    HotelTodayFigures f;
    f.businessDate = "2024-03-05";
    for (RoomState s : kRoomStates) f.roomsByState[s] = 2;
    // 4 occupied of 10 available is the 40% the gauge must show.
    f.availableRooms = 10;
    f.occupiedRooms = 4;
    for (int i = 0; i < 7; ++i) {
        Reservation r;
        r.id = 100 + i;
        r.guest_name = "نزيل " + std::to_string(i);
        r.conf_no = "R" + std::to_string(100 + i);
        r.type_name = "غرفة مزدوجة";
        r.room_no = "10" + std::to_string(i);
        f.pendingArrivals.push_back(r);
    }
    // Counts run 0, 3, 6 up to 18. The day stops at 9 to keep one digit after the zero, so the
    // last three dates are the same.
    for (int k = 0; k < 7; ++k) f.forecast.emplace_back("2024-03-0" + std::to_string(5 + k > 9 ? 9 : 5 + k), k * 3);
    return f;
}

QLabel* labelNamed(QWidget& w, const char* name) { return w.findChild<QLabel*>(QString::fromLatin1(name)); }

TEST(HotelTodayPanelWidget, SevenArrivalsShowSixRowsAndATapOpensTheStay) {
    std::vector<std::int64_t> opened;
    HotelTodayPanel panel(sevenArrivals(), "#6A1B9A", [&](std::int64_t id) { opened.push_back(id); });
    ASSERT_EQ(panel.guestRows().size(), 6u);
    QLabel* more = labelNamed(panel, "hotel-list-more");
    ASSERT_NE(more, nullptr);
    // Seven less the six rows leaves one, which Arabic says without a number.
    EXPECT_EQ(more->text().toStdString(), "ونزيل آخر");
    // Row 2 is the third arrival, whose id is 100 + 2.
    panel.guestRows()[2].second->click();
    EXPECT_EQ(opened, std::vector<std::int64_t>{102});
    EXPECT_NE(panel.stateCard(), nullptr);
    EXPECT_EQ(panel.gaugePercentLabel()->text().toStdString(), "40%");
    // 0, 3, 6, 9, 12 (capped), … of 10 rooms.
    ASSERT_EQ(panel.forecastBars().size(), 7u);
    EXPECT_EQ(panel.forecastBars()[0]->height(), 2);
    // A bar is 2 high plus 100 times the share: 3 of 10 gives 32, and 12 of 10 is capped at 102.
    EXPECT_EQ(panel.forecastBars()[1]->height(), 32);
    EXPECT_EQ(panel.forecastBars()[4]->height(), 102);
}

TEST(HotelTodayPanelWidget, NoRoomsNoStateCardAndAnEmptyGauge) {
    HotelTodayFigures f;
    f.businessDate = "2024-03-05";
    for (RoomState s : kRoomStates) f.roomsByState[s] = 0;
    for (int k = 0; k < 7; ++k) f.forecast.emplace_back("2024-03-1" + std::to_string(k), 0);
    // An empty callback will do, as there is no row to tap.
    HotelTodayPanel panel(f, "#6A1B9A", {});
    EXPECT_EQ(panel.stateCard(), nullptr);
    EXPECT_EQ(panel.gaugePercentLabel()->text().toStdString(), "0%");
    EXPECT_TRUE(panel.guestRows().empty());
    for (QWidget* bar : panel.forecastBars()) EXPECT_EQ(bar->height(), 2);
}

TEST(HotelTodayPanelWidget, SpeaksEnglish) {
    setUiLanguage("en");
    HotelTodayPanel panel(sevenArrivals(), "#6A1B9A", {});
    // The language is shared by the whole process, so it is set back at once. The checks below run
    // in Arabic again and thus show that the panel fixed its texts while it was built.
    setUiLanguage("ar");
    EXPECT_EQ(labelNamed(panel, "hotel-list-more")->text().toStdString(), "and 1 more");
    // The room type's saved name stays as written; only the system's words are translated.
    bool typeLine = false;
    // 100 is the room number of the first arrival, not its id.
    for (QLabel* l : panel.findChildren<QLabel*>()) typeLine = typeLine || l->text() == QStringLiteral("غرفة مزدوجة · 100");
    EXPECT_TRUE(typeLine);
    bool title = false;
    for (QLabel* l : panel.findChildren<QLabel*>()) title = title || l->text() == QStringLiteral("Hotel today");
    EXPECT_TRUE(title);
}

}  // namespace
}  // namespace tesvar
