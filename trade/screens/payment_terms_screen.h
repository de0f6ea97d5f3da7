#pragma once
// The payment terms screen: the terms on one side, the selected term with its cash-discount tiers on the
// other. A thin view over PaymentTermsState.

#include <QColor>
#include <QWidget>

#include <memory>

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

private:
    template <class Action>
    void act(Action&& action);
    std::shared_ptr<DataGateway> gateway_;
    PaymentTermsState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
