#pragma once
// The customers or vendors list: search, count, balances, the partner card, delete and the tax-customer
// correction. A thin view over PartnersListState.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "trade/partners/partner_states.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace tesvar {

class DataTableView;

// What the list hands to the screens of other areas; an action without a handler is not offered.
struct PartnersScreenLinks {
    std::function<void(const Partner&)> openStatement;
    std::function<void(const std::string& kind)> openAgeing;
    std::function<void(const std::string& kind)> exportSheet;
};

class PartnersScreen : public QWidget {
    Q_OBJECT
public:
    PartnersScreen(std::shared_ptr<DataGateway> gateway, LedgerContext context, std::string kind, QColor accent,
                   std::optional<std::int64_t> openPartnerId = std::nullopt, PartnersScreenLinks links = {},
                   QWidget* parent = nullptr);
    PartnersListState& state() { return state_; }
    void reload();
    // Opens the card of a partner (none for a new one) and reloads after a save.
    void openPartnerCard(const std::optional<Partner>& partner);
    void confirmDeletePartner(const Partner& partner);
    void runTaxCustomerFix();
    DataTableView* table() const { return table_; }
    // Restarts the pause of the search field; the list reloads once when it ends.
    void searchTyped(const QString& text);
    QTimer* searchTimer() const { return searchTimer_; }

private:
    PartnerService& service();
    void refresh();
    void showToastOfState();
    std::shared_ptr<DataGateway> gateway_;
    LedgerContext context_;
    std::optional<PartnerService> service_;
    PartnersListState state_;
    QColor accent_;
    PartnersScreenLinks links_;
    QTimer* searchTimer_ = nullptr;
    QLabel* count_ = nullptr;
    QVBoxLayout* cardBody_ = nullptr;
    DataTableView* table_ = nullptr;
    QWidget* empty_ = nullptr;
};

}  // namespace tesvar
