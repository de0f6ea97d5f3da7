#pragma once
// Cost centres: a second, tree-shaped classification of journal lines beside the accounts, and the
// distribution of a document's net amount over several centres. Centres are never deleted.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account_service.h"
#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

class DataGateway;

struct CostCenter {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::int64_t> parent_id;
    double budget = 0;
    std::optional<std::string> notes;
};

CostCenter costCenterFromRow(const Row& row);
// The columns a save writes, in this order: code, name, parent_id, budget, notes (never id or is_active).
ValueMap costCenterToRow(const CostCenter& center);

// The movement of one centre on one account.
struct CostCenterMovement {
    std::string code;
    std::string name;
    double debit = 0;
    double credit = 0;
};

class CostCenterService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    CostCenterService(DataGateway* gateway, LedgerContext context = {});
    // Every centre ordered by code; with allowedOnly only the user's allowed centres when the user is
    // restricted. Inactive centres are included.
    std::vector<CostCenter> listCostCenters(bool allowedOnly = true);
    // The allowed centres as a tree; a centre whose parent is not listed is a root.
    std::vector<TreeNode> costCenterTree();
    // Insert (no id or 0) or update; gives the id. Needs accounts.edit: refused with
    // "لا تملك صلاحية تعديل مراكز الكلفة" (ValidationError).
    std::int64_t saveCostCenter(const CostCenter& center);
    // Lines that name exactly this centre, per account, ordered by account code.
    std::vector<CostCenterMovement> costCenterMovement(std::int64_t centerId);
    // The centre may be used by the user (always true when unrestricted).
    bool isCostCenterAllowed(std::int64_t centerId) const;

private:
    DataGateway* gateway_;
    LedgerContext context_;
};

inline constexpr std::string_view kNoCostCentersEditRight = "لا تملك صلاحية تعديل مراكز الكلفة";

// One part of a document's net amount given to a centre.
struct CostCenterSplitLine {
    std::int64_t cost_center_id = 0;  // 0 or less: no centre
    double amount = 0;
    std::optional<std::string> note;
    CostCenterSplitLine withAmount(double newAmount) const { return {cost_center_id, newAmount, note}; }
};

// None when acceptable, else the refusal text. An empty list is always acceptable; the lines, each rounded to
// the halala as it posts, must add up to the amount's halalas (40.004 is 40.00, 40.005 is 40.01).
std::optional<std::string> validateCostCenterSplit(const std::vector<CostCenterSplitLine>& lines, double amount);
// The amount over the ids in whole hundredths; the first line takes what rounding down leaves.
std::vector<CostCenterSplitLine> splitEqually(const std::vector<std::int64_t>& ids, double amount);

// The stored distribution of an invoice in doc_cost_centers (doc_type "invoice").
class DocumentCostSplitService {
public:
    explicit DocumentCostSplitService(DataGateway* gateway);
    std::vector<CostCenterSplitLine> loadDocumentCostSplit(std::int64_t docId);
    // Validates against the amount (DbException with the refusal text), then replaces the document's rows
    // in one transaction; called inside a running document save it joins that transaction.
    void saveDocumentCostSplit(std::int64_t docId, const std::vector<CostCenterSplitLine>& lines, double amount);
    // The document save and its distribution together: the distribution is checked against the
    // document's new net total before anything is written, then saveDocument runs and the distribution is
    // written inside the same transaction. A failure of either leaves the file as it was. Gives the id
    // saveDocument returned. `onRetry` puts back what a run of saveDocument changed in the caller's hands
    // (the document's id and number), so that the save may run again on fresh data: with it, a gateway that
    // checks its saves on the server sends the document and its distribution as one checked commit.
    std::int64_t saveDocumentWithCostSplit(const std::vector<CostCenterSplitLine>& lines, double newNetTotal,
                                           const std::function<std::int64_t()>& saveDocument,
                                           const std::function<void()>& onRetry = {});

private:
    DataGateway* gateway_;
};

}  // namespace tesvar
