/*
 * Reads and writes the clinic master data through one gateway: clinics, doctors with weekly
 * periods and leaves, and the service catalogue. The reads run SQL and pass the rows to mappers.
 * The saves first test the set-up right, then validate, then write the column maps built by the
 * ...ToRow functions, and leave an audit entry as the last step. A service and its catalogue item,
 * like a doctor and its periods, are written inside one transaction, and the caller's object
 * receives its new id only after that transaction has returned. The label tables also serve the
 * error texts, such as the weekday named when a period is refused.
 */
#include "health/clinic/clinic_setup_repository.h"

#include <map>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "trade/bnpl/bnpl_settings.h"

namespace tesvar {
namespace {

std::string setupTrim(std::string_view text) { return std::string(utf8::trim(text)); }

// Treats null and 0 alike as "no link", so a column holding 0 does not turn into a reference to a
// row numbered 0.
std::optional<std::int64_t> setupOptionalId(const Value& value) {
    if (value.isNull()) return std::nullopt;
    const std::int64_t id = toIntOrZero(value);
    return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
}

// The catalogue item a service is carried by; the item save asks for "items.edit", which the clinic's
// set-up grants for its own service items (holders of "clinic.setup" keep the catalogue of services).
InventoryContext serviceItemContext(const HealthContext& context) {
    // Only the ledger part of the inventory context is filled in; the rest keeps its defaults.
    InventoryContext inventory;
    inventory.ledger = context.ledgerContext();
    // The permission function is captured by copy, so the returned context stays usable after the
    // health context has gone. A question about "items.edit" is answered by "clinic.setup" alone:
    // holding "items.edit" itself neither helps nor is needed here. Other permissions pass through
    // unchanged.
    inventory.ledger.hasPermission = [check = context.hasPermission](std::string_view permission) {
        // Calling an empty std::function would throw, so without a permission function each
        // question is answered with a refusal.
        if (!check) return false;
        if (permission == "items.edit") return check(kClinicSetupRight);
        return check(permission);
    };
    return inventory;
}

void requireSetup(const HealthContext& context) { context.requirePermission(kClinicSetupRight); }

}  // namespace

// A null is_active counts as active, so a row that never had the flag set still shows as a working
// clinic; only a stored 0 switches it off.
ClinicDepartment clinicFromRow(const Row& row) {
    ClinicDepartment c;
    c.id = setupOptionalId(row["id"]);
    c.code = row.text("code");
    c.name = row.text("name");
    c.englishName = row.optionalText("name_en");
    c.specialty = row.optionalText("specialty");
    c.costCenterId = setupOptionalId(row["cost_center_id"]);
    c.isActive = row["is_active"].isNull() || row.integer("is_active") != 0;
    return c;
}

// Built once on the first call and then shared by reference. The labels are views of string
// literals, so they stay valid for the whole run.
const std::vector<ClinicCodeLabel>& clinicSpecialtyLabels() {
    static const std::vector<ClinicCodeLabel> table = {
        {"general", "عامة"},   {"dental", "أسنان"},         {"eye", "عيون"},          {"derma", "جلدية وتجميل"},
        {"ent", "أنف وأذن وحنجرة"}, {"obgyn", "نساء وولادة"}, {"peds", "أطفال"},       {"internal", "باطنة"},
        {"cardio", "قلب وصدر"}, {"ortho", "عظام"},           {"physio", "علاج طبيعي"},
    };
    return table;
}

const std::vector<ClinicCodeLabel>& serviceCodingSystemLabels() {
    static const std::vector<ClinicCodeLabel> table = {{"sbs", "SBS إجراءات"}, {"sfda", "SFDA أدوية"}, {"ada", "أسنان"}};
    return table;
}

const std::vector<WeekdayLabel>& weekdayLabels() {
    static const std::vector<WeekdayLabel> table = {{6, "السبت"},    {7, "الأحد"},    {1, "الاثنين"}, {2, "الثلاثاء"},
                                                    {3, "الأربعاء"}, {4, "الخميس"}, {5, "الجمعة"}};
    return table;
}

// Searches by the weekday number, not by position, since the table starts with Saturday: 6 is its
// first entry and 1 its third.
std::string weekdayLabel(int weekday) {
    for (const auto& w : weekdayLabels())
        if (w.weekday == weekday) return std::string(w.label);
    return {};
}

// Code and name are trimmed here, which makes the stored code the same text that saveServiceEntry
// tested for duplicates. Flags are written as 1 or 0.
ValueMap serviceToRow(const ServiceCatalogEntry& e) {
    return {{"code", setupTrim(e.code)},
            {"name", setupTrim(e.name)},
            {"name_en", Value(e.englishName)},
            {"category", e.category},
            {"std_system", e.stdSystem},
            {"std_code", Value(e.stdCode)},
            {"price", e.price},
            {"vat_rate", e.vatRate},
            {"needs_auth", e.needsAuth ? 1 : 0},
            {"item_id", Value(e.itemId)},
            {"clinic_id", Value(e.clinicId)},
            {"is_active", e.isActive ? 1 : 0}};
}

// The weekly periods are not part of this map; they live in doctor_schedules and saveDoctor writes
// them separately.
ValueMap doctorToRow(const Doctor& d) {
    return {{"code", d.code},
            {"name", setupTrim(d.name)},
            {"name_en", Value(d.englishName)},
            {"clinic_id", Value(d.clinicId)},
            {"user_id", Value(d.userId)},
            {"specialty", Value(d.specialty)},
            {"license_no", Value(d.licenseNo)},
            {"commission_rate", d.commissionRate},
            {"slot_minutes", d.slotMinutes},
            {"consult_service_id", Value(d.consultServiceId)},
            {"is_active", d.isActive ? 1 : 0}};
}

ValueMap clinicToRow(const ClinicDepartment& c) {
    return {{"code", setupTrim(c.code)},
            {"name", setupTrim(c.name)},
            {"name_en", Value(c.englishName)},
            {"specialty", Value(c.specialty)},
            {"cost_center_id", Value(c.costCenterId)},
            {"is_active", c.isActive ? 1 : 0}};
}

// The result of context_.db() is dropped: the call is made for its throw when no database is open.
// The private db() dereferences the gateway without a test and relies on this having run first.
ClinicSetupRepository::ClinicSetupRepository(HealthContext context) : context_(std::move(context)) { context_.db(); }

// Joins two queries in memory instead of asking for the periods of each doctor in turn. Periods
// are read for inactive doctors too, but are simply not picked up when only active ones are
// listed.
std::vector<Doctor> ClinicSetupRepository::listDoctorsWithSchedules(bool activeOnly) {
    const Rows doctors = db().query(activeOnly ? "SELECT * FROM doctors WHERE is_active = 1 ORDER BY name"
                                               : "SELECT * FROM doctors ORDER BY name");
    const Rows periods = db().query("SELECT * FROM doctor_schedules ORDER BY weekday, start_time");
    std::map<std::int64_t, std::vector<DoctorScheduleSlot>> byDoctor;
    for (const Row& row : periods) {
        DoctorScheduleSlot slot;
        slot.weekday = static_cast<int>(row.integer("weekday"));
        slot.startTime = row.text("start_time");
        slot.endTime = row.text("end_time");
        // Appending keeps the order of the query, so each doctor's list stays sorted by weekday
        // and start time. The times sort correctly as text because "HH:mm" is zero-padded: "09:00"
        // comes before "16:00".
        byDoctor[row.integer("doctor_id")].push_back(std::move(slot));
    }
    std::vector<Doctor> out;
    out.reserve(doctors.size());
    for (const Row& row : doctors) {
        Doctor d = doctorFromRow(row);
        if (d.id) {
            const auto it = byDoctor.find(*d.id);
            if (it != byDoctor.end()) d.schedule = it->second;
        }
        out.push_back(std::move(d));
    }
    return out;
}

// Loads the active doctors with their schedules and stops at the first match. A doctor without a
// linked user never matches, because an empty optional is unequal to any number.
std::optional<Doctor> ClinicSetupRepository::doctorOfUser(std::int64_t userId) {
    for (Doctor& d : listDoctorsWithSchedules(true))
        if (d.userId == userId) return std::move(d);
    return std::nullopt;
}

// Both ends of a leave count: one from 2030-03-01 to 2030-03-05 covers the 5th but not the 6th.
// The dates are compared as text, which is right only for zero-padded "yyyy-MM-dd". Overlapping
// leaves do no harm, as any count above 0 means yes.
bool ClinicSetupRepository::isDoctorOnLeave(std::int64_t doctorId, std::string_view isoDate) {
    return queryInt(db(), "SELECT COUNT(*) FROM doctor_leaves WHERE doctor_id = ? AND from_date <= ? AND to_date >= ?",
                    {doctorId, std::string(isoDate), std::string(isoDate)}) > 0;
}

// Conditions and arguments must be added in the same order, since the placeholders are bound by
// position. With active only, category "consultation" and a text, the query holds three conditions
// joined by AND and takes five arguments: the category once and the pattern four times.
std::vector<ServiceCatalogEntry> ClinicSetupRepository::searchServiceCatalog(const ServiceSearch& search) {
    std::vector<std::string> conditions;
    Args args;
    if (search.activeOnly) conditions.emplace_back("is_active = 1");
    if (search.category) {
        conditions.emplace_back("category = ?");
        args.emplace_back(*search.category);
    }
    const std::string text = setupTrim(search.text);
    if (!text.empty()) {
        // The brackets are needed because AND binds tighter than OR; without them a match on the
        // name would bypass the active and category conditions.
        conditions.emplace_back("(code LIKE ? OR name LIKE ? OR name_en LIKE ? OR std_code LIKE ?)");
        const std::string like = "%" + text + "%";
        for (int i = 0; i < 4; ++i) args.emplace_back(like);
    }
    std::string sql = "SELECT * FROM service_catalog";
    // The first condition opens the WHERE and later ones are joined by AND; with none, the query
    // has no WHERE at all.
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
    sql += " ORDER BY category, name LIMIT 300";
    std::vector<ServiceCatalogEntry> out;
    for (const Row& row : db().query(sql, args)) out.push_back(serviceFromRow(row));
    return out;
}

std::vector<ClinicDepartment> ClinicSetupRepository::listClinics() {
    std::vector<ClinicDepartment> out;
    for (const Row& row : db().query("SELECT * FROM clinics ORDER BY name")) out.push_back(clinicFromRow(row));
    return out;
}

std::vector<std::pair<std::int64_t, std::string>> ClinicSetupRepository::listCostCentres() {
    std::vector<std::pair<std::int64_t, std::string>> out;
    // A row whose id is null or unreadable is listed with id 0.
    for (const Row& row : db().query("SELECT id, code, name FROM cost_centers ORDER BY code"))
        out.emplace_back(setupOptionalId(row["id"]).value_or(0), row.text("code") + " — " + row.text("name"));
    return out;
}

Rows ClinicSetupRepository::listUsersForDoctors() {
    return db().query("SELECT id, username, full_name FROM users ORDER BY full_name");
}

std::set<std::int64_t> ClinicSetupRepository::bnplExcludedServiceIds() {
    // The namespace is spelled out because this method has the same name as the free function and
    // would hide it.
    const std::vector<std::int64_t> ids = tesvar::bnplExcludedServiceIds(db());
    return {ids.begin(), ids.end()};
}

namespace {
constexpr std::string_view kClinicServiceRevenueAccount = "412";
}  // namespace

// Validates, then works on a copy inside the transaction: duplicate check, catalogue item, service
// row, instalment exclusion. The order matters, as the row needs the item's id and the exclusion
// needs the row's id.
std::int64_t ClinicSetupRepository::saveServiceEntry(ServiceCatalogEntry& entry, std::optional<bool> instalments) {
    requireSetup(context_);
    const std::string code = setupTrim(entry.code);
    const std::string name = setupTrim(entry.name);
    if (code.empty() || name.empty()) throw BusinessRuleError(std::string(kServiceCodeNameRequired));
    const bool isNew = entry.id == 0;
    // All changes go to this copy, so a throw inside the transaction leaves the caller's entry
    // untouched.
    ServiceCatalogEntry saved = entry;
    ItemService items(&db(), serviceItemContext(context_));
    db().transaction([&] {
        // Checked inside the writing transaction, so two desks saving one code cannot both pass.
        if (queryInt(db(), "SELECT COUNT(*) FROM service_catalog WHERE code = ? AND id <> ?", {code, saved.id}) >= 1)
            throw BusinessRuleError(std::string(kServiceCodeTaken));
        std::optional<Item> existing;
        // Starting from the stored item keeps the fields that are not set below, such as its own
        // sales account. If the linked item is not found, a blank one is filled and the service is
        // linked to the id that its save returns.
        if (saved.itemId) existing = items.getItemById(*saved.itemId);
        Item item = existing ? *existing : Item{};
        item.code = "SRV-" + code;
        item.name = name;
        item.name_lat = saved.englishName;
        item.item_type = "service";
        item.unit1 = "خدمة";
        item.tax_rate = saved.vatRate;
        item.levelPrices[1] = saved.price;
        // A clinic service is revenue from services, not from goods sold: its item posts to the chart's
        // «إيرادات خدمات» (412) unless the item already names its own sales account. A chart without that
        // account keeps the default sales account.
        if (!item.sales_account_id || *item.sales_account_id == 0) {
            // The NOT EXISTS accepts the account only while it has no sub-accounts. A chart that
            // has split 412 into children therefore yields nothing here, and the item's sales
            // account is left as it was.
            const std::int64_t revenue = queryInt(db(), "SELECT id FROM accounts WHERE code = ? AND NOT EXISTS "
                                                        "(SELECT 1 FROM accounts c WHERE c.parent_id = accounts.id)",
                                                  {std::string(kClinicServiceRevenueAccount)});
            if (revenue > 0) item.sales_account_id = revenue;
        }
        // The item is saved first because serviceToRow writes its id into the service row.
        saved.itemId = items.saveItem(item);
        saved.id = saveRowById(db(), "service_catalog", saved.id == 0 ? std::nullopt : std::optional<std::int64_t>(saved.id),
                               serviceToRow(saved));
        // Inside the same transaction: a failing exclusion write must not leave a saved service behind
        // a red message, nor a service whose instalment switch says what is not stored.
        if (instalments) setBnplExcluded(db(), "service", saved.id, !*instalments);
    });
    entry = saved;
    context_.writeAudit(isNew ? "create" : "update", "service_catalog", entry.id,
                        code + " · " + formatNumberTrimmed(entry.price) + " · " + formatNumberTrimmed(entry.vatRate) + "%");
    return entry.id;
}

std::int64_t ClinicSetupRepository::saveDoctor(Doctor& doctor) {
    requireSetup(context_);
    if (setupTrim(doctor.name).empty()) throw BusinessRuleError(std::string(kDoctorNameRequired));
    for (const DoctorScheduleSlot& slot : doctor.schedule) {
        // An end equal to the start is refused as well. A period past midnight cannot be stored as
        // one: 22:00 to 02:00 compares 120 with 1320 and fails, while 16:00 to 24:00 passes with
        // 1440 against 960.
        if (clockToMinutes(slot.endTime) <= clockToMinutes(slot.startTime))
            throw BusinessRuleError(std::string(kScheduleEndBeforeStart) + weekdayLabel(slot.weekday));
    }
    const bool isNew = !doctor.id || *doctor.id == 0;
    const std::int64_t id = db().transaction([&] {
        const std::int64_t saved = saveRowById(db(), "doctors", isNew ? std::nullopt : doctor.id, doctorToRow(doctor));
        std::vector<SqlStatement> statements;
        // The old periods are removed before the new ones go in, so an empty schedule clears them
        // all. The delete uses the id just returned, which for a new doctor exists only from this
        // point on.
        statements.push_back({"DELETE FROM doctor_schedules WHERE doctor_id = ?", {saved}});
        for (const DoctorScheduleSlot& slot : doctor.schedule)
            statements.push_back({"INSERT INTO doctor_schedules (doctor_id, weekday, start_time, end_time) VALUES (?, ?, ?, ?)",
                                  {saved, slot.weekday, slot.startTime, slot.endTime}});
        db().batch(statements);
        return saved;
    });
    doctor.id = id;
    // The audit text is the number of periods saved.
    context_.writeAudit(isNew ? "create" : "update", "doctors", id, std::to_string(doctor.schedule.size()));
    return id;
}

// Only the name is required; an empty code is accepted. A single row is written, so no transaction
// is opened here.
std::int64_t ClinicSetupRepository::saveClinic(ClinicDepartment& clinic) {
    requireSetup(context_);
    if (setupTrim(clinic.name).empty()) throw BusinessRuleError(std::string(kClinicNameRequired));
    const bool isNew = !clinic.id || *clinic.id == 0;
    const std::int64_t id = saveRowById(db(), "clinics", isNew ? std::nullopt : clinic.id, clinicToRow(clinic));
    clinic.id = id;
    context_.writeAudit(isNew ? "create" : "update", "clinics", id, setupTrim(clinic.name));
    return id;
}

// Equal dates make a leave of one day. The dates are compared as text, so both must be
// "yyyy-MM-dd". Overlap with existing leaves is not tested, and the audit entry carries the
// doctor's id, not that of the leave row.
void ClinicSetupRepository::addDoctorLeave(std::int64_t doctorId, std::string_view fromDate, std::string_view toDate) {
    requireSetup(context_);
    if (toDate < fromDate) throw BusinessRuleError(std::string(kLeaveEndBeforeStart));
    db().execute("INSERT INTO doctor_leaves (doctor_id, from_date, to_date, reason) VALUES (?, ?, ?, ?)",
                 {doctorId, std::string(fromDate), std::string(toDate), nullptr});
    context_.writeAudit("create", "doctor_leaves", doctorId, std::string(fromDate) + " → " + std::string(toDate));
}

}  // namespace tesvar
