#pragma once
// The four insurance master records: the payer (an insurer or a claims management company), its policies,
// the coverage classes of a policy (the benefit rules the coverage split applies) and the patient's coverage
// card. Rows reach the records through the loose converters: a missing or mistyped cell never fails, it
// takes the field's default.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"

namespace tesvar {

// The rights of the insurance checks a desk asks for, shared by the visits and the NPHIES gateways.
inline constexpr std::string_view kEligibilityRight = "ins.eligibility";
inline constexpr std::string_view kPriorAuthRight = "ins.prior_auth";

struct Payer {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> englishName;
    std::string kind = "insurer";  // "insurer" or "tpa"
    std::optional<std::string> nphiesId;
    std::optional<std::int64_t> parentPayerId;  // for a TPA: the insurer whose claims it handles
    std::optional<std::int64_t> partnerId;      // the customer partner whose account carries what it owes
    std::string gateway = "manual";             // "manual", "nphies" or "intermediary"
    bool isActive = true;
    bool operator==(const Payer&) const = default;
};

struct InsurancePolicy {
    std::optional<std::int64_t> id;
    std::int64_t payerId = 0;
    std::string policyNo;
    std::string name;
    std::optional<std::string> holderName;
    std::optional<std::string> startDate, endDate;  // "yyyy-MM-dd"
    bool isActive = true;
    bool operator==(const InsurancePolicy&) const = default;
};

using CategorySet = std::set<std::string, std::less<>>;

struct PolicyClass {
    explicit PolicyClass(std::int64_t policy = 0) : policyId(policy) {}
    std::optional<std::int64_t> id;
    std::int64_t policyId = 0;
    std::string name;
    double copayPct = 0;     // the patient's share of each covered line, in percent
    double copayMax = 0;     // the most co-pay on one bill; 0: no cap
    double annualLimit = 0;  // the most the payer pays for one coverage in a calendar year; 0: no limit
    double authOver = 0;     // a line above this amount needs a prior authorisation; 0: no threshold
    CategorySet excludedCategories;
    CategorySet authCategories;
    bool operator==(const PolicyClass&) const = default;
};

struct PatientCoverage {
    std::optional<std::int64_t> id;
    std::int64_t patientId = 0;
    std::int64_t payerId = 0;
    std::optional<std::int64_t> policyId;
    std::optional<std::int64_t> classId;
    std::string memberNo;
    std::string relation = "self";  // "self", "spouse", "child", "parent" or "other"
    std::optional<std::string> subscriberName, subscriberIdNo;
    std::optional<std::string> startDate, expiryDate;  // "yyyy-MM-dd"
    bool isPrimary = false;
    bool isActive = false;
    std::string payerName;                 // joined from payers
    std::optional<std::string> className;  // joined from policy_classes
    std::optional<std::string> policyNo;   // joined from insurance_policies
    bool operator==(const PatientCoverage&) const = default;
};

Payer payerFromRow(const Row& row);
InsurancePolicy insurancePolicyFromRow(const Row& row);
PolicyClass policyClassFromRow(const Row& row);
PatientCoverage patientCoverageFromRow(const Row& row);

// The text split at every comma, each piece trimmed, empty pieces dropped; none counts as empty.
CategorySet parseCategoryList(const std::optional<std::string>& text);
// The set's keys joined with "," (no blanks), in key order.
std::string joinCategoryList(const CategorySet& categories);

// Whether the coverage may be used on the date ("yyyy-MM-dd"): active, and the date within its start and
// expiry dates, both inclusive, where an empty bound does not limit. Dates compare as texts.
bool isCoverageValidOn(const PatientCoverage& coverage, std::string_view date);

// The names under which the kinds, gateways and service categories are shown.
std::string payerKindName(std::string_view kind);  // the payer dialog's drop-down
std::string payerKindTag(std::string_view kind);   // the payers list
std::string payerGatewayLabel(std::string_view gateway);
// The service categories in their order, each key with its label.
struct ServiceCategory {
    std::string_view key;
    std::string_view label;
};
const std::vector<ServiceCategory>& serviceCategoryLabels();
std::string serviceCategoryLabel(std::string_view key);

}  // namespace tesvar
