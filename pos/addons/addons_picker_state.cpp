/*
 * Builds the picker's answer from taps. The state has two parts: the portion in progress (chosen
 * add-ons, quick notes, typed note, quantity) and the portions set aside. currentChoice turns the
 * first part into a portion, addVariant moves it to the set-aside list and starts afresh, and
 * confirmAnswer returns that list with the portion in progress at its end. Texts and button rules
 * are worked out anew on each call, so the view must read them again after a tap.
 */
#include "pos/addons/addons_picker_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {
// Quantities, not money: portions that add up to the line's quantity this closely have taken all of it.
constexpr double kPortionQtyNoise = 0.0001;
}  // namespace

std::string addonLabelsText(const std::vector<std::string>& labels) {
    std::string s;
    for (const auto& l : labels) s += (s.empty() ? "" : " · ") + l;
    return s;
}

// The quantity is read from the member options_, as the parameter has been moved from by then.
// This relies on options_ being declared before quantity_.
AddonsPickerState::AddonsPickerState(std::vector<AddonGroup> groups, std::string itemName, AddonsPickerOptions options)
    : groups_(std::move(groups)), itemName_(std::move(itemName)), options_(std::move(options)), quantity_(options_.quantity) {
    // Names are stored trimmed, as visibleQuickNotes trims a note before it looks for it here.
    for (const AddonGroup& g : groups_)
        for (const Addon& a : g.addons) addonNames_.insert(std::string(utf8::trim(a.name)));
}

std::string AddonsPickerState::title() const {
    return (options_.withNote ? "إضافات وملاحظة: " : "إضافات: ") + itemName_;
}

// Throws std::out_of_range for a bad index, whereas removePortion ignores one.
std::string AddonsPickerState::portionText(std::size_t index) const {
    const AddonChoice& p = portions_.at(index);
    return formatNumberTrimmed(p.qty) + " × " + (p.labels.empty() ? std::string("بدون إضافات") : addonLabelsText(p.labels));
}

void AddonsPickerState::removePortion(std::size_t index) {
    if (index < portions_.size()) portions_.erase(portions_.begin() + static_cast<std::ptrdiff_t>(index));
}

void AddonsPickerState::decreaseQuantity() { quantity_ = quantity_ > 1 ? quantity_ - 1 : 1; }

// Counts only the portions set aside, not the quantity being chosen: a total of 3 with one portion
// of 1 set aside gives 2, whatever the quantity row shows.
std::optional<double> AddonsPickerState::remainingQuantity() const {
    if (!options_.totalQuantity) return std::nullopt;
    double used = 0;
    for (const AddonChoice& p : portions_) used += p.qty;
    return *options_.totalQuantity - used;
}

bool AddonsPickerState::canIncreaseQuantity() const {
    const auto rest = remainingQuantity();
    // With 2 left, going from 1 to 2 is allowed and from 2 to 3 is not. The small margin keeps
    // rounding in the sum from blocking the last step.
    return !rest || !(quantity_ + 1 > *rest + kPortionQtyNoise);
}

void AddonsPickerState::increaseQuantity() {
    if (canIncreaseQuantity()) quantity_ += 1;
}

std::string AddonsPickerState::remainingText() const {
    const auto rest = remainingQuantity();
    return rest ? "من " + formatNumberTrimmed(*rest) : std::string();
}

bool AddonsPickerState::allChipShown() const {
    const auto rest = remainingQuantity();
    return rest && *rest > 1 + kPortionQtyNoise;
}

bool AddonsPickerState::allChipSelected() const {
    const auto rest = remainingQuantity();
    return rest && std::fabs(quantity_ - *rest) < kPortionQtyNoise;
}

void AddonsPickerState::takeAll() {
    if (const auto rest = remainingQuantity()) quantity_ = *rest;
}

// Taken from currentChoice, so the price shown is the one the answer will carry.
double AddonsPickerState::extraPrice() const { return currentChoice().extraPrice; }

std::string AddonsPickerState::extraPriceText() const {
    const double extra = extraPrice();
    return extra > 0 ? "+" + formatAmount(extra) + " للوحدة" : std::string();
}

// One modifier holds at a time, and tapping it again clears it. Quick notes chosen earlier keep
// the text they were given.
void AddonsPickerState::tapModifier(const std::string& word) { modifier_ = modifier_ == word ? std::string() : word; }

bool AddonsPickerState::quickNoteChosen(const std::string& quickNote) const {
    return std::any_of(quickChoices_.begin(), quickChoices_.end(), [&](const auto& c) { return c.first == quickNote; });
}

// A chosen note stays in the list even after the modifier is cleared, so it can still be tapped
// off.
std::vector<std::string> AddonsPickerState::visibleQuickNotes() const {
    std::vector<std::string> shown;
    for (const auto& q : options_.quickNotes) {
        // A note that names an add-on would only repeat the add-on chip, until a modifier makes it "بدون جبنة".
        if (addonNames_.count(std::string(utf8::trim(q))) && modifier_.empty() && !quickNoteChosen(q)) continue;
        shown.push_back(q);
    }
    return shown;
}

std::string AddonsPickerState::quickNoteText(const std::string& quickNote) const {
    for (const auto& c : quickChoices_)
        if (c.first == quickNote) return c.second;
    return quickNote;
}

// The first tap adds the note, a second under the same modifier removes it, and one under another
// modifier rewrites it in place. So "بصل" under "بدون" gives "بدون بصل", and a tap under "زيادة"
// turns that into "زيادة بصل". Only "على جنب" follows the note.
void AddonsPickerState::tapQuickNote(const std::string& quickNote) {
    std::string composed;
    if (modifier_.empty()) composed = quickNote;
    else if (modifier_ == "على جنب") composed = quickNote + " " + modifier_;
    else composed = modifier_ + " " + quickNote;
    for (auto it = quickChoices_.begin(); it != quickChoices_.end(); ++it) {
        if (it->first != quickNote) continue;
        if (it->second == composed) quickChoices_.erase(it);
        else it->second = composed;
        // A note is in the list at most once, so the search ends here. It must also end because
        // erasing makes the iterator invalid.
        return;
    }
    quickChoices_.emplace_back(quickNote, composed);
}

std::string AddonsPickerState::groupHeading(const AddonGroup& group) const {
    return group.name + (group.isMulti ? "  — يمكن اختيار أكثر من إضافة" : "  — اختيار واحد");
}

std::string AddonsPickerState::addonChipText(const Addon& addon) {
    if (addon.price == 0) return addon.name;
    return addon.name + " (" + formatAmount(addon.price) + ")";
}

bool AddonsPickerState::isChosen(std::int64_t groupId, std::int64_t addonId) const {
    const auto it = selection_.find(groupId);
    return it != selection_.end() && it->second.count(addonId);
}

void AddonsPickerState::tapAddon(std::int64_t groupId, std::int64_t addonId) {
    const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const AddonGroup& g) { return g.id == groupId; });
    if (group == groups_.end()) return;
    // This may leave an empty set behind, which is why missingRequiredGroups tests for an empty
    // set as well as for no entry.
    auto& chosen = selection_[groupId];
    if (chosen.count(addonId)) {
        chosen.erase(addonId);
        return;
    }
    // In a group with a single choice the new add-on replaces the old one. Tapping the chosen one
    // takes the branch above instead and leaves the group without a choice.
    if (!group->isMulti) chosen.clear();
    chosen.insert(addonId);
}

std::vector<std::string> AddonsPickerState::missingRequiredGroups() const {
    std::vector<std::string> names;
    for (const AddonGroup& g : groups_) {
        if (!g.isRequired) continue;
        const auto it = selection_.find(g.id);
        if (it == selection_.end() || it->second.empty()) names.push_back(g.name);
    }
    return names;
}

std::string AddonsPickerState::missingText() const {
    const auto names = missingRequiredGroups();
    if (names.empty()) return {};
    std::string s = "اختر من: ";
    for (std::size_t i = 0; i < names.size(); ++i) s += (i ? "، " : "") + names[i];
    return s;
}

bool AddonsPickerState::canAddVariant() const {
    if (!missingRequiredGroups().empty()) return false;
    const auto rest = remainingQuantity();
    // Something must remain for the next portion: of a total of 3, a quantity of 2 may be set
    // aside but 3 may not.
    return !rest || *rest > quantity_ + kPortionQtyNoise;
}

// Walks the groups and not the selection, so the labels follow the order of the groups however
// they were tapped. The extra price is per unit and is not multiplied by the quantity.
AddonChoice AddonsPickerState::currentChoice() const {
    AddonChoice c;
    for (const AddonGroup& g : groups_) {
        for (const Addon& a : g.addons) {
            if (!isChosen(g.id, a.id)) continue;
            c.labels.push_back(a.name);
            c.extraPrice += a.price;
        }
    }
    for (const auto& q : quickChoices_) c.labels.push_back(q.second);
    const std::string typed(utf8::trim(note_));
    if (!typed.empty()) c.labels.push_back(typed);
    c.qty = quantity_;
    return c;
}

void AddonsPickerState::addVariant() {
    if (!canAddVariant()) return;
    portions_.push_back(currentChoice());
    selection_.clear();
    quickChoices_.clear();
    modifier_.clear();
    note_.clear();
    // Asked after the portion was added, so that it counts. Of a total of 2.5, setting 2 aside
    // leaves 0.5, and the next portion starts at 0.5 instead of 1.
    const auto rest = remainingQuantity();
    quantity_ = rest && *rest < 1 ? *rest : 1;
}

// Leaves out the add-ons and notes of the portion in progress but keeps its quantity and the
// portions set aside. The state itself does not change.
std::vector<AddonChoice> AddonsPickerState::withoutAddonsAnswer() const {
    std::vector<AddonChoice> answer = portions_;
    answer.push_back({{}, 0, quantity_});
    return answer;
}

// Does not test the required groups itself; canConfirm holds that rule, and the caller asks it
// first.
std::vector<AddonChoice> AddonsPickerState::confirmAnswer() const {
    std::vector<AddonChoice> answer = portions_;
    answer.push_back(currentChoice());
    return answer;
}

std::string lineAddonsButtonCaption(bool hasOptionalGroups) { return hasOptionalGroups ? "إضافات" : "ملاحظة"; }

}  // namespace tesvar
