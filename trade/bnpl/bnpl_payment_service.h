#pragma once
// The system's record of every buy-now-pay-later payment (bnpl_payments, bnpl_refunds) and its moves
// through one provider client: the checkout after the checks, the status the provider reports, capture,
// refund, the close of an unused approval and the cancel of a checkout never completed.
//
// Every operation blocks until the provider and the database have answered; the screens run them on a
// worker. Each reads the row afresh and checks its status there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"
#include "trade/bnpl/bnpl_client.h"

namespace tesvar {

class DataGateway;

inline constexpr const char* kBnplCaptureNeedsApproval = "لا تُحصَّل إلا دفعةٌ موافَق عليها";
inline constexpr const char* kBnplRefundNeedsCapture = "لا يُسترد إلا من دفعةٍ محصّلة";
inline constexpr const char* kBnplCloseNeedsApproval = "لا تُلغى إلا دفعةٌ موافَق عليها لم تُحصَّل";
inline constexpr const char* kBnplBoundToInvoice = "الدفعة مربوطة بفاتورة — حصّلها ثم استردّ";
inline constexpr const char* kBnplDemoNotForInvoices =
    "دفعة تجريبية (وضع التجربة) — لا تُربط بفاتورة حقيقية؛ أوقف وضع التجربة أو غيّر طريقة الدفع";

inline constexpr const char* kBnplNoProviderAccount =
    "لا يُفتح حساب زبون لمزوّد التقسيط — حساب الزبائن الرئيسي غير موجود في الدليل (الإعدادات)";

// One bnpl_payments row as loaded with the buyer's display name (column patient_name).
class BnplPayment {
public:
    explicit BnplPayment(Row row) : row_(std::move(row)) {}
    const Row& row() const { return row_; }
    std::int64_t id() const;
    std::string status() const;
    std::string provider() const;
    double amount() const;
    double captured() const;
    double refunded() const;
    std::optional<std::string> orderId() const;
    std::optional<std::string> sessionId() const;
    std::optional<std::string> qrData() const;
    std::string mode() const;  // "qr" when null
    std::optional<std::int64_t> invoiceId() const;
    std::optional<std::int64_t> billId() const;
    std::string buyerName() const;
    // A payment of the demonstration simulator: its order id was made by the simulator.
    bool isDemo() const;

private:
    Row row_;
};

std::optional<BnplPayment> loadBnplPayment(DataGateway& gateway, std::int64_t id);

// The customer account under which a provider's sales are carried, made on first use.
std::int64_t bnplProviderPartnerId(DataGateway& gateway, const std::string& providerKey,
                                   const LedgerContext& context = {});

class BnplPaymentService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    BnplPaymentService(DataGateway* gateway, std::unique_ptr<BnplClient> client, LedgerContext context = {});

    BnplClient& client() { return *client_; }

    BnplPayment createBnplSession(const BnplBuyer& buyer, const std::vector<BnplOrderItem>& items,
                                  const std::string& mode, std::optional<std::int64_t> patientId,
                                  const std::string& source, double amount, std::optional<std::int64_t> userId,
                                  std::optional<std::int64_t> visitId);
    std::string refreshBnplStatus(std::int64_t paymentId);
    void cancelBnplSession(std::int64_t paymentId);
    void captureBnplPayment(std::int64_t paymentId);
    void refundBnplPayment(std::int64_t paymentId, double amount, const std::optional<std::string>& reason,
                           std::optional<std::int64_t> userId);
    void closeBnplPayment(std::int64_t paymentId);

private:
    BnplPayment load(std::int64_t paymentId);
    void audit(const char* action, std::int64_t paymentId, const std::string& details);
    DataGateway* gateway_;
    std::unique_ptr<BnplClient> client_;
    LedgerContext context_;
};

// Links the payment to the saved sales invoice and captures it. A demonstration payment is never linked
// to an invoice.
void attachBnplToInvoice(BnplPaymentService& service, DataGateway& gateway, std::int64_t paymentId,
                         std::int64_t invoiceId);
// The same for a clinic bill.
void attachBnplToBill(BnplPaymentService& service, DataGateway& gateway, std::int64_t paymentId, std::int64_t billId);

}  // namespace tesvar
