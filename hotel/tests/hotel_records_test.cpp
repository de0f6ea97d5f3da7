// Rows read into the hotel records, the code tables and the derived values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/translation.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// One row of literals feeds three readers, so each conversion rule is seen without the tables' own
// defaults or constraints getting in between.
TEST(HotelRecords, RowsReadByTheRulesOfTheirKinds) {
    HotelFixture hotel;
    // Flags are true only for 1; a null id type, nationality or name takes its default.
    const Rows rows = hotel.db().query(
        "SELECT 7 AS id, 'confirmed' AS status, 2 AS rate_fixed, 1 AS walk_in, NULL AS room_no, NULL AS guest_name, "
        "NULL AS type_name, NULL AS rate, '3' AS adults, NULL AS partner_id, NULL AS id_type, NULL AS nationality, "
        "NULL AS hk_status, -1 AS vip, '1' AS blacklisted");
    const Reservation r = reservationFromRow(rows.front());
    EXPECT_EQ(r.id, 7);
    // The stored value is 2. Only 1 counts as true, so a nonzero test would give the wrong answer
    // here, as it would for the -1 in vip.
    EXPECT_FALSE(r.rate_fixed);
    EXPECT_TRUE(r.walk_in);
    // Nulls are treated by meaning: a missing room number or partner stays absent, while a missing
    // guest or type name becomes an empty text and a missing rate 0.
    EXPECT_FALSE(r.room_no.has_value());
    EXPECT_EQ(r.guest_name, "");
    EXPECT_EQ(r.type_name, "");
    EXPECT_EQ(r.rate, 0.0);
    // The column holds the text '3' and is still read as a number; blacklisted holds '1' as text
    // and still counts as true.
    EXPECT_EQ(r.adults, 3);
    EXPECT_FALSE(r.partner_id.has_value());
    const HotelGuest g = guestFromRow(rows.front());
    EXPECT_EQ(g.id_type, "national");
    EXPECT_EQ(g.nationality, "SA");
    EXPECT_FALSE(g.vip);
    EXPECT_TRUE(g.blacklisted);
    // A room whose housekeeping status is null is taken as clean.
    EXPECT_EQ(roomFromRow(rows.front()).hk_status, "clean");
}

// Loading a stay also brings its guest's and type's names. Without the guest row the result is
// empty, the same answer as for an id that never existed.
TEST(HotelRecords, AReservationWhoseGuestIsGoneIsNotFound) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "أحمد", .typeId = type, .arrival = "2024-03-05",
                                             .departure = "2024-03-08"});
    ReservationService service(hotel.context());
    const auto loaded = service.loadReservation(stay);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->guest_name, "أحمد");
    EXPECT_EQ(loaded->type_name, "STD");
    EXPECT_EQ(loaded->conf_no, "R" + std::to_string(stay));
    EXPECT_FALSE(loaded->room_no.has_value());
    // Removes the guest only; the reservation row remains, so the empty result below comes from
    // the missing guest.
    hotel.db().execute("DELETE FROM htl_guests");
    EXPECT_FALSE(service.loadReservation(stay));
    EXPECT_FALSE(service.loadReservation(stay + 1));
}

// Nights are the difference of the two dates. From 14:00 on the 5th to 09:00 on the 6th is 19
// hours but one night, and an empty arrival gives 0. The leap day makes 28 February to 1 March two
// nights in 2024 and one in 2023.
TEST(HotelRecords, StayNightsCountCalendarDaysOfTheDates) {
    struct Case {
        const char* arrival;
        const char* departure;
        std::int64_t nights;
    } cases[] = {
        {"2024-03-05", "2024-03-08", 3},
        {"2024-02-28", "2024-03-01", 2},
        {"2023-02-28", "2023-03-01", 1},
        {"2024-03-05T14:00:00", "2024-03-06T09:00:00", 1},
        {"2024-03-05", "2024-03-05", 0},
        {"", "2024-03-05", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(stayNights(c.arrival, c.departure), c.nights) << c.arrival;
    // 100.105 less 50 is 50.105, which rounds up to 50.11. The comparison is exact, so the balance
    // must come back already rounded to two decimals.
    EXPECT_EQ(windowBalance({.charges = 100.105, .payments = 50}), 50.11);
    EXPECT_TRUE(isActiveStatus("tentative"));
    EXPECT_FALSE(isActiveStatus("no_show"));
}

// Tables without colours give an empty text, which the last field checks as strictly as a real
// colour.
TEST(HotelCodes, EachTableGivesItsLabelAndColourByCode) {
    struct Case {
        HotelCodeTable table;
        const char* code;
        const char* label;
        const char* colour;
    } cases[] = {
        {HotelCodeTable::reservationStatus, "tentative", "مبدئي", "#8D6E63"},
        {HotelCodeTable::reservationStatus, "confirmed", "مؤكد", "#1565C0"},
        {HotelCodeTable::reservationStatus, "in_house", "مقيم", "#C62828"},
        {HotelCodeTable::reservationStatus, "checked_out", "غادر", "#616161"},
        {HotelCodeTable::reservationStatus, "cancelled", "ملغى", "#9E9E9E"},
        {HotelCodeTable::reservationStatus, "no_show", "لم يحضر", "#EF6C00"},
        {HotelCodeTable::housekeepingStatus, "dirty", "متسخة", "#B8860B"},
        {HotelCodeTable::housekeepingStatus, "inspected", "مفحوصة", "#00838F"},
        {HotelCodeTable::serviceState, "ooo", "خارج الخدمة", ""},
        {HotelCodeTable::serviceState, "oos", "خارج البيع", ""},
        {HotelCodeTable::roomState, "vacantDirty", "شاغرة متسخة", "#B8860B"},
        {HotelCodeTable::roomState, "departure", "مغادرة اليوم", "#6A1B9A"},
        {HotelCodeTable::roomState, "outOfOrder", "خارج الخدمة", "#546E7A"},
        {HotelCodeTable::payer, "company", "الشركة", ""},
        {HotelCodeTable::transactionKind, "discount", "خصم", ""},
        {HotelCodeTable::identityType, "gcc", "هوية خليجية", ""},
        {HotelCodeTable::nationality, "OM", "عُمان", ""},
        {HotelCodeTable::bookingSource, "ota", "منصات الحجز", ""},
        {HotelCodeTable::bookingSource, "walk_in", "حضور مباشر", ""},
        {HotelCodeTable::paymentMethod, "card", "شبكة / بطاقة", ""},
        {HotelCodeTable::paymentMethodShort, "bank", "تحويل", ""},
        {HotelCodeTable::changeAction, "undo_checkin", "تراجع عن التسكين", ""},
        {HotelCodeTable::changeAction, "extend", "تعديل المغادرة", ""},
        {HotelCodeTable::govTarget, "tourism", "الرصد السياحي", ""},
        {HotelCodeTable::govEvent, "daily", "إحصاء يومي", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hotelCodeArabic(c.table, c.code), c.label) << c.code;
        EXPECT_EQ(hotelCodeColour(c.table, c.code), c.colour) << c.code;
    }
    // An unknown code shows as it is stored, so a row with an unexpected status still reads as
    // something. The lookup itself answers with a null pointer, which callers must test.
    EXPECT_EQ(hotelCodeArabic(HotelCodeTable::reservationStatus, "lost"), "lost");
    EXPECT_EQ(findHotelCode(HotelCodeTable::payer, "agent"), nullptr);
}

TEST(HotelCodes, TheTwentyFiveNationalitiesComeInTheOrderTheCardOffersThem) {
    std::string order;
    // Joining the codes into one text makes the order part of the check: an added, missing or
    // moved country changes it. The trailing blank comes from the loop.
    for (const HotelCode& c : hotelCodes(HotelCodeTable::nationality)) order += std::string(c.code) + " ";
    EXPECT_EQ(order, "SA EG JO SY YE SD PK IN BD PH ID AE KW BH QA OM LB IQ MA TN DZ TR GB US XX ");
}

TEST(HotelCodes, EveryLabelHasItsEnglishForm) {
    // The tables are listed by hand. One that is added to the enum is checked for translations
    // only after it is entered here.
    const HotelCodeTable tables[] = {
        HotelCodeTable::reservationStatus, HotelCodeTable::housekeepingStatus, HotelCodeTable::serviceState,
        HotelCodeTable::roomState,         HotelCodeTable::payer,              HotelCodeTable::transactionKind,
        HotelCodeTable::identityType,      HotelCodeTable::nationality,        HotelCodeTable::bookingSource,
        HotelCodeTable::paymentMethod,     HotelCodeTable::paymentMethodShort, HotelCodeTable::changeAction,
        HotelCodeTable::govTarget,         HotelCodeTable::govEvent,
    };
    // An untranslated label comes back as the same Arabic text, so equality means the English form
    // is missing.
    for (HotelCodeTable table : tables)
        for (const HotelCode& c : hotelCodes(table)) EXPECT_NE(translateToEnglish(c.label), c.label) << c.code;
    // The interface language is shared by the whole program. hotelCodeLabel follows it, unlike
    // hotelCodeArabic, and it is set back to Arabic because later tests compare Arabic texts.
    setUiLanguage("en");
    EXPECT_EQ(hotelCodeLabel(HotelCodeTable::reservationStatus, "checked_out"), "Checked out");
    setUiLanguage("ar");
    EXPECT_EQ(hotelCodeLabel(HotelCodeTable::reservationStatus, "checked_out"), "غادر");
}

}  // namespace
}  // namespace tesvar
