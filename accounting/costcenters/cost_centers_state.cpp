/*
 * Keeps two editable forms in memory: the card of one cost centre, and the lines that share a
 * document's amount among centres. The card is filled from the centres of the last reload, edited
 * as text, then turned back into a record and written through CostCenterService; a fingerprint of
 * the texts, retaken after each fill and save, shows whether something is unsaved. The split form
 * writes nothing itself: approve() hands its lines to the caller.
 */
#include "accounting/costcenters/cost_centers_state.h"

#include <cmath>
#include <functional>

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"

namespace tesvar {

CostCentersScreenState::CostCentersScreenState(DataGateway* gateway, LedgerContext context)
    : gateway_(gateway), context_(std::move(context)) {}

void CostCentersScreenState::reloadCostCenters() {
    CostCenterService service(gateway_, context_);
    auto centers = service.listCostCenters();
    std::vector<TreeNode> flat;
    for (const auto& c : centers) {
        TreeNode n;
        n.id = c.id.value_or(0);
        n.code = c.code;
        n.name = c.name;
        n.parentId = c.parent_id;
        flat.push_back(std::move(n));
    }
    // The tree goes to nodes_ for display, while centers_ keeps the full records that
    // selectCostCenter() searches, so one reload replaces both.
    nodes_ = buildParentTree(std::move(flat));
    centers_ = std::move(centers);
    loading_ = false;
}

void CostCentersScreenState::selectCostCenter(std::int64_t id) {
    for (const auto& c : centers_) {
        // An empty id never equals a number, so a centre without one can't be picked, though its
        // tree node carries 0. An unknown id leaves the card as it was.
        if (c.id != id) continue;
        selected_ = c;
        codeText = c.code;
        nameText = c.name;
        budgetText = Value(c.budget).toText();
        notesText = c.notes.value_or("");
        movement_ = CostCenterService(gateway_, context_).costCenterMovement(id);
        // Taken after all four texts are set; any earlier, hasUnsavedCard() would report a change
        // on a card just opened.
        filledCard_ = cardFingerprint();
        return;
    }
}

void CostCentersScreenState::newCostCenterCard(bool sub) {
    CostCenter c;
    // Must run before selected_ is replaced, as the parent is the centre now on the card. If that
    // one has no id yet, the new centre gets no parent.
    if (sub && selected_ && selected_->id) c.parent_id = selected_->id;
    selected_ = c;
    codeText.clear();
    nameText.clear();
    notesText.clear();
    budgetText = "0";
    movement_.clear();
    filledCard_ = cardFingerprint();
}

bool CostCentersScreenState::saveCostCenterCard() {
    toast_.reset();
    if (!selected_) return false;
    if (!canEdit()) {
        toast_ = CardToast{std::string(kNoCostCentersEditRight), true};
        return false;
    }
    CostCenter next = *selected_;
    next.code = trimmed(codeText);
    next.name = trimmed(nameText);
    next.budget = toDoubleOrZero(budgetText);
    next.notes = notesText;
    try {
        // Works on the copy, so a failed save leaves selected_ and the typed texts as they were.
        // The id returned is kept, so a second save of a new centre carries it.
        next.id = CostCenterService(gateway_, context_).saveCostCenter(next);
    } catch (const std::exception& e) {
        toast_ = CardToast{std::string("تعذّر الحفظ: ") + e.what(), true};
        return false;
    }
    selected_ = next;
    filledCard_ = cardFingerprint();
    toast_ = CardToast{"تم الحفظ", false};
    reloadCostCenters();
    return true;
}

CostCenterSplitState::CostCenterSplitState(std::vector<CostCenter> centers,
                                           const std::vector<CostCenterSplitLine>& current, double amount)
    : centers_(std::move(centers)), amount_(amount) {
    for (const auto& l : current)
        lines.push_back({l.cost_center_id > 0 ? std::optional<std::int64_t>(l.cost_center_id) : std::nullopt,
                         formatAmount(l.amount)});
    // The form starts with at least one line, the same minimum that canRemoveLine() keeps.
    if (lines.empty()) lines.push_back({});
}

std::string CostCenterSplitState::amountText() const { return "قيمة المستند: " + formatAmount(amount_); }

std::vector<CardChoice> CostCenterSplitState::centerChoices() const {
    std::vector<CardChoice> result;
    for (const auto& c : centers_) result.push_back({c.id, c.code + " · " + c.name});
    return result;
}

void CostCenterSplitState::removeLine(std::size_t index) {
    if (canRemoveLine() && index < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
}

void CostCenterSplitState::restHere(std::size_t index) {
    if (index >= lines.size()) return;
    Halalas others = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != index) others += toHalalas(toDoubleOrZero(lines[i].amountText));
    // For an amount of 100 and other lines of 30 and 45, this line gets 25. Others totalling 120
    // give -20, which approve() leaves out, as it keeps only amounts above 0.
    lines[index].amountText = formatAmount(fromHalalas(toHalalas(amount_) - others));
}

bool CostCenterSplitState::distributeEqually() {
    toast_.reset();
    std::vector<std::int64_t> ids;
    for (const auto& l : lines)
        if (l.centerId) ids.push_back(*l.centerId);
    if (ids.empty()) {
        toast_ = CardToast{"اختر المراكز أولاً ثم وزّع", true};
        return false;
    }
    auto shares = splitEqually(ids, amount_);
    for (auto& l : lines) {
        l.amountText.clear();
        if (!l.centerId) continue;
        // Shares are matched by centre id, not by position: a line without a centre has no share
        // and stays blank.
        for (const auto& s : shares)
            if (s.cost_center_id == *l.centerId) {
                l.amountText = formatAmount(s.amount);
                break;
            }
    }
    return true;
}

double CostCenterSplitState::distributed() const {
    Halalas sum = 0;
    // Each amount is rounded to halalas before it is added, so binary fractions such as 0.1 + 0.2
    // don't build up an error.
    for (const auto& l : lines) sum += toHalalas(toDoubleOrZero(l.amountText));
    return fromHalalas(sum);
}

std::string CostCenterSplitState::distributedText() const { return "الموزَّع: " + formatAmount(distributed()); }

bool CostCenterSplitState::complete() const { return sameAmount(amount_, distributed()); }

std::string CostCenterSplitState::remainderText() const {
    if (complete()) return "✓ مكتمل";
    return "الباقي: " + formatAmount(amount_ - distributed());
}

std::optional<std::vector<CostCenterSplitLine>> CostCenterSplitState::approve() {
    toast_.reset();
    std::vector<CostCenterSplitLine> result;
    for (const auto& l : lines) {
        double v = toDoubleOrZero(l.amountText);
        if (l.centerId && v > 0) result.push_back({*l.centerId, v, std::nullopt});
    }
    // An empty list skips the check and is returned as it is; std::nullopt is kept for a refusal.
    // Lines without a centre or an amount above 0 are already dropped, so they don't count in the
    // total checked.
    if (!result.empty()) {
        if (auto error = validateCostCenterSplit(result, amount_)) {
            toast_ = CardToast{*error, true};
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace tesvar
