#include "umrah/reports/umrah_report_service.h"

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

namespace {

constexpr std::string_view kSold = "('confirmed', 'completed')";

std::string amountOf(const Row& r, const char* column) { return formatAmount(toDoubleOrZero(r[column])); }

}  // namespace

UmrahReportService::UmrahReportService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

Rows UmrahReportService::loadDepartureSheetRows(std::int64_t departureId) {
    return db_.query(
        "SELECT p.file_no, p.name, p.name_en, p.gender, p.birth_date, p.nationality, p.id_type, p.id_no, p.passport_no, "
        "p.passport_issue, p.passport_expiry, p.mobile, m.name AS mahram_name, p.mahram_relation, bp.room, "
        "bp.visa_status, bp.visa_no, bp.room_makkah, bp.room_madinah, bp.bus_no, bp.seat_no, b.booking_no, "
        "bp.id AS bp_id FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        "JOIN umr_pilgrims p ON p.id = bp.pilgrim_id LEFT JOIN umr_pilgrims m ON m.id = p.mahram_id "
        "WHERE b.departure_id = ? AND b.status IN " + std::string(kSold) + " ORDER BY b.id, bp.id",
        {departureId});
}

Rows UmrahReportService::loadTripProfitReport() {
    const std::string sold(kSold);
    return db_.query(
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

Rows UmrahReportService::loadAgentsReport() {
    const std::string sold(kSold);
    return db_.query(
        "SELECT a.id, a.name, a.commission_rate, "
        "(SELECT COUNT(*) FROM umr_bookings b WHERE b.agent_id = a.id AND b.status IN " + sold + ") AS bookings, "
        "(SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        " WHERE b.agent_id = a.id AND b.status IN " + sold + ") AS pilgrims, "
        "(SELECT COALESCE(SUM(b.subtotal - b.discount), 0) FROM umr_bookings b WHERE b.agent_id = a.id AND b.status IN " +
        sold + ") AS sales, "
        "(SELECT COALESCE(SUM(b.commission), 0) FROM umr_bookings b WHERE b.agent_id = a.id AND b.status IN " + sold +
        ") AS commission FROM umr_agents a ORDER BY sales DESC, a.id");
}

std::vector<std::vector<std::string>> UmrahReportService::buildNusukSheet(std::int64_t departureId) {
    std::vector<std::vector<std::string>> sheet = {{"Full Name", "Passport No", "Nationality", "Birth Date", "Gender",
                                                    "Passport Issue", "Passport Expiry", "Mobile", "Visa No"}};
    for (const Row& r : loadDepartureSheetRows(departureId)) {
        const std::string gender = r.text("gender");
        sheet.push_back({r.text("name_en").empty() ? r.text("name") : r.text("name_en"), r.text("passport_no"),
                         r.text("nationality"), r.text("birth_date"),
                         gender == "male" ? "M" : gender == "female" ? "F" : "", r.text("passport_issue"),
                         r.text("passport_expiry"), r.text("mobile"), r.text("visa_no")});
    }
    return sheet;
}

UmrahTable departureSheetTable(const Rows& rows) {
    UmrahTable t{tr("كشف الرحلة"), {}, {}};
    for (const char* h : {"رقم الملف", "الاسم", "الاسم اللاتيني", "الجواز", "انتهاؤه", "الجنسية", "الغرفة", "التأشيرة",
                          "غرفة مكة", "غرفة المدينة", "الحافلة", "المقعد", "المحرم"})
        t.headers.push_back(tr(h));
    for (const Row& r : rows)
        t.rows.push_back({r.text("file_no"), r.text("name"), r.text("name_en"), r.text("passport_no"), r.text("passport_expiry"),
                          r.text("nationality"), umrahShownLabel(umrahRoomTypes(), r.text("room")),
                          umrahShownLabel(umrahVisaStatuses(), r.text("visa_status")), r.text("room_makkah"),
                          r.text("room_madinah"), r.text("bus_no"), r.text("seat_no"), r.text("mahram_name")});
    return t;
}

UmrahTable tripProfitTable(const Rows& rows) {
    UmrahTable t{tr("ربح الرحلات"), {}, {}};
    for (const char* h : {"الرحلة", "الباقة", "الذهاب", "المعتمرون", "الإيراد", "العمولة", "التكاليف", "الربح",
                          "المتبقي على العملاء"})
        t.headers.push_back(tr(h));
    for (const Row& r : rows) {
        const double profit = toDoubleOrZero(r["revenue"]) - toDoubleOrZero(r["commission"]) - toDoubleOrZero(r["costs"]);
        t.rows.push_back({r.text("code"), r.text("package_name"), r.text("depart_date"), r.text("pilgrims"),
                          amountOf(r, "revenue"), amountOf(r, "commission"), amountOf(r, "costs"), formatAmount(profit),
                          amountOf(r, "due")});
    }
    return t;
}

UmrahTable agentsTable(const Rows& rows) {
    UmrahTable t{tr("كشف الوكلاء"), {}, {}};
    for (const char* h : {"الوكيل", "العمولة %", "الحجوزات", "المعتمرون", "المبيعات", "العمولة"}) t.headers.push_back(tr(h));
    for (const Row& r : rows) {
        const std::string rate = realText(toDoubleOrZero(r["commission_rate"]));
        t.rows.push_back({r.text("name"), rate, r.text("bookings"), r.text("pilgrims"), amountOf(r, "sales"),
                          amountOf(r, "commission")});
    }
    return t;
}

UmrahTable nusukTable(const std::vector<std::vector<std::string>>& sheet) {
    UmrahTable t{"Nusuk", {}, {}};
    if (sheet.empty()) return t;
    t.headers = sheet.front();
    t.rows.assign(sheet.begin() + 1, sheet.end());
    return t;
}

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

std::string umrahExportFileName(const UmrahTable& table, const std::string& today) {
    return safeExportFileName(table.title) + "-" + today + ".xlsx";
}

}  // namespace tesvar
