#pragma once
// The payment terms screen's state: the terms with their cash-discount tiers, the selected term's fields,
// and the actions new term, add tier, remove tier, save and delete.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/vouchers/early_payment.h"

namespace tesvar {

class PaymentTermsState {
public:
    struct Toast {
        std::string text;
        bool error = false;
    };

    PaymentTermsState(DataGateway* gateway, LedgerContext context);

    void reloadPaymentTerms(std::optional<std::int64_t> select = std::nullopt);
    bool loading() const { return loading_; }
    const std::vector<PaymentTerm>& terms() const { return terms_; }
    const std::optional<PaymentTerm>& selected() const { return selected_; }
    std::string nameField;
    std::string daysField = "0";

    void selectTerm(std::size_t index);
    void newTerm();
    // The tier dialog's fields, read loosely.
    void addTier(const std::string& withinDays, const std::string& rate);
    void removeTier(std::size_t index);
    bool canSave() const { return selected_.has_value(); }
    bool canDelete() const { return selected_ && selected_->id != 0; }
    void save();
    std::string deleteQuestion() const;
    void deleteSelected();
    // Whether the card holds a change not saved: its name, days or tiers differ from what it showed when the
    // term was picked, started or saved.
    bool hasUnsavedChanges() const { return selected_ && fingerprint() != filled_; }

    static std::string subtitle(const PaymentTerm& term);
    static std::string tierText(const PaymentTermTier& tier);
    const std::optional<Toast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    std::string fingerprint() const;
    void markFilled() { filled_ = fingerprint(); }
    std::string filled_;
    PaymentTermService service_;
    std::vector<PaymentTerm> terms_;
    std::optional<PaymentTerm> selected_;
    bool loading_ = true;
    std::optional<Toast> toast_;
};

}  // namespace tesvar
