#pragma once
// The screen states of the partner screens: quick customer entry, the partner card with its opening balance,
// and the customers or vendors list. Plain C++; the Qt views only draw them and forward input.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trade/partners/partner_service.h"
#include "ui/widgets/state/paged_list_controller.h"

namespace tesvar {

// The 13 region names in the order offered; the Arabic name is the stored value.
const std::array<std::string_view, 13>& saudiRegionNames();

struct PartnerToast {
    std::string text;
    bool error = false;
};

// ---- quick customer entry ----

struct QuickCustomerForm {
    std::string name, mobile, businessName, commercialReg;
    std::string vatNumber;
    std::string buildingNo, extraNo, street, district, city, postalCode, shortAddress;
    std::optional<std::string> region;
    bool taxCustomer = false;
};

// The first refusal, or none. Digit fields are read through normalizeDigits first, so Arabic-Indic digits
// count as digits; the VAT number goes through the one Saudi VAT check.
std::optional<std::string> validateQuickCustomerForm(const QuickCustomerForm& form);
// The address line of a tax customer: building number, street, district, city and postal code, the empty
// ones left out, joined with "، ".
std::string quickCustomerAddressLine(const QuickCustomerForm& form);

class QuickCustomerState {
public:
    explicit QuickCustomerState(std::function<PartnerService&()> service) : service_(std::move(service)) {}
    QuickCustomerForm form;
    // Typing a 4-digit building number fills a still empty short address with it.
    void setBuildingNo(std::string text);
    bool saving() const { return saving_; }
    const std::optional<std::string>& error() const { return error_; }
    // The saved customer, or none with the error set and everything typed kept. Nothing happens while a save
    // runs.
    std::optional<Partner> saveQuickCustomer();

private:
    std::function<PartnerService&()> service_;
    bool saving_ = false;
    std::optional<std::string> error_;
};

// ---- quick vendor (or customer) entry of the trading documents ----

struct QuickVendorForm {
    std::string code, name, mobile, vatNumber, commercialReg;
    bool taxable = false;
};

class QuickVendorState {
public:
    // kind "vendor", "customer" or "both"; the name starts as the text the user searched for.
    QuickVendorState(std::function<PartnerService&()> service, std::string kind, std::string typed);
    QuickVendorForm form;
    std::string title() const { return kind_ == "vendor" ? "مورّد جديد" : "زبون جديد"; }
    std::string nameLabel() const { return kind_ == "vendor" ? "اسم المورّد" : "اسم الزبون"; }
    // None with the error set when refused or failed; none without an error for an empty name.
    std::optional<Partner> save();
    const std::optional<std::string>& error() const { return error_; }

private:
    std::function<PartnerService&()> service_;
    std::string kind_;
    std::string proposedCode_;  // the code the form opened with
    std::optional<std::string> error_;
};

// ---- partner card ----

struct PartnerCardFields {
    std::string code, name, mobile, phone, email, address, city, vatNumber, commercialReg;
    std::string discountRate = "0", creditLimit = "0";
    std::string buildingNo, street, district, postalCode, extraNo;
    std::string opening = "0";
};

class PartnerCardState {
public:
    // kind: the kind of the list that opened the card ("customer" or "vendor").
    PartnerCardState(std::function<PartnerService&()> service, std::optional<Partner> partner, std::string kind);

    void loadPartnerCard();
    bool loaded() const { return loaded_; }
    std::string title() const;
    bool canSave() const;
    bool showsTaxableSwitch() const { return kind_ != "vendor"; }
    // "له رقم ضريبي وتصدر فواتيره مبسّطة" while the switch is off and the normalised number has 10 characters.
    bool showsSimplifiedNote() const;
    bool taxable() const { return taxable_; }
    const Partner& partner() const { return partner_; }
    const Rows& paymentTerms() const { return terms_; }
    const std::string& lastProposedCode() const { return lastProposedCode_; }
    double loadedOpening() const { return loadedOpening_; }

    PartnerCardFields fields;
    void setVatNumber(std::string text);
    void touchTaxable(bool on);
    void chooseKind(std::optional<std::string> kind);
    void choosePriceLevel(std::optional<std::int64_t> level) { partner_.price_level = level.value_or(1); }
    void choosePaymentTerm(std::optional<std::int64_t> termId) { partner_.payment_term_id = termId; }

    // True when saved (the card closes with true); false with an error toast, everything typed kept.
    bool savePartnerCard();
    const std::optional<PartnerToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

    static constexpr std::string_view kOpeningNote =
        "موجب = عليه (مدين) · سالب = له (دائن). يُرحَّل قيداً مقابل حساب «الأرصدة الافتتاحية»، وتعديله يستبدل قيده ولا يضيف إليه.";
    static constexpr std::string_view kAccountNote = "يُفتح للجهة حساب فرعي تلقائياً تحت (الزبائن 121 / الموردون 221).";

private:
    std::function<PartnerService&()> service_;
    Partner partner_;
    std::string kind_;
    std::string lastProposedCode_;
    double loadedOpening_ = 0;
    Rows terms_;
    bool loaded_ = false;
    bool taxable_ = false;
    bool taxableSetByUser_ = false;
    std::optional<PartnerToast> toast_;
};

// The walk-in customer's card is not opened from a document: the toast text, else the partner to open.
struct PartnerFromDocument {
    std::optional<Partner> partner;
    std::optional<std::string> toast;
};
PartnerFromDocument partnerForDocumentCard(PartnerService& service, std::int64_t partnerId);

// ---- partners list ----

class PartnersListState {
public:
    static constexpr std::size_t kPageSize = 100;

    PartnersListState(std::function<PartnerService&()> service, std::string kind, LedgerContext context,
                      std::function<void()> changed = {});

    const std::string& kind() const { return kind_; }
    bool canEdit() const { return context_.allowed("partners.edit"); }
    int securityLevel() const { return context_.scopes.securityLevel; }

    void reloadPartnersList();
    void setSearchText(std::string text) { searchText_ = std::move(text); }
    const std::string& searchText() const { return searchText_; }
    void loadNextPage() { paged_.loadNextPage(); }
    const std::vector<Partner>& rows() const { return paged_.rows(); }
    bool loading() const { return paged_.firstLoading(); }
    bool hasMore() const { return paged_.hasMore(); }
    const std::optional<std::int64_t>& count() const { return count_; }
    std::string countText() const;

    std::string newButtonText() const { return kind_ == "vendor" ? "مورّد جديد" : "زبون جديد"; }
    std::string cardTitle() const { return kind_ == "vendor" ? "الموردون" : "الزبائن"; }
    bool showsTaxFix() const { return kind_ != "vendor" && canEdit(); }
    double balanceOf(std::int64_t partnerId) const;
    // "150.00 مدين", "20.00 دائن", "0.00"; tone 1 debit, -1 credit, 0 zero.
    std::string balanceText(std::int64_t partnerId) const;
    int balanceTone(std::int64_t partnerId) const;
    // The retail customer and the hotel's guest accounts are the program's own: no «حذف» is offered.
    static bool canDelete(const Partner& p) { return !p.is_retail && p.code != kGuestAccountsPartnerCode; }
    static bool hasStatement(const Partner& p) { return p.account_id && *p.account_id >= 1; }

    std::string deleteQuestion(const Partner& p) const;
    // Deletes and reloads; the toast says what happened.
    void deletePartner(std::int64_t partnerId);
    TaxCustomerFixResult runTaxCustomerFix();
    // The lines of the correction's result dialog.
    static std::vector<std::string> taxFixResultLines(const TaxCustomerFixResult& r);

    const std::optional<PartnerToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    void loadPage(PageRequest request, std::function<void(PageOutcome<Partner>)> done);
    std::function<PartnerService&()> service_;
    std::string kind_;
    LedgerContext context_;
    PagedListController<Partner, std::int64_t> paged_;
    std::map<std::int64_t, double> balances_;
    std::optional<std::int64_t> count_;
    unsigned requestNumber_ = 0;
    std::string searchText_;
    std::optional<PartnerToast> toast_;
};

}  // namespace tesvar
