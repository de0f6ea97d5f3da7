// The hotel's report catalogue as one table, the shared row filter, the engine's totals over the hotel's
// ratio columns, and the occupancy, revenue, analysis and government loaders on a real company file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "hotel/reports/hotel_report_catalogue.h"
#include "hotel/reports/hotel_report_queries.h"
#include "hotel/statistics/tourism_statistics.h"
#include "hotel/testing/hotel_fixture.h"
#include "reports/engine/generic_report.h"
#include "reports/engine/report_sets.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// One expected row of the catalogue. Column numbers count from 0, and hint and note only say
// whether such a text exists, not what it reads.
struct CatalogueCase {
    const char* key;
    const char* title;
    std::size_t columns;
    ReportDates dates;
    std::set<std::size_t> numeric, counts;
    // Each entry maps a result column to its numerator and denominator columns. For occupancy, 3
    // from {2, 1} is rooms sold over rooms available as a percentage, and 5 from {4, 2} is revenue
    // per room sold.
    std::map<std::size_t, ReportRatio> percent, average;
    // How many days past the opening date the period ends. Only the forecast looks ahead.
    int daysAhead;
    bool hint, note;
};

TEST(HotelReportCatalogue, SixGroupsOfThirtyOneDefinitions) {
    using D = ReportDates;
    // The rows stand in the order of the menu, since they are compared by position. Inserting or
    // moving a report means changing this table at the same place.
    const CatalogueCase cases[] = {
        {"hotel.rpt.occupancy", "الإشغال والإيراد اليومي", 10, D::range, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 7, 8, 9}, {{3, {2, 1}}}, {{5, {4, 2}}, {6, {4, 1}}}, 0, false, true},
        {"hotel.rpt.monthly", "الملخص الشهري للفندق", 9, D::range, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 8}, {{3, {2, 1}}}, {{5, {4, 2}}, {6, {4, 1}}}, 0, false, true},
        {"hotel.rpt.revenue_codes", "الإيراد حسب كود العملية", 7, D::range, {2, 3, 4, 5, 6}, {2}, {}, {}, 0, false, true},
        {"hotel.rpt.room_revenue", "الإيراد حسب الغرفة", 6, D::range, {2, 3, 4, 5}, {2}, {}, {}, 0, true, false},
        {"hotel.rpt.forecast", "توقع الإشغال", 7, D::range, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 5, 6}, {{3, {2, 1}}}, {}, 30, false, true},
        {"hotel.rpt.audit", "تقرير نهاية اليوم", 8, D::range, {1, 2, 3, 4, 5, 6}, {1, 2, 6}, {{3, {2, 1}}}, {}, 0, false, false},
        {"hotel.rpt.arrivals", "الواصلون", 10, D::range, {7, 8}, {7}, {}, {}, 0, true, false},
        {"hotel.rpt.departures", "المغادرون", 10, D::range, {7, 8}, {7}, {}, {}, 0, true, false},
        {"hotel.rpt.in_house", "المقيمون", 10, D::asOf, {7, 8}, {7}, {}, {}, 0, true, false},
        {"hotel.rpt.no_show", "لم يحضر", 10, D::range, {7, 8}, {7}, {}, {}, 0, true, false},
        {"hotel.rpt.cancelled", "الإلغاءات", 10, D::range, {7, 8}, {7}, {}, {}, 0, true, true},
        {"hotel.rpt.bookings", "الحجوزات المنشأة", 11, D::range, {7, 8, 9}, {7}, {}, {{8, {9, 7}}}, 0, true, true},
        {"hotel.rpt.groups", "المجموعات والتسكين", 10, D::range, {6, 7, 8, 9}, {6, 7, 8}, {{9, {7, 6}}}, {}, 0, false, false},
        {"hotel.rpt.nationality", "النزلاء حسب الجنسية", 3, D::range, {1, 2}, {1, 2}, {}, {}, 0, false, true},
        {"hotel.rpt.guest_ledger", "دفتر النزلاء", 9, D::none, {6, 7, 8}, {}, {}, {}, 0, true, true},
        {"hotel.rpt.deposits", "العرابين المقدمة", 7, D::none, {6}, {}, {}, {}, 0, true, true},
        {"hotel.rpt.companies", "ذمم الشركات والوكلاء", 5, D::asOf, {1, 2, 3, 4}, {1}, {}, {}, 0, true, true},
        {"hotel.rpt.cashier", "تقرير الكاشير", 6, D::range, {2, 3, 4, 5}, {2}, {}, {}, 0, false, false},
        {"hotel.rpt.invoices", "فواتير الفندق", 8, D::range, {4, 5, 6}, {}, {}, {}, 0, true, true},
        {"hotel.rpt.voids", "التصحيحات والخصومات", 9, D::range, {7}, {}, {}, {}, 0, true, true},
        {"hotel.rpt.by_source", "الأداء حسب المصدر", 5, D::range, {1, 2, 3, 4}, {1, 2}, {}, {{4, {3, 2}}}, 0, false, false},
        {"hotel.rpt.by_market", "الأداء حسب السوق", 5, D::range, {1, 2, 3, 4}, {1, 2}, {}, {{4, {3, 2}}}, 0, false, false},
        {"hotel.rpt.by_company", "الأداء حسب الشركة / الوكيل", 5, D::range, {1, 2, 3, 4}, {1, 2}, {}, {{4, {3, 2}}}, 0, false, false},
        {"hotel.rpt.by_type", "الأداء حسب نوع الغرفة", 5, D::range, {1, 2, 3, 4}, {1, 2}, {}, {{4, {3, 2}}}, 0, false, false},
        {"hotel.rpt.room_status", "حالة الغرف", 9, D::none, {}, {}, {}, {}, 0, true, false},
        {"hotel.rpt.out_of_order", "الغرف خارج الخدمة", 6, D::none, {}, {}, {}, {}, 0, false, false},
        {"hotel.rpt.housekeeping", "مهام التدبير الفندقي", 7, D::range, {}, {}, {}, {}, 0, true, false},
        {"hotel.rpt.lost_found", "المفقودات والموجودات", 6, D::range, {}, {}, {}, {}, 0, true, false},
        {"hotel.rpt.moves", "نقل الغرف", 7, D::range, {}, {}, {}, {}, 0, true, false},
        {"hotel.rpt.shomoos", "حالة شموس والرصد السياحي", 6, D::range, {2, 3, 4, 5}, {2, 3, 4, 5}, {}, {}, 0, false, false},
        {"hotel.rpt.tourism", "إحصاء الإيواء للرصد السياحي", 13, D::range, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 7, 8, 9, 10, 11, 12}, {{3, {2, 1}}}, {{4, {6, 2}}, {5, {6, 1}}}, 0, false, true},
    };
    // Kept in a local variable because the entries collected below are pointers into these groups
    // and must not outlive them.
    const auto groups = hotelReportDefinitions();
    std::vector<std::string> titles;
    std::vector<const HotelReportEntry*> entries;
    for (const HotelReportGroup& g : groups) {
        titles.push_back(g.title);
        for (const HotelReportEntry& e : g.entries) entries.push_back(&e);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"الإشغال والإيراد", "الحجوزات والنزلاء", "المالية", "التحليل",
                                                "الغرف والتدبير", "الجهات الرسمية"}));
    // Stops the test when the sizes differ; the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(entries.size(), std::size(cases));
    // Compares two ratio maps by column and by the two fields of each ratio, so the ratio type
    // needs no equality operator of its own.
    auto same = [](const std::map<std::size_t, ReportRatio>& a, const std::map<std::size_t, ReportRatio>& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [c, r] : a) {
            const auto it = b.find(c);
            if (it == b.end() || it->second.numerator != r.numerator || it->second.denominator != r.denominator) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CatalogueCase& c = cases[i];
        const HotelReportEntry& e = *entries[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(e.key, c.key);
        const ReportDefinition& d = *e.definition;
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.columns.size(), c.columns);
        EXPECT_EQ(d.dates, c.dates);
        EXPECT_EQ(d.numericColumns, c.numeric);
        EXPECT_EQ(d.countColumns, c.counts);
        EXPECT_TRUE(same(d.percentRatios, c.percent));
        EXPECT_TRUE(same(d.plainRatios, c.average));
        EXPECT_EQ(d.toDateOffsetDays, c.daysAhead);
        EXPECT_EQ(d.searchHint.has_value(), c.hint);
        EXPECT_EQ(d.note.has_value(), c.note);
        EXPECT_FALSE(d.timeOfDay);
        // Every heading is Arabic in the Arabic interface: no bare Latin abbreviation stands as a column.
        for (const std::string& column : d.columns) EXPECT_NE(column, "RevPAR");
        EXPECT_TRUE(d.costColumns.empty());
        EXPECT_FALSE(e.icon.empty());
    }
    // An unknown key is refused at once instead of giving a definition with no matching query.
    EXPECT_THROW(performanceReportDefinition("x"), ValidationError);
    try {
        reservationListDefinition("x");
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "قائمة غير معروفة: x");
    }
    // The set the menu names: a report with its loader is found, an unknown key is not.
    EXPECT_NE(findHotelReport("hotel.rpt.occupancy"), nullptr);
    EXPECT_EQ(findHotelReport("hotel.rpt.nothing"), nullptr);
    for (const HotelReportEntry* e : entries) EXPECT_NE(findHotelReport(e->key), nullptr) << e->key;
    // Puts the definitions into the registry shared by all report sets. The two lookups below go
    // through that registry under "hotel", not through the hotel's own catalogue.
    registerHotelReportDefinitions();
    EXPECT_EQ(findReportDefinition("hotel", "hotel.rpt.cashier")->title, "تقرير الكاشير");
    EXPECT_EQ(findReportDefinition("hotel", "hotel.rpt.by_market")->title, "الأداء حسب السوق");
}

// Every hotel report opens on the hotel's business date, which lags the calendar until the night audit runs;
// a hotel that has never closed a day opens on the calendar's today.
TEST(HotelReportCatalogue, EveryReportOpensOnTheBusinessDate) {
    // A new hotel has closed no day, so each definition answers with nothing and leaves the choice
    // of date to its caller. After the business date is set, every one of them must give it.
    HotelFixture hotel;
    for (const HotelReportGroup& g : hotelReportDefinitions())
        for (const HotelReportEntry& e : g.entries) {
            // An assertion, because the next line calls the function and an empty one would throw.
            ASSERT_TRUE(e.definition->workingDay) << e.key;
            EXPECT_EQ(e.definition->workingDay(hotel.db()), std::nullopt) << e.key;
        }
    hotel.setBusinessDate("2024-03-05");
    for (const HotelReportGroup& g : hotelReportDefinitions())
        for (const HotelReportEntry& e : g.entries)
            EXPECT_EQ(e.definition->workingDay(hotel.db()), std::optional<std::string>("2024-03-05")) << e.key;
    // Built with a calendar date in April, then opened on the business date. The period must
    // follow the latter: from the first of March to the fifth, with no trace of 20 April.
    GenericReportState arrivals(findHotelReport("hotel.rpt.arrivals"), "", "2024-04-20", false);
    arrivals.openOn(*findHotelReport("hotel.rpt.arrivals")->workingDay(hotel.db()));
    EXPECT_EQ(arrivals.from(), "2024-03-01");
    EXPECT_EQ(arrivals.to(), "2024-03-05");
    // Thirty days after 5 March: 26 days reach the end of March and 4 more give 4 April.
    GenericReportState forecast(findHotelReport("hotel.rpt.forecast"), "", "2024-04-20", false);
    forecast.openOn("2024-03-05");
    EXPECT_EQ(forecast.to(), "2024-04-04") << "the forecast looks thirty days past the business date";
}

// The filter reads the cells as the user sees them. "1,200" is found with its thousands comma, and
// the text is trimmed before it is compared.
TEST(HotelReportCatalogue, FilterRowsOnTheShapedCells) {
    const ReportRows rows{{"R1", "مقيم", "1,200.00"}, {"R2", "مؤكد", "300.00"}, {"r3", "ملغى", "0.00"}};
    // A search of blanks is no search and keeps all the rows.
    EXPECT_EQ(filterReportRows(rows, "   ").size(), 3u);
    EXPECT_EQ(filterReportRows(rows, " مقيم ").size(), 1u);
    EXPECT_EQ(filterReportRows(rows, "1,200").size(), 1u);
    // The row "r3" is missed, so exactly two rows remain.
    const ReportRows upper = filterReportRows(rows, "R");  // case-sensitive
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(upper[1][0], "R2");
    EXPECT_TRUE(filterReportRows(rows, "غير").empty());
}

// 40 rooms, 30 sold on the night of 2024-03-04 for 12,000.00 of room revenue.
struct StatsHotel {
    HotelFixture hotel;
    std::int64_t standard = 0, suite = 0;
    // Builds stays, folio lines and the closed day's figures that agree with each other: 30
    // charges of 400 are the 12,000 written to the audit day. Changing one side alone makes the
    // reports contradict each other.
    StatsHotel() {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 400);
        suite = hotel.addRoomType("STE", 400);
        // Without a WHERE this fills every closed day on record. The fixture must therefore hold
        // just the day that setBusinessDate closed.
        hotel.db().execute("UPDATE htl_audit_days SET rooms_available = 40, rooms_sold = 30, room_revenue = 12000");
        const std::int64_t room = hotel.codeId("ROOM");
        // Rooms 101 to 140, half of each type. The first 30 get a stay: 20 standard and 10 suites,
        // 25 still in house and 5 already checked out.
        for (int i = 0; i < 40; ++i) {
            const auto r = hotel.addRoom(std::to_string(101 + i), i < 20 ? standard : suite);
            if (i >= 30) continue;
            const auto stay = hotel.addStay({.guest = "نزيل " + std::to_string(i), .status = i < 25 ? "in_house" : "checked_out",
                                             .typeId = i < 20 ? standard : suite, .roomId = r, .rate = 400,
                                             .arrival = "2024-03-03", .departure = "2024-03-06"});
            // Odd stays come from 'booking', even ones have an empty source, which gives two
            // groups of 15 for the performance report.
            hotel.db().execute(i % 2 ? "UPDATE htl_reservations SET source = 'booking' WHERE id = ?"
                                     : "UPDATE htl_reservations SET source = '' WHERE id = ?", {stay});
            const auto folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {stay});
            // Net 400 and gross 460 differ on purpose. Revenue in the reports below comes to
            // multiples of 400, which shows that they add up the net amount.
            hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, amount, total) "
                               "VALUES (?, ?, '2024-03-04', 'charge', ?, 400, 460)", {folio, stay, room});
        }
    }
    ReportFilter period(std::string from, std::string to, std::string search = {}) {
        ReportFilter f;
        f.from = std::move(from);
        f.to = std::move(to);
        f.search = std::move(search);
        return f;
    }
};

// Occupancy is 30 of 40 rooms, 75 percent. The average rate divides 12,000 by the 30 sold, giving
// 400, and the revenue per available room divides it by all 40, giving 300.
TEST(HotelReportLoaders, DailyOccupancyAdrAndRevparOfTheWorkedNight) {
    StatsHotel h;
    const ReportRows rows = loadDailyOccupancy(h.hotel.db(), h.period("2024-03-04", "2024-03-04"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "40");
    EXPECT_EQ(rows[0][2], "30");
    EXPECT_EQ(rows[0][3], "75.0%");
    EXPECT_EQ(rows[0][4], "12,000.00");
    EXPECT_EQ(rows[0][5], "400.00");
    EXPECT_EQ(rows[0][6], "300.00");
    // RevPAR = ADR × occupancy on every row of any period.
    for (const ReportRow& r : loadDailyOccupancy(h.hotel.db(), h.period("2024-03-01", "2024-03-10")))
        EXPECT_NEAR(toDoubleOrZero(r[6]), toDoubleOrZero(r[5]) * toDoubleOrZero(r[3].substr(0, r[3].size() - 1)) / 100, 0.01) << r[0];
    // The engine's totals: the ratio cells empty when the denominators sum to nothing.
    const ReportRows none = loadDailyOccupancy(h.hotel.db(), h.period("2024-03-04", "2024-03-04"));
    // Totals are worked out from the definition's ratios and not by adding up the ratio cells, so
    // the definition is needed beside the rows.
    const ReportDefinitionPtr def = findHotelReport("hotel.rpt.occupancy");
    const std::vector<std::size_t> visible{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Not a plain zero: 0.004 rooms sold amounts to nothing at the precision shown, so the average
    // rate must stay empty instead of dividing by a trace.
    const ReportRows zero{{"2024-03-04", "0", "0.004", "0.0%", "0.00", "0.00", "0.00", "0", "0", "0"}};
    const ReportTotals empty = reportTotals(*def, visible, zero);
    EXPECT_EQ(reportTotalCellText(*def, 3, empty), "");
    EXPECT_EQ(reportTotalCellText(*def, 5, empty), "");
    // Despite its name, this variable holds the real row of 4 March. Its totals must equal the
    // row's own ratios.
    const ReportTotals full = reportTotals(*def, visible, none);
    EXPECT_EQ(reportTotalCellText(*def, 3, full), "75.0%");
    EXPECT_EQ(reportTotalCellText(*def, 5, full), "400.00");
    EXPECT_EQ(reportTotalCellText(*def, 6, full), "300.00");
}

TEST(HotelReportLoaders, PerformanceByGroupingLabelsAndNights) {
    StatsHotel h;
    // A stay of 30 Jan – 3 Feb counts 2 nights from 1 Feb.
    EXPECT_EQ(nightsInPeriod("2024-01-30", "2024-02-03", "2024-02-01", "2024-02-29"), 2);
    // The stay ended before the period began. The overlap stops at 0 and does not turn negative.
    EXPECT_EQ(nightsInPeriod("2024-03-01", "2024-03-02", "2024-03-05", "2024-03-09"), 0);
    // Fifteen stays of one night each at 400 make 6,000.00. The empty source is shown as
    // unspecified, while a code without a label, such as 'booking', is shown as stored.
    const ReportRows bySource = loadPerformance(h.hotel.db(), "source", h.period("2024-03-04", "2024-03-04"));
    ASSERT_EQ(bySource.size(), 2u);
    EXPECT_EQ(bySource[0][0], "غير محدّد");
    EXPECT_EQ(bySource[0][1], "15");
    EXPECT_EQ(bySource[0][2], "15");
    EXPECT_EQ(bySource[0][3], "6,000.00");
    EXPECT_EQ(bySource[0][4], "400.00");
    EXPECT_EQ(bySource[1][0], "booking");
    // None of the stays has a partner, so they all fall into one row of individuals. Thirty stays
    // over two nights give 60 nights.
    const ReportRows byPartner = loadPerformance(h.hotel.db(), "partner", h.period("2024-03-04", "2024-03-05"));
    ASSERT_EQ(byPartner.size(), 1u);
    EXPECT_EQ(byPartner[0][0], "أفراد");
    EXPECT_EQ(byPartner[0][2], "60");
    // The search works on the group's name, so only the suites' row is left.
    EXPECT_EQ(loadPerformance(h.hotel.db(), "type", h.period("2024-03-04", "2024-03-04", "STE")).size(), 1u);
    // An unknown grouping is refused before any statement runs.
    testing::CountingGateway counting(h.hotel.db());
    try {
        loadPerformance(counting, "r.notes", h.period("2024-03-04", "2024-03-04"));
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "تجميع غير معروف: r.notes");
    }
    // The grouping is refused before it can become part of a query, so a column name such as
    // r.notes never reaches the database.
    EXPECT_EQ(counting.statements(), 0u);
}

TEST(HotelReportLoaders, AMonthsAndAGroupingsAveragesAreTheExactRevenueDividedOnce) {
    // Ten nights bringing 1 000.55 are 100.055 a night: 100.06. Divided in doubles it was 100.05499… and both
    // reports showed 100.05, where the daily report divides in halalas.
    HotelFixture hotel;
    const auto type = hotel.addRoomType("STD", 100);
    const auto room = hotel.addRoom("101", type);
    const std::int64_t stay = hotel.addStay({.guest = "ز", .status = "in_house", .typeId = type, .roomId = room, .rate = 100,
                                             .arrival = "2024-03-01", .departure = "2024-03-11"});
    // All the revenue is posted on one day, while the ten nights come from the stay's dates. The
    // average joins two separate sources, so the nights must not be counted from the posted lines.
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, amount, total) "
                       "VALUES ((SELECT id FROM htl_folios WHERE res_id = ?), ?, '2024-03-05', 'charge', "
                       "(SELECT id FROM htl_trx_codes WHERE kind = 'room' LIMIT 1), 'إقامة', 1000.55, 1000.55)",
                       {stay, stay});
    ReportFilter f;
    f.from = "2024-03-01";
    f.to = "2024-03-31";
    const ReportRows months = loadMonthlySummary(hotel.db(), f);
    ASSERT_EQ(months.size(), 1u);
    EXPECT_EQ(months[0][2], "10");
    EXPECT_EQ(months[0][4], "1,000.55");
    EXPECT_EQ(months[0][5], "100.06");
    // The same filter goes to the second loader. 100,055 halalas over 10 nights are 10,005.5,
    // which rounds up to 10,006, and both reports must show it.
    const ReportRows bySource = loadPerformance(hotel.db(), "source", f);
    ASSERT_EQ(bySource.size(), 1u);
    EXPECT_EQ(bySource[0][2], "10");
    EXPECT_EQ(bySource[0][4], "100.06");
}

TEST(HotelReportLoaders, MonthlySummaryForecastAndQueue) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const auto type = hotel.addRoomType("STD", 300);
    const auto room = hotel.addRoom("101", type);
    hotel.addRoom("102", type);
    // Gives the closed day the same two rooms that the hotel has now, so that all the days of the
    // period count alike.
    hotel.db().execute("UPDATE htl_audit_days SET rooms_available = 2");
    ReportFilter f;
    // The period starts in the middle of January and ends in the middle of March. Three rows are
    // expected, and the first and last count only their days inside the period.
    f.from = "2024-01-15";
    f.to = "2024-03-10";
    const ReportRows months = loadMonthlySummary(hotel.db(), f);
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0][0], "2024-01");
    EXPECT_EQ(months[0][1], "34");  // 17 days × 2 rooms
    EXPECT_EQ(months[1][1], "58");  // 29 days
    EXPECT_EQ(months[2][1], "20");  // 10 days
    // Three stays on two rooms the night of the 6th: one more than the hotel has.
    for (int i = 0; i < 3; ++i)
        hotel.addStay({.guest = "ز" + std::to_string(i), .status = "confirmed", .typeId = type, .roomId = room,
                       .rate = 300, .arrival = "2024-03-06", .departure = "2024-03-07"});
    f.from = "2024-03-06";
    f.to = "2024-03-07";
    const ReportRows forecast = loadOccupancyForecast(hotel.db(), f);
    ASSERT_EQ(forecast.size(), 2u);
    // Three stays on two rooms are shown as they are: 150 percent and -1 free. Capping at 100
    // percent or 0 would hide the overbooking.
    EXPECT_EQ(forecast[0], (ReportRow{"2024-03-06", "2", "3", "150.0%", "3", "0", "-1"}));
    // The departure date is not a night of the stay. The three guests count as departures, none as
    // sold, and both rooms are free again.
    EXPECT_EQ(forecast[1], (ReportRow{"2024-03-07", "2", "0", "0.0%", "0", "3", "2"}));
    // The demo sender's acceptances count in the total only.
    hotel.db().execute("INSERT INTO htl_gov_queue (target, event, status, ref, created_at) VALUES "
                       "('shomoos', 'checkin', 'sent', 'SH-1', '2024-03-05T10:00:00'), "
                       "('shomoos', 'checkin', 'sent', 'DEMO-77', '2024-03-05T11:00:00'), "
                       "('shomoos', 'checkin', 'pending', NULL, '2024-03-05T12:00:00'), "
                       "('shomoos', 'checkin', 'late', NULL, '2024-03-05T12:00:00'), "
                       "('tourism', 'daily', 'failed', NULL, '2024-03-05T13:00:00')");
    f.from = f.to = "2024-03-05";
    const ReportRows queue = loadGovQueueSummary(hotel.db(), f);
    ASSERT_EQ(queue.size(), 2u);
    // One accepted, one pending, none failed, four in all. The demo acceptance and the unknown
    // status 'late' are in the total but in no column of their own, so the columns need not add up
    // to it.
    EXPECT_EQ(queue[0], (ReportRow{"شموس", "تسكين", "1", "1", "0", "4"}));
    EXPECT_EQ(queue[1], (ReportRow{"الرصد السياحي", "إحصاء يومي", "0", "0", "1", "1"}));
}

TEST(HotelReportLoaders, DepositsCashierListsAndLostAndFound) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const auto type = hotel.addRoomType("STD", 300);
    const auto room = hotel.addRoom("101", type);
    // Makes a stay on the one shared room. Overlapping dates do not matter here, because the
    // fixture places it and no booking check is involved.
    auto stay = [&](const std::string& guest, const std::string& status, const std::string& arrival,
                    const std::string& departure) {
        return hotel.addStay({.guest = guest, .status = status, .typeId = type, .roomId = room, .rate = 300,
                              .arrival = arrival, .departure = departure});
    };
    // Posts a payment to the stay's folio. A negative total is a refund, and the method may be
    // null, as on older-style lines without one.
    auto pay = [&](std::int64_t stayId, double total, Value method, Value user) {
        const auto folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {stayId});
        hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total, method, user_id) "
                           "VALUES (?, ?, '2024-03-05', 'payment', ?, ?, ?)",
                           {folio, stayId, total, method, user});
    };
    const auto coming = stay("قادم", "confirmed", "2024-03-10", "2024-03-12");
    const auto refunded = stay("استرد", "confirmed", "2024-03-11", "2024-03-12");
    const auto cancelled = stay("ألغى", "cancelled", "2024-03-08", "2024-03-09");
    const auto noShow = stay("لم يأت", "no_show", "2024-03-04", "2024-03-05");
    const auto left = stay("غادر", "checked_out", "2024-03-01", "2024-03-05");
    // A tentative stay with no payment. It is there for the lists further down, where it must
    // count as an arrival but not as in house.
    stay("مبدئي", "tentative", "2024-03-04", "2024-03-06");
    pay(coming, 500, Value(std::string("cash")), Value(std::int64_t{1}));
    pay(refunded, 200, Value(), Value(std::int64_t{1}));
    pay(refunded, -200, Value(std::string("cash")), Value(std::int64_t{1}));  // the refund cancels the deposit
    pay(cancelled, 300, Value(std::string("card")), Value(std::int64_t{1}));
    pay(noShow, 150, Value(), Value(std::int64_t{1}));
    // The guest has been and gone, so his 900 is no longer an advance deposit and must not be
    // listed, though it still counts for the cashier.
    pay(left, 900, Value(std::string("bank")), Value(std::int64_t{1}));
    ReportFilter f;
    // Money owed back on a cancelled or no-show stay stays in sight, its status saying which.
    const ReportRows deposits = loadAdvanceDeposits(hotel.db(), f);
    // Three of the five paid stays remain, by arrival date: the no-show of the 4th, the cancelled
    // one of the 8th and the coming one of the 10th. The refunded stay nets to 0 and drops out.
    ASSERT_EQ(deposits.size(), 3u);
    EXPECT_EQ(deposits[0][1], "لم يأت");
    EXPECT_EQ(deposits[0][5], "لم يحضر");
    EXPECT_EQ(deposits[0][6], "150.00");
    EXPECT_EQ(deposits[1][5], "ملغى");
    EXPECT_EQ(deposits[2][1], "قادم");
    EXPECT_EQ(deposits[2][5], "مؤكد");
    f.from = f.to = "2024-03-05";
    // A line without a method and a cash line are two rows, both cash.
    const ReportRows cashier = loadCashier(hotel.db(), f);
    std::vector<std::string> methods;
    for (const ReportRow& r : cashier) methods.push_back(r[1]);
    // Sorted here because the test is about which methods appear and how often, not about the
    // order of the rows.
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ(methods, (std::vector<std::string>{"تحويل", "شبكة", "نقدي", "نقدي"}));
    // The lambda changes a copy of the filter, so the search text does not carry over into the
    // calls that follow.
    EXPECT_EQ(loadCashier(hotel.db(), [&] { ReportFilter s = f; s.search = "شبكة"; return s; }()).size(), 1u);
    // In house on the as-of date: the stay that has left since counts, a tentative one does not.
    f.from = "2024-03-01";
    f.to = "2024-03-04";
    const ReportRows inHouse = loadReservationList(hotel.db(), "in_house", f);
    ASSERT_EQ(inHouse.size(), 1u);
    // On the 4th this guest was still there, though his status today is checked out. The list goes
    // by the stay's dates, and its last column shows the present status.
    EXPECT_EQ(inHouse[0][2], "غادر");
    EXPECT_EQ(inHouse[0][7], "4");
    EXPECT_EQ(inHouse[0][9], "غادر");
    const ReportRows arrivals = loadReservationList(hotel.db(), "arrivals", f);
    ASSERT_EQ(arrivals.size(), 2u);  // the left stay and the tentative one; the no-show is left out
    EXPECT_EQ(loadReservationList(hotel.db(), "arrivals", [&] { ReportFilter s = f; s.search = "مبدئي"; return s; }()).size(), 1u);
    testing::CountingGateway counting(hotel.db());
    try {
        loadReservationList(counting, "x", f);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "قائمة غير معروفة: x");
    }
    // The unknown list was refused before any statement was sent.
    EXPECT_EQ(counting.statements(), 0u);
    hotel.db().execute("INSERT INTO htl_lost_found (room_id, item, found_at, found_by, status) VALUES "
                       "(?, 'ساعة', '2024-03-02T09:00:00', 'منى', 'returned')", {room});
    const ReportRows found = loadLostAndFound(hotel.db(), f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (ReportRow{"2024-03-02", "101", "ساعة", "منى", "سُلّم", ""}));
}

// A stay's deposits are the sum of its payments as each shows, and a halala either way keeps it listed.
TEST(HotelReportLoaders, DepositsAreTheHalalasThePaymentsShow) {
    // Each payment is rounded to halalas before the sum is taken. The order matters: 0.004 twice
    // is 0.008, which would round up to 0.01 if it were added first.
    struct Case {
        const char* name;
        std::vector<double> payments;
        const char* listed;  // the paid cell, or nullptr when the stay is left out
    };
    // 100.005 shows as 100.01, so a refund of 100.00 leaves one halala and the stay is listed.
    // 100.004 shows as 100.00, and the same refund clears it.
    const Case cases[] = {
        {"half a halala is a halala", {0.005}, "0.01"},
        {"below half a halala", {0.004}, nullptr},
        {"two payments that each show nothing", {0.004, 0.004}, nullptr},
        {"a refund of 100.00 against 100.005", {100.005, -100}, "0.01"},
        {"a refund that cancels the deposit as they show", {100.004, -100}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hotel for each case, so the payments of one cannot keep a stay listed in the next.
        HotelFixture hotel;
        hotel.setBusinessDate("2024-03-05");
        const auto type = hotel.addRoomType("STD", 300);
        const auto room = hotel.addRoom("101", type);
        const auto stay = hotel.addStay({.guest = "قادم", .status = "confirmed", .typeId = type, .roomId = room, .rate = 300,
                                         .arrival = "2024-03-10", .departure = "2024-03-12"});
        const auto folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {stay});
        for (const double total : c.payments)
            hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total, method, user_id) "
                               "VALUES (?, ?, '2024-03-05', 'payment', ?, 'cash', 1)",
                               {folio, stay, total});
        const ReportRows deposits = loadAdvanceDeposits(hotel.db(), ReportFilter{});
        if (!c.listed) {
            EXPECT_TRUE(deposits.empty());
            continue;
        }
        ASSERT_EQ(deposits.size(), 1u);
        EXPECT_EQ(deposits[0][6], c.listed);
    }
}

TEST(HotelReportLoaders, RoomsHousekeepingMovesAndVoids) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const auto type = hotel.addRoomType("STD", 300);
    const auto r101 = hotel.addRoom("101", type, {.hkStatus = "dirty"});
    const auto r102 = hotel.addRoom("102", type, {.oos = "ooo", .oosFrom = "2024-03-01"});
    hotel.addRoom("103", type, {.oos = "oos"});
    // An inactive room. It must not appear in the room status, which is why three rows are
    // expected from four rooms.
    hotel.addRoom("104", type, {.active = false});
    const auto main = hotel.addStay({.guest = "مقيم", .status = "in_house", .typeId = type, .roomId = r101, .rate = 300,
                                     .arrival = "2024-03-03", .departure = "2024-03-07"});
    // A second guest sharing the main guest's room. Joined carelessly he would double the row of
    // room 101; the report keeps one row and names the main guest.
    hotel.addStay({.guest = "شريك", .status = "in_house", .typeId = type, .roomId = r101, .rate = 0,
                   .arrival = "2024-03-03", .departure = "2024-03-07", .shareOf = main});
    ReportFilter f;
    const ReportRows status = loadRoomStatus(hotel.db(), f);
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0][3], "مشغولة");
    EXPECT_EQ(status[0][4], "متسخة");
    EXPECT_EQ(status[0][5], "عاملة");
    EXPECT_EQ(status[0][7], "مقيم");
    EXPECT_EQ(status[1][3], "شاغرة");
    EXPECT_EQ(status[1][5], "خارج الخدمة");
    EXPECT_EQ(status[2][5], "خارج البيع");
    const ReportRows oos = loadOutOfOrder(hotel.db(), f);
    // Both kinds of closed room are listed, out of order and out of sale, whether or not a start
    // date is known.
    ASSERT_EQ(oos.size(), 2u);
    EXPECT_EQ(oos[0], (ReportRow{"102", "STD", "خارج الخدمة", "", "2024-03-01", ""}));
    hotel.db().execute("INSERT INTO htl_hk_tasks (room_id, biz_date, kind, status, assigned_to, done_at) VALUES "
                       "(?, '2024-03-05', 'turndown', 'done', 'منى', '2024-03-05T21:15:40'), "
                       "(?, '2024-03-05', 'custom', 'open', NULL, NULL)",
                       {r101, r102});
    // No room to move from, as when a guest gets a first room. The report shows a dash in that
    // place.
    hotel.db().execute("INSERT INTO htl_room_moves (res_id, from_room, to_room, reason, moved_at, user_id) "
                       "VALUES (?, NULL, ?, 'تكييف', '2024-03-05T09:00:00', 1)", {main, r101});
    const std::int64_t discount = queryInt(hotel.db(), "SELECT id FROM htl_trx_codes WHERE kind = 'discount' LIMIT 1");
    const auto folio = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {main});
    // The insert gives back the new line's id, which the reversal below needs in order to point at
    // the charge it cancels.
    const std::int64_t charge = hotel.db().execute(
        "INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, amount, total) "
        "VALUES (?, ?, '2024-03-05', 'charge', 'ميني بار', 20, 23)", {folio, main});
    // A line that names another in void_of is a correction. The charge it reverses is not listed
    // itself, so the report has one row for the pair.
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, amount, total, void_of, "
                       "created_at) VALUES (?, ?, '2024-03-05', 'charge', 'عكس ميني بار', -20, -23, ?, '2024-03-05T23:10:05.120')",
                       {folio, main, charge});
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, amount, total) "
                       "VALUES (?, ?, '2024-03-05', 'charge', ?, 'خصم', -30, -30)", {folio, main, discount});
    f.from = f.to = "2024-03-05";
    const ReportRows tasks = loadHousekeepingTasks(hotel.db(), f);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0][2], "تجهيز مسائي");
    EXPECT_EQ(tasks[0][4], "منجزة");
    EXPECT_EQ(tasks[0][5], "2024-03-05 21:15") << "a moment reads as a date and a time, not its stored form";
    EXPECT_EQ(tasks[1][5], "");
    EXPECT_EQ(tasks[1][2], "custom");  // a kind without a label shows as stored
    const ReportRows moves = loadRoomMoves(hotel.db(), f);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0][0], "2024-03-05 09:00");
    EXPECT_EQ(moves[0][3], "—");
    EXPECT_EQ(moves[0][4], "101");
    const ReportRows voids = loadVoidsAndDiscounts(hotel.db(), f);
    // The expected count allows for a hotel set up without a discount code, where the discount row
    // cannot be recognised.
    ASSERT_EQ(voids.size(), discount ? 2u : 1u);
    EXPECT_EQ(voids[0][5], "تصحيح");
    // The stored time has seconds and milliseconds; the report cuts it to the minute.
    EXPECT_EQ(voids[0][1], "2024-03-05 23:10");
    // Shows the gross total of the reversal, -23, and not its net amount of -20.
    EXPECT_EQ(voids[0][7], "-23.00");
    if (discount) EXPECT_EQ(voids[1][5], "خصم");
}

TEST(HotelReportLoaders, BookingsCreatedAndGroupPickup) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const auto type = hotel.addRoomType("STD", 300);
    const auto group = hotel.addGroup("وفد", "2024-03-10", "2024-03-13");
    // A group with no blocked rooms. It has nothing to divide by, which is the edge case for the
    // pickup percentage.
    hotel.addGroup("بلا غرف", "2024-03-10", "2024-03-12");
    hotel.addBlock(group, type, 4);
    for (const char* status : {"confirmed", "in_house", "cancelled"}) {
        const auto id = hotel.addStay({.guest = status, .status = status, .typeId = type, .rate = 250,
                                       .arrival = "2024-03-10", .departure = "2024-03-13", .groupId = group});
        // The report goes by the day a booking was made, not by its arrival, so the creation time
        // is set to fall inside the period.
        hotel.db().execute("UPDATE htl_reservations SET created_at = '2024-03-02T10:00:00' WHERE id = ?", {id});
    }
    ReportFilter f;
    f.from = "2024-03-01";
    f.to = "2024-03-31";
    const ReportRows created = loadReservationsCreated(hotel.db(), f);
    // The cancelled booking is listed too, since it was created in the period.
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[0][7], "3");
    EXPECT_EQ(created[0][9], "750.00");
    // The rate's total is the value over the nights, not the sum of the rates.
    const ReportDefinitionPtr def = findHotelReport("hotel.rpt.bookings");
    std::vector<std::size_t> visible(11);
    for (std::size_t i = 0; i < visible.size(); ++i) visible[i] = i;
    // Three bookings of 750 over 9 nights are 2,250 / 9 = 250. Adding up the rate column would
    // give 750.
    EXPECT_EQ(reportTotalCellText(*def, 8, reportTotals(*def, visible, created)), "250.00");
    const ReportRows groups = loadGroupPickup(hotel.db(), f);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0][6], "4");
    // Of three stays, the cancelled one does not count as picked up. Two out of four blocked rooms
    // are 50 percent, and one of the two is in house.
    EXPECT_EQ(groups[0][7], "2");
    EXPECT_EQ(groups[0][8], "1");
    EXPECT_EQ(groups[0][9], "50.0%");
    EXPECT_EQ(groups[1][9], "0.0%");
    // Over groups without blocked rooms the pickup total stays empty.
    const ReportDefinitionPtr pickup = findHotelReport("hotel.rpt.groups");
    std::vector<std::size_t> columns(10);
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = i;
    // The row itself shows 0.0%, while the total shows nothing: when its denominator adds up to 0,
    // a total has no ratio to give.
    EXPECT_EQ(reportTotalCellText(*pickup, 9, reportTotals(*pickup, columns, {groups[1]})), "");
}

TEST(HotelReportLoaders, CompanyReceivablesAndInvoices) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const auto type = hotel.addRoomType("STD", 300);
    const auto company = hotel.addCompany("شركة النور");
    const auto stay = hotel.addStay({.guest = "موظف", .status = "in_house", .typeId = type, .rate = 300,
                                     .arrival = "2024-03-03", .departure = "2024-03-07", .partnerId = company});
    // A second folio window that the company pays. What it owes is taken from here and not from
    // the guest's own window.
    const auto window = hotel.db().execute("INSERT INTO htl_folios (res_id, win, payer, partner_id) VALUES (?, 2, 'company', ?)",
                                           {stay, company});
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total) VALUES "
                       "(?, ?, '2024-03-04', 'charge', 345), (?, ?, '2024-03-04', 'payment', 45)",
                       {window, stay, window, stay});
    ReportFilter f;
    // Only the end date is set, because this report shows the position as of one day.
    f.to = "2024-03-05";
    const ReportRows due = loadCompanyReceivables(hotel.db(), f);
    ASSERT_EQ(due.size(), 1u);
    // Charges of 345 less a payment of 45 leave 300 due.
    EXPECT_EQ(due[0], (ReportRow{"شركة النور", "1", "0.00", "300.00", "300.00"}));
    f.from = "2024-03-01";
    EXPECT_TRUE(loadHotelInvoices(hotel.db(), f).empty());  // nothing invoiced yet
}

// Guards against a query per day or per row: each loader must send the same number of statements
// for 2 days as for 91.
TEST(HotelReportLoaders, FixedStatementsWhateverThePeriod) {
    StatsHotel h;
    // Wraps the database in a new counter for each run, so two runs can be compared directly. The
    // loader is reached through the catalogue, the same way the menu finds it.
    auto statements = [&](const std::string& key, const std::string& to) {
        testing::CountingGateway counting(h.hotel.db());
        findHotelReport(key)->loader(counting, h.period("2024-03-01", to));
        return counting.statements();
    };
    // The reports are named one by one. A report outside this list is not held to the rule until
    // its key is added.
    for (const char* key : {"hotel.rpt.arrivals", "hotel.rpt.deposits", "hotel.rpt.cashier", "hotel.rpt.guest_ledger",
                            "hotel.rpt.lost_found", "hotel.rpt.room_status", "hotel.rpt.housekeeping",
                            "hotel.rpt.moves", "hotel.rpt.voids", "hotel.rpt.bookings", "hotel.rpt.groups",
                            "hotel.rpt.companies", "hotel.rpt.invoices", "hotel.rpt.nationality", "hotel.rpt.occupancy", "hotel.rpt.monthly", "hotel.rpt.forecast", "hotel.rpt.by_type",
                            "hotel.rpt.revenue_codes", "hotel.rpt.room_revenue", "hotel.rpt.audit", "hotel.rpt.shomoos"})
        EXPECT_EQ(statements(key, "2024-03-02"), statements(key, "2024-05-30")) << key;
}

}  // namespace
}  // namespace tesvar
