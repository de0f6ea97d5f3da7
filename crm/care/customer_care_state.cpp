/*
 * Collects everything the customer-care screen shows into one CustomerCareData, and passes its row
 * actions on. Each action builds a short-lived ComplaintDesk or LoyaltyProgramme from the given
 * context, so nothing is shared between two runs, and what those throw reaches the caller.
 */
#include "crm/care/customer_care_state.h"

#include "crm/care/care_lists.h"
#include "crm/care/complaint_desk.h"
#include "crm/store/recall_loyalty_stores.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

CustomerCareData loadCustomerCare(const CrmContext& context, const std::string& from, const std::string& to, const std::string& filter,
                                  const std::string& search) {
    // The escalation must stay ahead of the queries below; after them, the lists would still show
    // the statuses from before it.
    DataGateway& db = context.db();
    // Opening or refreshing the desk first escalates what has run late.
    ComplaintStore(context).overdueComplaints();
    CustomerCareData d;
    d.figures = feedbackFigures(db, from, to);
    d.ratings = listCareFeedback(db, from, to);
    // Today's visits, whatever period is chosen. The balances further down ignore the period too
    // and follow only the search text.
    d.awaiting = listVisitsAwaitingFeedback(db, context.today());
    d.complaints = listCareComplaints(db, filter, context.nowIso(), from, to);
    CrmLoyaltyStore loyalty(context);
    d.balances = loyalty.listLoyaltyBalances(search);
    d.moves = loyalty.listLoyaltyMoves(from, to);
    return d;
}

void CustomerCareActions::assignComplaint(const CrmContext& context, std::int64_t id, std::optional<std::int64_t> assignee) {
    ComplaintDesk(context).assignComplaint(id, assignee);
}

void CustomerCareActions::startComplaint(const CrmContext& context, std::int64_t id) { ComplaintDesk(context).startComplaint(id); }

void CustomerCareActions::escalateComplaint(const CrmContext& context, std::int64_t id) { ComplaintDesk(context).escalateComplaint(id); }

void CustomerCareActions::reopenComplaint(const CrmContext& context, std::int64_t id) { ComplaintDesk(context).reopenComplaint(id); }

LoyaltyEarning CustomerCareActions::runLoyaltyEarning(const CrmContext& context) { return LoyaltyProgramme(context).runLoyaltyEarning(); }

}  // namespace tesvar
