/*
 * Holds the logic of the property screens without widgets: it reads typed fields, turns unit rows
 * into tiles and card actions, and carries the new-lease and owners' shares forms from first
 * values to the data saved. Numbers go out as text through plainNumberText or formatNumberTrimmed
 * and come back through readAmountField or readWholeField, which throw ValidationError on text
 * that does not read. The lease form passes that error on from read() but turns it into an empty
 * text in preview(). Rows are loaded through repositories built for the call, so the forms hold
 * plain data and no connection of their own.
 */
#include "property/boards/property_forms.h"

#include <algorithm>
#include <cmath>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "property/records/property_codes.h"
#include "property/records/rent_schedule.h"
#include "property/repository/property_repository.h"

namespace tesvar {

std::string plainNumberText(double value) {
    // Infinity equals its own trunc, so isfinite has to rule it out before the cast. Below 1e15 a
    // double holds whole numbers exactly and they fit in 64 bits: 36000.0 gives "36000", while
    // 12.5 and 1e15 go to realText.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    return realText(value);
}

double readAmountField(std::string_view label, std::string_view text) {
    // Blanks alone count as empty. This has to come before the parser, or an untouched optional
    // field would be refused as not a number.
    if (trimmed(text).empty()) return 0;
    const std::optional<double> value = parseAmountText(text);
    if (!value) throw ValidationError("«" + std::string(label) + "» ليس رقماً");
    return *value;
}

std::int64_t readWholeField(std::string_view label, std::string_view text, std::int64_t emptyValue) {
    // `emptyValue` lets the caller tell a blank field from a typed 0: the bulk form's end number
    // uses -1 for this.
    if (trimmed(text).empty()) return emptyValue;
    const std::optional<std::int64_t> value = parseIntOrNull(text);
    if (!value) throw ValidationError("«" + std::string(label) + "» ليس رقماً");
    return *value;
}

UnitsBoardData UnitsBoardState::load(const PropertyContext& context, const UnitFilter& filter) {
    PropertyRepository repository(context);
    UnitsBoardData data;
    data.buildings = repository.listBuildingsWithCounts();
    // The caller's filter is const, so the search is trimmed in a copy; a search of blanks alone
    // becomes an empty one.
    UnitFilter trimmedFilter = filter;
    trimmedFilter.search = trimmed(filter.search);
    data.units = repository.listPropertyUnits(trimmedFilter);
    data.figures = repository.unitBoardStatistics(filter.building);
    return data;
}

UnitTile UnitsBoardState::tileOf(const Row& unit, std::string_view today) {
    UnitTile tile;
    tile.unitId = unit.integer("id");
    tile.unitNo = unit.text("unit_no");
    tile.kind = unit.text("kind");
    tile.buildingName = unit.text("building_name");
    tile.status = unit.text("status");
    // A status outside the table leaves the label empty here, while cardSubtitle falls back to the
    // code itself.
    tile.statusLabel = codeLabel(unitStatuses(), tile.status);
    tile.color = std::string(unitStatusColor(tile.status));
    tile.tenant = unit.text("tenant");
    tile.leaseEnd = unit.text("lease_end");
    tile.overdue = unit.number("overdue");
    // The same test as in cardSubtitle, so the tile and the card agree on which unit is in
    // arrears.
    tile.arrears = unitInArrears(unit);
    tile.endingSoon = unitEndingSoon(unit, today);
    tile.kindIcon = kindIcon(tile.kind);
    tile.statusIcon = statusIcon(tile.status);
    return tile;
}

// Compares the stored codes, not the translated labels. A new kind needs its own line here,
// otherwise it shares the apartment's icon.
std::string UnitsBoardState::kindIcon(std::string_view kind) {
    if (kind == "apartment") return "building";
    if (kind == "shop") return "building-store";
    if (kind == "office") return "briefcase";
    if (kind == "villa") return "home";
    if (kind == "warehouse") return "building-warehouse";
    if (kind == "room") return "door";
    return "building";
}

std::string UnitsBoardState::statusIcon(std::string_view status) {
    if (status == "vacant") return "key";
    if (status == "leased") return "user";
    if (status == "maintenance") return "tool";
    if (status == "hotel") return "bed";
    return "circle";
}

void UnitsBoardState::unlinkHotelRoom(const PropertyContext& context, std::int64_t unitId) {
    PropertyRepository(context).unlinkUnitFromHotelRoom(unitId);
}

std::vector<UnitTile> UnitsBoardState::tiles(const Rows& units, std::string_view today) {
    std::vector<UnitTile> out;
    out.reserve(units.size());
    for (const Row& unit : units) out.push_back(tileOf(unit, today));
    return out;
}

std::string UnitsBoardState::cardTitle(const Row& unit) {
    return unit.text("building_name") + " — وحدة " + unit.text("unit_no");
}

std::string UnitsBoardState::cardSubtitle(const Row& unit) {
    const std::string status = unit.text("status");
    std::string statusLabel = codeLabel(unitStatuses(), status);
    if (statusLabel.empty()) statusLabel = status;
    std::string out = codeLabel(unitKinds(), unit.text("kind")) + " · " + statusLabel;
    // The end date hangs on the tenant: a row without a tenant shows neither, even if it has a
    // lease_end.
    if (!unit.text("tenant").empty()) out += " · " + unit.text("tenant") + " حتى " + unit.text("lease_end");
    if (unitInArrears(unit)) out += " · متأخر " + formatAmount(unit["overdue"]);
    return out;
}

// The order of the pushes is the order on the card. With all rights and the hotel module on, a
// leased unit gets the lease file, maintenance and edit; a vacant one gets new lease, maintenance,
// hotel link and edit; a hotel unit without a lease gets maintenance, unlink and edit.
std::vector<UnitCardEntry> UnitsBoardState::cardActions(const Row& unit, const PropertyContext& context, bool hotelModuleOn) {
    // Decided by the lease on the row and not by the status "leased", so a unit under maintenance
    // that has a lease still offers its file and no second lease.
    const bool hasLease = !unit["lease_id"].isNull();
    const bool hotel = unit.text("status") == "hotel";
    std::vector<UnitCardEntry> out;
    if (hasLease) out.push_back({UnitCardAction::leaseFile, "ملف العقد"});
    if (!hasLease && !hotel && context.allowed("property.leases")) out.push_back({UnitCardAction::newLease, "عقد إيجار"});
    if (context.allowed("property.maintenance")) out.push_back({UnitCardAction::maintenanceRequest, "طلب صيانة"});
    if (!hasLease && !hotel && hotelModuleOn && context.allowed("property.setup"))
        out.push_back({UnitCardAction::hotelLink, "تشغيلها مفروشة من الفندق"});
    // Does not ask for the hotel module, so a linked unit can still be released after the module
    // is switched off.
    if (hotel && context.allowed("property.setup")) out.push_back({UnitCardAction::hotelUnlink, "فك الربط بالفندق"});
    if (context.allowed("property.setup")) out.push_back({UnitCardAction::editUnit, "تعديل الوحدة والملاك"});
    return out;
}

const std::vector<std::pair<std::string, std::string>>& UnitsBoardState::statusChips() {
    static const std::vector<std::pair<std::string, std::string>> chips = {
        {"", "كل الحالات"}, {"vacant", "شاغرة"}, {"leased", "مؤجرة"}, {"maintenance", "صيانة"}, {"hotel", "مفروشة (فندق)"}};
    return chips;
}

NewLeaseForm NewLeaseForm::startingOn(std::string_view today, const std::optional<Row>& presetUnit) {
    NewLeaseForm form;
    form.startDate = std::string(today);
    form.endDate = defaultLeaseEnd(today);
    if (presetUnit) {
        form.unitId = presetUnit->integer("id");
        form.commercial = unitKindIsCommercial(presetUnit->text("kind"));
        const double rent = presetUnit->number("rent_amount");
        // A proposed rent of 0 leaves the field empty, which chooseUnit later takes as not typed
        // by the user.
        if (rent != 0) form.rent = plainNumberText(rent);
    }
    return form;
}

std::vector<UnitChoice> NewLeaseForm::unitChoices(const Rows& units) {
    std::vector<UnitChoice> out;
    for (const Row& unit : units) {
        const std::string status = unit.text("status");
        // Hotel-run units are left out, but leased ones stay in the list and are just marked.
        if (status == "hotel") continue;
        std::string label = unit.text("building_name") + " — " + unit.text("unit_no");
        // leaseUnitChoices looks for exactly this ending to translate it; change both together.
        if (status == "leased") label += " (مؤجرة)";
        const double rent = unit.number("rent_amount");
        // Made with plainNumberText, as in startingOn, because chooseUnit compares the field with
        // this text character by character.
        out.push_back({unit.integer("id"), label, rent != 0 ? plainNumberText(rent) : std::string(),
                       unitKindIsCommercial(unit.text("kind"))});
    }
    return out;
}

void NewLeaseForm::chooseUnit(std::optional<std::int64_t> id, const std::vector<UnitChoice>& units) {
    const auto find = [&units](std::optional<std::int64_t> wanted) -> const UnitChoice* {
        if (!wanted) return nullptr;
        for (const UnitChoice& u : units)
            if (u.id == *wanted) return &u;
        return nullptr;
    };
    // Must be looked up before unitId is overwritten, since it supplies the proposal that the rent
    // field is compared with.
    const UnitChoice* before = find(unitId);
    const UnitChoice* chosen = find(id);
    unitId = id;
    // Clearing the choice, or an id not in the list, is recorded in unitId but leaves the rent and
    // the commercial box alone.
    if (!chosen) return;
    // If the previous unit proposed "36000" and the field still says so, the next unit's "24000"
    // replaces it. With "30000" in the field the user's figure stays, and so does "36,000",
    // because the comparison is of text and not of amounts.
    const bool typedByUser = !trimmed(rent).empty() && !(before && trimmed(rent) == before->rent);
    if (!typedByUser && !chosen->rent.empty()) rent = chosen->rent;
    commercial = chosen->commercial;
}

void NewLeaseForm::setStart(std::string_view date) {
    startDate = std::string(date);
    // A date still being typed is stored as it stands, and the end moves once the start reads as a
    // full date.
    if (isIsoDate(date)) endDate = defaultLeaseEnd(date);
}

std::string NewLeaseForm::preview() const {
    try {
        const double annualRent = readAmountField("الإيجار السنوي", rent);
        const double annualServices = readAmountField("الخدمات السنوية", services);
        // Comparing the dates as strings is right because ISO dates sort as text in calendar
        // order, which is why both are checked for that form first. Written as !(annualRent > 0),
        // the test also turns away a value that is not a number.
        if (!(annualRent > 0) || !isIsoDate(startDate) || !isIsoDate(endDate) || !(endDate > startDate)) return {};
        const std::vector<RentScheduleRow> rows =
            buildRentSchedule(commercial, endDate, frequency, startDate, annualRent, annualServices);
        Halalas total = 0;
        // Each instalment is converted before it is added, so the total is the sum of the
        // converted instalments and does not gather floating-point error along the schedule.
        for (const RentScheduleRow& r : rows) total += toHalalas(r.amount + r.services + r.vat);
        const RentScheduleRow& first = rows.front();
        static constexpr CountNoun kInstalmentsNoun{"دفعة واحدة", "دفعتان", "دفعات", "دفعة", "دفعة", "payment", "payments"};
        return countText(static_cast<std::int64_t>(rows.size()), kInstalmentsNoun) + " — الأولى " + formatAmount(first.amount + first.services + first.vat) +
               " في " + first.dueDate + " — الإجمالي " + formatAmount(fromHalalas(total));
    } catch (const ValidationError&) {
        return {};
    }
}

// Refuses one thing at a time, in the order unit, tenant, rent, services, deposit. Blank amounts
// read as 0, and a blank contract number or note leaves the lease's own default in place.
NewLease NewLeaseForm::read() const {
    if (!unitId) throw ValidationError("اختر الوحدة");
    if (!tenantId) throw ValidationError("اختر المستأجر");
    NewLease lease;
    lease.unitId = *unitId;
    lease.tenantId = *tenantId;
    lease.startDate = startDate;
    lease.endDate = endDate;
    lease.annualRent = readAmountField("الإيجار السنوي", rent);
    lease.annualServices = readAmountField("الخدمات السنوية", services);
    lease.frequency = frequency;
    lease.commercial = commercial;
    lease.deposit = readAmountField("التأمين", deposit);
    if (!trimmed(ejarNo).empty()) lease.ejarNo = trimmed(ejarNo);
    if (!trimmed(notes).empty()) lease.notes = trimmed(notes);
    return lease;
}

NewLeaseDialogData prepareNewLeaseDialog(const PropertyContext& context, std::optional<std::int64_t> presetUnit) {
    PropertyRepository repository(context);
    NewLeaseDialogData data;
    data.units = NewLeaseForm::unitChoices(repository.listPropertyUnits());
    data.tenants = LeaseService(context).loadTenantChoices();
    std::optional<Row> unit;
    if (presetUnit) unit = repository.getPropertyUnit(*presetUnit);
    // Without a preset unit the form gets just its dates. Today comes from the context's clock, so
    // the defaults follow that clock and not the machine's.
    data.form = NewLeaseForm::startingOn(context.clock.todayDate(), unit);
    return data;
}

UnitOwnersForm UnitOwnersForm::from(const Rows& allOwners, const Rows& unitOwners) {
    UnitOwnersForm form;
    for (const Row& o : allOwners) form.owners[o.integer("id")] = o.text("name");
    // The lines keep the order of the rows, and a share becomes text because the user edits it as
    // typed.
    for (const Row& r : unitOwners) form.lines.push_back({r.integer("owner_id"), formatNumberTrimmed(r["share"])});
    return form;
}

// An owner already in the form is ignored, so an owner added here has one line at most.
void UnitOwnersForm::add(std::int64_t ownerId) {
    for (const Line& l : lines)
        if (l.ownerId == ownerId) return;
    // Depends on the list being empty now, not on the first addition ever: removing the last line
    // and adding an owner proposes 100 again.
    lines.push_back({ownerId, lines.empty() ? std::string("100") : std::string()});
}

void UnitOwnersForm::remove(std::size_t index) {
    // An index past the end is ignored, so a late click on a line already gone changes nothing.
    if (index < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<std::pair<std::int64_t, std::string>> UnitOwnersForm::others() const {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& [id, name] : owners) {
        bool present = false;
        for (const Line& l : lines) present = present || l.ownerId == id;
        if (!present) out.emplace_back(id, name);
    }
    // The map yields owners by id, so they are sorted by name here; the stable sort keeps two
    // owners of the same name in id order.
    std::ranges::stable_sort(out, {}, &std::pair<std::int64_t, std::string>::second);
    return out;
}

std::vector<std::pair<std::int64_t, double>> UnitOwnersForm::shares() const {
    std::vector<std::pair<std::int64_t, double>> out;
    // An empty share reads as 0 and its line is still sent. The first share that does not read
    // throws, and no partial list is returned.
    for (const Line& l : lines) out.emplace_back(l.ownerId, readAmountField("الحصة %", l.share));
    return out;
}

PropertySetupData loadPropertySetup(const PropertyContext& context) {
    PropertyRepository repository(context);
    // The braces fill PropertySetupData by position: buildings, owners, technicians. All three are
    // Rows, so reordering the members would mix them up without a compile error.
    return {repository.listBuildingsWithCounts(true), repository.listOwnersWithUnitCounts(),
            repository.listActiveTechnicians()};
}

}  // namespace tesvar
