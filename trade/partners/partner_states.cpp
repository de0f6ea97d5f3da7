/*
 * Turns what the user types and sees in the quick customer form, the quick vendor form, the
 * partner card and the partners list into calls on PartnerService. The entry forms validate their
 * fields first, copy them into a Partner and pass it to savePartnerWithNextCode, which writes the
 * drawn code back into that object. Refused or failed saves come back as an empty or false result,
 * usually with a message to show. The card must be loaded before it is saved, because loading
 * fills the fields and records the proposed code and the opening balance that the save compares
 * against. The list loads balances page by page and reloads after a delete or a tax correction.
 */
#include "trade/partners/partner_states.h"

#include <cmath>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

// Blank text becomes no value rather than an empty string: "  " gives none, " 12 " gives "12".
std::optional<std::string> trimmedOrNone(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    return t;
}

std::string digits(std::string_view text) { return normalizeDigits(text); }

}  // namespace

// The table is built once on the first call and lives until the program ends, so the returned
// reference stays valid. The size 13 is part of the type: a longer list does not compile, and a
// shorter one would leave empty names at the end.
const std::array<std::string_view, 13>& saudiRegionNames() {
    static const std::array<std::string_view, 13> names = {
        "منطقة الرياض", "منطقة مكة المكرمة", "منطقة المدينة المنورة", "المنطقة الشرقية", "منطقة القصيم",
        "منطقة عسير",   "منطقة تبوك",        "منطقة حائل",            "منطقة الحدود الشمالية", "منطقة جازان",
        "منطقة نجران",  "منطقة الباحة",      "منطقة الجوف"};
    return names;
}

// ---- quick customer entry ----

std::optional<std::string> validateQuickCustomerForm(const QuickCustomerForm& f) {
    // The checks stop at the first failure, so the user gets one message at a time, the missing
    // name first.
    if (trimmed(f.name).empty()) return "اسم العميل مطلوب";
    // Without the tax box only the name is required. Text left in the tax fields cannot block the
    // save, since those fields are not stored then.
    if (!f.taxCustomer) return std::nullopt;
    if (auto e = saudiVatNumberError(f.vatNumber)) return std::string(*e);
    // An empty field passes, so the address parts stay optional; a part that is given must have
    // the exact length. A building number "123" is refused, while "1234" or nothing is accepted.
    const auto wrongLength = [](std::string_view text, std::size_t n) {
        const std::string d = digits(text);
        return !d.empty() && d.size() != n;
    };
    if (wrongLength(f.buildingNo, 4)) return "رقم المبنى يجب أن يكون 4 أرقام";
    if (wrongLength(f.postalCode, 5)) return "الرمز البريدي يجب أن يكون 5 أرقام";
    if (wrongLength(f.extraNo, 4)) return "الرقم الإضافي يجب أن يكون 4 أرقام";
    return std::nullopt;
}

// Blank parts are skipped together with their separator: building "1234", no street or district,
// city "جدة" and no postal code give "1234، جدة". The extra number is not part of the line.
std::string quickCustomerAddressLine(const QuickCustomerForm& f) {
    std::string out;
    for (const std::string* part : {&f.buildingNo, &f.street, &f.district, &f.city, &f.postalCode}) {
        const std::string t = trimmed(*part);
        if (t.empty()) continue;
        if (!out.empty()) out += "، ";
        out += t;
    }
    return out;
}

void QuickCustomerState::setBuildingNo(std::string text) {
    form.buildingNo = std::move(text);
    // Fills the short address only while it is empty and the building number has exactly four
    // characters. Typing "123" does nothing, the fourth character copies "1234", and later edits
    // leave the short address as it is. The length is counted in characters, not bytes.
    if (form.shortAddress.empty() && utf8::length(trimmed(form.buildingNo)) == 4)
        form.shortAddress = trimmed(form.buildingNo);
}

// Returns the saved partner with its code, or none. A call made while a save is running returns
// none and leaves the current message untouched.
std::optional<Partner> QuickCustomerState::saveQuickCustomer() {
    if (saving_) return std::nullopt;
    if (auto e = validateQuickCustomerForm(form)) {
        error_ = *e;
        return std::nullopt;
    }
    saving_ = true;
    error_.reset();
    try {
        // Fetched inside the try, so a service that cannot be obtained is also reported through
        // error_.
        PartnerService& service = service_();
        Partner p;
        // Left blank, the code is drawn inside the save.
        p.name = trimmed(form.name);
        p.kind = "customer";
        p.mobile = trimmed(form.mobile);
        p.business_name = trimmed(form.businessName);
        p.commercial_reg = trimmedOrNone(form.commercialReg);
        p.is_taxable = form.taxCustomer;
        // The VAT number and the national address are hidden while the box is cleared: what is not shown
        // is not stored.
        if (form.taxCustomer) {
            p.tax_number = normalizedVatNumber(form.vatNumber);
            p.short_address = trimmed(form.shortAddress);
            p.building_no = digits(form.buildingNo);
            p.street = trimmed(form.street);
            p.district = trimmed(form.district);
            p.postal_code = digits(form.postalCode);
            p.extra_no = digits(form.extraNo);
            p.region = form.region;
            p.address = quickCustomerAddressLine(form);
        }
        // The city is kept for every customer, unlike the address line that repeats it for tax
        // customers.
        p.city = trimmed(form.city);
        service.savePartnerWithNextCode(p);
        // The flag is lowered on the failure path too; left raised, it would make every later save
        // return at the guard.
        saving_ = false;
        return p;
    } catch (const std::exception& e) {
        error_ = "تعذّر الحفظ: " + errorText(e);
        saving_ = false;
        return std::nullopt;
    }
}

// ---- quick vendor ----

QuickVendorState::QuickVendorState(std::function<PartnerService&()> service, std::string kind, std::string typed)
    : service_(std::move(service)), kind_(std::move(kind)) {
    form.name = std::move(typed);
    // The proposal depends on the kind. An exception from the service leaves the constructor, so
    // no form exists then.
    form.code = service_().nextPartnerCode(kind_);
    // Remembered so that save can tell an untouched proposal from a code the user typed.
    proposedCode_ = form.code;
}

// A blank name returns none without setting a message; the other refusals set error_.
std::optional<Partner> QuickVendorState::save() {
    error_.reset();
    const std::string name = trimmed(form.name);
    if (name.empty()) return std::nullopt;
    // The number is optional; one that is given, or one that makes the partner taxable, must be valid.
    if (!trimmed(form.vatNumber).empty() || form.taxable) {
        if (auto e = saudiVatNumberError(form.vatNumber)) {
            error_ = std::string(*e);
            return std::nullopt;
        }
    }
    Partner p;
    p.code = trimmed(form.code);
    // The code proposed when the form opened is drawn again inside the save, as on the partner card: another
    // device may have given it meanwhile. A code the user typed is kept as typed.
    if (p.code == proposedCode_) p.code.clear();
    p.name = name;
    p.kind = kind_;
    p.mobile = trimmedOrNone(form.mobile);
    // A valid number is stored even when the partner is not marked taxable.
    if (!trimmed(form.vatNumber).empty()) p.tax_number = normalizedVatNumber(form.vatNumber);
    p.commercial_reg = trimmedOrNone(form.commercialReg);
    p.is_taxable = form.taxable;
    try {
        service_().savePartnerWithNextCode(p);
        form.code = p.code;
        return p;
    } catch (const std::exception& e) {
        error_ = "تعذّر الحفظ: " + errorText(e);
        return std::nullopt;
    }
}

// ---- partner card ----

PartnerCardState::PartnerCardState(std::function<PartnerService&()> service, std::optional<Partner> partner,
                                   std::string kind)
    : service_(std::move(service)), kind_(std::move(kind)) {
    // An existing partner keeps its own kind, which may differ from the kind the card was opened
    // with; a new one takes the card's kind.
    if (partner) {
        partner_ = std::move(*partner);
    } else {
        partner_.kind = kind_;
    }
}

// Must run before savePartnerCard: the save copies these fields over the partner, so unloaded
// fields would replace its stored values with blanks.
void PartnerCardState::loadPartnerCard() {
    PartnerService& s = service_();
    terms_ = s.listPaymentTerms();
    // The code shown for a new partner is only a proposal and reserves nothing.
    if (!partner_.id) {
        partner_.code = s.nextPartnerCode(partner_.kind);
        lastProposedCode_ = partner_.code;
    }
    const auto text = [](const std::optional<std::string>& v) { return v.value_or(""); };
    fields.code = partner_.code;
    fields.name = partner_.name;
    fields.mobile = text(partner_.mobile);
    fields.phone = text(partner_.phone);
    fields.email = text(partner_.email);
    fields.address = text(partner_.address);
    fields.city = text(partner_.city);
    fields.vatNumber = text(partner_.tax_number);
    fields.commercialReg = text(partner_.commercial_reg);
    fields.discountRate = formatQuantityPlain(partner_.discount_rate);
    fields.creditLimit = formatQuantityPlain(partner_.credit_limit);
    fields.buildingNo = text(partner_.building_no);
    fields.street = text(partner_.street);
    fields.district = text(partner_.district);
    fields.postalCode = text(partner_.postal_code);
    fields.extraNo = text(partner_.extra_no);
    taxable_ = partner_.is_taxable;
    if (partner_.id) {
        // Kept as the baseline that tells the save whether the opening was changed.
        loadedOpening_ = s.partnerOpeningBalance(*partner_.id);
        fields.opening = formatAmount(loadedOpening_);
    }
    // Set last, so an exception in any read above leaves the card not marked as loaded.
    loaded_ = true;
}

// Follows the kind the card was opened with, so choosing another kind does not change the title.
std::string PartnerCardState::title() const { return kind_ == "vendor" ? "بطاقة مورّد" : "بطاقة زبون"; }

bool PartnerCardState::canSave() const { return service_().context().allowed("partners.edit"); }

// True when the number has ten or more characters but the tax box is clear, as when the user
// cleared it by hand. Nine characters give no note.
bool PartnerCardState::showsSimplifiedNote() const {
    return !taxable_ && normalizedVatNumber(fields.vatNumber).size() >= 10;
}

void PartnerCardState::setVatNumber(std::string text) {
    fields.vatNumber = std::move(text);
    // Until the user touches the box it follows the number both ways: the tenth character ticks it
    // and deleting that character clears it.
    if (!taxableSetByUser_) taxable_ = normalizedVatNumber(fields.vatNumber).size() >= 10;
}

void PartnerCardState::touchTaxable(bool on) {
    taxable_ = on;
    taxableSetByUser_ = true;
}

// No choice counts as "customer". The code is proposed again only for a new partner whose code is
// still the last proposal; a saved or typed code stays.
void PartnerCardState::chooseKind(std::optional<std::string> kind) {
    partner_.kind = kind.value_or("customer");
    if (partner_.id || trimmed(fields.code) != lastProposedCode_) return;
    const std::string proposal = service_().nextPartnerCode(partner_.kind);
    // Tested again after the service call, so a code changed while it ran is not overwritten.
    if (trimmed(fields.code) != lastProposedCode_) return;
    fields.code = proposal;
    // Must move together with the field, otherwise the save would take the new proposal for a
    // typed code and keep it.
    lastProposedCode_ = proposal;
}

// Validates, saves the partner, then replaces the opening journal if it changed. The partner goes
// first because the opening needs its id.
bool PartnerCardState::savePartnerCard() {
    toast_.reset();
    if (trimmed(fields.name).empty()) {
        toast_ = PartnerToast{"الاسم مطلوب", true};
        return false;
    }
    // A vendor is stored as not taxable whatever the box says; the other kinds follow the box.
    const bool taxable = partner_.kind != "vendor" && taxable_;
    // A tax customer receives full tax invoices: its number must be a valid Saudi VAT number.
    if (taxable) {
        if (auto e = saudiVatNumberError(fields.vatNumber)) {
            toast_ = PartnerToast{std::string(*e), true};
            return false;
        }
    }
    // Starts from the loaded partner so that values without a field here, such as the region,
    // survive. Working on a copy leaves partner_ unchanged if the save throws.
    Partner p = partner_;
    p.code = trimmed(fields.code);
    // The code proposed when the card opened is drawn again inside the save: another device may have given
    // it meanwhile. A code the user typed is kept as typed.
    if (!p.id && p.code == lastProposedCode_) p.code.clear();
    p.name = trimmed(fields.name);
    p.mobile = fields.mobile;
    p.phone = fields.phone;
    p.email = fields.email;
    p.address = fields.address;
    p.city = fields.city;
    p.commercial_reg = fields.commercialReg;
    p.tax_number = normalizedVatNumber(fields.vatNumber);
    p.is_taxable = taxable;
    p.discount_rate = toDoubleOrZero(fields.discountRate);
    p.credit_limit = toDoubleOrZero(fields.creditLimit);
    p.building_no = trimmed(fields.buildingNo);
    p.street = trimmed(fields.street);
    p.district = trimmed(fields.district);
    p.postal_code = trimmed(fields.postalCode);
    p.extra_no = trimmed(fields.extraNo);
    try {
        PartnerService& s = service_();
        const std::int64_t id = s.savePartnerWithNextCode(p);
        // Takes over the id, so the next save updates this partner instead of adding another.
        partner_ = p;
        fields.code = p.code;
        const double opening = toDoubleOrZero(fields.opening);
        // Compared in whole halalas, so a difference lost in displaying the amount does not
        // rewrite the journal. Loaded 250 and typed 250 skip it; typed 300 differs by 5000 halalas
        // and replaces it.
        if (toHalalas(opening - loadedOpening_) != 0) {
            s.replacePartnerOpening(id, opening);
            // Moved only after success, so a retry after a failed opening still sees the
            // difference.
            loadedOpening_ = opening;
        }
        return true;
    } catch (const std::exception& e) {
        // A failed opening leaves the partner saved; the card keeps what was typed.
        if (p.id) partner_.id = p.id, partner_.account_id = p.account_id;
        toast_ = PartnerToast{"تعذّر الحفظ: " + errorText(e), true};
        return false;
    }
}

// Yields either the partner to open or a message. An unknown id gives neither, and the retail
// customer gives only the message.
PartnerFromDocument partnerForDocumentCard(PartnerService& service, std::int64_t partnerId) {
    PartnerFromDocument out;
    auto p = service.getPartnerById(partnerId);
    if (!p) return out;
    if (p->is_retail) {
        out.toast = "العميل القطاعي لا تُعدَّل بطاقته من الفاتورة";
        return out;
    }
    out.partner = std::move(p);
    return out;
}

// ---- partners list ----

PartnersListState::PartnersListState(std::function<PartnerService&()> service, std::string kind, LedgerContext context,
                                     std::function<void()> changed)
    : service_(std::move(service)), kind_(std::move(kind)), context_(std::move(context)),
      paged_([this](PageRequest r, std::function<void(PageOutcome<Partner>)> done) { loadPage(r, std::move(done)); },
             changed ? std::move(changed) : [] {}, kPageSize, [](const Partner& p) { return p.id.value_or(0); }) {}

void PartnersListState::loadPage(PageRequest request, std::function<void(PageOutcome<Partner>)> done) {
    PageOutcome<Partner> outcome;
    try {
        PartnerService& s = service_();
        // Uses the same kind, text and security level as the count in reloadPartnersList, so the
        // total matches the rows being paged.
        outcome.rows = s.searchPartners(kind_, searchText_, securityLevel(), static_cast<std::int64_t>(request.limit),
                                        static_cast<std::int64_t>(request.offset));
        std::vector<std::int64_t> ids;
        for (const Partner& p : outcome.rows)
            if (p.id) ids.push_back(*p.id);
        // One call fetches the balances of the whole page. They are merged into the map, so
        // earlier pages keep theirs.
        for (const auto& [id, balance] : s.loadPartnerBalances(ids)) balances_[id] = balance;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // Called once on success and on failure alike, and outside the try, so an exception thrown by
    // the receiver is not mistaken for a load error.
    done(std::move(outcome));
}

// Counts, reloads the rows, then reports a failed count. Holding the exception back lets the list
// refresh even when the count fails.
void PartnersListState::reloadPartnersList() {
    const unsigned request = ++requestNumber_;
    std::optional<std::int64_t> counted;
    std::exception_ptr failure;
    try {
        counted = service_().countPartners(kind_, securityLevel(), searchText_);
    } catch (...) {
        failure = std::current_exception();
    }
    paged_.setPagedListQuery(searchText_);
    // If another reload started meanwhile, the number has moved on, say from 5 to 6, and this
    // older count is dropped.
    if (request == requestNumber_ && counted) count_ = counted;
    if (failure) std::rethrow_exception(failure);
}

// Empty until a count has succeeded. The qualified name reaches the free function, which this
// method's own name hides.
std::string PartnersListState::countText() const { return count_ ? tesvar::countText(*count_, kPartiesNoun) : ""; }

// A balance that comes to zero halalas is returned as exactly 0, so 0.004 shows neither side in
// the text and no tone. A partner without a loaded balance also gives 0.
double PartnersListState::balanceOf(std::int64_t partnerId) const {
    const auto it = balances_.find(partnerId);
    const double b = it == balances_.end() ? 0.0 : it->second;
    return toHalalas(b) == 0 ? 0.0 : b;
}

// The side is told by a word instead of a sign: -250 shows the amount 250 followed by "دائن".
std::string PartnersListState::balanceText(std::int64_t partnerId) const {
    const double b = balanceOf(partnerId);
    std::string text = formatAmount(std::abs(b));
    if (b > 0) text += " مدين";
    if (b < 0) text += " دائن";
    return text;
}

int PartnersListState::balanceTone(std::int64_t partnerId) const {
    const double b = balanceOf(partnerId);
    return b > 0 ? 1 : b < 0 ? -1 : 0;
}

std::string PartnersListState::deleteQuestion(const Partner& p) const {
    return "حذف «" + p.name + "»؟ يُحذف معه حسابُه إن لم تكن عليه حركة.";
}

void PartnersListState::deletePartner(std::int64_t partnerId) {
    PartnerService& s = service_();
    // Read before the delete, since the name for the message is gone afterwards.
    const auto partner = s.getPartnerById(partnerId);
    // A refusal is shown as it stands and the list is not reloaded, as nothing was deleted.
    if (auto refusal = s.deletePartner(partnerId)) {
        toast_ = PartnerToast{*refusal, true};
        return;
    }
    toast_ = PartnerToast{"حُذف «" + (partner ? partner->name : std::string()) + "»", false};
    reloadPartnersList();
}

TaxCustomerFixResult PartnersListState::runTaxCustomerFix() {
    TaxCustomerFixResult r = service_().fixTaxCustomers();
    reloadPartnersList();
    return r;
}

// Each group of problem partners appears only when it has members, as a heading with the full
// count and then a shortened list. Twelve invalid numbers show 12 in the heading, eight names and
// the number of the other four.
std::vector<std::string> PartnersListState::taxFixResultLines(const TaxCustomerFixResult& r) {
    std::vector<std::string> lines;
    if (r.marked || r.cleaned)
        lines.push_back("عُلّم " + std::to_string(r.marked) + " عميلاً ضريبياً، ونُظّف رقمُ " + std::to_string(r.cleaned) + ".");
    else
        lines.emplace_back("لا عميلَ يحتاج تصحيحاً: كلُّ من له رقمٌ ضريبيٌّ صالح ضريبيٌّ من قبل.");
    if (!r.invalidNumbers.empty()) {
        lines.push_back("رقمُهم الضريبيّ ليس رقماً سعودياً صالحاً — صحّحه في بطاقاتهم (" +
                        std::to_string(r.invalidNumbers.size()) + "):");
        lines.push_back(shortNameList(r.invalidNumbers));
    }
    if (!r.incompleteAddresses.empty()) {
        lines.push_back("عنوانُهم الوطنيّ ناقص، والهيئةُ تطلبه في الضريبية (" +
                        std::to_string(r.incompleteAddresses.size()) + "):");
        lines.push_back(shortNameList(r.incompleteAddresses));
    }
    return lines;
}

}  // namespace tesvar
