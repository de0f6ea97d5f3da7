// The agency's reports on a real company file: sums that do not fan out over pilgrims and cost rows, the
// agents in order of sales, and the Nusuk sheet read back from its workbook with every cell as text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/files/file_io.h"
#include "core/files/xlsx_reader.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "reports/engine/generic_report.h"
#include "umrah/reports/umrah_report_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;

// The data is chosen to expose a join that multiplies rows. Three pilgrims and two cost rows on
// one departure would give six rows, turning sales of 3,000 into 18,000 and costs of 1,500 into
// 4,500.
TEST(UmrahReports, FiguresCountEachBookingAndCostOnce) {
    UmrahFixture f;
    const std::int64_t agent = f.addAgent("وكالة", 5);
    f.addAgent("بلا مبيعات", 2.5);
    const std::int64_t dep = f.addDeparture(f.addPackage("P"), "2025-04-01");
    // A cancelled departure with no booking but a cost of its own, so its line must show the cost
    // as a loss.
    const std::int64_t other = f.addDeparture(f.addPackage("Q"), "2025-05-01", "2025-05-10", "cancelled");
    const std::int64_t b = f.addBooking(dep, {.pilgrims = {f.addPilgrim("أ"), f.addPilgrim("ب"), f.addPilgrim("ج")}});
    // Sets the money directly so that each figure can be traced: subtotal 3000 is the sale, total
    // 3450 is what the customer owes, and 450 of it is paid.
    f.db().execute("UPDATE umr_bookings SET subtotal = 3000, discount = 0, commission = 150, total = 3450, paid = 450, "
                   "agent_id = ? WHERE id = ?", {agent, b});
    // A quote on the same departure. Its pilgrim must not raise the count of 3 in any table below.
    f.addBooking(dep, {.status = "quote", .pilgrims = {f.addPilgrim("د")}});
    for (double amount : {1000.0, 500.0})
        f.db().execute("INSERT INTO umr_costs (departure_id, kind, description, amount, created_at) VALUES (?, 'hotel', 'x', ?, 'x')",
                       {dep, amount});
    f.db().execute("INSERT INTO umr_costs (departure_id, kind, description, amount, created_at) VALUES (?, 'hotel', 'x', 200, 'x')",
                   {other});
    UmrahReportService reports(f.context());
    const UmrahTable profit = tripProfitTable(reports.loadTripProfitReport());
    ASSERT_EQ(profit.rows.size(), 2u);  // a cancelled departure keeps its row
    EXPECT_EQ(profit.rows[0], (std::vector<std::string>{"DP-0002", "Q", "2025-05-01", "0", "0.00", "0.00", "200.00", "-200.00", "0.00"}));
    // The profit is 3,000 less 150 commission and 1,500 costs, which is 1,350. The last figure is
    // what is still owed, 3,450 less 450. The sale is the subtotal, not the total.
    EXPECT_EQ(profit.rows[1], (std::vector<std::string>{"DP-0001", "P", "2025-04-01", "3", "3,000.00", "150.00", "1,500.00",
                                                        "1,350.00", "3,000.00"}));
    EXPECT_EQ(profit.headers.size(), 9u);
    const UmrahTable agents = agentsTable(reports.loadAgentsReport());
    ASSERT_EQ(agents.rows.size(), 2u);
    EXPECT_EQ(agents.rows[0], (std::vector<std::string>{"وكالة", "5.0", "1", "3", "3,000.00", "150.00"}));
    // An agent without bookings still gets a line, with zeros, and comes after the one with sales.
    EXPECT_EQ(agents.rows[1], (std::vector<std::string>{"بلا مبيعات", "2.5", "0", "0", "0.00", "0.00"}));
    EXPECT_EQ(departureSheetTable(reports.loadDepartureSheetRows(dep)).rows.size(), 3u);
    // A departure with nobody to list still gives its 13 headers.
    EXPECT_EQ(departureSheetTable(reports.loadDepartureSheetRows(other)).headers.size(), 13u);
}

TEST(UmrahReports, NusukSheetReadsBackAsText) {
    UmrahFixture f;
    const std::int64_t dep = f.addDeparture(f.addPackage("P"));
    const std::int64_t latin = f.addPilgrim("عبدالله", "A1");
    f.db().execute("UPDATE umr_pilgrims SET name_en = 'ABDULLAH SALEM', gender = 'male', birth_date = '1980-01-02', "
                   "nationality = 'SA', passport_issue = '2020-01-01', passport_expiry = '2030-01-01', mobile = '0551234567' "
                   "WHERE id = ?", {latin});
    // A name that a spreadsheet would run as a formula if it were written as one. This pilgrim has
    // no Latin name either, so the stored name goes into the Full Name column.
    const std::int64_t arabic = f.addPilgrim("=HYPERLINK(\"http://x\")");
    f.db().execute("UPDATE umr_pilgrims SET gender = 'female' WHERE id = ?", {arabic});
    // A gender other than male or female, to show that the cell is left empty and the raw value is
    // not passed on.
    const std::int64_t odd = f.addPilgrim("سالم", "B2");
    f.db().execute("UPDATE umr_pilgrims SET gender = 'x' WHERE id = ?", {odd});
    f.addBooking(dep, {.pilgrims = {latin, arabic}, .visaNo = "V9"});
    // Completed bookings belong on the sheet and cancelled ones do not, so the rows are two and
    // two, four in all.
    f.addBooking(dep, {.status = "completed", .pilgrims = {odd, latin}});  // listed again, once per booking
    f.addBooking(dep, {.status = "cancelled", .pilgrims = {odd}});
    // The built sheet has its header as the first row, and nusukTable separates it from the four
    // pilgrim rows.
    const auto sheet = UmrahReportService(f.context()).buildNusukSheet(dep);
    const UmrahTable table = nusukTable(sheet);
    ASSERT_EQ(table.rows.size(), 4u);

    testing::TempFolder folder;
    const auto path = folder.path() / umrahExportFileName(table, "2025-03-10");
    EXPECT_EQ(path.filename().string(), "Nusuk-2025-03-10.xlsx");
    // The sheet is written out and read again with the spreadsheet reader, so the checks cover
    // what an importing program would find in the cells, not only the table in memory.
    writeFileAtomically(path, *encodeWorkbookRtl(umrahTableWorkbook(table)), 0600);
    const SpreadsheetRows back = readSpreadsheetRows(path);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[0], (std::vector<std::string>{"Full Name", "Passport No", "Nationality", "Birth Date", "Gender",
                                                 "Passport Issue", "Passport Expiry", "Mobile", "Visa No"}));
    // The mobile keeps its leading zero, which a numeric cell would lose, and the dates come back
    // in the form in which they were stored.
    EXPECT_EQ(back[1], (std::vector<std::string>{"ABDULLAH SALEM", "A1", "SA", "1980-01-02", "M", "2020-01-01", "2030-01-01",
                                                 "0551234567", "V9"}));
    EXPECT_EQ(back[2][0], "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(back[2][4], "F");
    EXPECT_EQ(back[3][4], "");
    // The pilgrim on two bookings appears again in the last row, as the rows stand per booking and
    // not per person.
    EXPECT_EQ(back[4][0], "ABDULLAH SALEM");
    // The departure of only quotes or cancelled bookings gives the header alone.
    EXPECT_EQ(UmrahReportService(f.context()).buildNusukSheet(999).size(), 1u);
}

TEST(UmrahWorkList, WindowsOfEachList) {
    UmrahFixture f;  // today 2025-03-10
    const std::int64_t pkg = f.addPackage("P");
    struct DepartureCase {
        const char* date;
        const char* status;
        bool listed;
    };
    // The window starts today and ends 14 days on, both days included: 2025-03-24 is listed and
    // 2025-03-25 is not. Open and closed departures count, while a departed one is left out even
    // on the day itself. That leaves the two lines checked below.
    for (const DepartureCase& c : std::vector<DepartureCase>{{"2025-03-10", "open", true},
                                                            {"2025-03-24", "closed", true},
                                                            {"2025-03-25", "open", false},
                                                            {"2025-03-10", "departed", false},
                                                            {"2025-03-09", "open", false}})
        f.addDeparture(pkg, c.date, "2025-04-30", c.status);
    const std::int64_t trip = f.addDeparture(pkg, "2025-06-01", "2025-06-10");  // return + 180 days = 2025-12-07
    struct PassportCase {
        std::optional<std::string> passport, expiry;
        bool listed;
    };
    // The passport must be valid for 180 days after the return, with the limit itself accepted, so
    // 2025-12-06 is listed and 2025-12-07 is not. A missing number or a missing expiry is listed
    // whatever the other field says.
    const std::vector<PassportCase> passports = {{"A1", "2025-12-06", true},   // 179 days after the return
                                                 {"A2", "2025-12-07", false},  // exactly 180
                                                 {std::nullopt, "2030-01-01", true},
                                                 {"A4", std::nullopt, true}};
    std::vector<std::int64_t> ids;
    for (const PassportCase& c : passports) {
        const std::int64_t p = f.addPilgrim("م", c.passport);
        f.db().execute("UPDATE umr_pilgrims SET passport_expiry = ? WHERE id = ?", {Value(c.expiry), p});
        ids.push_back(p);
    }
    const std::int64_t confirmed = f.addBooking(trip, {.pilgrims = ids, .visaStatus = "docs_pending"});
    // The 0.004 left here is less than half a halala and must count as paid, while the 0.01 left
    // on the next booking is a real debt.
    f.db().execute("UPDATE umr_bookings SET total = 4000.004, paid = 4000 WHERE id = ?", {confirmed});
    // The pilgrim of this completed booking has no passport or visa, yet must appear in neither
    // list. The booking itself still belongs to the unpaid ones.
    const std::int64_t done = f.addBooking(trip, {.status = "completed", .pilgrims = {f.addPilgrim("ن")}});
    f.db().execute("UPDATE umr_bookings SET total = 100.01, paid = 100 WHERE id = ?", {done});
    struct QuoteCase {
        std::optional<std::string> until;
        std::int64_t departure;
        bool listed;
    };
    const std::int64_t closed = f.addDeparture(pkg, "2025-06-01", "2025-06-10", "closed");
    // A quote is listed when it runs out within two days or has already run out: 2025-03-12 is in,
    // 2025-03-13 is out. One without a date is left out, and so is one on a closed departure,
    // though its date would qualify.
    const std::vector<QuoteCase> quotes = {{"2025-03-12", trip, true},
                                           {"2025-03-13", trip, false},
                                           {"2025-03-01", trip, true},
                                           {std::nullopt, trip, false},
                                           {"2025-03-11", closed, false}};
    std::vector<std::int64_t> listedQuotes;
    for (const QuoteCase& c : quotes) {
        const std::int64_t q = f.addBooking(c.departure, {.status = "quote", .pilgrims = {f.addPilgrim("ع")}});
        f.db().execute("UPDATE umr_bookings SET quote_valid_until = ? WHERE id = ?", {Value(c.until), q});
        if (c.listed) listedQuotes.push_back(q);
    }
    // Two requests that differ in status, so that only the open one may be listed.
    f.db().execute("INSERT INTO umr_requests (request_no, kind, priority, details, status, opened_at) VALUES "
                   "('RQ-00001', 'medical', 1, 'دواء', 'open', '2025-03-10T08:00:00'), "
                   "('RQ-00002', 'room', 2, 'x', 'done', '2025-03-10T08:00:00')");

    const UmrahWorkList list = UmrahReportService(f.context()).loadUmrahWorkList();
    EXPECT_EQ(list.at("departures").size(), 2u);
    // The pilgrims of the quotes have no passport number either. A count of 3 shows that they are
    // not taken in.
    ASSERT_EQ(list.at("passports").size(), 3u);
    std::vector<std::string> lines;
    for (const Row& r : list.at("passports")) lines.push_back(umrahWorkEntry("passports", r).subtitle);
    // Sorted because the test fixes which passports are listed and how they read, not their order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"الجواز A1 ينتهي 2025-12-06 · العودة 2025-06-10",
                                               "الجواز A4 ينتهي — · العودة 2025-06-10", "لا رقم جواز"}));
    EXPECT_EQ(list.at("visas").size(), 4u);  // the completed booking's pilgrim is not among them
    ASSERT_EQ(list.at("unpaid").size(), 1u);  // 0.004 left is paid, 0.01 is not
    EXPECT_EQ(list.at("unpaid")[0]["id"].intValue(), done);
    // Compared with a tolerance, since 100.01 less 100 is not exactly 0.01 in binary floating
    // point.
    EXPECT_NEAR(unpaidAmount(list.at("unpaid")), 0.01, 1e-9);
    std::vector<std::int64_t> got;
    for (const Row& r : list.at("quotes")) got.push_back(r["id"].intValue());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, listedQuotes);
    ASSERT_EQ(list.at("requests").size(), 1u);
    // The request was added without a pilgrim or booking, so the title ends in an empty part after
    // the last dash.
    EXPECT_EQ(umrahWorkEntry("requests", list.at("requests")[0]).title, "RQ-00001 — طبي — ");
    EXPECT_EQ(umrahWorkEntry("departures", list.at("departures")[0]).subtitle, "الذهاب 2025-03-10 · 0 معتمر · صدرت 0 تأشيرة");
}

// A trip's line counts its pilgrims and issued visas as Arabic says them.
TEST(UmrahWorkList, ATripCountsItsPilgrimsAndVisasWithTheirNouns) {
    // The row is built by hand, with no database. The values given below must stand in the order
    // of these column names.
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{"code", "package_name", "depart_date", "pilgrims", "visas"});
    struct Case {
        std::int64_t pilgrims, visas;
        const char* subtitle;
    };
    // The four cases cover the Arabic forms: one and two are said by the noun without a digit, 3
    // to 10 take the plural, and from 11 the singular returns, as in 40 معتمراً and 12 تأشيرة.
    for (const Case& c : {Case{1, 1, "الذهاب 2025-03-10 · معتمر واحد · صدرت تأشيرة واحدة"},
                          Case{2, 2, "الذهاب 2025-03-10 · معتمران · صدرت تأشيرتان"},
                          Case{5, 3, "الذهاب 2025-03-10 · 5 معتمرين · صدرت 3 تأشيرات"},
                          Case{40, 12, "الذهاب 2025-03-10 · 40 معتمراً · صدرت 12 تأشيرة"}}) {
        const Row trip(columns, {Value("DP-1"), Value("باقة"), Value("2025-03-10"), Value(c.pilgrims), Value(c.visas)});
        EXPECT_EQ(umrahWorkEntry("departures", trip).subtitle, c.subtitle) << c.pilgrims;
    }
}

// The trip profit and the agents as definitions of the report engine, loaded on the file: the same table as the
// screen shows, and the engine's totals over the declared figures (counts plain, amounts in riyals, the
// commission rate untotalled).
TEST(UmrahReports, TheEngineLoadsTheDefinitionsAndTotalsTheirFigures) {
    UmrahFixture f;
    const std::int64_t agent = f.addAgent("وكالة", 5);
    f.addAgent("بلا مبيعات", 2.5);
    const std::int64_t dep = f.addDeparture(f.addPackage("P"), "2025-04-01");
    const std::int64_t other = f.addDeparture(f.addPackage("Q"), "2025-05-01", "2025-05-10", "cancelled");
    // The same figures as in the first report test, so the totals below can be checked against the
    // lines there.
    const std::int64_t b = f.addBooking(dep, {.pilgrims = {f.addPilgrim("أ"), f.addPilgrim("ب"), f.addPilgrim("ج")}});
    f.db().execute("UPDATE umr_bookings SET subtotal = 3000, discount = 0, commission = 150, total = 3450, paid = 450, "
                   "agent_id = ? WHERE id = ?", {agent, b});
    for (double amount : {1000.0, 500.0})
        f.db().execute("INSERT INTO umr_costs (departure_id, kind, description, amount, created_at) VALUES (?, 'hotel', 'x', ?, 'x')",
                       {dep, amount});
    f.db().execute("INSERT INTO umr_costs (departure_id, kind, description, amount, created_at) VALUES (?, 'hotel', 'x', 200, 'x')",
                   {other});

    struct Case {
        ReportDefinitionPtr definition;
        UmrahTable serviceTable;
        std::vector<std::string> totals;
    };
    UmrahReportService service(f.context());
    // The totals add the lines of both departures: costs 1,500 and 200 give 1,700, and the profit
    // of 1,350 less the loss of 200 gives 1,150. In the agents' table the rate stays blank,
    // because 5.0 and 2.5 added up would mean nothing.
    for (const Case& c : std::vector<Case>{
             {umrahTripProfitReport(), tripProfitTable(service.loadTripProfitReport()),
              {"المجموع", "", "", "3", "3,000.00", "150.00", "1,700.00", "1,150.00", "3,000.00"}},
             {umrahAgentsReport(), agentsTable(service.loadAgentsReport()), {"المجموع", "", "1", "3", "3,000.00", "150.00"}}}) {
        const ReportDefinition& d = *c.definition;
        // These definitions take no dates, which is why an empty filter is enough to load them.
        EXPECT_EQ(d.dates, ReportDates::none) << d.title;
        const ReportRows rows = d.loader(f.db(), ReportFilter{});
        // The table made from the engine's rows must equal the one made by the service in title,
        // headers and cells, so the two ways of loading cannot drift apart unnoticed.
        const UmrahTable table = umrahTableOf(d, rows);
        EXPECT_EQ(table.title, c.serviceTable.title);
        EXPECT_EQ(table.headers, c.serviceTable.headers);
        EXPECT_EQ(table.rows, c.serviceTable.rows);
        // The totals row is laid out over the visible columns, so the same list has to be passed
        // to both calls.
        const std::vector<std::size_t> visible = visibleReportColumns(d, true);
        EXPECT_EQ(reportTotalsRow(d, visible, reportTotals(d, visible, rows)), c.totals) << d.title;
    }
    // The quote-free departure gives its three pilgrims. With no departure chosen the definition
    // still loads and gives no rows, where an error would break a screen opened before the choice.
    EXPECT_EQ(loadUmrahTable(*umrahDepartureSheetReport(dep), f.db()).rows.size(), 3u);
    EXPECT_TRUE(loadUmrahTable(*umrahDepartureSheetReport(std::nullopt), f.db()).rows.empty());
}

}  // namespace
}  // namespace tesvar
