/*
 * Holds the list of payment terms and an editable copy of the chosen one. Name and days live in
 * text fields until save writes them into a term, while tiers are changed on the copy directly. A
 * fingerprint taken whenever the card is filled tells later whether something was changed.
 */
#include "trade/terms/payment_terms_state.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

PaymentTermsState::PaymentTermsState(DataGateway* gateway, LedgerContext context) : service_(gateway, std::move(context)) {}

// Without select, the selection and fields stay as they are. They also stay when the id is not in
// the loaded list.
void PaymentTermsState::reloadPaymentTerms(std::optional<std::int64_t> select) {
    terms_ = service_.loadPaymentTerms();
    loading_ = false;
    if (!select) return;
    for (const auto& t : terms_) {
        if (t.id != *select) continue;
        selected_ = t;
        nameField = t.name;
        daysField = std::to_string(t.days);
        markFilled();
    }
}

// Compares the text as typed, so an added space counts as a change, and so does a different order
// of tiers.
std::string PaymentTermsState::fingerprint() const {
    std::string out = nameField + '\n' + daysField;
    if (selected_)
        for (const PaymentTermTier& tier : selected_->tiers)
            out += '\n' + std::to_string(tier.within_days) + ':' + formatNumberTrimmed(tier.discount_rate);
    return out;
}

// Takes a copy, so edits do not show in the list before a save. markFilled must come last, since
// it reads the fields just set.
void PaymentTermsState::selectTerm(std::size_t index) {
    if (index >= terms_.size()) return;
    selected_ = terms_[index];
    nameField = selected_->name;
    daysField = std::to_string(selected_->days);
    markFilled();
}

void PaymentTermsState::newTerm() {
    PaymentTerm t;
    t.days = 30;
    selected_ = t;
    nameField.clear();
    daysField = "30";
    markFilled();
}

// The tier goes to the end of the list, and neither its range nor a repeated period is checked
// here.
void PaymentTermsState::addTier(const std::string& withinDays, const std::string& rate) {
    if (!selected_) return;
    selected_->tiers.push_back({toIntOrZero(withinDays), toDoubleOrZero(rate), ""});
}

void PaymentTermsState::removeTier(std::size_t index) {
    if (selected_ && index < selected_->tiers.size())
        selected_->tiers.erase(selected_->tiers.begin() + static_cast<std::ptrdiff_t>(index));
}

void PaymentTermsState::save() {
    toast_.reset();
    if (!selected_) return;
    const std::string name = trimmed(nameField);
    if (name.empty()) {
        toast_ = Toast{std::string(kTermNameRequired), true};
        return;
    }
    // The typed values go into a second copy, so a failed save leaves the selection and the fields
    // as they were.
    PaymentTerm term = *selected_;
    term.name = name;
    term.days = toIntOrZero(daysField);
    try {
        const std::int64_t id = service_.savePaymentTerm(term);
        toast_ = Toast{"حُفظ شرط الدفع وشرائحه", false};
        // Reselecting by the returned id gives a new term its stored id and takes a fresh
        // fingerprint.
        reloadPaymentTerms(id);
    } catch (const std::exception& e) {
        toast_ = Toast{e.what(), true};
    }
}

// Names the term as it was picked, not the text now in the name field.
std::string PaymentTermsState::deleteQuestion() const {
    return "حذف شرط الدفع «" + (selected_ ? selected_->name : std::string()) + "»؟";
}

void PaymentTermsState::deleteSelected() {
    toast_.reset();
    if (!canDelete()) return;
    // A refusal comes back as text, and the term then stays selected.
    if (auto refusal = service_.deletePaymentTerm(selected_->id)) {
        toast_ = Toast{*refusal, true};
        return;
    }
    selected_.reset();
    nameField.clear();
    daysField = "0";
    reloadPaymentTerms();
}

std::string PaymentTermsState::subtitle(const PaymentTerm& term) {
    return "مهلة " + std::to_string(term.days) + " يوم · " + std::to_string(term.tiers.size()) + " شريحة حسم";
}

std::string PaymentTermsState::tierText(const PaymentTermTier& tier) {
    return "خلال " + std::to_string(tier.within_days) + " يوم ⇒ حسم " + formatNumberTrimmed(tier.discount_rate) + "%";
}

}  // namespace tesvar
