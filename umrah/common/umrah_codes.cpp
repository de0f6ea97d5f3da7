/*
 * Fixed code lists, the permitted visa status moves, padded document numbers and one whitelisted
 * row writer make up the shared base of the Umrah code. Each vocabulary pairs a stored code with
 * an Arabic label, and the lookup helpers take the vocabulary as an argument because the same code
 * can occur in several. The lists are constants built on first use and handed out by reference, so
 * callers share them without copying. The writer checks table and column names against its own
 * schema list before it builds SQL, and values travel only as bound arguments.
 */
#include "umrah/common/umrah_codes.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

// The list is a function-local static, built on the first call and kept for the rest of the run,
// so the returned reference stays valid. The other vocabularies work the same way.
const UmrahVocabulary& umrahPackageKinds() {
    static const UmrahVocabulary v = {{"umrah", "عمرة"}, {"hajj", "حج"}, {"ziyarah", "زيارة"}};
    return v;
}

const UmrahVocabulary& umrahBoards() {
    static const UmrahVocabulary v = {{"RO", "بدون وجبات"}, {"BB", "إفطار"}, {"HB", "نصف إقامة"}, {"FB", "إقامة كاملة"}};
    return v;
}

// Child and infant stand beside the real room sizes because the code also selects a price: each of
// the six has a matching price_ column in umr_packages, such as quad and price_quad. A code added
// here needs its column too.
const UmrahVocabulary& umrahRoomTypes() {
    static const UmrahVocabulary v = {{"quad", "رباعية"}, {"triple", "ثلاثية"}, {"double", "ثنائية"},
                                      {"single", "مفردة"}, {"child", "طفل"},     {"infant", "رضيع"}};
    return v;
}

const UmrahVocabulary& umrahDepartureStatuses() {
    static const UmrahVocabulary v = {{"open", "مفتوحة للحجز"}, {"closed", "مغلقة"}, {"departed", "انطلقت"},
                                      {"returned", "عادت"},     {"cancelled", "ملغاة"}};
    return v;
}

const UmrahVocabulary& umrahGenders() {
    static const UmrahVocabulary v = {{"male", "ذكر"}, {"female", "أنثى"}};
    return v;
}

// "passport" is also a document kind, with a different label there, so a code has a meaning only
// together with its vocabulary.
const UmrahVocabulary& umrahIdTypes() {
    static const UmrahVocabulary v = {
        {"national", "هوية وطنية"}, {"iqama", "إقامة"}, {"gcc", "هوية خليجية"}, {"passport", "جواز سفر"}};
    return v;
}

const UmrahVocabulary& umrahMahramRelations() {
    static const UmrahVocabulary v = {{"husband", "زوج"},   {"father", "أب"},         {"son", "ابن"},
                                      {"brother", "أخ"},    {"uncle", "عم/خال"},      {"nephew", "ابن أخ/أخت"},
                                      {"grandfather", "جد"}, {"other", "آخر"}};
    return v;
}

const UmrahVocabulary& umrahDocumentKinds() {
    static const UmrahVocabulary v = {{"passport", "صورة الجواز"},     {"photo", "صورة شخصية"},
                                      {"national_id", "الهوية"},       {"vaccine", "شهادة التطعيم"},
                                      {"mahram_proof", "إثبات المحرم"}, {"other", "أخرى"}};
    return v;
}

// "cancelled" reads ملغى here but ملغاة for departures and visas, as the Arabic agrees with the
// noun. Passing the wrong vocabulary would show the wrong form.
const UmrahVocabulary& umrahBookingStatuses() {
    static const UmrahVocabulary v = {
        {"quote", "عرض سعر"}, {"confirmed", "مؤكد"}, {"cancelled", "ملغى"}, {"completed", "منتهٍ"}};
    return v;
}

// These codes must stay in step with the keys in visaNextStatuses: a status listed only here would
// have no next step.
const UmrahVocabulary& umrahVisaStatuses() {
    static const UmrahVocabulary v = {
        {"new", "جديد"},
        {"docs_pending", "بانتظار المستندات"},
        {"docs_issue", "نقص في المستندات"},
        {"docs_complete", "المستندات مكتملة"},
        {"ready", "جاهز للتقديم"},
        {"submitted", "قُدّم"},
        {"under_review", "قيد المراجعة"},
        {"approved", "موافق عليه"},
        {"issued", "صدرت التأشيرة"},
        {"rejected", "مرفوض"},
        {"resubmitted", "أُعيد تقديمه"},
        {"cancelled", "ملغاة"},
        {"used", "استُخدمت"},
    };
    return v;
}

// The match is exact and case-sensitive. An unknown code gives an empty string, not an error, so
// the caller can tell it from a real label.
std::string umrahLabel(const UmrahVocabulary& vocabulary, std::string_view code) {
    for (const UmrahCode& c : vocabulary)
        if (c.code == code) return std::string(c.label);
    return {};
}

// The Arabic label itself is the text given to tr, so rewording a label also changes what is
// looked up for translation. An unknown code returns empty without calling tr.
std::string umrahShownLabel(const UmrahVocabulary& vocabulary, std::string_view code) {
    const std::string arabic = umrahLabel(vocabulary, code);
    return arabic.empty() ? arabic : tr(arabic);
}

bool umrahHasCode(const UmrahVocabulary& vocabulary, std::string_view code) {
    return std::any_of(vocabulary.begin(), vocabulary.end(), [&](const UmrahCode& c) { return c.code == code; });
}

// Gives the statuses a visa may move to directly; it does not perform or record the move. A
// rejected visa goes on through resubmitted, which leads to under_review, approved or rejected,
// and never back to submitted. Each status but cancelled and used can be cancelled, and cancelled
// can only start again at new.
const std::vector<std::string_view>& visaNextStatuses(std::string_view status) {
    static const std::map<std::string_view, std::vector<std::string_view>, std::less<>> next = {
        {"new", {"docs_pending", "docs_complete", "cancelled"}},
        {"docs_pending", {"docs_complete", "docs_issue", "cancelled"}},
        {"docs_issue", {"docs_pending", "docs_complete", "cancelled"}},
        {"docs_complete", {"ready", "docs_issue", "cancelled"}},
        {"ready", {"submitted", "cancelled"}},
        {"submitted", {"under_review", "approved", "rejected", "cancelled"}},
        {"under_review", {"approved", "rejected", "cancelled"}},
        {"approved", {"issued", "cancelled"}},
        {"issued", {"used", "cancelled"}},
        {"rejected", {"resubmitted", "cancelled"}},
        {"resubmitted", {"under_review", "approved", "rejected", "cancelled"}},
        {"cancelled", {"new"}},
        {"used", {}},
    };
    // An unknown status gets the same answer as the final status used: no moves. Being static,
    // this empty list can be returned by reference.
    static const std::vector<std::string_view> none;
    const auto it = next.find(status);
    return it == next.end() ? none : it->second;
}

// Pads with leading zeros up to the width and never cuts: prefix "X-", id 42 and width 5 give
// "X-00042", while id 1234567 gives "X-1234567".
std::string umrahNumber(std::string_view prefix, std::int64_t id, int width) {
    std::string digits = std::to_string(id);
    // Comparing as int keeps a zero or negative width from turning into a huge unsigned padding
    // length.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return std::string(prefix) + digits;
}

namespace {

using ColumnList = std::vector<std::string_view>;

// The twelve tables and their columns, as the schema creates them. The saver builds SQL only from these.
const std::map<std::string_view, ColumnList, std::less<>>& umrahColumns() {
    static const std::map<std::string_view, ColumnList, std::less<>> tables = {
        {"umr_agents", {"id", "name", "mobile", "city", "commission_rate", "partner_id", "notes", "is_active", "created_at"}},
        {"umr_packages",
         {"id", "code", "name", "kind", "season", "nights_makkah", "nights_madinah", "hotel_makkah", "hotel_madinah",
          "meals", "transport", "includes", "price_quad", "price_triple", "price_double", "price_single", "price_child",
          "price_infant", "vat_rate", "notes", "is_active", "created_at"}},
        {"umr_departures",
         {"id", "code", "package_id", "depart_date", "return_date", "capacity", "flight_out", "flight_back",
          "leader_name", "leader_mobile", "status", "cost_center_id", "notes", "created_at"}},
        {"umr_pilgrims",
         {"id", "file_no", "name", "name_en", "gender", "birth_date", "nationality", "id_type", "id_no", "passport_no",
          "passport_issue", "passport_expiry", "mobile", "email", "city", "mahram_id", "mahram_relation",
          "vaccine_date", "agent_id", "partner_id", "notes", "is_active", "created_at"}},
        {"umr_documents", {"id", "pilgrim_id", "kind", "received", "file_path", "expiry", "note", "at"}},
        {"umr_bookings",
         {"id", "booking_no", "status", "departure_id", "partner_id", "agent_id", "lead_id", "contact_name",
          "contact_mobile", "quote_valid_until", "subtotal", "discount", "commission", "vat", "total", "invoice_id",
          "paid", "cancel_reason", "notes", "created_at", "confirmed_at", "user_id"}},
        {"umr_booking_pilgrims",
         {"id", "booking_id", "pilgrim_id", "room", "price", "visa_status", "visa_no", "visa_date", "room_makkah",
          "room_madinah", "bus_no", "seat_no", "notes"}},
        {"umr_payments", {"id", "booking_id", "amount", "method", "voucher_id", "at", "user_id"}},
        {"umr_visa_log", {"id", "bp_id", "from_status", "to_status", "note", "at", "user_id"}},
        {"umr_journey", {"id", "bp_id", "stage", "done_at", "note", "user_id"}},
        {"umr_requests",
         {"id", "request_no", "departure_id", "booking_id", "pilgrim_id", "kind", "priority", "details", "location",
          "status", "assigned_to", "assigned_at", "started_at", "done_at", "resolution", "opened_at", "user_id"}},
        {"umr_costs",
         {"id", "departure_id", "kind", "supplier_partner_id", "description", "amount", "vat_rate", "invoice_id",
          "created_at", "user_id"}},
    };
    return tables;
}

// Only names from the list above reach the statement, and all of them are plain lower-case words; they go in
// bare, as the synced gateway reads a statement's table and columns to hand out ids and drop cached reads.
std::string sqlName(std::string_view name) { return std::string(name); }

}  // namespace

// An unknown table answers false, just as an unknown column does.
bool isUmrahColumn(std::string_view table, std::string_view column) {
    const auto it = umrahColumns().find(table);
    if (it == umrahColumns().end()) return false;
    return std::find(it->second.begin(), it->second.end(), column) != it->second.end();
}

// Inserts when no id is given, otherwise updates that row; columns left out of values are not
// mentioned in the statement. It opens no transaction of its own, so a caller that needs several
// writes to stand or fall together must provide one.
std::int64_t saveUmrahRow(DataGateway& gateway, std::string_view table, std::optional<std::int64_t> id,
                          const UmrahRow& values) {
    if (!umrahColumns().contains(table)) throw std::invalid_argument("not an Umrah table: " + std::string(table));
    if (values.empty()) throw std::invalid_argument("no columns to write");
    // All columns are checked before any SQL is built, so one bad name stops the whole write. "id"
    // is refused although it is a listed column, because the row is chosen by the id parameter
    // alone.
    for (const auto& [column, value] : values)
        if (column == "id" || !isUmrahColumn(table, column))
            throw std::invalid_argument("not a column of " + std::string(table) + ": " + column);
    Args args;
    // The extra place is for the id that an update binds after the values.
    args.reserve(values.size() + 1);
    std::string sql;
    if (!id) {
        std::string names, marks;
        // Names, marks and arguments grow in the same pass, so each value lines up with its
        // column: name and city on umr_agents give "INSERT INTO umr_agents (name, city) VALUES (?,
        // ?)" with two arguments.
        for (const auto& [column, value] : values) {
            names += (names.empty() ? "" : ", ") + sqlName(column);
            marks += marks.empty() ? "?" : ", ?";
            args.push_back(value);
        }
        sql = "INSERT INTO " + sqlName(table) + " (" + names + ") VALUES (" + marks + ")";
        return gateway.execute(sql, args);
    }
    std::string sets;
    for (const auto& [column, value] : values) {
        sets += (sets.empty() ? "" : ", ") + sqlName(column) + " = ?";
        args.push_back(value);
    }
    // The id is bound last because its mark, in the WHERE clause, comes after those of the SET
    // list. Name and city for id 7 bind as name, city, 7.
    args.push_back(*id);
    gateway.execute("UPDATE " + sqlName(table) + " SET " + sets + " WHERE id = ?", args);
    return *id;
}

}  // namespace tesvar
