#pragma once
// The buy-now-pay-later transactions screen: the payments of every place of payment with their totals,
// and, for a user who may act on them, the refresh, capture, cancel and refund of each at the provider.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "trade/bnpl/bnpl_transactions.h"
#include "trade/bnpl/screens/bnpl_settings_screen.h"

class QVBoxLayout;

namespace tesvar {

struct BnplScreenViews {
    std::shared_ptr<DataGateway> gateway;
    LedgerContext context;
    std::function<BnplTextMap()> settings;  // the current settings snapshot
    bool mayAct = false;                    // clinic.bnpl or inv.sale.edit
    std::optional<std::int64_t> userId;
    bool maySetUp = false;      // clinic.setup: the «الإعداد» button
    BnplSettingsViews setup;    // what the set-up dialog works with
    std::shared_ptr<BnplTransport> liveTransport;  // none: real HTTP (the tests pass a fake's)
};

class BnplTransactionsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BnplTransactionsScreen(BnplScreenViews views, QWidget* parent = nullptr);
    void reloadBnplPayments();
    const std::vector<BnplPayment>& payments() const { return payments_; }

private:
    void refresh();
    // Builds the row's provider client and service and runs the operation on a worker; shows the outcome and
    // reloads on the UI thread.
    void runForRow(const BnplPayment& payment, const std::function<void(BnplPaymentService&)>& operation,
                   const std::string& successText);
    void refundRow(const BnplPayment& payment);

    BnplScreenViews views_;
    std::optional<std::string> provider_, status_;
    std::vector<BnplPayment> payments_;
    BnplSummary summary_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
