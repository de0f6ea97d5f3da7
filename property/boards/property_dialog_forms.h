#pragma once
// The property dialogs' forms without widgets: the fields as the user types them, their first values from the
// row edited, their reading (a typed amount that is not a number is refused, never taken as 0) and the save
// each starts. A form's `save` reads it at once, so a refusal reaches the user before anything runs, and
// returns the write to run on a worker over the context given.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/boards/property_dialogs_state.h"
#include "property/boards/property_forms.h"
#include "property/common/property_context.h"

namespace tesvar {

// A drop-down's choices: the value it writes and the text it shows.
using FormChoices = std::vector<std::pair<std::string, std::string>>;
using IdWrite = std::function<std::int64_t()>;

// The code tables' drop-downs: the unit kinds and the building kinds, code to label.
FormChoices unitKindChoices();
FormChoices buildingKindChoices();

// The new lease's drop-downs: the units with " (مؤجرة)" in the interface's language after a leased one, the
// tenants by name and the rent's frequencies.
FormChoices leaseUnitChoices(const std::vector<UnitChoice>& units);
FormChoices leaseTenantChoices(const std::map<std::int64_t, std::string>& tenants);
FormChoices rentFrequencyChoices();

// "مستأجر جديد".
struct TenantForm {
    std::string name, mobile, vat;
    // The mobile and the VAT number trimmed; the tenant is a partner coded "TEN".
    IdWrite save(const PropertyContext& context) const;
};

// "وحدة جديدة" or "تعديل الوحدة": the unit's fields and, beside them, its owners and their shares.
struct UnitForm {
    std::optional<std::int64_t> id;
    std::string building, unitNo, kind = "apartment", floor, area, rooms, rent, electricity, water;
    bool furnished = false;
    UnitOwnersForm owners;
    FormChoices buildings;  // id to name

    // None without a building: a unit needs one. A new unit starts in the first building.
    static std::optional<UnitForm> open(const UnitDialogLoad& load, const std::optional<Row>& unit);
    // The values the unit is saved with; the area, the rooms and the rent are refused when not numbers.
    ValueMap values() const;
    // The unit and, when any owner is defined, its shares (with none, the unit's rows stay as they are).
    IdWrite save(const PropertyContext& context) const;
};

// "مبنى جديد" or "تعديل المبنى".
struct BuildingForm {
    std::optional<std::int64_t> id;
    std::string name, code, kind = "residential", city, district, address, deed;
    bool association = false;

    static BuildingForm of(const std::optional<Row>& building);
    ValueMap values() const;
    IdWrite save(const PropertyContext& context) const;
};

// "فني جديد" or "تعديل الفني".
struct TechnicianForm {
    std::optional<std::int64_t> id;
    std::string name, mobile, specialty;

    static TechnicianForm of(const std::optional<Row>& technician);
    // The nine specialties; a stored one outside them shows as no choice.
    static FormChoices specialties();
    // No specialty is saved as none.
    ValueMap values() const;
    IdWrite save(const PropertyContext& context) const;
};

// "إضافة وحدات دفعة واحدة": the numbers from and to, and what every unit of the run shares.
struct BulkUnitsForm {
    std::int64_t buildingId = 0;
    std::string first = "101", last = "110", kind = "apartment", floor, area, rent;

    // An empty "from" is 0 and an empty "to" is -1 (no units); a field that is not a number is refused.
    BulkUnits read() const;
    // The write gives the number of units made.
    IdWrite save(const PropertyContext& context) const;
};

// "تشغيل الوحدة مفروشة من الفندق": one of the hotel's room types, the first proposed.
struct HotelLinkForm {
    std::int64_t unitId = 0;
    FormChoices roomTypes;
    std::string chosen;

    // None while the hotel defines no room type.
    static std::optional<HotelLinkForm> open(std::int64_t unitId, const Rows& roomTypes);
    IdWrite save(const PropertyContext& context) const;
};

// "ملاك الوحدة وحصصهم" on its own: the shares are read at once; the write gives how many were saved.
std::function<int()> saveUnitShares(const PropertyContext& context, std::int64_t unitId, const UnitOwnersForm& form);

}  // namespace tesvar
