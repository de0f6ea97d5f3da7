#pragma once
// What the dispense dialog decides before and around "صرف", without widgets: which quote answer is still
// current (a generation number: an answer to an older computation is dropped), which lines the pharmacist
// must still confirm (an item matched by name only is a suggestion), the over-dispense question, and the
// request handed to the posting (only the packs of items still on a line go with it).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "health/pharmacy/dispense_lines.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/wasfaty_records.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class SettingsStore;

// The dialog's lines, reading through the context's pharmacy service and track-and-trace store.
DispenseLinesState dispenseLinesFor(const HealthContext& context);

class DispenseDialogState {
public:
    explicit DispenseDialogState(DispenseLinesState& lines) : lines_(lines) {}

    // A new computation starts; its number.
    LatestLoad::Ticket beginQuote() { return loads_.begin(); }
    // Keeps the answer when it belongs to the latest computation; false (and nothing kept) for a stale one.
    bool acceptQuote(LatestLoad::Ticket generation, DispenseQuote quote);
    const std::optional<DispenseQuote>& quote() const { return quote_; }

    // Line index matched by name only: shown "مقترح" until confirmed (or given another item).
    void markSuggested(std::size_t index);
    void confirmSuggestion(std::size_t index);
    bool isSuggested(std::size_t index) const;

    // Why "صرف" may not run yet, or none.
    std::optional<std::string> dispenseBlock() const;
    // The question asked first when a line is above what its prescription has left (RX) or prescribed
    // (Wasfaty), or none.
    std::optional<std::string> overDispenseQuestion() const;

    // The request of the current lines: packs of an item no line carries any more are dropped.
    PharmacyDispenseRequest dispenseRequest(double paidNow) const;

    // The lines of a clinic prescription still to dispense, each with what is left of it; a line without an
    // item takes the first stock drug of its name, as a suggestion.
    void loadPrescription(const HealthContext& context, std::int64_t prescriptionId);
    // The lines of a Wasfaty prescription (drug · dose · code), each with the item its code or name found (one
    // found by name only is a suggestion). The partner of the account the link bills, when it bills one.
    std::optional<std::int64_t> loadWasfaty(const HealthContext& context, const WasfatyPrescription& prescription,
                                            const WasfatySettings& settings, SettingsStore* store);
    // The stock drugs matching a text, for the item picker and the search field.
    static std::vector<StockDrug> findStockDrugs(const HealthContext& context, const std::string& text);

private:
    DispenseLinesState& lines_;
    LatestLoad loads_;
    std::optional<DispenseQuote> quote_;
    std::vector<std::size_t> suggested_;
};

}  // namespace tesvar
