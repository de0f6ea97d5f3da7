#pragma once
// What the property screens show and read, without widgets: the units board's data, figures, tiles and the
// unit card's actions; the new-lease form with its preview; and the readings of the typed fields of every
// property form. The screens in property/screens are thin views over these.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/common/property_context.h"
#include "property/leases/lease_service.h"
#include "property/repository/property_repository.h"

namespace tesvar {

// ---- typed amounts ----

// A stored number as a form shows it for editing: 36000, 12.5 (no grouping).
std::string plainNumberText(double value);

// An amount typed in a property form, read with the one amount parser ("12,000" is 12000): empty is 0,
// anything else that is not a number is refused with ValidationError "«" + label + "» ليس رقماً", so a
// typed amount never becomes 0 unnoticed.
double readAmountField(std::string_view label, std::string_view text);
// The same for a whole number; empty is `emptyValue`.
std::int64_t readWholeField(std::string_view label, std::string_view text, std::int64_t emptyValue = 0);

// ---- the units board ----

struct UnitsBoardData {
    Rows buildings;
    Rows units;
    UnitBoardFigures figures;
};

struct UnitTile {
    std::int64_t unitId = 0;
    std::string unitNo;
    std::string kind;
    std::string buildingName;
    std::string status;
    std::string statusLabel;  // empty for a status outside the table
    std::string color;
    std::string tenant;
    std::string leaseEnd;
    double overdue = 0;
    bool arrears = false;
    bool endingSoon = false;
    std::string kindIcon;    // the kit icon of the unit's kind ("building" for one outside the table)
    std::string statusIcon;  // the kit icon of its status ("circle" for one outside the table)
};

// The actions of the unit card, in their order.
enum class UnitCardAction { leaseFile, newLease, maintenanceRequest, hotelLink, hotelUnlink, editUnit };

struct UnitCardEntry {
    UnitCardAction action;
    std::string label;
    bool enabled = true;  // false for actions whose screens come later
};

class UnitsBoardState {
public:
    UnitFilter filter;

    // Buildings, the units of the filters and the figures of the building filter alone, in that order.
    static UnitsBoardData load(const PropertyContext& context, const UnitFilter& filter);

    static UnitTile tileOf(const Row& unit, std::string_view today);
    static std::string kindIcon(std::string_view kind);
    static std::string statusIcon(std::string_view status);
    static void unlinkHotelRoom(const PropertyContext& context, std::int64_t unitId);
    static std::vector<UnitTile> tiles(const Rows& units, std::string_view today);
    // "<building> — وحدة <number>" and "<kind> · <status>[ · <tenant> حتى <end>][ · متأخر <amount>]".
    static std::string cardTitle(const Row& unit);
    static std::string cardSubtitle(const Row& unit);
    // The card's actions for the unit, under the user's rights and whether the hotel module is on.
    static std::vector<UnitCardEntry> cardActions(const Row& unit, const PropertyContext& context, bool hotelModuleOn);
    // The status chips: code (empty for all) and label.
    static const std::vector<std::pair<std::string, std::string>>& statusChips();
};

// ---- the new-lease form ----

struct UnitChoice {
    std::int64_t id = 0;
    std::string label;
    std::string rent;         // the unit's proposed annual rent as text; empty when it has none
    bool commercial = false;  // not an apartment or a villa
};

class NewLeaseForm {
public:
    std::optional<std::int64_t> unitId;
    std::optional<std::int64_t> tenantId;
    std::string startDate;
    std::string endDate;
    std::string rent;
    std::string services;
    std::string frequency = "monthly";
    std::string deposit;
    std::string ejarNo;
    bool commercial = false;
    std::string notes;

    // Today's defaults, or the unit's: its proposed rent as text when not 0, commercial unless an
    // apartment or a villa.
    static NewLeaseForm startingOn(std::string_view today, const std::optional<Row>& presetUnit);
    // Every active unit but hotel-run ones, "<building> — <number>" with " (مؤجرة)" after a leased one.
    static std::vector<UnitChoice> unitChoices(const Rows& units);

    // The start moves the end to twelve months on, less one day.
    void setStart(std::string_view date);
    // The unit chosen in the list (none: no choice): the rent takes the unit's proposed rent unless the user
    // typed one of their own (a rent still equal to the previous unit's proposal is the program's, and
    // follows), and the commercial box follows the unit's kind.
    void chooseUnit(std::optional<std::int64_t> id, const std::vector<UnitChoice>& units);
    // "<n> دفعات — الأولى <amount> في <date> — الإجمالي <total>", or empty while the rent is not above 0
    // or the end not after the start (or a field does not read).
    std::string preview() const;
    // "اختر الوحدة", "اختر المستأجر", a field that is not a number; else the lease terms.
    NewLease read() const;
};

// What the new-lease dialog opens with: the units it offers, the tenants, and the form's first values.
struct NewLeaseDialogData {
    std::vector<UnitChoice> units;
    std::map<std::int64_t, std::string> tenants;
    NewLeaseForm form;
};
NewLeaseDialogData prepareNewLeaseDialog(const PropertyContext& context, std::optional<std::int64_t> presetUnit);

// ---- the owners' shares form ----

class UnitOwnersForm {
public:
    struct Line {
        std::int64_t ownerId = 0;
        std::string share;  // as typed
    };
    std::map<std::int64_t, std::string> owners;  // every owner, id to name
    std::vector<Line> lines;

    // Every owner, and the unit's rows in entry order with their shares as plain numbers.
    static UnitOwnersForm from(const Rows& allOwners, const Rows& unitOwners);
    // The first owner added proposes 100, any later one an empty share.
    void add(std::int64_t ownerId);
    void remove(std::size_t index);
    // The owners not yet in the form, in name order.
    std::vector<std::pair<std::int64_t, std::string>> others() const;
    // The shares to save; a share that is not a number is refused.
    std::vector<std::pair<std::int64_t, double>> shares() const;
};

// ---- the set-up screen ----

struct PropertySetupData {
    Rows buildings;  // active or not
    Rows owners;
    Rows technicians;
};

PropertySetupData loadPropertySetup(const PropertyContext& context);

}  // namespace tesvar
