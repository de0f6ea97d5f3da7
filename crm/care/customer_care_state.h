#pragma once
// What the customer-care desk reads in one load, on a worker (after escalating the complaints that ran late),
// and the actions of its complaint rows and loyalty tab, so that the desk's view holds no stores.

#include <cstdint>
#include <optional>
#include <string>

#include "crm/loyalty/loyalty_programme.h"
#include "crm/store/care_stores.h"
#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct CustomerCareData {
    FeedbackFigures figures;
    Rows ratings, awaiting, complaints, balances, moves;
};

// The desk's three tabs for the period from..to, the complaints of the filter and the loyalty balances of the
// search text.
CustomerCareData loadCustomerCare(const CrmContext& context, const std::string& from, const std::string& to, const std::string& filter,
                                  const std::string& search);

// The complaint row actions and the loyalty earning run, on a worker over a copy of the context; the desk
// tests the rights again.
class CustomerCareActions {
public:
    static void assignComplaint(const CrmContext& context, std::int64_t id, std::optional<std::int64_t> assignee);
    static void startComplaint(const CrmContext& context, std::int64_t id);
    static void escalateComplaint(const CrmContext& context, std::int64_t id);
    static void reopenComplaint(const CrmContext& context, std::int64_t id);
    static LoyaltyEarning runLoyaltyEarning(const CrmContext& context);
};

}  // namespace tesvar
