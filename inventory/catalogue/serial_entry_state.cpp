/*
 * Keeps the serial numbers typed or scanned for one document line and decides whether they can be
 * accepted. Both dialogs share the fields of SerialFields, and their counters and checks go
 * through entered(), so blank fields never count. SerialNumbersState reports a refusal through its
 * error text, whereas WarrantySerialState simply returns nothing and also carries the chosen
 * policy.
 */
#include "inventory/catalogue/serial_entry_state.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

// The negated test also turns NaN into 0. Quantity 2 with factor 12 needs 24 numbers; 0.3 with
// factor 1 rounds to 0 and is raised to 1.
int serialEntryCount(double qty, double unitFactor) {
    if (!(qty > 0)) return 0;
    const double pieces = std::round(qty * (unitFactor > 0 ? unitFactor : 1));
    return static_cast<int>(std::clamp(pieces, 1.0, 500.0));
}

// Initial numbers beyond the field count are dropped. With required 0 there is still one field to
// type in, while required_ stays 0.
SerialFields::SerialFields(int required, const std::vector<std::string>& initial) : required_(required) {
    fields_.assign(static_cast<std::size_t>(std::max(required, 1)), std::string());
    for (std::size_t i = 0; i < fields_.size() && i < initial.size(); ++i) fields_[i] = initial[i];
}

std::vector<std::string> SerialFields::entered() const {
    std::vector<std::string> out;
    for (const std::string& f : fields_) {
        const std::string t(utf8::trim(f));
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

// A set keeps one copy of each number: A, A, B gives 2 against 3 entered, hence a duplicate.
bool SerialFields::hasDuplicate() const {
    const std::vector<std::string> e = entered();
    return std::set<std::string>(e.begin(), e.end()).size() < e.size();
}

SerialNumbersState::SerialNumbersState(std::string itemName, int required, const std::vector<std::string>& initial, bool strict)
    : SerialFields(required, initial), itemName_(std::move(itemName)), strict_(strict) {}

std::string SerialNumbersState::title() const { return tr("أرقام تسلسلية — ") + itemName_; }

std::string SerialNumbersState::counterText() const {
    return std::to_string(entered().size()) + " / " + std::to_string(required_);
}

bool SerialNumbersState::counterComplete() const { return static_cast<int>(entered().size()) == required_; }

std::string SerialNumbersState::fieldLabel(int number) { return tr("الرقم التسلسلي للقطعة " + std::to_string(number)); }

void SerialNumbersState::scan(const std::string& text) {
    const std::string t(utf8::trim(text));
    if (t.empty()) return;
    // A field holding just spaces counts as empty and is overwritten. Repeats are accepted here
    // and caught by save().
    for (std::string& f : fields_)
        if (utf8::trim(f).empty()) {
            f = t;
            return;
        }
}

// The count is tested before duplicates, so a strict dialog with 2 of 3 numbers reports the count
// first. When not strict, any count passes, even none. An earlier error stays until a save
// succeeds.
std::optional<std::vector<std::string>> SerialNumbersState::save() {
    const std::vector<std::string> e = entered();
    if (strict_ && static_cast<int>(e.size()) != required_) {
        error_ = tr("مطلوب " + std::to_string(required_) + " رقماً تسلسلياً — أُدخل " + std::to_string(e.size()));
        return std::nullopt;
    }
    if (hasDuplicate()) {
        error_ = tr(std::string(kRepeated));
        return std::nullopt;
    }
    error_.reset();
    return e;
}

WarrantySerialState::WarrantySerialState(std::string itemName, std::vector<WarrantyPolicy> policies,
                                         std::optional<std::int64_t> policyId, int required,
                                         const std::vector<std::string>& initial, bool serialsRequired)
    : SerialFields(required, initial), itemName_(std::move(itemName)), policies_(std::move(policies)),
      serialsRequired_(serialsRequired) {
    // A given policy id is kept even if it is not in the list, and chosen() then returns null.
    // Without one, the default policy is taken, else the first, else none.
    chosen_ = policyId;
    if (!chosen_) {
        const auto def = std::find_if(policies_.begin(), policies_.end(), [](const WarrantyPolicy& p) { return p.is_default; });
        if (def != policies_.end()) chosen_ = def->id;
        else if (!policies_.empty()) chosen_ = policies_.front().id;
    }
}

std::string WarrantySerialState::title() const { return tr("الضمان والأرقام التسلسلية — ") + itemName_; }

std::string WarrantySerialState::fieldLabel(int number) {
    return tr("امسح أو اكتب الرقم التسلسلي للقطعة " + std::to_string(number));
}

// The pointer refers into policies_, so it must not outlive this state.
const WarrantyPolicy* WarrantySerialState::chosen() const {
    for (const WarrantyPolicy& p : policies_)
        if (chosen_ && p.id == *chosen_) return &p;
    return nullptr;
}

std::string WarrantySerialState::counterText() const {
    return tr(std::to_string(entered().size()) + " من " + std::to_string(required_));
}

// At least, not exactly, the required count: with required 0 the single field may still be filled.
bool WarrantySerialState::completeSerialCount() const {
    return !serialsRequired_ || static_cast<int>(entered().size()) >= required_;
}

// A missing policy does not block confirming; the result then has no policy.
std::optional<WarrantySerialResult> WarrantySerialState::confirm() const {
    if (!canConfirm()) return std::nullopt;
    WarrantySerialResult result;
    if (const WarrantyPolicy* p = chosen()) result.policy = *p;
    result.serials = entered();
    return result;
}

}  // namespace tesvar
