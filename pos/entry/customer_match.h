#pragma once
// The cashier's customer bar: who the sale is for. A walk-in sale may carry a typed buyer name and mobile;
// leaving those fields finds the registered customer they name (the mobile first, then the name with its
// blanks collapsed), and the add-customer button creates one when none matches.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounting/ledger/account_service.h"

namespace tesvar {

class PartnerService;

struct CustomerBar {
    std::optional<Partner> customer;  // none or the walk-in customer (is_retail): a walk-in sale
    std::string name;                 // the walk-in name field
    std::string mobile;               // the walk-in mobile field
    std::optional<std::int64_t> priceLevelOverride;
};

bool isWalkIn(const CustomerBar& bar);
// (name, mobile) of a walk-in sale with at least one of them typed; none otherwise.
std::optional<std::pair<std::string, std::string>> walkInBuyer(const CustomerBar& bar);
// The partner becomes the customer; its price level, name and mobile fill the bar.
void selectCustomer(CustomerBar& bar, const Partner& partner);
// Back to the walk-in customer: no customer, both fields empty; the price level stays.
void backToWalkIn(CustomerBar& bar);
// Code, then mobile and city when not empty, joined by " · ".
std::string customerPickerLabel(const Partner& partner);

inline constexpr std::string_view kSameNamePickerTitle = "يوجد أكثر من بطاقة باسم «{}» — اختر المقصود";
inline constexpr std::string_view kCustomerAdded = "أُضيف العميل «{}» ({}) — في قائمة العملاء وشجرة الحسابات";
inline constexpr std::string_view kCustomerFound = "العميل «{}» مسجَّلٌ من قبل ({}) — اختير";

class CustomerMatcher {
public:
    // The picker shown for several customers of one name: title and the customers; the chosen index or none.
    using Picker = std::function<std::optional<std::size_t>(const std::string& title, const std::vector<Partner>& customers)>;
    CustomerMatcher(PartnerService& partners, Picker picker, int securityLevel = 9);

    // Finds (or, with create, makes) the customer the walk-in fields name; true only when one was created.
    bool resolveTypedCustomer(CustomerBar& bar, bool create = true);
    // Leaving a walk-in field: the match without creating.
    void matchTypedCustomer(CustomerBar& bar) { resolveTypedCustomer(bar, false); }
    // The add-customer button with a typed name or mobile: the toast text; none when the quick add dialog
    // should open instead (a registered customer is chosen, or nothing is typed).
    std::optional<std::string> addCustomerFromEntry(CustomerBar& bar);

private:
    PartnerService& partners_;
    Picker picker_;
    int securityLevel_;
};

}  // namespace tesvar
