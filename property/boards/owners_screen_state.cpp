/*
 * Turns typed form text into records and writes, and loaded rows into the choices, figures and
 * cells the owners screen shows. A form's save() reads and checks its fields at once, so a
 * ValidationError comes before any write exists; the function it returns holds copies and performs
 * the write when called. The screen state works in a cycle: load() returns a read for the current
 * owner and range, apply() stores its result, and the display methods read that stored data.
 */
#include "property/boards/owners_screen_state.h"

#include <utility>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/boards/property_forms.h"

namespace tesvar {

double positiveAmountField(std::string_view text) {
    const std::optional<double> amount = typedAmount(text);
    // Written as !(x > 0) rather than x <= 0 so that a NaN is refused too. Unreadable, zero and
    // negative input all give the same message.
    if (!amount || !(*amount > 0)) throw ValidationError("أدخل المبلغ");
    return *amount;
}

// ---- the owner ----

OwnerForm OwnerForm::of(const std::optional<Row>& owner) {
    OwnerForm form;
    // No row means a new owner: the form keeps its defaults, with a rate of 0 and no id taken
    // over.
    if (!owner) return form;
    form.name = owner->text("name");
    form.idNo = owner->text("id_no");
    form.mobile = owner->text("mobile");
    form.iban = owner->text("iban");
    form.rate = formatNumberTrimmed((*owner)["mgmt_fee_rate"]);
    form.notes = owner->text("notes");
    form.base.id = owner->integer("id");
    form.base.partnerId = toOptionalId((*owner)["partner_id"]);
    return form;
}

OwnerRecord OwnerForm::read() const {
    // Starts from base so that the id and partner, which have no text field in the form, survive
    // the edit.
    OwnerRecord record = base;
    record.name = name;
    record.idNo = idNo;
    record.mobile = mobile;
    record.iban = iban;
    record.mgmtFeeRate = typedAmount(rate).value_or(0);
    record.notes = notes;
    return record;
}

IdWrite OwnerForm::save(const PropertyContext& context) const {
    return [context, record = read()] { return PropertyDialogActions::saveOwner(context, record); };
}

// ---- the utility bill ----

UtilityBillForm UtilityBillForm::open(const Rows& units, std::string_view today) {
    UtilityBillForm form;
    // The first seven characters of an ISO date are its month: 2025-03-14 gives 2025-03.
    form.period = std::string(today.substr(0, 7));
    for (const Row& u : units) form.units.emplace_back(u.text("id"), u.text("building_name") + " — " + u.text("unit_no"));
    return form;
}

UtilityBillEntry UtilityBillForm::read() const {
    UtilityBillEntry bill = entry;
    bill.unitId = parseIntOrNull(unit);
    // Checked before the amount, so when both are missing the user is told about the unit first.
    if (!bill.unitId) throw ValidationError("اختر الوحدة");
    bill.period = trimmed(period);
    bill.amount = positiveAmountField(amount);
    return bill;
}

IdWrite UtilityBillForm::save(const PropertyContext& context) const {
    return [context, bill = read()] { return PropertyDialogActions::recordUtilityBill(context, bill); };
}

// ---- the association fees ----

AssociationFeesForm AssociationFeesForm::open(const Rows& buildings, std::string_view today) {
    AssociationFeesForm form;
    form.period = associationPeriodFor(today);
    for (const Row& b : buildings) form.buildings.emplace_back(b.text("id"), b.text("name"));
    // front() on an empty list is undefined, hence the check; without buildings none is
    // preselected.
    if (!form.buildings.empty()) form.building = form.buildings.front().first;
    return form;
}

IdWrite AssociationFeesForm::save(const PropertyContext& context, std::shared_ptr<AssociationBillingResult> counts) const {
    const std::optional<std::int64_t> chosen = parseIntOrNull(building);
    if (!chosen) throw ValidationError("اختر المبنى");
    const double unitFee = typedAmount(perUnit).value_or(0);
    const double metreFee = typedAmount(perMetre).value_or(0);
    // counts must not be null, since the write stores through it. The caller keeps its own
    // shared_ptr and can read both counts once the write has finished. The metre fee is passed
    // before the unit fee; both are doubles, so swapping them would still compile.
    return [context, id = *chosen, unitFee, metreFee, period = period, counts = std::move(counts)] {
        *counts = PropertyDialogActions::billAssociationCharges(context, id, period, metreFee, unitFee);
        return static_cast<std::int64_t>(counts->invoiced);
    };
}

std::string AssociationFeesForm::billedMessage(const AssociationBillingResult& counts) {
    static constexpr CountNoun kUnitsNoun{"وحدة واحدة", "وحدتان", "وحدات", "وحدة", "وحدة", "unit", "units"};
    return tesvar::tr("فُوترت ") + countText(static_cast<std::int64_t>(counts.invoiced), kUnitsNoun) + tesvar::tr(" — وتُركت ") +
           countText(static_cast<std::int64_t>(counts.skipped), kUnitsNoun);
}

// ---- the payout ----

OwnerPayoutForm OwnerPayoutForm::of(std::int64_t ownerId, double proposed) {
    OwnerPayoutForm form;
    form.ownerId = ownerId;
    // A proposal of zero or less leaves the field empty for the user to fill. Otherwise it is
    // rounded to halalas, 1234.567 becoming 1234.57, and save() reads it back from the text.
    if (proposed > 0) form.amount = plainNumberText(roundToHalalas(proposed));
    return form;
}

const FormChoices& OwnerPayoutForm::methods() {
    // Built once on first call, so the returned reference stays valid. The codes are what save()
    // hands on as the method, and "bank" must remain among them because it is the form's default.
    static const FormChoices methods{{"cash", "نقداً"}, {"card", "بطاقة"}, {"bank", "تحويل بنكي"}};
    return methods;
}

IdWrite OwnerPayoutForm::save(const PropertyContext& context) const {
    // The amount is checked while the capture is built, so a bad one throws here and not when the
    // write runs.
    return [context, ownerId = ownerId, paid = positiveAmountField(amount), method = method, reference = reference] {
        return PropertyDialogActions::recordOwnerPayout(context, ownerId, method, reference, paid);
    };
}

// ---- the screen ----

OwnersScreenState::OwnersScreenState(std::string_view today) : to_(today) { from_ = to_.substr(0, 8) + "01"; }

std::function<OwnersScreenData()> OwnersScreenState::load(const PropertyContext& context) const {
    // Owner and range are captured by value, so the worker never touches this object and later
    // changes do not affect a read under way. A new owner or range shows in the figures only after
    // another load and apply.
    return [context, selected = selected_, from = from_, to = to_] { return loadOwnersScreen(context, selected, from, to); };
}

void OwnersScreenState::apply(OwnersScreenData data) {
    data_ = std::move(data);
    selected_ = data_.selectedOwner;
}

bool OwnersScreenState::chooseRange(const std::string& from, const std::string& to) {
    // Both dates are checked before either is stored, so one bad date cannot leave a half-changed
    // range.
    if (!isIsoDate(from) || !isIsoDate(to)) return false;
    from_ = from;
    to_ = to;
    return true;
}

FormChoices OwnersScreenState::ownerChoices() const {
    FormChoices owners;
    for (const Row& o : data_.owners) owners.emplace_back(o.text("id"), o.text("name"));
    return owners;
}

std::optional<double> OwnersScreenState::payoutProposal() const {
    if (!selected_ || !data_.statement) return std::nullopt;
    return data_.statement->remaining();
}

std::vector<StatementFigure> OwnersScreenState::figures() const {
    if (!data_.statement) return {};
    const OwnerStatement& s = *data_.statement;
    return {{tesvar::tr("المحصل (صافٍ)"), s.collectedNet(), StatementTone::accent},
            {tesvar::tr("إيراد الفندق"), s.hotelRevenue(), StatementTone::accent},
            {tesvar::tr("عمولة الإدارة ") + formatNumberTrimmed(s.mgmtFeeRate) + "%", s.managementFee(), StatementTone::cost},
            {tesvar::tr("صيانة على المالك"), s.ownerMaintenance, StatementTone::cost},
            {tesvar::tr("الصافي"), s.netDue(), StatementTone::due},
            {tesvar::tr("المحوَّل"), s.transferred, StatementTone::paid},
            {tesvar::tr("المتبقي له"), s.remaining(), StatementTone::due}};
}

// The last cell is the maintenance borne by the company; the owner's maintenance is a separate
// field, shown in figures().
std::vector<std::vector<std::string>> OwnersScreenState::statementCells() const {
    std::vector<std::vector<std::string>> cells;
    if (!data_.statement) return cells;
    for (const OwnerStatementLine& l : data_.statement->lines)
        cells.push_back({l.unitLabel, formatNumberTrimmed(l.share) + "%", formatAmount(l.invoiced), formatAmount(l.collected),
                         formatAmount(l.hotelRevenue), formatAmount(l.companyMaintenance)});
    return cells;
}

std::vector<std::vector<std::string>> OwnersScreenState::chargeCells() const {
    std::vector<std::vector<std::string>> cells;
    for (const Row& c : data_.charges)
        cells.push_back({c.text("period"), c.text("building_name"), c.text("unit_no"), c.text("owner"), formatAmount(c["amount"]),
                         formatAmount(c["paid"])});
    return cells;
}

std::optional<std::int64_t> OwnersScreenState::collectable(std::size_t chargeRow, bool mayCollect) const {
    // chargeRow counts as chargeCells() does, since both follow data_.charges; an index past the
    // end gives none. A fee of 300 with 120 paid returns its id for collect(), and with 300 paid
    // returns none.
    if (!mayCollect || chargeRow >= data_.charges.size()) return std::nullopt;
    const Row& c = data_.charges[chargeRow];
    if (!exceedsAmount(c.number("amount"), c.number("paid"))) return std::nullopt;
    return c.integer("id");
}

std::vector<std::vector<std::string>> OwnersScreenState::billCells() const {
    std::vector<std::vector<std::string>> cells;
    for (const Row& b : data_.bills) {
        // Codes are turned into labels first and translated after; an empty label skips the
        // translation and leaves the cell empty.
        const std::string kind = labelOf(utilityKindLabels(), b.text("kind"));
        const std::string bearer = labelOf(chargeToLabels(), b.text("charge_to"));
        cells.push_back({b.text("period"), b.text("building_name"), b.text("unit_no"), kind.empty() ? "" : tesvar::tr(kind),
                         b.text("meter_no"), formatAmount(b["amount"]), bearer.empty() ? "" : tesvar::tr(bearer)});
    }
    return cells;
}

// Runs the write immediately, unlike the forms' save(), and leaves the stored rows as they were:
// the new paid amount appears after the next load and apply.
void OwnersScreenState::collect(const PropertyContext& context, std::int64_t chargeId) {
    PropertyDialogActions::collectAssociationCharge(context, chargeId);
}

}  // namespace tesvar
