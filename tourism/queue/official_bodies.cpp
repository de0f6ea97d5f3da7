/*
 * Turns the Shomoos queue, the in-house guests and the month's tourism statistics into xlsx or CSV
 * bytes, and turns stored codes into Arabic labels. A guest row starts as a payload, either parsed
 * from the queue or built from the stay and guest tables. guestPayloadCells makes 15 cells of it
 * and ShomoosExport appends the status and the reference or reason, in the order of
 * guestRegisterTitles. buildOfficialBodiesFile picks the rows and the writer by menu key; the
 * audit row is a separate call that the export itself does not make. OfficialBodiesState holds the
 * gateway, settings and clock, and its worker calls return results instead of touching its public
 * screen fields.
 */
#include "tourism/queue/official_bodies.h"

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/files/xlsx_writer.h"
#include "core/format/csv_text.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/statistics/tourism_statistics.h"
#include "tourism/queue/gov_reporting_service.h"

namespace tesvar {

namespace {

// Shown both when the workbook writer throws and when it returns nothing.
constexpr const char* kBodiesCannotSave = "تعذّر حفظ الملف";

std::string bodiesLabelOf(std::string_view code, std::initializer_list<std::pair<const char*, const char*>> labels) {
    for (const auto& [key, label] : labels)
        if (code == key) return label;
    // An unlabelled code stays visible in the lists and files instead of turning into an empty
    // cell.
    return std::string(code);
}

// The text of a payload member: a missing key or a null gives "".
std::string bodiesCellText(const GovPayload& payload, const char* key) {
    const auto it = payload.find(key);
    // find() is used so that a missing key is not added to the payload and does not throw.
    if (it == payload.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // Numbers and booleans come out as their JSON text, 12 as "12" and true as "true". Strings are
    // taken by the branch above because dump() would put quotes around them.
    return it->dump();
}

// The order of the columns is the order of preference: the first one with text wins, and "" comes
// back when all are empty.
std::string firstNonEmpty(const Row& row, std::initializer_list<const char*> columns) {
    for (const char* column : columns) {
        const std::string text = row.text(column);
        if (!text.empty()) return text;
    }
    return {};
}

// The event is fixed to "checkin", so an in-house row passes through the same cell builder and the
// same checks as a queued check-in.
GovPayload personPayload(const Row& stay, const Row& person, bool primary) {
    // The stay's columns come first in the query's row; the guest's columns are read from their own query.
    return shomoosGuestPayload("checkin", stay, person, primary);
}

}  // namespace

std::string govTargetLabel(std::string_view target) {
    return bodiesLabelOf(target, {{"shomoos", "شموس"}, {"tourism", "الرصد السياحي"}});
}

std::string govEventLabel(std::string_view event) {
    return bodiesLabelOf(event, {{"checkin", "تسكين"},
                           {"move", "نقل غرفة"},
                           {"extend", "تمديد"},
                           {"checkout", "مغادرة"},
                           {"companion", "إضافة مرافق"},
                           {"daily", "إحصاء يومي"}});
}

std::string govIdTypeLabel(std::string_view idType) {
    return bodiesLabelOf(idType,
                   {{"national", "هوية وطنية"}, {"iqama", "إقامة"}, {"passport", "جواز سفر"}, {"gcc", "هوية خليجية"}});
}

std::string govRowStatusLabel(std::string_view status, std::string_view ref) {
    // Tested before the plain codes, since a row accepted by a demo sender must not read like one
    // that really reached the body.
    if (isDemoAcceptedRow(status, ref)) return kGovDemoAcceptedLabel;
    return bodiesLabelOf(status, {{"pending", "معلّق"}, {"sent", "أُرسل"}, {"failed", "تعذّر"}});
}

const std::vector<std::string>& guestRegisterTitles() {
    // Built once and handed out by reference. The order is a contract: 14 payload keys, the
    // main-guest cell, then status and reference, 17 in all. Moving a title here means moving its
    // key in guestPayloadCells, or the columns shift under the wrong heading.
    static const std::vector<std::string> titles = {
        "رقم الحجز", "رقم الغرفة",   "الحدث", "الاسم",  "الاسم بالإنجليزية", "نوع الهوية", "رقم الهوية", "رقم الحدود",
        "الجنسية",   "تاريخ الميلاد", "الجنس", "الجوال", "الوصول",           "المغادرة",   "نزيل رئيسي", "الحالة",
        "المرجع / السبب"};
    return titles;
}

std::vector<std::string> guestPayloadCells(const GovPayload& payload) {
    std::vector<std::string> cells;
    cells.reserve(15);
    // These 14 keys follow the first 14 titles one for one. A key the payload lacks still yields
    // an empty cell, so the later cells keep their columns.
    for (const char* key : {"conf_no", "room_no", "event", "name", "name_en", "id_type", "id_no", "border_no",
                            "nationality", "birth_date", "gender", "mobile", "arrival", "departure"}) {
        std::string text = bodiesCellText(payload, key);
        const std::string_view k(key);
        if (k == "event") text = govEventLabel(text);
        if (k == "id_type") text = govIdTypeLabel(text);
        if (k == "gender") {
            // Both the short and the long codes are accepted; any other text is left as stored.
            if (text == "m" || text == "M" || text == "male") text = "ذكر";
            else if (text == "f" || text == "F" || text == "female") text = "أنثى";
        }
        cells.push_back(std::move(text));
    }
    const auto primary = payload.find("primary");
    // is_boolean() comes before get<bool>(), which throws on another JSON type. A missing flag,
    // the number 1 or the text "true" therefore all read as a companion.
    cells.push_back(primary != payload.end() && primary->is_boolean() && primary->get<bool>() ? "نعم" : "مرافق");
    return cells;
}

std::string csvCell(std::string_view raw) {
    // A guest's name or a note that a spreadsheet would read as a formula is written as text.
    const std::string text = spreadsheetSafeText(raw);
    // Tested on the text after the formula check, so an added apostrophe ends up inside the
    // quotes.
    if (text.find_first_of("\",\r\n") == std::string_view::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // Doubles an inner quote: a"b,c is written as "a""b,c".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string guestRowsCsv(const std::vector<GuestRegisterRow>& rows) {
    // The UTF-8 byte-order mark lets Excel recognise the encoding; without it Arabic text may open
    // garbled.
    std::string out = "\xEF\xBB\xBF";
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The comma goes before each cell but the first, so a line never ends in a stray empty
            // column.
            if (i) out += ',';
            out += csvCell(cells[i]);
        }
        out += "\r\n";
    };
    line(guestRegisterTitles());
    for (const GuestRegisterRow& row : rows) line(row);
    return out;
}

ShomoosExport::ShomoosExport(std::shared_ptr<DataGateway> gateway) : gateway_(std::move(gateway)) {
    // The member is tested, not the parameter, which has already been moved from.
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

std::vector<GuestRegisterRow> ShomoosExport::shomoosQueueRows(const std::optional<std::string>& status) {
    std::string sql = "SELECT * FROM htl_gov_queue WHERE target = 'shomoos'";
    Args args;
    // Without a status the query takes every Shomoos row. The value is bound as an argument and
    // not joined into the SQL text.
    if (status) {
        sql += " AND status = ?";
        args.push_back(*status);
    }
    sql += " ORDER BY id";
    std::vector<GuestRegisterRow> out;
    for (const Row& row : gateway_->query(sql, args)) {
        // The last argument turns parse exceptions off, so damaged JSON gives a discarded value
        // that is not an object.
        GovPayload payload = GovPayload::parse(row.text("payload"), nullptr, false);
        // A row whose payload cannot be read stays in the export with blank guest cells, so its
        // status and reason are still seen and the row count matches the queue.
        if (!payload.is_object()) payload = GovPayload::object();
        GuestRegisterRow cells = guestPayloadCells(payload);
        cells.push_back(govRowStatusLabel(row.text("status"), row.text("ref")));
        // The reference is preferred; a row without one shows the stored response instead.
        cells.push_back(firstNonEmpty(row, {"ref", "response"}));
        out.push_back(std::move(cells));
    }
    return out;
}

std::vector<GuestRegisterRow> ShomoosExport::inHouseGuestRows() {
    std::vector<GuestRegisterRow> out;
    // The room is a LEFT JOIN, so a stay with no room assigned is still listed. The guest is an
    // inner join, so a stay whose guest record is gone drops out.
    const Rows stays = gateway_->query(
        "SELECT r.id AS res_id, r.guest_id, r.conf_no, r.arrival, r.departure, rm.room_no FROM htl_reservations r "
        "JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN htl_rooms rm ON rm.id = r.room_id WHERE r.status = "
        "'in_house' ORDER BY rm.room_no");
    for (const Row& stay : stays) {
        // The guest is read by a query of its own so that columns such as id cannot be mixed up
        // with those of the stay. Each stay costs two further queries, this one and the
        // companions'.
        const Rows main = gateway_->query("SELECT * FROM htl_guests WHERE id = ?", {stay.integer("guest_id")});
        std::vector<std::pair<Row, bool>> people;
        // The main guest goes in first with the flag true; the companions follow with false, in
        // the order they were linked. The flag ends up in the payload and decides the main-guest
        // cell.
        if (!main.empty()) people.emplace_back(main.front(), true);
        for (const Row& companion : gateway_->query(
                 "SELECT g.* FROM htl_res_guests x JOIN htl_guests g ON g.id = x.guest_id WHERE x.res_id = ? ORDER BY x.id",
                 {stay.integer("res_id")}))
            people.emplace_back(companion, false);
        for (const auto& [person, primary] : people) {
            const GovPayload payload = personPayload(stay, person, primary);
            GuestRegisterRow cells = guestPayloadCells(payload);
            cells.push_back("مقيم");
            // The payload is checked as it would be for a report, and the cell stays empty when
            // the person passes.
            cells.push_back(validateShomoosGuest(payload).value_or(""));
            out.push_back(std::move(cells));
        }
    }
    return out;
}

std::string textWorkbookBytes(const std::string& title, const std::vector<std::string>& headers,
                              const std::vector<std::vector<std::string>>& rows) {
    ExcelWorkbook workbook;
    // Excel limits the length and characters of sheet names, so the title is adapted for the tab
    // while the title row keeps it whole.
    const std::string name = safeSheetName(title);
    ExcelSheet& sheet = workbook.sheet(name);
    workbook.setDefaultSheet(name);
    sheet.rightToLeft = true;
    const auto texts = [](const std::vector<std::string>& row) {
        std::vector<ExcelCell> cells;
        cells.reserve(row.size());
        for (const std::string& text : row) cells.push_back(ExcelCell::ofText(text));
        return cells;
    };
    // Bold rows are named by index, so 0 and 1 must stay matched to the first two rows appended.
    sheet.boldRows.insert(0);
    sheet.appendRow({ExcelCell::ofText(title)});
    sheet.boldRows.insert(1);
    sheet.appendRow(texts(headers));
    for (const auto& row : rows) sheet.appendRow(texts(row));
    for (std::size_t c = 0; c < headers.size(); ++c) {
        // Arabic letters take two bytes in UTF-8, so half the byte length is close to the letter
        // count. «رقم الحجز» is 17 bytes, which gives 8, and with 4 of padding a width of 12. The
        // result is held between 8 and 60, so one long note cannot stretch the sheet.
        std::size_t widest = headers[c].size() / 2;
        for (const auto& row : rows)
            if (c < row.size()) widest = std::max(widest, row[c].size() / 2);
        sheet.columnWidths.push_back(static_cast<double>(std::clamp<std::size_t>(widest + 4, 8, 60)));
    }
    std::optional<std::string> bytes;
    try {
        // An exception from the writer and an empty result both become a DbException with the same
        // message, so callers have one failure to handle.
        bytes = encodeWorkbookRtl(workbook);
    } catch (const std::exception& e) {
        throw DbException(kBodiesCannotSave, e);
    }
    if (!bytes) throw DbException(kBodiesCannotSave, "the writer gave nothing");
    return *bytes;
}

OfficialBodiesFile buildOfficialBodiesFile(std::shared_ptr<DataGateway> gateway, std::string_view key,
                                           const std::optional<std::string>& statusFilter, const HotelClock& clock) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    // Read once, so the date in the file name and the end of the statistics range cannot fall on
    // different days around midnight.
    const std::string today = clock.todayDate();
    OfficialBodiesFile file;
    ShomoosExport exporter(gateway);
    // The status filter reaches the queue export alone; the other keys ignore it.
    if (key == kExportQueue) {
        const auto rows = exporter.shomoosQueueRows(statusFilter);
        file = {suggestedExcelFileName("شموس", today), textWorkbookBytes("شموس", guestRegisterTitles(), rows),
                static_cast<std::int64_t>(rows.size()), "shomoos queue xlsx"};
    } else if (key == kExportInHouse) {
        const auto rows = exporter.inHouseGuestRows();
        file = {suggestedExcelFileName("النزلاء المقيمون", today),
                textWorkbookBytes("النزلاء المقيمون", guestRegisterTitles(), rows), static_cast<std::int64_t>(rows.size()),
                "in-house guests xlsx"};
    } else if (key == kExportInHouseCsv) {
        const auto rows = exporter.inHouseGuestRows();
        file = {"shomoos-inhouse-" + today + ".csv", guestRowsCsv(rows), static_cast<std::int64_t>(rows.size()),
                "in-house guests csv"};
    } else if (key == kExportTourism) {
        TourismStatistics statistics(*gateway);
        // The first 8 characters of the date are the year and month with their dashes, so
        // "2025-03-17" gives the range "2025-03-01" to "2025-03-17".
        const auto rows = hotelStatisticsRows(statistics.tourismDailyRows(today.substr(0, 8) + "01", today));
        file = {suggestedExcelFileName("إحصاء الإيواء", today),
                textWorkbookBytes("إحصاء الإيواء", hotelStatisticsTitles(), rows), static_cast<std::int64_t>(rows.size()),
                "tourism statistics xlsx"};
    } else {
        // A key outside the four menu constants is refused instead of giving an empty file.
        throw ValidationError("unknown export");
    }
    return file;
}

void auditOfficialBodiesExport(const OfficialBodiesFile& file) noexcept {
    // The entity is the same for all four kinds, so the kind text is what tells them apart, as in
    // "in-house guests csv · 12 rows".
    writeAuditLog("export", AuditFields{.entity = std::string("htl_gov_queue"),
                                        .details = file.kind + " · " + std::to_string(file.rows) + " rows"});
}

std::string shomoosModeChipText(std::string_view mode) {
    if (mode == "live") return "شموس: ربط مباشر";
    if (mode == "off") return "شموس: متوقف";
    // An empty or unknown mode reads as demo, in line with anyBodyInDemo.
    return "شموس: وضع تجريبي";
}

bool anyBodyInDemo(const HotelSettings& settings) {
    for (const char* key : {"hotel.shomoos_mode", "hotel.tourism_mode"}) {
        const auto it = settings.find(key);
        // A setting that was never saved counts as demo. With Shomoos "live" and no tourism mode
        // stored, the answer is true.
        const std::string mode = it == settings.end() ? "" : it->second;
        if (mode != "live" && mode != "off") return true;
    }
    return false;
}

OfficialBodiesState::OfficialBodiesState(std::shared_ptr<DataGateway> gateway, HotelSettings settings, HotelClock clock)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), clock_(std::move(clock)) {
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

std::string OfficialBodiesState::mode() const {
    const auto it = settings_.find("hotel.shomoos_mode");
    // A stored but empty value gives "demo" too, not just an absent key.
    return it == settings_.end() || it->second.empty() ? "demo" : it->second;
}

// A new service is made for each call from the settings given at construction, so a later change
// of the link settings needs a new state object.
GovReportingService OfficialBodiesState::service() const { return GovReportingService(gateway_, settings_, clock_); }

Rows OfficialBodiesState::reload(const std::optional<std::string>& status, const std::optional<std::string>& target) {
    // The rows are returned and not assigned to the public field, which belongs to the UI thread.
    return service().listGovQueue(status, target);
}

GovDrainResult OfficialBodiesState::drain() { return service().drainGovQueue(); }

void OfficialBodiesState::retry(std::int64_t rowId) { service().retryGovQueueRow(rowId); }

OfficialBodiesFile OfficialBodiesState::exportFile(std::string_view key, const std::optional<std::string>& status) {
    return buildOfficialBodiesFile(gateway_, key, status, clock_);
}

GovRunToast govRunToast(const GovDrainResult& result) {
    // A run already under way has no counts to show, and it is not coloured as an error.
    if (result.busy) return {kGovRunBusy, false};
    std::string text = "أُرسل " + std::to_string(result.sent) + " · تعذّر " + std::to_string(result.failed);
    // The demo part appears only when something was checked that way. With 3 sent, 1 failed and no
    // demo rows, the text has two parts and the toast is an error because of the one failure.
    if (result.demo > 0) text += " · فُحص " + std::to_string(result.demo) + " تجريبياً";
    return {text, result.failed > 0};
}

}  // namespace tesvar
