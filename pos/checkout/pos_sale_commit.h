#pragma once
// The cashier's sale reaching the file: once, in one transaction. The transaction holds the cart token's
// look-up, the walk-in credit customer's look-up or creation, the trading document's save (the same save as
// the document editor's), the closing of the source quotation and the row of the sold cart. A second save
// of the same cart token (a double press, a lost reply, a restart after the commit) reports the invoice the
// first one made and saves nothing. After the commit nothing fails the sale: the e-invoice hand-over and
// every follow-up step report their own failure and the sale stays.
//
// It writes only through the gateway it is given, so over a synced gateway it keeps selling while the data
// server is out of reach.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/posting/trade_document.h"
#include "core/errors/errors.h"
#include "inventory/catalogue/gs1_pack.h"

namespace tesvar {

class DataGateway;
class DocumentService;
class EInvoiceQueue;

inline constexpr std::string_view kRestaurantOrderAlreadyPaid = "دُفع هذا الطلب من قبل — حدّث الطاولات";
inline constexpr std::string_view kWalkInCreditPartnerName = "عملاء آجل — نقطة البيع";
// The shift a till sells into was closed (on this screen's other tab, another screen or another device): the
// sale is refused whole and the till asks for the next shift.
inline constexpr std::string_view kShiftClosedForSale = "أُقفلت هذه الوردية — افتح وردية جديدة ثم أعد الدفع";
struct ShiftClosedForSale : ValidationError {
    ShiftClosedForSale() : UserError(std::string(kShiftClosedForSale)), ValidationError(std::string(kShiftClosedForSale)) {}
};
// Whether the file holds that shift as no longer open; none, or a shift it does not know, is not closed.
bool shiftClosedInFile(DataGateway& gateway, std::optional<std::int64_t> shiftId);

inline constexpr std::string_view kNoCustomersParentAccount =
    "لا يوجد حساب العملاء الرئيسي في الدليل — تعذّر فتح حساب لعملاء الآجل";

// The customer that takes credit sales to walk-in buyers. The account of the "credit" payment method leads
// to its oldest customer (one is made on that account, named after it, when there is none); without that
// account the customer stored in pos.walkin_credit_partner, when it still exists with an account; else a new
// customer with an account of its own, to which "credit" is then linked. The id is stored in
// pos.walkin_credit_partner (table and the given settings map) when it changed. Run it inside the sale's
// transaction so two terminals cannot both create one.
std::int64_t walkInCreditPartnerId(DataGateway& gateway, LedgerSettings& settings);

struct PosSaleRequest {
    TradeDocument document;  // the sale as built from the cart
    std::string cartToken;   // made with the cart, kept in its recovery file
    std::string terminal;
    // The partner is the walk-in credit customer, found or made in the sale's transaction.
    bool walkInCreditPartner = false;
    // The approved card charge that pays the sale: its invoice id is set in the sale's transaction.
    std::optional<std::string> cardChargeReference;
    // A new document naming a shift (document.shift_id) is saved only while the file holds that shift open:
    // otherwise ShiftClosedForSale and nothing is saved.
    // A restaurant order the sale pays: closed with the invoice in the sale's transaction, and its table
    // freed there too, so a paid order is closed exactly once. An order found closed already (paid on
    // another device) refuses the sale with kRestaurantOrderAlreadyPaid and nothing is saved.
    std::optional<std::int64_t> restaurantOrderId;
    std::optional<std::int64_t> releaseTableId;
    // The drug packs scanned into the sale: its track-and-trace events are recorded in the sale's
    // transaction, one per pack of a drug line and one more for what its packs do not cover.
    std::vector<DrugPack> drugPacks;
};

// A step after the commit: what it is (said after "وتعذّر ") and what it does with the invoice id.
struct PosAfterSaleStep {
    std::string what;
    std::function<void(std::int64_t invoiceId)> run;
    bool beforeEInvoice = false;  // runs before the e-invoice hand-over (the BNPL capture, the RASD events)
};

struct PosSaleOutcome {
    std::int64_t invoiceId = 0;
    std::string docNo;
    bool alreadySaved = false;           // the token had been sold before: nothing saved now
    std::vector<std::string> warnings;   // "حُفظت الفاتورة رقم … وتعذّر …", one per failed follow-up
};

class PosSaleCommitter {
public:
    // `documents` must be a service without an e-invoice queue of its own: the hand-over is made here, after
    // the commit of the whole sale. `settings` is the in-memory settings map the walk-in credit customer's id
    // is remembered in.
    PosSaleCommitter(DataGateway& gateway, DocumentService& documents, EInvoiceQueue* einvoiceQueue,
                     LedgerSettings& settings, std::optional<std::int64_t> userId);

    // Throws what the save throws (PostingError, DocumentRuleError, DbException); the file is then as it was
    // and the request's document keeps its id, number and status.
    PosSaleOutcome commit(PosSaleRequest& request, const std::vector<PosAfterSaleStep>& afterSteps = {});

    // The invoice a cart token was sold as, when it was.
    std::optional<std::int64_t> soldInvoice(const std::string& cartToken);

private:
    DataGateway& gateway_;
    DocumentService& documents_;
    EInvoiceQueue* queue_;
    LedgerSettings& settings_;
    std::optional<std::int64_t> userId_;
};

// "حُفظت الفاتورة رقم " + number + " وتعذّر " + what + ": " + reason.
std::string savedButFailedText(const std::string& docNo, const std::string& what, const std::string& reason);
// A new cart token: 128 random bits as hex.
std::string newCartToken();

}  // namespace tesvar
