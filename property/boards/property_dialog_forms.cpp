/*
 * Turns database rows into the editable text of the property dialogs, and the typed text back into
 * values to save. A form is filled from a row or from defaults, changed by the user, and then
 * asked for its write: `save` returns a function that holds copies, so it needs neither the form
 * nor the dialog once it runs. Where fields can be refused, they are read while `save` itself
 * runs, and ValidationError then comes out of that call instead of the later write. An id held by
 * a form marks an edit and goes into the values; a new record has none.
 */
#include "property/boards/property_dialog_forms.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/leases/lease_service.h"
#include "property/records/property_codes.h"
#include "property/records/rent_schedule.h"

namespace tesvar {

namespace {

// Copies each code and label into strings of its own and keeps the table's order, so the drop-down
// lists the codes as the table does.
FormChoices codeChoices(const std::vector<PropertyCode>& table) {
    FormChoices out;
    for (const PropertyCode& c : table) out.emplace_back(std::string(c.code), std::string(c.label));
    return out;
}

// No row gives no id, and values() then leaves "id" out of the map; a row with id 7 gives 7 and
// "id" is written first.
std::optional<std::int64_t> idOf(const std::optional<Row>& row) {
    return row ? std::optional<std::int64_t>(row->integer("id")) : std::nullopt;
}

}  // namespace

FormChoices unitKindChoices() { return codeChoices(unitKinds()); }

FormChoices leaseUnitChoices(const std::vector<UnitChoice>& units) {
    // Must stay equal, leading space included, to the suffix that NewLeaseForm::unitChoices
    // appends. If one changes alone, ends_with stops matching and the mark stays in Arabic
    // whatever the interface's language.
    static const std::string leasedMark = " (مؤجرة)";
    FormChoices out;
    for (const UnitChoice& u : units) {
        std::string label = u.label;
        // size() counts bytes on both sides, so the cut falls exactly where the mark begins even
        // though its letters take several bytes each. The mark is looked up with its leading
        // space, so the translation's key has that space too.
        if (label.ends_with(leasedMark)) label = label.substr(0, label.size() - leasedMark.size()) + tesvar::tr(leasedMark);
        out.emplace_back(std::to_string(u.id), label);
    }
    return out;
}

FormChoices leaseTenantChoices(const std::map<std::int64_t, std::string>& tenants) {
    FormChoices out;
    // The map is walked by key, so the tenants come out in id order and not sorted by name.
    for (const auto& [id, name] : tenants) out.emplace_back(std::to_string(id), name);
    return out;
}

FormChoices rentFrequencyChoices() {
    FormChoices out;
    for (const RentFrequency& f : rentScheduleFrequencies()) out.emplace_back(std::string(f.key), std::string(f.label));
    return out;
}

FormChoices buildingKindChoices() { return codeChoices(buildingKinds()); }

// ---- the tenant ----

IdWrite TenantForm::save(const PropertyContext& context) const {
    // Captures the whole form by value, so later typing does not reach the write. Nothing here can
    // be refused as a number, so the trimming can wait until the write runs; the name goes on as
    // typed.
    return [context, in = *this] { return PropertyAccounts(context).quickAddPartner(trimmed(in.mobile), in.name, "TEN", trimmed(in.vat)); };
}

// ---- the unit ----

std::optional<UnitForm> UnitForm::open(const UnitDialogLoad& load, const std::optional<Row>& unit) {
    // Applies to an existing unit as well as a new one, and guarantees the front() used below.
    if (load.buildings.empty()) return std::nullopt;
    UnitForm form;
    if (unit) {
        const Row& u = *unit;
        form.id = u.integer("id");
        form.building = u.text("building_id");
        form.unitNo = u.text("unit_no");
        form.kind = u.text("kind");
        form.floor = u.text("floor");
        // Area and rent pass through plainNumberText so that the field shows 120 and not
        // 120.000000, in a form that readAmountField can read back.
        form.area = plainNumberText(u.number("area"));
        form.rooms = u.text("rooms");
        form.rent = plainNumberText(u.number("rent_amount"));
        form.electricity = u.text("electricity_no");
        form.water = u.text("water_no");
        form.furnished = u.integer("furnished") == 1;
    } else {
        // The other fields keep the defaults of the struct, such as the kind "apartment".
        form.building = load.buildings.front().text("id");
    }
    // The ids are kept as text, the same form as `building`, so the current building can be
    // matched to its choice by comparing strings.
    for (const Row& b : load.buildings) form.buildings.emplace_back(b.text("id"), b.text("name"));
    // For a new unit unitDialog leaves unitOwners empty, so the form knows every owner listed but
    // starts without a share line.
    form.owners = UnitOwnersForm::from(load.owners, load.unitOwners);
    return form;
}

ValueMap UnitForm::values() const {
    ValueMap values;
    if (id) values.emplace_back("id", *id);
    // The drop-down carries the id as text; it is turned back into a number here.
    values.emplace_back("building_id", parseIntOrNull(building));
    values.emplace_back("unit_no", unitNo);
    values.emplace_back("kind", kind);
    values.emplace_back("floor", trimmed(floor));
    // The amounts are read in the order area, rooms, rent, and the first that does not read stops
    // the save, so with both area and rent wrong the user hears about the area. A blank one is
    // saved as 0.
    values.emplace_back("area", readAmountField("المساحة م²", area));
    values.emplace_back("rooms", readWholeField("الغرف", rooms));
    values.emplace_back("rent_amount", readAmountField("الإيجار السنوي المقترح", rent));
    values.emplace_back("electricity_no", trimmed(electricity));
    values.emplace_back("water_no", trimmed(water));
    values.emplace_back("furnished", furnished ? 1 : 0);
    return values;
}

IdWrite UnitForm::save(const PropertyContext& context) const {
    std::optional<OwnerShares> shares;
    // The unit's fields are read before the shares, so a bad area is reported ahead of a bad
    // share. Both reads finish before the write exists.
    ValueMap unit = values();
    // Tests the owners that can be picked, not the lines entered. With three owners defined and no
    // line, `shares` holds an empty list, which is different from holding nothing: nothing means
    // that the shares are not part of this save.
    if (!owners.owners.empty()) shares = owners.shares();
    return [context, unit = std::move(unit), shares = std::move(shares)] { return PropertyDialogActions::saveUnit(context, unit, shares); };
}

std::function<int()> saveUnitShares(const PropertyContext& context, std::int64_t unitId, const UnitOwnersForm& form) {
    // The capture calls form.shares() while this function runs, so a share that is not a number
    // throws here and no write is returned. Two lines make the write return 2.
    return [context, unitId, shares = form.shares()] {
        PropertyDialogActions::saveUnitOwners(context, unitId, shares);
        return static_cast<int>(shares.size());
    };
}

// ---- the building ----

BuildingForm BuildingForm::of(const std::optional<Row>& building) {
    // Without a row the form keeps its defaults: no id, the kind "residential" and no association.
    BuildingForm form;
    form.id = idOf(building);
    if (building) {
        const Row& b = *building;
        form.name = b.text("name");
        form.code = b.text("code");
        form.kind = b.text("kind");
        form.city = b.text("city");
        form.district = b.text("district");
        form.address = b.text("address");
        form.deed = b.text("deed_no");
        form.association = b.integer("has_association") == 1;
    }
    return form;
}

ValueMap BuildingForm::values() const {
    ValueMap values;
    if (id) values.emplace_back("id", *id);
    values.emplace_back("name", trimmed(name));
    values.emplace_back("code", trimmed(code));
    values.emplace_back("kind", kind);
    values.emplace_back("city", trimmed(city));
    values.emplace_back("district", trimmed(district));
    values.emplace_back("address", trimmed(address));
    values.emplace_back("deed_no", trimmed(deed));
    // Written as 1 or 0 because `of` reads the flag back by comparing with 1.
    values.emplace_back("has_association", association ? 1 : 0);
    return values;
}

IdWrite BuildingForm::save(const PropertyContext& context) const {
    // The values() on the right is the member function, called as the lambda is built; inside the
    // body `values` is the finished map.
    return [context, values = values()] { return PropertyDialogActions::saveBuilding(context, values); };
}

// ---- the technician ----

TechnicianForm TechnicianForm::of(const std::optional<Row>& technician) {
    TechnicianForm form;
    form.id = idOf(technician);
    if (technician) {
        form.name = technician->text("name");
        form.mobile = technician->text("mobile");
        // Kept as stored even when specialties() does not list it, so values() writes it back
        // unless the field is changed.
        form.specialty = technician->text("specialty");
    }
    return form;
}

FormChoices TechnicianForm::specialties() {
    FormChoices out;
    // A specialty has no separate code: the text shown is also the text stored.
    for (std::string_view s : technicianSpecialties()) out.emplace_back(std::string(s), std::string(s));
    return out;
}

ValueMap TechnicianForm::values() const {
    ValueMap values;
    if (id) values.emplace_back("id", *id);
    values.emplace_back("name", name);
    values.emplace_back("mobile", trimmed(mobile));
    // An empty choice becomes a default Value instead of an empty string, so the two are not mixed
    // in the stored data.
    values.emplace_back("specialty", specialty.empty() ? Value() : Value(specialty));
    return values;
}

IdWrite TechnicianForm::save(const PropertyContext& context) const {
    return [context, values = values()] { return PropertyDialogActions::saveTechnician(context, values); };
}

// ---- units in bulk ----

BulkUnits BulkUnitsForm::read() const {
    BulkUnits bulk;
    bulk.buildingId = buildingId;
    bulk.first = readWholeField("من رقم", first, 0);
    // The default of -1 lies below any first number from 0 up, so a blank end leaves nothing to
    // count: first "101" with an empty last reads as 101 to -1.
    bulk.last = readWholeField("إلى رقم", last, -1);
    bulk.kind = kind;
    bulk.floor = trimmed(floor);
    bulk.area = readAmountField("المساحة م²", area);
    bulk.annualRent = readAmountField("الإيجار السنوي", rent);
    return bulk;
}

IdWrite BulkUnitsForm::save(const PropertyContext& context) const {
    // read() runs as the lambda is built, so a wrong number is refused before any unit is made.
    return [context, bulk = read()] { return PropertyDialogActions::addUnitsInBulk(context, bulk); };
}

// ---- the hotel ----

std::optional<HotelLinkForm> HotelLinkForm::open(std::int64_t unitId, const Rows& roomTypes) {
    // An empty list ends here, which is what allows front() below.
    if (roomTypes.empty()) return std::nullopt;
    HotelLinkForm form;
    form.unitId = unitId;
    for (const Row& t : roomTypes) form.roomTypes.emplace_back(t.text("id"), t.text("name"));
    // Holds the id of the type, not its name, as text like the other drop-downs.
    form.chosen = form.roomTypes.front().first;
    return form;
}

IdWrite HotelLinkForm::save(const PropertyContext& context) const {
    // The members are copied into the lambda under their own names instead of being reached
    // through `this`, so the form may be gone when the write runs.
    return [context, unitId = unitId, type = toIntOrZero(chosen)] { return PropertyDialogActions::linkUnitToHotelRoom(context, unitId, type); };
}

}  // namespace tesvar
