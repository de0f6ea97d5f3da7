#pragma once
// The folio: every riyal a stay owes or pays. Charges land on a window through one operation (postCharge),
// which splits the amount into net, municipality fee, VAT and total and follows the stay's routing rules;
// payments and refunds post their receipt or payment voucher in the same transaction as their line; a
// window becomes one credit sales invoice to its payer, handed to the e-invoice queue after its commit.
//
// Rights: the hotel tests its own key first (hotel.cashier for charges by hand, payments, refunds and
// interim invoices; hotel.rates besides for room and discount codes; hotel.void for a refund above the
// guest's credit), then hands the ledger and the trading documents a context that grants exactly the right
// of the posting it asks for. Internal postings (the night audit, check-out) pass HotelActor::system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

class DataGateway;
class EInvoiceQueue;

// One charge split; each figure on the halala.
struct ChargeSplit {
    double net = 0;
    double muni = 0;
    double vat = 0;
    double total = 0;
};

struct ChargeOptions {
    std::optional<std::int64_t> window;       // none: routing decides
    std::optional<std::string> description;   // none or blank: the code's name
    double qty = 1;
    bool byAudit = false;                     // a night, fixed charge or fee of the audit or check-out
    std::optional<std::string> businessDate;  // none: the hotel business date
    HotelActor actor = HotelActor::user;
};

// Where a charge lands.
struct FolioTarget {
    std::int64_t reservationId = 0;
    std::int64_t window = 1;
    bool operator==(const FolioTarget&) const = default;
};

// A fixed charge the run left out because its posting was refused, with the refusal.
struct SkippedFixedCharge {
    std::int64_t id = 0;
    std::string code;
    std::string reason;
};

// A charge line as it was written: what a caller inside the same transaction needs of it without reading it
// back (on the data server a transaction's reads do not see its writes).
struct PostedCharge {
    std::int64_t id = 0;
    std::int64_t windowId = 0;
    std::int64_t reservationId = 0;  // the stay holding it, after routing
    std::string codeKind;
    std::optional<std::int64_t> itemId;
    std::string description;
    std::string bizDate;
    double qty = 1;
    double vatRate = 0;
    ChargeSplit split;  // signed as written: a discount's figures are negative
};

struct FixedChargeRun {
    int posted = 0;
    std::vector<SkippedFixedCharge> skipped;
    std::vector<PostedCharge> lines;  // the charges posted
};

struct WindowInvoiceOptions {
    HotelActor actor = HotelActor::user;
    // Hand the invoice to the e-invoice queue at once; off when the caller's own transaction holds it and
    // hands it over after its commit.
    bool handOver = true;
    // Charges of the window written by the caller's running transaction, invoiced with the lines read.
    std::vector<PostedCharge> postedLines;
    // Give every transaction code its item first; off when the caller did so before its transaction.
    bool ensureItems = true;
};

struct PaymentOptions {
    std::int64_t window = 1;
    std::optional<std::string> reference;
    std::optional<std::string> note;  // "عربون" for a deposit taken at booking
    HotelActor actor = HotelActor::user;
};

// A window's new invoice; the warning says why the e-invoice hand-over failed (the invoice stays).
struct WindowInvoice {
    std::int64_t invoiceId = 0;
    std::optional<std::string> einvoiceWarning;
};

// The refusals of the folio, as the screens show them.
// Two VAT rates closer than this are one rate (a rate, not an amount: 15 and 14.9999 read from an older file).
inline constexpr double kSameVatRate = 0.001;

inline constexpr const char* kFolioQtyRefusal = "الكمية أكبر من صفر";
inline constexpr const char* kFolioAmountRefusal = "أدخل المبلغ";
inline constexpr const char* kFolioNoReservation = "الحجز غير موجود";
inline constexpr const char* kFolioClosedStay = "الحجز مغلق — لا ترحيل عليه";
inline constexpr const char* kFolioClosedWindow = "النافذة مغلقة";
inline constexpr const char* kFolioNoWindow = "النافذة غير موجودة";
inline constexpr const char* kFolioPayerWithoutAccount = "لا حساب للدافع في تسفار — افتح بطاقته";
inline constexpr const char* kFolioNoCashAccount = "حساب الصندوق/المصرف غير معرّف";
inline constexpr const char* kFolioRefundAboveCredit = "الردّ أكبر من رصيد النزيل في هذه النافذة";
inline constexpr const char* kFolioDiscountsOnly = "خصومات النافذة بلا رسوم تقابلها";
inline constexpr const char* kFolioDiscountAboveCharges = "الخصم أكبر من الرسوم الخاضعة لنسبته";
inline constexpr const char* kFolioCodeWithoutItem = "كودٌ بلا صنف في تسفار — افتح إعداد الأكواد واحفظها";
inline constexpr const char* kFolioNoWarehouse = "عرّف مستودعاً واحداً على الأقل في تسفار";
inline constexpr const char* kFolioLineNotFound = "السطر غير موجود";
inline constexpr const char* kFolioLineInvoiced = "السطر مفوتر";
inline constexpr const char* kFolioPaymentNotMoved = "الدفعات لا تُنقل بين النوافذ — صحّحها وأعد قبضها";
inline constexpr const char* kFolioCorrectionReason = "اكتب سبب التصحيح";
inline constexpr const char* kFolioAlreadyCorrected = "السطر مصحَّح أصلاً";
inline constexpr const char* kFolioInvoicedCorrection = "السطر مفوتر — صحّحه بإشعارٍ دائن على الفاتورة";
inline constexpr const char* kFolioPayerLocked = "على النافذة دفعاتٌ أو فواتير — لا يُغيَّر دافعها";
inline constexpr const char* kFolioDiscountWithoutCharges = "لا رسوم غير مفوترة تقابل الخصم — صحّح الفاتورة بإشعار دائن";
inline constexpr const char* kFixedChargeFrequency = "دورية غير معروفة";
inline constexpr const char* kRoutingToItself = "لا يُوجَّه الحجز إلى نفسه";
inline constexpr const char* kRoutingReceiverInactive = "الحجز المستقبِل غير قائم";

// The guest accounts partner: every guest window's payer.
inline constexpr const char* kGuestPartnerCode = kGuestAccountsPartnerCode;

// The label of a payment method code: cash, card and bank have one, any other code shows as it is.
std::string folioPaymentMethodLabel(std::string_view method);

// Window numbers from here up are given by a desk cut off from the others: the window's own id above this
// base, which no other desk can give. A desk online numbers below it.
inline constexpr std::int64_t kApartWindowBase = 100000;

// Adds a new window to the stay, numbered after its highest one (below the base above). Inside a save on the
// data server that highest number is the save's condition, so two desks adding a window at once get two
// numbers; a desk working on its own copy numbers the window kApartWindowBase + its id.
FolioWindow addNextFolioWindow(DataGateway& db, std::int64_t reservationId, std::string_view payer,
                               std::optional<std::int64_t> partnerId, std::optional<std::string> name);

class FolioService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. Every window invoice is handed to the
    // queue after its commit: the one given, else the company's e-invoice queue on the context's settings
    // (which takes only the sales of phase 2).
    explicit FolioService(HotelContext context, EInvoiceQueue* einvoiceQueue = nullptr);

    // The stay's windows by number, with the totals of their charge and payment lines (voided lines and
    // their voids included).
    std::vector<FolioWindow> listFolioWindows(std::int64_t reservationId);
    // By business date, then id.
    std::vector<FolioLine> listFolioLines(std::int64_t windowId);

    // ---- Charges ----

    // hotel.rates_include_vat: "1" (or missing) when entered amounts include VAT and the fee.
    bool ratesIncludeVat() const;
    // hotel.muni_rate in percent; 0 when missing or not a number.
    double municipalityRate() const;
    // VAT is charged on the fee as well as the net. Inclusive: the VAT takes the rounding remainder, so
    // net + muni + vat == total exactly.
    ChargeSplit splitChargeAmount(bool municipalityFeeApplies, double grossAmount, double vatRatePercent) const;

    // The new line's id. Refusals, in order: quantity, an amount that rounds to no halala, reservation gone,
    // reservation checked out (cancelled and no-show stays accept charges, for their fees). A discount code
    // posts all four figures negative and never carries the fee; any other code posts them positive whatever
    // the amount's sign.
    std::int64_t postCharge(const TransactionCode& code, std::int64_t reservationId, double amount,
                            const ChargeOptions& options = {});
    // The same posting, giving back the line as written.
    PostedCharge postChargeLine(const TransactionCode& code, std::int64_t reservationId, double amount,
                                const ChargeOptions& options = {});
    // A rule for the code beats an all-codes rule, the oldest of a kind wins; a rule to another stay lands on
    // its window 1 while that stay is active, else on the charged stay's window 1.
    FolioTarget resolveRouting(std::int64_t reservationId, std::optional<std::int64_t> codeId,
                               std::string_view businessDate);
    // The window of that number, made when missing: a company window when the stay has a company and no
    // company window yet, else a guest window; no name either way. On the data server its being missing and
    // the stay's company windows are the save's condition, so two desks at once make it once and a stay never
    // gets two company windows; a desk working on its own copy numbers the window it makes kApartWindowBase +
    // its id (the number it gives back), which no other desk can give, and makes it a guest window, since it
    // cannot see the company window another desk makes meanwhile.
    FolioWindow ensureFolioWindow(std::int64_t reservationId, std::int64_t window);
    // A new window after the stay's others (see addNextFolioWindow), with the payer ensureFolioWindow gives.
    FolioWindow addFolioWindow(std::int64_t reservationId);

    // The stay's fixed charges with the code's code and its name (code_name), by id.
    Rows listFixedCharges(std::int64_t reservationId);
    // Posts the fixed charges due on the date, each with its last_posted in one transaction. A row whose
    // posting is refused is left as it was and named in the result, so the run (and the audit) go on. It is
    // the night audit's work: hotel.night_audit unless the audit itself runs it as the system.
    FixedChargeRun postFixedCharges(std::int64_t reservationId, const std::string& date,
                                    HotelActor actor = HotelActor::user);

    // ---- Payments ----

    // A positive amount is a payment, a negative one a refund: the line and its voucher in one transaction,
    // the line on the business date, the voucher on the calendar date. Returns the line's id.
    std::int64_t recordFolioPayment(std::int64_t reservationId, const std::string& method, double amount,
                                    const PaymentOptions& options = {});
    // The voucher of a payment on the window: its journal id. Runs in the caller's transaction when there is
    // one. Needs hotel.cashier unless the system posts it for an action that tested its own key.
    std::int64_t postFolioVoucher(const std::string& text, std::int64_t windowId, const std::string& method,
                                  bool receipt, double amount, HotelActor actor = HotelActor::user);
    // The company of a company window with a partner, else the guest accounts partner.
    std::int64_t payerPartnerForWindow(std::int64_t windowId);
    // The partner "HTL-GUESTS", made with its ledger account when it is missing; its id is kept in app_meta.
    std::int64_t guestAccountsPartner();

    // ---- Invoicing ----

    // The window's uninvoiced charge lines as one credit sale to its payer, or none when nothing is left to
    // invoice. Reading the lines, the sale and the stamp of exactly the lines read are one transaction.
    std::optional<WindowInvoice> invoiceFolioWindow(std::int64_t windowId, HotelActor actor = HotelActor::user);
    std::optional<WindowInvoice> invoiceFolioWindow(std::int64_t windowId, const WindowInvoiceOptions& options);
    // Hands a committed invoice to the e-invoice queue; the reason when the hand-over failed.
    std::optional<std::string> handOverInvoice(std::int64_t invoiceId);

    // Over all windows of the stay: each window's charges − payments to the halala, summed to the halala.
    double stayFolioBalance(std::int64_t reservationId);

    // ---- The desk's corrections, moves, payers, routing and fixed charges ----
    // Each write re-tests its key, refuses on a closed window or on a stay whose folio is not open, and
    // leaves an audit_log row naming the stay, the window, the amount and the reason.

    // ValidationError "السطر غير موجود" when there is no such line.
    FolioLine loadFolioLine(std::int64_t lineId);
    // A charge to another window of its stay (made when missing). Needs hotel.cashier.
    void moveLineToWindow(std::int64_t lineId, std::int64_t window);
    // The reversing line of a line not yet corrected nor invoiced, dated on the business date; a payment's
    // voucher is reversed with it. Voucher, line and void mark are one transaction. Needs hotel.void.
    // Returns the reversing line's id.
    std::int64_t correctFolioLine(std::int64_t lineId, const std::string& reason);
    // The guest (none) or a company pays the window, while it has no payment and no invoiced line.
    // Needs hotel.cashier.
    void setWindowPayer(std::int64_t windowId, std::optional<std::int64_t> partnerId);
    // The invoices made from the stay's windows (id, doc_no, doc_date, total, win, name), once per window,
    // by invoice id.
    Rows listStayInvoices(std::int64_t reservationId);
    // Needs hotel.cashier. Returns the new row's id.
    std::int64_t addFixedCharge(std::int64_t reservationId, std::int64_t codeId, double amount,
                                const std::string& frequency, const std::string& from, const std::string& to);
    void deleteFixedCharge(std::int64_t fixedChargeId);
    // With code and code_name, to_conf and to_room; by id.
    Rows listRoutingRules(std::int64_t reservationId);
    // A rule to the chosen window of the stay, or to window 1 of another active stay. Needs hotel.cashier.
    std::int64_t addRoutingRule(std::int64_t reservationId, std::optional<std::int64_t> codeId,
                                std::optional<std::int64_t> toReservationId, std::int64_t window);
    void deleteRoutingRule(std::int64_t ruleId);
    // Refuses (no writes) what invoicing the window would refuse: discounts without charges, or a discount
    // above the charges of its VAT rate. Check-out runs it on every window before it posts anything.
    void checkWindowInvoice(std::int64_t windowId);

private:
    // The partner that pays a window and its ledger account (none when it has none).
    struct Payer {
        std::int64_t partner = 0;
        std::optional<std::int64_t> account;
        bool guestAccounts = false;
    };
    Payer guestPayer();
    Payer payerOf(const FolioWindow& window);
    std::optional<FolioWindow> loadWindow(std::int64_t windowId);
    std::int64_t postVoucherFor(const FolioWindow& window, const std::string& text, const std::string& method,
                                bool receipt, double amount);
    std::string reservationStatus(std::int64_t reservationId);
    std::int64_t cashOrBankAccount(const std::string& method);
    std::optional<std::string> handOverToEInvoicing(std::int64_t invoiceId);
    // Sets the window's money not yet set against an invoice against its invoices, oldest first: each
    // receipt is linked to the invoice it pays (invoice_collections, as a receipt voucher settles a sale), so
    // the invoice reads paid and offers no second collection. Joins the caller's transaction.
    void settleWindowInvoices(std::int64_t windowId);

    HotelContext context_;
    DataGateway& db_;
    EInvoiceQueue* einvoiceQueue_;
};

}  // namespace tesvar
