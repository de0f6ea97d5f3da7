/*
 * Reads and writes agents, packages and departures through the gateway of the context it holds. A
 * save tests the right, turns loosely typed editor values into typed columns, hands the finished
 * row to the shared row saver, then records the audit entry under the saved id. Departures add two
 * steps that need a transaction: the code made from the new id, and the status change that carries
 * bookings and visas along. The umrah_values helpers at the top decide what a missing or blank
 * input means for the saves.
 */
#include "umrah/setup/umrah_repository.h"

#include <cmath>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

namespace umrah_values {

// A missing key yields a shared null value, so callers need no separate test for it. The result is
// a reference: for a key that is found it points into the map and lasts only as long as that entry
// does.
const Value& get(const UmrahInput& values, std::string_view key) {
    static const Value none;
    const auto it = values.find(key);
    return it == values.end() ? none : it->second;
}

Value trimmed(const UmrahInput& values, std::string_view key) { return Value(trimmedOrNull(get(values, key))); }

// A negative number also counts as no id, so the column receives null rather than a number that
// could not name a row.
Value optionalId(const UmrahInput& values, std::string_view key) {
    const Value& v = get(values, key);
    if (v.isNull() || !trimmedOrNull(v)) return {};
    const std::int64_t id = toIntOrZero(v);
    return id > 0 ? Value(id) : Value();
}

// Numbers are compared with zero, so 0.0 is inactive and 2 is active. Text is compared exactly,
// without trimming or folding case: "0" and "false" give 0, and other text gives 1.
std::int64_t activeFlag(const UmrahInput& values, std::string_view key) {
    const Value& v = get(values, key);
    if (v.isNull()) return 1;
    if (v.isNumber()) return toDoubleOrZero(v) == 0 ? 0 : 1;
    const std::string text = v.toText();
    return text == "0" || text == "false" ? 0 : 1;
}

}  // namespace umrah_values

using namespace umrah_values;

namespace {

constexpr std::string_view kSetupRight = "umrah.setup";

// Joined with the package: a departure whose package row is missing is not listed.
constexpr const char* kDepartureSelect =
    "SELECT d.*, p.name AS package_name, p.kind AS package_kind FROM umr_departures d "
    "JOIN umr_packages p ON p.id = d.package_id";

}  // namespace

std::int64_t UmrahPackage::id() const { return row.integer("id"); }
std::string UmrahPackage::name() const { return row.text("name"); }
double UmrahPackage::vatRate() const { return row.number("vat_rate"); }
// The code is checked before it becomes part of a column name, so only the listed room types reach
// the row. For example "quad" reads price_quad, the same naming savePackage() uses when it writes.
double UmrahPackage::price(std::string_view roomType) const {
    if (!umrahHasCode(umrahRoomTypes(), roomType)) return 0;
    return row.number("price_" + std::string(roomType));
}

// context_ must be declared before db_ in the class: the parameter has been moved from by the time
// the gateway is looked up, so the lookup has to use the member.
UmrahRepository::UmrahRepository(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

// The subquery counts pilgrims, not bookings, and quotes do not count. Two confirmed bookings of 2
// and 3 pilgrims plus a quote for 4 give booked = 5, and a departure without bookings gives 0
// instead of dropping out of the list.
Rows UmrahRepository::listDepartures() {
    return db_.query(
        "SELECT d.*, p.name AS package_name, p.kind AS package_kind, "
        "(SELECT COUNT(*) FROM umr_booking_pilgrims bp JOIN umr_bookings b ON b.id = bp.booking_id "
        "WHERE b.departure_id = d.id AND b.status IN ('confirmed', 'completed')) AS booked "
        "FROM umr_departures d JOIN umr_packages p ON p.id = d.package_id "
        "ORDER BY d.depart_date DESC, d.id DESC");
}

Rows UmrahRepository::listAgents(bool activeOnly) {
    return db_.query(activeOnly ? "SELECT * FROM umr_agents WHERE is_active = 1 ORDER BY name"
                                : "SELECT * FROM umr_agents ORDER BY name");
}

Rows UmrahRepository::listPackages() { return db_.query("SELECT * FROM umr_packages ORDER BY is_active DESC, name"); }

// Empty both for an unknown id and for a departure whose package row is gone, so a caller cannot
// tell the two apart.
std::optional<Row> UmrahRepository::getDepartureWithPackage(std::int64_t departureId) {
    Rows rows = db_.query(std::string(kDepartureSelect) + " WHERE d.id = ?", {departureId});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::optional<UmrahPackage> UmrahRepository::getUmrahPackage(std::int64_t packageId) {
    Rows rows = db_.query("SELECT * FROM umr_packages WHERE id = ?", {packageId});
    if (rows.empty()) return std::nullopt;
    return UmrahPackage{rows.front()};
}

Rows UmrahRepository::listCostCenters() { return db_.query("SELECT id, name FROM cost_centers ORDER BY name"); }

std::string UmrahRepository::partnerName(std::int64_t partnerId) {
    const auto name = queryScalar(db_, "SELECT name FROM partners WHERE id = ?", {partnerId});
    return name ? name->toText() : std::string();
}

// The row is built whole from the input. On an edit, a key left out is not "unchanged": a missing
// mobile or note is sent as null and a missing is_active as 1, so the editor must hand over all
// the fields. The same holds for packages and departures.
std::int64_t UmrahRepository::saveAgent(const UmrahInput& values, std::optional<std::int64_t> id) {
    context_.requireRight(kSetupRight);
    const Value name = trimmed(values, "name");
    if (name.isNull()) throw UmrahError("اسم الوكيل مطلوب");
    const double rate = toDoubleOrZero(get(values, "commission_rate"));
    // Both ends are allowed: 0 and 100 are saved, 100.5 is refused.
    if (rate < 0 || rate > 100) throw UmrahError("نسبة العمولة بين 0 و100");
    UmrahRow row = {{"name", name},
                    {"mobile", trimmed(values, "mobile")},
                    {"city", trimmed(values, "city")},
                    {"commission_rate", rate},
                    {"partner_id", optionalId(values, "partner_id")},
                    {"notes", trimmed(values, "notes")},
                    {"is_active", activeFlag(values, "is_active")}};
    // Added for a new row only, so an edit does not replace the original creation time.
    if (!id) row.emplace_back("created_at", context_.clock.nowSeconds());
    const std::int64_t saved = tesvar::saveUmrahRow(db_, "umr_agents", id, row);
    context_.writeAudit(id ? "update" : "create", "umr_agents", saved);
    return saved;
}

std::int64_t UmrahRepository::savePackage(const UmrahInput& values, std::optional<std::int64_t> id) {
    context_.requireRight(kSetupRight);
    const Value name = trimmed(values, "name");
    if (name.isNull()) throw UmrahError("اسم الباقة مطلوب");
    const Value kindValue = trimmed(values, "kind");
    // A missing kind falls back to "umrah" and then goes through the same list check as a typed
    // one.
    const std::string kind = kindValue.isNull() ? "umrah" : kindValue.toText();
    if (!umrahHasCode(umrahPackageKinds(), kind)) throw UmrahError("نوع غير معروف");
    // An empty or unreadable rate keeps the usual 15; a number outside a percentage is refused rather than
    // posted as negative or more-than-whole VAT.
    double vat = 15;
    // The optional separates "no number" from zero: a typed 0 is stored as 0 and does not fall
    // back to 15, while an infinite value is ignored and leaves 15 in place.
    if (const auto typed = parseAmountText(get(values, "vat_rate").toText()); typed && std::isfinite(*typed)) vat = *typed;
    if (!(vat >= 0 && vat <= 100)) throw UmrahError("نسبة الضريبة بين 0 و100");
    const Value code = trimmed(values, "code");
    const Value meals = trimmed(values, "meals");
    UmrahRow row = {{"code", code.isNull() ? Value("") : code},
                    {"name", name},
                    {"kind", kind},
                    {"season", trimmed(values, "season")},
                    {"nights_makkah", toIntOrZero(get(values, "nights_makkah"))},
                    {"nights_madinah", toIntOrZero(get(values, "nights_madinah"))},
                    {"hotel_makkah", trimmed(values, "hotel_makkah")},
                    {"hotel_madinah", trimmed(values, "hotel_madinah")},
                    {"meals", meals.isNull() ? Value("RO") : meals},
                    {"transport", trimmed(values, "transport")},
                    {"includes", trimmed(values, "includes")}};
    bool anyPrice = false;
    // The price columns follow the room type list, so a type added there also needs its price_
    // column in umr_packages. Each type is written on each save, and one missing from the input
    // goes in as 0.
    for (const UmrahCode& room : umrahRoomTypes()) {
        const std::string column = "price_" + std::string(room.code);
        const double price = toDoubleOrZero(get(values, column));
        anyPrice = anyPrice || price > 0;
        row.emplace_back(column, price);
    }
    row.emplace_back("vat_rate", vat);
    row.emplace_back("notes", trimmed(values, "notes"));
    row.emplace_back("is_active", activeFlag(values, "is_active"));
    // One price above zero is enough: quad at 4000 with the other rooms at 0 is accepted. The test
    // sits after the loop because it needs the prices of all the room types, yet still before the
    // write.
    if (!anyPrice) throw UmrahError("اكتب سعر غرفة واحدة على الأقل");
    if (!id) row.emplace_back("created_at", context_.clock.nowSeconds());
    const std::int64_t saved = tesvar::saveUmrahRow(db_, "umr_packages", id, row);
    context_.writeAudit(id ? "update" : "create", "umr_packages", saved);
    return saved;
}

std::int64_t UmrahRepository::saveDeparture(const UmrahInput& values, std::optional<std::int64_t> id) {
    context_.requireRight(kSetupRight);
    const std::int64_t packageId = toIntOrZero(get(values, "package_id"));
    if (packageId == 0) throw UmrahError("اختر الباقة");
    const Value depart = trimmed(values, "depart_date");
    const Value back = trimmed(values, "return_date");
    if (depart.isNull() || back.isNull()) throw UmrahError("تاريخا الذهاب والعودة مطلوبان");
    // The dates are compared as text, which matches calendar order only when they are written
    // year-month-day with leading zeros, as in 2025-04-01 and 2025-04-10. Equal dates pass, so a
    // same-day return is accepted.
    if (back.toText() < depart.toText()) throw UmrahError("العودة قبل الذهاب");
    const Value code = trimmed(values, "code");
    UmrahRow row = {{"code", code.isNull() ? Value("") : code},
                    {"package_id", packageId},
                    {"depart_date", depart},
                    {"return_date", back},
                    {"capacity", toIntOrZero(get(values, "capacity"))},
                    {"flight_out", trimmed(values, "flight_out")},
                    {"flight_back", trimmed(values, "flight_back")},
                    {"leader_name", trimmed(values, "leader_name")},
                    {"leader_mobile", trimmed(values, "leader_mobile")},
                    {"cost_center_id", optionalId(values, "cost_center_id")},
                    {"notes", trimmed(values, "notes")}};
    // An edit leaves the status column out of the row, so saving the form cannot undo a status set
    // through setDepartureStatus().
    if (!id) {
        row.emplace_back("created_at", context_.clock.nowSeconds());
        row.emplace_back("status", "open");
    }
    // The row and its code are one unit: a departure is never left without its number.
    const std::int64_t saved = db_.transaction([&] {
        // The row goes in first because the generated code is derived from its id. The update also
        // runs on an edit whose code was cleared, which gives the departure its generated code
        // again.
        const std::int64_t rowId = tesvar::saveUmrahRow(db_, "umr_departures", id, row);
        if (code.isNull())
            db_.execute("UPDATE umr_departures SET code = ? WHERE id = ?", {departureCode(rowId), rowId});
        return rowId;
    });
    context_.writeAudit(id ? "update" : "create", "umr_departures", saved);
    return saved;
}

// The tesvar:: prefix is needed inside this class: the bare name would find this member, which
// hides the free function.
std::int64_t UmrahRepository::saveUmrahRow(std::string_view table, std::optional<std::int64_t> id, const UmrahRow& values) {
    return tesvar::saveUmrahRow(db_, table, id, values);
}

void UmrahRepository::setDepartureStatus(std::int64_t departureId, std::string_view status) {
    context_.requireRight(kSetupRight);
    if (!umrahHasCode(umrahDepartureStatuses(), status)) throw UmrahError("حالة غير معروفة");
    const std::string code(status);
    // The guard reads inside the writing transaction, so it judges what the commit writes over. On the data
    // server the retry hook asks for the checked commit: a confirmation landing between the count and the
    // write makes the server refuse the attempt, and the body runs again on fresh rows.
    db_.transaction(
        [&] {
            // Only cancelling is guarded. One confirmed booking is enough to refuse it, while
            // quotes and completed bookings do not block it. The throw leaves the transaction body
            // before the first update.
            if (code == "cancelled" &&
                queryInt(db_, "SELECT COUNT(*) FROM umr_bookings WHERE departure_id = ? AND status = 'confirmed'",
                         {departureId}) > 0)
                throw UmrahError("ألغِ حجوزاتها المؤكدة أولاً");
            db_.execute("UPDATE umr_departures SET status = ? WHERE id = ?", {code, departureId});
            // The visa update picks bookings by departure alone, so it does not depend on the
            // first update having already turned them completed. Visas in a state other than
            // issued stay as they are. Choosing another status later does not reverse either
            // change here.
            if (code == "returned") {
                db_.execute("UPDATE umr_bookings SET status = 'completed' WHERE departure_id = ? AND status = 'confirmed'",
                            {departureId});
                db_.execute(
                    "UPDATE umr_booking_pilgrims SET visa_status = 'used' WHERE visa_status = 'issued' AND booking_id IN "
                    "(SELECT id FROM umr_bookings WHERE departure_id = ?)",
                    {departureId});
            }
        },
        [] {});
    // Kept outside the transaction body, which may run more than once: a repeated attempt must not
    // add a second entry, and a refused change throws before reaching this line.
    context_.writeAudit("status", "umr_departures", departureId, code);
}

}  // namespace tesvar
