#pragma once
// The receipt, payment and expense voucher screen as plain state: one money movement between a cash or bank
// account and one counter account, with the VAT inside the amount, a cash discount (and the early-payment
// offer of the partner's payment term) and the settlement of the counter party's open invoices. The view only
// draws what this class says and forwards input; every rule lives here.
//
// The save is split so that a view can run its database work on a worker: beginSave checks the form on the
// UI thread and hands out a request, executeSave does the writes anywhere, finishSave takes the outcome back.
// save() runs the three in a row.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/costcenters/cost_center.h"
#include "accounting/journals/journal_book_state.h"
#include "accounting/ledger/account.h"
#include "accounting/vouchers/early_payment.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

enum class VoucherKind { receipt, payment, expense };

// Who works on the screen: the signed-in user (none before sign-in) and this device's code, which finds the
// device's open shift.
struct VoucherSession {
    std::optional<std::int64_t> userId;
    std::string userFullName;
    std::string deviceCode;
};

struct VoucherToast {
    std::string text;
    bool error = false;
};

// Everything a save needs, taken from the form at the moment the user pressed save.
struct VoucherSaveRequest {
    bool receipt = true;
    std::int64_t cashAccountId = 0;
    std::int64_t counterAccountId = 0;
    std::optional<std::int64_t> partnerId;
    std::string date;
    std::string description;
    double amount = 0;
    double discount = 0;
    std::optional<std::int64_t> discountAccountId;
    double vatRate = 0;
    std::string vatAccountSetting;
    std::string vatAccountDefault;
    std::optional<std::int64_t> costCenterId;
    Rows openInvoices;
    std::set<std::int64_t> selectedInvoices;
    bool settlesInvoices = false;
    bool walkInWithoutSelection = false;
    std::optional<std::int64_t> userId;
    std::string deviceCode;
};

struct VoucherSaveOutcome {
    std::int64_t journalId = 0;
    std::string voucherNo;
    std::string entryNo;
    InvoiceAllocation settled;
    std::string nextVoucherNo;
    std::string nextEntryNo;
};

// What the screen reads when it opens.
struct VoucherStartData {
    std::string nextVoucherNo, nextEntryNo;
    std::vector<CostCenter> costCenters;
    std::optional<Account> cashAccount;
    bool hasDiscountAccount = false;
    bool hasVatAccount = false;
};

// What choosing a counter account reads: its partner and the open invoices to settle.
struct VoucherCounterData {
    std::optional<std::int64_t> partnerId;
    Rows openInvoices;
};

// One early-payment lookup; the ticket tells a late answer from the latest one.
struct VoucherOfferQuery {
    std::uint64_t ticket = 0;
    std::int64_t partnerId = 0;
    double amount = 0;
    bool purchase = false;
};

// One row of the open-invoices panel, ready to draw.
struct VoucherInvoiceLine {
    std::int64_t id = 0;
    std::string caption;        // doc_no · doc_date [· buyer name · buyer phone]
    std::string remainingText;  // formatAmount
    std::string settledText;    // formatAmount, or "—" when the plan does not touch it
    bool settled = false;
    bool selected = false;
};

class VoucherScreenState {
public:
    VoucherScreenState(DataGateway* gateway, LedgerContext context, VoucherKind kind, VoucherSession session = {});

    VoucherKind kind() const { return kind_; }
    bool isReceipt() const { return kind_ == VoucherKind::receipt; }
    bool isExpense() const { return kind_ == VoucherKind::expense; }

    // What depends on the kind.
    std::string sectionTitle() const;
    std::string counterLabel() const;
    std::string counterPickerTitle() const;
    std::string numberSequence() const;
    bool showsDiscount() const { return !isExpense(); }
    bool showsPartnerStatement() const { return !isExpense(); }
    std::string journalInWords() const;
    // The voucher prints: the last saved one read back from the file, or the form as a draft.
    bool printAvailable() const { return true; }
    // The journal of the last voucher saved on this screen; none before the first save.
    std::optional<std::int64_t> lastSavedJournalId() const { return lastSavedJournalId_; }
    // The form as it stands, printed as a draft: no number, the typed amount, discount and texts.
    CashVoucherPrintData formPrint() const;

    // The three start-up loads: number previews, cost centres, the default cash account. A failing load
    // leaves its part empty, without a message.
    void start();
    static VoucherStartData loadStart(DataGateway* gateway, const LedgerContext& context, VoucherKind kind);
    void applyStart(const VoucherStartData& data);
    void loadNumberPreviews();
    const std::string& nextVoucherNo() const { return nextVoucherNo_; }
    const std::string& nextEntryNo() const { return nextEntryNo_; }
    const std::string& lastSavedVoucherNo() const { return lastSavedNo_; }

    // Accounts.
    const std::optional<Account>& cashAccount() const { return cashAccount_; }
    const std::optional<Account>& counterAccount() const { return counterAccount_; }
    std::optional<std::int64_t> partnerId() const { return partnerId_; }
    std::string cashAccountText() const;     // "code - name" or "غير محدّد"
    std::string counterAccountText() const;  // the same
    void chooseCashAccount(const Account& account);
    // Finds the partner of the account, refreshes the discount offer and reloads the open invoices.
    void chooseCounterAccount(const Account& account);
    // The same in two halves, for a view that reads on a worker; the offer is refreshed by the caller after.
    static VoucherCounterData loadCounterSide(DataGateway* gateway, VoucherKind kind, const Account& account);
    void applyCounterSide(const Account& account, VoucherCounterData data);

    // Text fields.
    std::string amountText;
    std::string dateText;
    std::string descriptionText;
    std::string discountText = "0";
    std::string vatRateText = "0";
    // Typing the amount refreshes the offer (without applying it).
    void setAmountText(const std::string& text);

    // VAT inside the amount.
    double vatAmount() const;
    // "منها ضريبة X · والصافي Y" when the VAT is a halala or more, else empty.
    std::string vatText() const;
    // Writes the company rate (tax.rate, 15 when unset) with at least one decimal place.
    void useCompanyVatRate();
    static std::string vatHelpText();

    // Cost centres: shown only when at least one exists; none means "بلا مركز كلفة".
    const std::vector<CostCenter>& costCenters() const { return costCenters_; }
    std::optional<std::int64_t> costCenterId;

    // Open invoices of the counter party (sale invoices for receipts, purchase invoices for payments).
    void loadOpenInvoices();
    const Rows& openInvoices() const { return openInvoices_; }
    const std::set<std::int64_t>& selectedInvoices() const { return selected_; }
    void toggleInvoice(std::int64_t invoiceId);
    bool showsOpenInvoices() const { return !isExpense() && !openInvoices_.empty(); }
    std::string openInvoicesHint() const;
    std::vector<VoucherInvoiceLine> openInvoiceLines() const;
    // "يُسدَّد من الفواتير X" when the plan settles a halala or more, else empty.
    std::string planTotalText() const;
    // Invoice id → amount, from the fields as they stand: what the counter account would be posted.
    InvoiceAllocation allocationPlan() const;

    // The early-payment discount offer.
    const std::string& offerText() const { return offerText_; }
    void refreshEarlyPaymentDiscount(bool apply = false);
    // The same in three steps, for a view that looks up on a worker: the query (none empties the offer at
    // once), the lookup, and the answer, which is dropped when a newer query was made meanwhile.
    std::optional<VoucherOfferQuery> offerQuery();
    static EarlyPaymentDiscount lookUpOffer(DataGateway* gateway, const VoucherOfferQuery& query);
    void applyOffer(const VoucherOfferQuery& query, const EarlyPaymentDiscount& found, bool apply);

    // Saving.
    bool saving() const { return saving_; }
    // Checks the form; on a refusal sets the error toast and gives none. Sets the saving flag otherwise.
    std::optional<VoucherSaveRequest> beginSave();
    // The database work of one save (any thread): journal, lines and collections in one transaction, then
    // the numbers read back, the audit row and the next previews.
    static VoucherSaveOutcome executeSave(DataGateway* gateway, const LedgerContext& context,
                                          const VoucherSaveRequest& request);
    void finishSave(const VoucherSaveOutcome& outcome);
    void failSave(const std::string& errorText);
    // The three steps above in a row; true when the voucher was saved.
    bool save();

    // Unsaved work: anything typed or chosen for the voucher itself since the form was last empty.
    bool hasUnsavedChanges() const;
    static std::string leaveTitle() { return "تنبيه"; }
    static std::string leaveQuestion() { return "في السند تعديلٌ لم يُحفظ — أتتركه؟"; }
    static std::string leaveConfirmLabel() { return "اتركه"; }

    const std::optional<VoucherToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    std::string discountSetting() const;
    std::string discountDefaultCode() const;
    std::string vatSetting() const;
    std::string vatDefaultCode() const;
    std::string fingerprint() const;
    void clearForNextVoucher();

    DataGateway* gateway_;
    LedgerContext context_;
    VoucherKind kind_;
    VoucherSession session_;

    std::string nextVoucherNo_, nextEntryNo_, lastSavedNo_;
    std::optional<std::int64_t> lastSavedJournalId_;
    std::optional<Account> cashAccount_, counterAccount_;
    std::optional<std::int64_t> partnerId_;
    std::vector<CostCenter> costCenters_;
    Rows openInvoices_;
    std::set<std::int64_t> selected_;
    std::string offerText_;
    std::uint64_t offerTicket_ = 0;
    bool saving_ = false;
    // Whether the chart holds the kind's discount and VAT accounts: a missing one posts no line, so the
    // plan on screen must not count it either.
    bool hasDiscountAccount_ = false;
    bool hasVatAccount_ = false;
    std::string cleanFingerprint_;
    std::optional<VoucherToast> toast_;
};

}  // namespace tesvar
