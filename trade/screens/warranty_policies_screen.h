#pragma once
// The warranty policies screen and its editor dialog: thin views over WarrantyPoliciesState.

#include <QColor>
#include <QWidget>

#include <memory>

#include "trade/warranty/warranty_policies.h"

class QVBoxLayout;

namespace tesvar {

class WarrantyPoliciesScreen : public QWidget {
    Q_OBJECT
public:
    WarrantyPoliciesScreen(std::shared_ptr<DataGateway> gateway, LedgerContext context, QColor accent,
                           QWidget* parent = nullptr);
    WarrantyPoliciesState& state() { return state_; }
    // Opens the editor (none for a new policy) and saves what it closes with.
    void editWarrantyPolicy(const std::optional<WarrantyPolicy>& policy);
    void refresh();

private:
    template <class Action>
    void act(Action&& action);
    std::shared_ptr<DataGateway> gateway_;
    WarrantyPoliciesState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
