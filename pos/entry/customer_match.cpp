/*
 * Settles which customer a sale belongs to from the name and mobile typed at the till. The state
 * lives in the caller's CustomerBar, whose typed texts count only while it is a walk-in; selecting
 * a partner overwrites them. resolveTypedCustomer tries the mobile, then the name, then creation
 * if allowed, and addCustomerFromEntry runs it with creation on and words the outcome.
 */
#include "pos/entry/customer_match.h"

#include "core/format/utf8.h"
#include "pos/entry/entry_services.h"
#include "pos/entry/entry_text.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

// A selected retail partner counts as a walk-in too, so the typed name and mobile still matter
// then.
bool isWalkIn(const CustomerBar& bar) { return !bar.customer || bar.customer->is_retail; }

// One filled field is enough; the other comes back as an empty string.
std::optional<std::pair<std::string, std::string>> walkInBuyer(const CustomerBar& bar) {
    if (!isWalkIn(bar)) return std::nullopt;
    std::string name(utf8::trim(bar.name)), mobile(utf8::trim(bar.mobile));
    if (name.empty() && mobile.empty()) return std::nullopt;
    return std::make_pair(std::move(name), std::move(mobile));
}

void selectCustomer(CustomerBar& bar, const Partner& partner) {
    bar.customer = partner;
    bar.priceLevelOverride = partner.price_level;
    bar.name = partner.name;
    bar.mobile = partner.mobile.value_or("");
}

void backToWalkIn(CustomerBar& bar) {
    bar.customer.reset();
    bar.name.clear();
    bar.mobile.clear();
}

std::string customerPickerLabel(const Partner& partner) {
    std::string label = partner.code;
    // A missing or blank part is left out together with its separator.
    for (const auto* part : {&partner.mobile, &partner.city})
        if (*part && !utf8::trim(**part).empty()) label += " · " + std::string(utf8::trim(**part));
    return label;
}

CustomerMatcher::CustomerMatcher(PartnerService& partners, Picker picker, int securityLevel)
    : partners_(partners), picker_(std::move(picker)), securityLevel_(securityLevel) {}

// Returns true only when a new customer was saved. False also covers a match, so callers must look
// at bar.customer to learn whether one was found.
bool CustomerMatcher::resolveTypedCustomer(CustomerBar& bar, bool create) {
    if (!isWalkIn(bar)) return false;
    const std::string name(utf8::trim(bar.name));
    const std::string mobile = asciiDigits(utf8::trim(bar.mobile));
    if (name.empty() && mobile.empty()) return false;
    if (!mobile.empty()) {
        for (const Partner& p : partners_.searchPartners("customer", mobile, securityLevel_)) {
            // The search may return more than exact matches, hence the comparison. The first equal
            // mobile wins even if the typed name differs, and the partner's name replaces it.
            if (p.mobile && *p.mobile == mobile) {
                selectCustomer(bar, p);
                return false;
            }
        }
    }
    if (!name.empty()) {
        const std::string key = collapseBlanks(name);
        std::vector<Partner> same;
        for (Partner& p : partners_.searchPartners("customer", name, securityLevel_))
            if (collapseBlanks(p.name) == key) same.push_back(std::move(p));
        if (same.size() == 1) {
            selectCustomer(bar, same.front());
            return false;
        }
        // With no picker, no choice or an index out of range, control falls through to the
        // creation step below.
        if (same.size() >= 2 && picker_) {
            if (const auto chosen = picker_(fillText(kSameNamePickerTitle, name), same); chosen && *chosen < same.size()) {
                selectCustomer(bar, same[*chosen]);
                return false;
            }
        }
    }
    if (!create) return false;
    Partner partner;
    // When only a mobile was typed, it serves as the name as well.
    partner.name = name.empty() ? mobile : name;
    partner.kind = "customer";
    if (!mobile.empty()) partner.mobile = mobile;
    partner.is_taxable = false;
    partner.is_retail = false;
    partner.price_level = 1;
    partner.security_level = 0;
    partner.is_active = true;
    // Left blank, the code is drawn inside the save: on the data server the codes read are its condition, so
    // two tills adding a customer at once give two codes.
    partner.id = partners_.savePartnerWithNextCode(partner, true);
    // Selected after the save so that the bar's customer carries the new id.
    selectCustomer(bar, partner);
    return true;
}

std::optional<std::string> CustomerMatcher::addCustomerFromEntry(CustomerBar& bar) {
    if (!isWalkIn(bar) || (utf8::trim(bar.name).empty() && utf8::trim(bar.mobile).empty())) return std::nullopt;
    const bool created = resolveTypedCustomer(bar, true);
    if (!bar.customer) return std::nullopt;
    return fillText(fillText(created ? kCustomerAdded : kCustomerFound, bar.customer->name), bar.customer->code);
}

}  // namespace tesvar
