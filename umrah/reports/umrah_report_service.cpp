/*
 * Builds the Umrah reports and the work list, and turns report rows into tables and workbooks. A
 * report runs in stages: a query function returns rows, a cells function turns them into display
 * texts, and a definition pairs column titles with a loader that runs both. umrahTableOf then
 * applies the definition's visible columns and display rows, and umrahTableWorkbook writes the
 * result as a spreadsheet. The work list takes its own path, from loadUmrahWorkList to one
 * umrahWorkEntry per row, and the Nusuk sheet skips the definitions.
 */
#include "umrah/reports/umrah_report_service.h"

#include <memory>
#include <set>
#include <utility>

#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "reports/engine/generic_report.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/requests/request_codes.h"
#include "umrah/requests/umrah_request_service.h"
#include "umrah/setup/setup_rows.h"

namespace tesvar {

namespace {

// The booking statuses that count as sold, pasted as SQL text into the IN tests of the three
// reports. They share it so that pilgrims, revenue and commission are counted over the same
// bookings; quotes and cancelled bookings stay out.
constexpr std::string_view kSold = "('confirmed', 'completed')";

std::string amountOf(const Row& r, const char* column) { return formatAmount(r.number(column)); }

// One row for each pilgrim in a sold booking of the departure, so a pilgrim booked twice appears
// twice. The mahram is a LEFT JOIN because an inner one would drop pilgrims without one. Ordering
// by booking keeps people who booked together next to each other. Both the departure sheet and the
// Nusuk sheet are built from these rows.
Rows departureSheetRows(DataGateway& db, std::int64_t departureId) {
    return db.query(
        "SELECT p.file_no, p.name, p.name_en, p.gender, p.birth_date, p.nationality, p.id_type, p.id_no, p.passport_no, "
        "p.passport_issue, p.passport_expiry, p.mobile, m.name AS mahram_name, p.mahram_relation, bp.room, "
        "bp.visa_status, bp.visa_no, bp.room_makkah, bp.room_madinah, bp.bus_no, bp.seat_no, b.booking_no, "
        "bp.id AS bp_id FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        "JOIN umr_pilgrims p ON p.id = bp.pilgrim_id LEFT JOIN umr_pilgrims m ON m.id = p.mahram_id "
        "WHERE b.departure_id = ? AND b.status IN " + std::string(kSold) + " ORDER BY b.id, bp.id",
        {departureId});
}

// Each figure has its own subquery because joining bookings and costs directly would multiply the
// sums: 2 bookings and 3 costs make 6 joined rows, counting each booking three times and each cost
// twice. COALESCE turns the null sum of a departure without bookings or costs into 0. Departures
// are not filtered by status, and costs count whatever the bookings are.
Rows tripProfitRows(DataGateway& db) {
    const std::string sold(kSold);
    return db.query(
        "SELECT d.id, d.code, d.depart_date, d.return_date, d.capacity, d.status, pk.name AS package_name, "
        "(SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        " WHERE b.departure_id = d.id AND b.status IN " + sold + ") AS pilgrims, "
        "(SELECT COALESCE(SUM(b.subtotal - b.discount), 0) FROM umr_bookings b WHERE b.departure_id = d.id "
        " AND b.status IN " + sold + ") AS revenue, "
        "(SELECT COALESCE(SUM(b.commission), 0) FROM umr_bookings b WHERE b.departure_id = d.id AND b.status IN " + sold +
        ") AS commission, "
        "(SELECT COALESCE(SUM(b.total - b.paid), 0) FROM umr_bookings b WHERE b.departure_id = d.id AND b.status IN " + sold +
        ") AS due, "
        "(SELECT COALESCE(SUM(c.amount), 0) FROM umr_costs c WHERE c.departure_id = d.id) AS costs "
        "FROM umr_departures d JOIN umr_packages pk ON pk.id = d.package_id ORDER BY d.depart_date DESC, d.id DESC");
}

// Starts from the agents, so one without sales is listed with zeros, and bookings without an agent
// belong to no row. Sales are subtotal less discount, the same measure as revenue in
// tripProfitRows. Equal sales are ordered by id to keep the order stable.
Rows agentsRows(DataGateway& db) {
    const std::string sold(kSold);
    return db.query(
        "SELECT a.id, a.name, a.commission_rate, "
        "(SELECT COUNT(*) FROM umr_bookings b WHERE b.agent_id = a.id AND b.status IN " + sold + ") AS bookings, "
        "(SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        " WHERE b.agent_id = a.id AND b.status IN " + sold + ") AS pilgrims, "
        "(SELECT COALESCE(SUM(b.subtotal - b.discount), 0) FROM umr_bookings b WHERE b.agent_id = a.id AND b.status IN " +
        sold + ") AS sales, "
        "(SELECT COALESCE(SUM(b.commission), 0) FROM umr_bookings b WHERE b.agent_id = a.id AND b.status IN " + sold +
        ") AS commission FROM umr_agents a ORDER BY sales DESC, a.id");
}

// The display texts of each report's rows, in the order of its columns.
ReportRows departureSheetCells(const Rows& rows) {
    // The 13 cells follow the order of departureSheetColumns; a column moved in one place must
    // move in the other, or texts land under the wrong heading.
    ReportRows out;
    for (const Row& r : rows)
        out.push_back({r.text("file_no"), r.text("name"), r.text("name_en"), r.text("passport_no"), r.text("passport_expiry"),
                       r.text("nationality"), umrahShownLabel(umrahRoomTypes(), r.text("room")),
                       umrahShownLabel(umrahVisaStatuses(), r.text("visa_status")), r.text("room_makkah"),
                       r.text("room_madinah"), r.text("bus_no"), r.text("seat_no"), r.text("mahram_name")});
    return out;
}

ReportRows tripProfitCells(const Rows& rows) {
    ReportRows out;
    for (const Row& r : rows) {
        // Profit is not a column of the query. Revenue 10,000, commission 500 and costs 7,000 give
        // 2,500; costs above the revenue give a negative amount. The balance still due is shown
        // beside it and does not enter the sum.
        const double profit = r.number("revenue") - r.number("commission") - r.number("costs");
        out.push_back({r.text("code"), r.text("package_name"), r.text("depart_date"), r.text("pilgrims"),
                       amountOf(r, "revenue"), amountOf(r, "commission"), amountOf(r, "costs"), formatAmount(profit),
                       amountOf(r, "due")});
    }
    return out;
}

ReportRows agentsCells(const Rows& rows) {
    ReportRows out;
    for (const Row& r : rows) {
        // The rate is a percentage, so it is written as a plain number and not through the money
        // format used for sales and commission.
        const std::string rate = realText(r.number("commission_rate"));
        out.push_back({r.text("name"), rate, r.text("bookings"), r.text("pilgrims"), amountOf(r, "sales"),
                       amountOf(r, "commission")});
    }
    return out;
}

// A report without dates of these columns; the loader gives the display texts.
ReportDefinition umrahReport(std::string title, std::vector<std::string> columns, std::set<std::size_t> numeric,
                             std::set<std::size_t> counts, std::set<std::size_t> untotalled, ReportLoader loader) {
    // The three sets hold zero-based positions in `columns`, so inserting or moving a column means
    // renumbering them. Nothing here checks that they fit.
    ReportDefinition d;
    d.title = std::move(title);
    d.dates = ReportDates::none;
    d.columns = std::move(columns);
    d.numericColumns = std::move(numeric);
    d.countColumns = std::move(counts);
    d.untotalledColumns = std::move(untotalled);
    d.loader = std::move(loader);
    return d;
}

const std::vector<std::string>& departureSheetColumns() {
    // Built once and returned by reference, which stays valid because the vector is static.
    static const std::vector<std::string> columns = {"رقم الملف", "الاسم", "الاسم اللاتيني", "الجواز", "انتهاؤه",
                                                     "الجنسية", "الغرفة", "التأشيرة", "غرفة مكة", "غرفة المدينة",
                                                     "الحافلة", "المقعد", "المحرم"};
    return columns;
}

}  // namespace

UmrahReportService::UmrahReportService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

Rows UmrahReportService::loadDepartureSheetRows(std::int64_t departureId) { return departureSheetRows(db_, departureId); }

Rows UmrahReportService::loadTripProfitReport() { return tripProfitRows(db_); }

Rows UmrahReportService::loadAgentsReport() { return agentsRows(db_); }

// The first row is the header and each later row is one pilgrim, with cells in the header's order;
// nusukTable relies on that first row being there.
std::vector<std::vector<std::string>> UmrahReportService::buildNusukSheet(std::int64_t departureId) {
    std::vector<std::vector<std::string>> sheet = {{"Full Name", "Passport No", "Nationality", "Birth Date", "Gender",
                                                    "Passport Issue", "Passport Expiry", "Mobile", "Visa No"}};
    for (const Row& r : loadDepartureSheetRows(departureId)) {
        // The Latin name is preferred, with the Arabic one as fallback, so the name cell is blank
        // only when both are. Gender becomes M or F, and any other stored value gives an empty
        // cell instead of a guess.
        const std::string gender = r.text("gender");
        sheet.push_back({r.text("name_en").empty() ? r.text("name") : r.text("name_en"), r.text("passport_no"),
                         r.text("nationality"), r.text("birth_date"),
                         gender == "male" ? "M" : gender == "female" ? "F" : "", r.text("passport_issue"),
                         r.text("passport_expiry"), r.text("mobile"), r.text("visa_no")});
    }
    return sheet;
}

// The first text of each section is the key under which loadUmrahWorkList stores its rows and the
// name umrahWorkEntry tests, so all three places must use the same spelling.
const std::vector<UmrahWorkListSection>& umrahWorkListSections() {
    static const std::vector<UmrahWorkListSection> sections = {
        {"departures", "رحلات خلال 14 يوماً", "الرحلات القادمة", "plane", nullptr, false, false, false},
        {"visas", "تأشيرات لم تصدر", "تأشيرات لم تصدر", "e-passport", "visa_status", false, false, false},
        {"passports", "جوازات تحتاج مراجعة", "جوازات تحتاج مراجعة", "e-passport", nullptr, false, false, false},
        {"unpaid", "حجوزات عليها متبقٍ", "حجوزات عليها متبقٍ", "cash", nullptr, true, true, false},
        {"quotes", "عروض أسعار تنتهي", "عروض أسعار تنتهي", "receipt", nullptr, true, false, false},
        {"requests", "طلبات خدمة مفتوحة", "طلبات خدمة مفتوحة", "checklist", "status", false, false, true},
    };
    return sections;
}

Rows UmrahReportService::listOpenUmrahRequests() {
    return UmrahRequestService(context_).listUmrahRequests(std::nullopt, true);
}

// Fills one list for each key of umrahWorkListSections. Dates are compared as ISO text, which
// sorts in calendar order because year, month and day have fixed widths.
UmrahWorkList UmrahReportService::loadUmrahWorkList() {
    // Read once, so the date windows agree even when the day changes while the queries run.
    const std::string today = context_.clock.todayDate();
    UmrahWorkList out;
    // Both ends are included: on 2025-03-01 the list runs to 2025-03-15. Only confirmed bookings
    // are counted, and visas are those issued or used, so the entry can show how many of the
    // travellers are ready.
    out["departures"] = db_.query(
        "SELECT d.*, pk.name AS package_name, "
        "(SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        " WHERE b.departure_id = d.id AND b.status = 'confirmed') AS pilgrims, "
        "(SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        " WHERE b.departure_id = d.id AND b.status = 'confirmed' AND bp.visa_status IN ('issued', 'used')) AS visas "
        "FROM umr_departures d JOIN umr_packages pk ON pk.id = d.package_id WHERE d.status IN ('open', 'closed') "
        "AND d.depart_date >= ? AND d.depart_date <= ? ORDER BY d.depart_date",
        {today, addDaysIso(today, 14)});
    // Shared by the visas and passports queries. It begins with a space and ends inside the WHERE
    // clause, so each query puts its columns in front and continues with AND. Returned and
    // cancelled departures are out, but there is no date limit.
    const std::string booked =
        " FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        "JOIN umr_departures d ON d.id = b.departure_id JOIN umr_pilgrims p ON p.id = bp.pilgrim_id "
        "WHERE b.status = 'confirmed' AND d.status NOT IN ('returned', 'cancelled')";
    // A cancelled visa is left out as well as the issued and used ones, since it no longer waits
    // for anything. The earliest departures come first, so the limit of 200 cuts off the latest.
    out["visas"] = db_.query("SELECT bp.id, bp.visa_status, p.name, b.booking_no, d.code AS departure_code, d.depart_date" +
                             booked + " AND bp.visa_status NOT IN ('issued', 'used', 'cancelled') "
                                      "ORDER BY d.depart_date, p.name LIMIT 200");
    // Lists a passport with no number, with no expiry, or expiring less than 180 days after the
    // return. For a return on 2025-01-01 the bound is 2025-06-30: an expiry on 2025-06-29 is
    // listed, one on 2025-06-30 is not. TRIM and COALESCE treat null and blank text alike.
    out["passports"] = db_.query(
        "SELECT p.id, p.name, p.passport_no, p.passport_expiry, b.booking_no, d.code AS departure_code, d.return_date" + booked +
        " AND (TRIM(COALESCE(p.passport_no, '')) = '' OR TRIM(COALESCE(p.passport_expiry, '')) = '' "
        "OR p.passport_expiry < date(d.return_date, '+180 days')) ORDER BY d.depart_date LIMIT 200");
    // Compares whole hundredths because the amounts are fractional numbers: a total of 100.10
    // against a paid sum of 100.0999999 rounds to 10010 on both sides and is not listed as unpaid.
    out["unpaid"] = db_.query(
        "SELECT b.id, b.booking_no, b.contact_name, b.contact_mobile, b.total, b.paid, d.code AS departure_code, d.depart_date "
        "FROM umr_bookings b JOIN umr_departures d ON d.id = b.departure_id WHERE b.status IN ('confirmed', 'completed') "
        "AND ROUND(b.total * 100) > ROUND(b.paid * 100) ORDER BY d.depart_date LIMIT 200");
    // There is an upper bound only: on 2025-03-01 quotes valid until 2025-03-03 or earlier are
    // listed, including those whose date has passed while the booking is still a quote. Quotes
    // without a date are skipped, as are those of departures that are no longer open.
    out["quotes"] = db_.query(
        "SELECT b.id, b.booking_no, b.contact_name, b.contact_mobile, b.total, b.quote_valid_until, d.code AS departure_code "
        "FROM umr_bookings b JOIN umr_departures d ON d.id = b.departure_id WHERE b.status = 'quote' AND d.status = 'open' "
        "AND b.quote_valid_until IS NOT NULL AND b.quote_valid_until <> '' AND b.quote_valid_until <= ? "
        "ORDER BY b.quote_valid_until LIMIT 200",
        {addDaysIso(today, 2)});
    out["requests"] = listOpenUmrahRequests();
    return out;
}

// Sums in whole halalas so that fractions do not drift over many rows: 100.10 less 50.05 is 10010
// - 5005 = 5005, returned as 50.05. It covers the rows given, and the unpaid list holds at most
// 200. No rows give 0.
double unpaidAmount(const Rows& unpaid) {
    Halalas sum = 0;
    for (const Row& r : unpaid) sum += toHalalas(r.number("total")) - toHalalas(r.number("paid"));
    return fromHalalas(sum);
}

namespace {
constexpr CountNoun kVisasNoun{"تأشيرة واحدة", "تأشيرتان", "تأشيرات", "تأشيرة", "تأشيرة", "visa", "visas"};
}  // namespace

// Gives the title, the detail line and a closing text, which is a status label, an amount or
// empty, depending on the list. The row must come from the query stored under the same key, since
// the columns differ between lists.
UmrahWorkEntry umrahWorkEntry(std::string_view list, const Row& r) {
    auto orDash = [](const std::string& text) { return text.empty() ? std::string("—") : text; };
    if (list == "departures")
        return {r.text("code") + " — " + r.text("package_name"),
                tr("الذهاب ") + r.text("depart_date") + " · " + countText(r.integer("pilgrims"), kPilgrimsNoun) + " · " +
                    tr("صدرت ") + countText(r.integer("visas"), kVisasNoun),
                {}};
    if (list == "visas")
        return {r.text("name"), r.text("booking_no") + " · " + r.text("departure_code") + " · " + r.text("depart_date"),
                umrahShownLabel(umrahVisaStatuses(), r.text("visa_status"))};
    if (list == "passports") {
        // Without a number the text says so and leaves out expiry and return date. With a number
        // but no expiry, a dash stands in place of the date.
        const std::string passport(r.text("passport_no"));
        return {r.text("name"),
                passport.empty() ? tr("لا رقم جواز")
                                 : tr("الجواز ") + passport + tr(" ينتهي ") + orDash(r.text("passport_expiry")) + tr(" · العودة ") +
                                       r.text("return_date"),
                {}};
    }
    if (list == "unpaid")
        return {r.text("booking_no") + " — " + r.text("contact_name"), r.text("departure_code") + " · " + r.text("depart_date"),
                formatAmount(r.number("total") - r.number("paid"))};
    if (list == "quotes")
        return {r.text("booking_no") + " — " + r.text("contact_name"),
                tr("صالح حتى ") + orDash(r.text("quote_valid_until")) + " · " + r.text("departure_code"),
                formatAmount(r.number("total"))};
    // Any list name not matched above ends here and is read as a service request. A kind without a
    // label is shown by its raw code.
    const std::string kind = umrahShownLabel(umrahRequestKinds(), r.text("kind"));
    std::string details = r.text("details");
    // Line breaks in the free text become spaces, so the entry stays on one line.
    for (char& c : details)
        if (c == '\n') c = ' ';
    return {r.text("request_no") + " — " + (kind.empty() ? r.text("kind") : kind) + " — " + r.text("pilgrim_name"), details,
            umrahShownLabel(umrahRequestStatuses(), r.text("status"))};
}

// Built anew on each call because the loader captures the departure, unlike the two reports below,
// which share one definition.
ReportDefinitionPtr umrahDepartureSheetReport(std::optional<std::int64_t> departureId) {
    ReportDefinition d = umrahReport("كشف الرحلة", departureSheetColumns(), {}, {}, {},
                                     [departureId](DataGateway& db, const ReportFilter& filter) {
                                         // A departure picked in the report's filter wins over the
                                         // one the report was opened for. With neither, the report
                                         // has no rows and no query runs.
                                         const auto id = filter.choice ? filter.choice : departureId;
                                         return id ? departureSheetCells(departureSheetRows(db, *id)) : ReportRows{};
                                     });
    d.choice = ReportChoice{"الرحلة", "— اختر الرحلة —", umrahDepartureChoices};
    return std::make_shared<const ReportDefinition>(std::move(d));
}

std::vector<ReportChoiceOption> umrahDepartureChoices(DataGateway& db) {
    // The captions of the departure picker: cancelled departures left out, newest first.
    const Rows rows = db.query("SELECT d.id, d.code, d.depart_date, d.status, p.name AS package_name "
                               "FROM umr_departures d JOIN umr_packages p ON p.id = d.package_id "
                               "ORDER BY d.depart_date DESC, d.id DESC");
    std::vector<ReportChoiceOption> options;
    // Entries without an id, which stand for no departure, are skipped; the test must come before
    // the id is read.
    for (const DeparturePickerEntry& e : departurePickerEntries(rows, false))
        if (e.id) options.push_back({*e.id, e.caption});
    return options;
}

ReportDefinitionPtr umrahTripProfitReport() {
    // Nothing here varies by call, so one definition is made on first use and shared. Positions 3
    // to 8 are numeric, and 3, the pilgrims, is a count and not an amount.
    static const ReportDefinitionPtr definition = std::make_shared<const ReportDefinition>(
        umrahReport("ربح الرحلات",
                    {"الرحلة", "الباقة", "الذهاب", "المعتمرون", "الإيراد", "العمولة", "التكاليف", "الربح", "المتبقي على العملاء"},
                    {3, 4, 5, 6, 7, 8}, {3}, {},
                    [](DataGateway& db, const ReportFilter&) { return tripProfitCells(tripProfitRows(db)); }));
    return definition;
}

ReportDefinitionPtr umrahAgentsReport() {
    // The rate in position 1 is numeric but kept out of the totals, as adding percentages gives
    // nothing useful: 5% and 10% are not 15% of anything. Positions 2 and 3 are counts.
    static const ReportDefinitionPtr definition = std::make_shared<const ReportDefinition>(
        umrahReport("كشف الوكلاء", {"الوكيل", "العمولة %", "الحجوزات", "المعتمرون", "المبيعات", "العمولة"},
                    {1, 2, 3, 4, 5}, {2, 3}, {1},
                    [](DataGateway& db, const ReportFilter&) { return agentsCells(agentsRows(db)); }));
    return definition;
}

// Headers and cells walk the same `visible` list, which keeps them aligned when the definition
// hides a column. The title and headers are translated here, while the cells arrive as display
// texts.
UmrahTable umrahTableOf(const ReportDefinition& definition, const ReportRows& rows) {
    const std::vector<std::size_t> visible = visibleReportColumns(definition, true);
    UmrahTable t{tr(definition.title), {}, {}};
    for (std::size_t column : visible) t.headers.push_back(tr(definition.columns[column]));
    for (const ReportDisplayRow& shown : reportDisplayRows(definition, visible, rows)) {
        std::vector<std::string> cells;
        // A display row may hold fewer cells than the definition has columns; the gap becomes an
        // empty text, so each table row is as wide as the header.
        for (std::size_t column : visible) cells.push_back(column < shown.cells.size() ? shown.cells[column] : std::string());
        t.rows.push_back(std::move(cells));
    }
    return t;
}

// Runs the loader with a default filter, so a departure sheet falls back on the departure it was
// built with. A definition without a loader gives a table of headers alone.
UmrahTable loadUmrahTable(const ReportDefinition& definition, DataGateway& gateway) {
    return umrahTableOf(definition, definition.loader ? definition.loader(gateway, ReportFilter{}) : ReportRows{});
}

// For rows read earlier. The definition supplies only title and columns and its loader is not run,
// so it needs no departure.
UmrahTable departureSheetTable(const Rows& rows) { return umrahTableOf(*umrahDepartureSheetReport({}), departureSheetCells(rows)); }

UmrahTable tripProfitTable(const Rows& rows) { return umrahTableOf(*umrahTripProfitReport(), tripProfitCells(rows)); }

UmrahTable agentsTable(const Rows& rows) { return umrahTableOf(*umrahAgentsReport(), agentsCells(rows)); }

UmrahTable readNusukTable(const UmrahContext& context, std::int64_t departureId) {
    return nusukTable(UmrahReportService(context).buildNusukSheet(departureId));
}

// Splits the header row from the data. An empty sheet returns early because front() and begin() +
// 1 need at least one row; a sheet with the header alone gives a table without rows.
UmrahTable nusukTable(const std::vector<std::vector<std::string>>& sheet) {
    UmrahTable t{"Nusuk", {}, {}};
    if (sheet.empty()) return t;
    t.headers = sheet.front();
    t.rows.assign(sheet.begin() + 1, sheet.end());
    return t;
}

// Each cell is written as text, so a passport number keeps its leading zeros and an amount looks
// as it does on screen; the amounts are therefore not numbers to a spreadsheet formula. Row 0 is
// the header and is set bold.
ExcelWorkbook umrahTableWorkbook(const UmrahTable& table) {
    ExcelWorkbook book;
    ExcelSheet& sheet = book.sheet(safeSheetName(table.title));
    std::vector<ExcelCell> header;
    for (const std::string& h : table.headers) header.push_back(ExcelCell::ofText(h));
    sheet.appendRow(std::move(header));
    sheet.boldRows.insert(0);
    for (const auto& row : table.rows) {
        std::vector<ExcelCell> cells;
        for (const std::string& cell : row) cells.push_back(ExcelCell::ofText(cell));
        sheet.appendRow(std::move(cells));
    }
    return book;
}

// The title goes through the file name helper because titles are free text; the date follows it,
// as in Nusuk-2025-03-01.xlsx. Two exports of one table on the same day get the same name.
std::string umrahExportFileName(const UmrahTable& table, const std::string& today) {
    return safeExportFileName(table.title) + "-" + today + ".xlsx";
}

}  // namespace tesvar
