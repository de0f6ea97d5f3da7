#pragma once
// The payment terms screen: the terms on one side, the selected term with its cash-discount tiers on the
// other. A thin view over PaymentTermsState.

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "trade/terms/payment_terms_state.h"

class QVBoxLayout;

namespace tesvar {

class PaymentTermsScreen : public QWidget {
    Q_OBJECT
public:
    PaymentTermsScreen(std::shared_ptr<DataGateway> gateway, LedgerContext context, QColor accent,
                       QWidget* parent = nullptr);
    PaymentTermsState& state() { return state_; }
    void refresh();
    // The tier dialog; adds the tier when it closes with "إضافة".
    void addTier();
    // A term changed on the card and not saved is asked about before the tab goes (the question replaceable
    // for tests; true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedChanges(); }
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في شرط الدفع تعديلٌ لم يُحفظ — أتتركه؟";

private:
    template <class Action>
    void act(Action&& action);
    std::shared_ptr<DataGateway> gateway_;
    PaymentTermsState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
