/*
 * Keeps the partner shown in the editor's header in step with the document. applyPartner writes
 * the partner into the document, then loadPartnerBalance reads the header from the database into
 * the cached balance, account and invoice type. The text methods only format those cached values
 * and the document's kind, so they show what was last loaded.
 */
#include "trade/editor/editor_partner.h"

#include <cmath>

#include "core/format/numbers.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/document_editor.h"
#include "trade/editor/editor_kinds.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

EditorPartner::EditorPartner(DocumentEditor& editor) : editor_(editor) {}

// Defined here, where PartnerService is a complete type, because the header only declares it and
// unique_ptr must be able to delete it.
EditorPartner::~EditorPartner() = default;

// Creates the service on first use and keeps it for later calls.
PartnerService& EditorPartner::partners() {
    if (!partners_) partners_ = std::make_unique<PartnerService>(&editor_.gateway(), editor_.context_.ledger);
    return *partners_;
}

void EditorPartner::applyPartner(const Partner& partner, bool fromPick) {
    // Must run before the id is overwritten: buyer details belong to the former partner, while
    // applying the same partner again keeps them.
    if (partner.id != editor_.document_.partner_id) {
        editor_.document_.buyer_name.clear();
        editor_.document_.buyer_phone.clear();
    }
    editor_.document_.partner_id = partner.id;
    partnerName_ = partner.name;
    editor_.lines_.forgetLastPrices();
    // A price level below 1 falls back to level 1.
    editor_.document_.price_level = partner.price_level >= 1 ? static_cast<int>(partner.price_level) : 1;
    if (fromPick && partner.discount_rate > 0) editor_.setDiscountRateText(formatCompactNumber(partner.discount_rate));
    editor_.touch();
    loadPartnerBalance();
}

void EditorPartner::loadPartnerBalance() {
    if (!editor_.document_.partner_id) {
        partnerBalance_ = 0;
        partnerAccountId_.reset();
        standardInvoice_.reset();
        return;
    }
    const auto header = loadPartnerHeader(editor_.gateway(), *editor_.document_.partner_id);
    // If the screen is no longer shown after the read, the cached fields stay untouched.
    if (!editor_.host_.shown()) return;
    // A name already set, such as one the document brought, is not replaced.
    if (partnerName_.empty() && header) partnerName_ = header->name;
    partnerBalance_ = header ? header->balance : 0;
    partnerAccountId_ = header ? header->accountId : std::nullopt;
    if (header)
        standardInvoice_ = isStandardTaxInvoice(header->taxable, header->vatNumber, editor_.setting("tax.invoice_rule", "auto"));
    else standardInvoice_.reset();
}

std::string EditorPartner::partnerSearchKind() const {
    const std::string& k = editor_.document_.kind;
    if (k == "stock_in" || k == "stock_out") return "";
    return isSalesSideKind(k) ? "customer" : "vendor";
}

std::string EditorPartner::partnerPickerTitle() const {
    const std::string& k = editor_.document_.kind;
    if (k == "stock_in" || k == "stock_out") return "اختيار الجهة (زبون · مورّد · موظف · شركة)";
    return isSalesSideKind(k) ? "اختيار الزبون" : "اختيار المورّد";
}

std::string EditorPartner::partnerNewCaption() const {
    const std::string& k = editor_.document_.kind;
    if (k == "stock_in" || k == "stock_out") return "جهة جديدة";
    return isSalesSideKind(k) ? "زبون جديد" : "مورّد جديد";
}

std::string EditorPartner::partyNameText() const {
    return partnerName_.empty() ? noPartyText(editor_.document_.kind) : partnerName_;
}

std::string EditorPartner::partnerBalanceText() const {
    // A balance of zero halalas shows nothing. Otherwise the wording carries the sign, so -250 is
    // printed as 250.
    if (toHalalas(partnerBalance_) == 0) return {};
    return (partnerBalance_ > 0 ? "عليه " : "له ") + formatAmount(std::fabs(partnerBalance_));
}

std::string EditorPartner::taxKindText() const {
    // An unset invoice type shows nothing, so an unknown partner is not labelled as simplified.
    if (editor_.document_.kind != "sale" || !editor_.flag("tax.enabled") || !standardInvoice_) return {};
    return *standardInvoice_ ? "ضريبية" : "مبسّطة";
}

bool EditorPartner::canOpenPartnerCard() const {
    return editor_.document_.partner_id &&
           (isSalesSideKind(editor_.document_.kind) || isPurchaseSideKind(editor_.document_.kind)) &&
           editor_.context_.allowed("partners.edit");
}

}  // namespace tesvar
