#pragma once
// The owners screen and its forms without widgets: the owner, the utility bill, the association fees of a
// period and the payout to an owner as typed and read, and the screen's state: the owner chosen, the date
// range, the statement's figures with the tone each is shown in, the rows of its three tabs and which
// association fee may still be collected.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "property/boards/property_dialog_forms.h"
#include "property/charges/property_charges.h"
#include "property/common/property_context.h"

namespace tesvar {

// A typed amount above 0, else ValidationError "أدخل المبلغ".
double positiveAmountField(std::string_view text);

// "مالك جديد" or "تعديل المالك".
struct OwnerForm {
    OwnerRecord base;  // the id and the partner of the owner edited
    std::string name, idNo, mobile, iban, rate = "0", notes;

    static OwnerForm of(const std::optional<Row>& owner);
    // A fee rate that does not read is 0.
    OwnerRecord read() const;
    IdWrite save(const PropertyContext& context) const;
};

// "فاتورة مرفق": the unit among every unit, the utility, its meter, period, amount and who bears it.
struct UtilityBillForm {
    UtilityBillEntry entry;
    std::string unit, amount, period;
    FormChoices units;  // id to "<building> — <unit number>"

    // The period proposed is the month of `today`.
    static UtilityBillForm open(const Rows& units, std::string_view today);
    // "اختر الوحدة", "أدخل المبلغ"; else the bill.
    UtilityBillEntry read() const;
    IdWrite save(const PropertyContext& context) const;
};

// "رسوم جمعية الملاك": a building, the period, and a fee per unit or per square metre.
struct AssociationFeesForm {
    std::string building, period, perUnit, perMetre;
    FormChoices buildings;

    // The first building and the quarter of `today` proposed.
    static AssociationFeesForm open(const Rows& buildings, std::string_view today);
    // "اختر المبنى"; fees that do not read are 0. The write gives the number invoiced and leaves both counts
    // in `counts`.
    IdWrite save(const PropertyContext& context, std::shared_ptr<AssociationBillingResult> counts) const;
    // What the user is told once billed, in the interface's language: "فُوترت <n> وحدة — وتُركت <m>".
    static std::string billedMessage(const AssociationBillingResult& counts);
};

// "تحويل للمالك": by bank unless chosen otherwise, the amount proposed when above 0.
struct OwnerPayoutForm {
    std::int64_t ownerId = 0;
    std::string method = "bank", amount, reference;

    static OwnerPayoutForm of(std::int64_t ownerId, double proposed);
    static const FormChoices& methods();
    // The amount must be above 0.
    IdWrite save(const PropertyContext& context) const;
};

// How a figure of the statement is marked: the module's accent, a cost taken from the owner, what is due to
// him, what was already paid out.
enum class StatementTone { accent, cost, due, paid };

struct StatementFigure {
    std::string label;  // in the interface's language; the fee's label ends with its rate ("… 5%")
    double value = 0;
    StatementTone tone = StatementTone::accent;
};

class OwnersScreenState {
public:
    // The range runs from the first of `today`'s month to `today`.
    explicit OwnersScreenState(std::string_view today);

    const OwnersScreenData& data() const { return data_; }
    const std::optional<std::int64_t>& selected() const { return selected_; }
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }

    // What the screen reads for the owner chosen and the range; run on a worker.
    std::function<OwnersScreenData()> load(const PropertyContext& context) const;
    // A load read: the owner it settled on becomes the one chosen.
    void apply(OwnersScreenData data);
    void selectOwner(std::int64_t ownerId) { selected_ = ownerId; }
    // False, nothing changed, when either is not a date.
    bool chooseRange(const std::string& from, const std::string& to);

    FormChoices ownerChoices() const;
    // The amount the payout proposes: what remains due to the owner chosen; none without a statement.
    std::optional<double> payoutProposal() const;
    // The statement's seven figures in their order; none without a statement.
    std::vector<StatementFigure> figures() const;
    std::vector<std::vector<std::string>> statementCells() const;
    std::vector<std::vector<std::string>> chargeCells() const;
    // The association fee of that row when still not fully paid and `mayCollect`; none otherwise.
    std::optional<std::int64_t> collectable(std::size_t chargeRow, bool mayCollect) const;
    // The utility and the bearer by their labels in the interface's language (empty for a code outside the tables).
    std::vector<std::vector<std::string>> billCells() const;

    static void collect(const PropertyContext& context, std::int64_t chargeId);

private:
    OwnersScreenData data_;
    std::optional<std::int64_t> selected_;
    std::string from_, to_;
};

}  // namespace tesvar
