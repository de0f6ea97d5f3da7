#pragma once
// The add-ons picker without its window: the cashier or the waiter chooses the add-ons of an item, quick
// kitchen notes under a modifier ("بدون بصل", "صوص على جنب"), a free note, and the quantity that carries them.
// One answer may hold several portions of the same item, each with its own add-ons, so two portions with a
// sauce and one without become separate lines. The picker only answers; its callers make the lines.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pos/addons/addon_service.h"

namespace tesvar {

// One portion of the answer.
struct AddonChoice {
    // The chosen add-ons' names (group order, then add-on order), the chosen quick notes (in the order they
    // were chosen), then the typed note, trimmed, when there is one.
    std::vector<std::string> labels;
    double extraPrice = 0;  // the chosen add-ons' prices, per unit
    double qty = 1;
    bool operator==(const AddonChoice&) const = default;
};

// The labels joined with " · ", the form an order line's note takes.
std::string addonLabelsText(const std::vector<std::string>& labels);

struct AddonsPickerOptions {
    double quantity = 1;
    bool withNote = false;
    std::vector<std::string> quickNotes;
    std::optional<double> totalQuantity;  // the quantity the portions share; none: no limit
};

inline constexpr const char* kAddonModifiers[] = {"بدون", "زيادة", "قليل", "على جنب"};

class AddonsPickerState {
public:
    AddonsPickerState(std::vector<AddonGroup> groups, std::string itemName, AddonsPickerOptions options = {});

    const std::vector<AddonGroup>& groups() const { return groups_; }
    const AddonsPickerOptions& options() const { return options_; }
    std::string title() const;

    // Portions set aside with "متغيّر آخر".
    const std::vector<AddonChoice>& portions() const { return portions_; }
    std::string portionText(std::size_t index) const;
    void removePortion(std::size_t index);

    // The quantity row.
    double quantity() const { return quantity_; }
    void decreaseQuantity();
    bool canIncreaseQuantity() const;
    void increaseQuantity();
    std::optional<double> remainingQuantity() const;  // none without a total
    std::string remainingText() const;                // "من 2"; empty without a total
    bool allChipShown() const;
    bool allChipSelected() const;
    void takeAll();
    double extraPrice() const;
    std::string extraPriceText() const;  // "+5.00 للوحدة"; empty when there is no extra

    // The note and the quick notes.
    const std::string& note() const { return note_; }
    void setNote(std::string text) { note_ = std::move(text); }
    const std::string& modifier() const { return modifier_; }
    void tapModifier(const std::string& word);
    std::vector<std::string> visibleQuickNotes() const;
    std::string quickNoteText(const std::string& quickNote) const;  // its chosen text, else the note
    bool quickNoteChosen(const std::string& quickNote) const;
    void tapQuickNote(const std::string& quickNote);
    bool quickNotesShown() const { return options_.withNote && !options_.quickNotes.empty(); }

    // The groups.
    std::string groupHeading(const AddonGroup& group) const;  // the name and the choice rule
    static std::string addonChipText(const Addon& addon);
    bool isChosen(std::int64_t groupId, std::int64_t addonId) const;
    void tapAddon(std::int64_t groupId, std::int64_t addonId);

    // The bottom bar.
    std::vector<std::string> missingRequiredGroups() const;
    std::string missingText() const;  // "اختر من: …"; empty when nothing is missing
    bool noAddonsShown() const { return !options_.totalQuantity; }
    bool canAddVariant() const;
    void addVariant();
    bool canConfirm() const { return missingRequiredGroups().empty(); }
    AddonChoice currentChoice() const;
    // The answers of the two closing buttons.
    std::vector<AddonChoice> withoutAddonsAnswer() const;
    std::vector<AddonChoice> confirmAnswer() const;

private:
    std::vector<AddonGroup> groups_;
    std::string itemName_;
    AddonsPickerOptions options_;
    std::map<std::int64_t, std::set<std::int64_t>> selection_;
    std::vector<AddonChoice> portions_;
    double quantity_ = 1;
    std::string note_;
    std::string modifier_;
    std::vector<std::pair<std::string, std::string>> quickChoices_;  // quick note → its chosen text, in order
    std::set<std::string> addonNames_;
};

// The caption of a restaurant line's add-ons button: "إضافات" when the item has an add-on group that is not
// required, else "ملاحظة".
std::string lineAddonsButtonCaption(bool hasOptionalGroups);
inline constexpr const char* kLineAddonsTooltip = "إضافات وملاحظة";

}  // namespace tesvar
