#pragma once
// The cost centres screen and the distribution dialog of a document, as plain state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/costcenters/cost_center.h"
#include "accounting/ledger/account_card_state.h"

namespace tesvar {

class DataGateway;

class CostCentersScreenState {
public:
    CostCentersScreenState(DataGateway* gateway, LedgerContext context);

    // Opening needs costcenters.view.
    bool canView() const { return context_.allowed("costcenters.view"); }
    // Adding and changing a centre needs accounts.edit (the screen is read-only without it).
    bool canEdit() const { return context_.allowed("accounts.edit"); }

    void reloadCostCenters();
    bool loading() const { return loading_; }
    const std::vector<TreeNode>& nodes() const { return nodes_; }
    std::string emptyText() const { return nodes_.empty() ? "لا توجد مراكز كلفة — أضف مركزاً" : ""; }

    void selectCostCenter(std::int64_t id);
    void newCostCenterCard(bool sub);
    const std::optional<CostCenter>& selected() const { return selected_; }
    std::string codeText, nameText, budgetText = "0", notesText;

    bool canAddMain() const { return canEdit(); }
    bool canAddSub() const { return canEdit() && selected_ && selected_->id && *selected_->id > 0; }
    bool canSave() const { return canEdit() && selected_.has_value(); }
    bool saveCostCenterCard();
    // Whether the card holds a change not saved: its texts differ from what it showed when the centre was
    // picked, started or saved.
    bool hasUnsavedCard() const { return selected_ && canEdit() && cardFingerprint() != filledCard_; }

    const std::vector<CostCenterMovement>& movement() const { return movement_; }
    std::string movementEmptyText() const { return movement_.empty() ? "لا توجد حركة على هذا المركز" : ""; }
    const std::optional<CardToast>& toast() const { return toast_; }

private:
    std::string cardFingerprint() const { return codeText + '\n' + nameText + '\n' + budgetText + '\n' + notesText; }
    std::string filledCard_;
    DataGateway* gateway_;
    LedgerContext context_;
    bool loading_ = true;
    std::vector<TreeNode> nodes_;
    std::vector<CostCenter> centers_;
    std::optional<CostCenter> selected_;
    std::vector<CostCenterMovement> movement_;
    std::optional<CardToast> toast_;
};

class CostCenterSplitState {
public:
    struct Line {
        std::optional<std::int64_t> centerId;
        std::string amountText;
    };

    CostCenterSplitState(std::vector<CostCenter> centers, const std::vector<CostCenterSplitLine>& current, double amount);

    std::string amountText() const;  // "قيمة المستند: " + amount
    std::vector<CardChoice> centerChoices() const;
    std::vector<Line> lines;

    void addLine() { lines.push_back({}); }
    bool canRemoveLine() const { return lines.size() > 1; }
    void removeLine(std::size_t index);
    void restHere(std::size_t index);
    // False with the toast "اختر المراكز أولاً ثم وزّع" when no line has a centre.
    bool distributeEqually();

    double distributed() const;
    std::string distributedText() const;  // "الموزَّع: " + sum
    bool complete() const;
    std::string remainderText() const;  // "الباقي: …" or "✓ مكتمل"

    // The approved list, or none (stays open) with the refusal toast.
    std::optional<std::vector<CostCenterSplitLine>> approve();
    const std::optional<CardToast>& toast() const { return toast_; }

private:
    std::vector<CostCenter> centers_;
    double amount_;
    std::optional<CardToast> toast_;
};

}  // namespace tesvar
