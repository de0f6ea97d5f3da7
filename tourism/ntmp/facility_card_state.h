#pragma once
// The state of the facility card dialog, without any window: the active branches, the cards, the chosen
// branch with its card, the three texts (the secret never pre-filled), the note of a card bound to another
// device and the red error line. The view draws what this says and forwards input.
//
// A save either writes the whole card with its sibling copies (one transaction) or nothing; its error is
// shown in the red line and the dialog stays open.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class NtmpClient;

inline constexpr const char* kFacilityIdRequired = "معرّف المنشأة مطلوب";

class FacilityCardState {
public:
    FacilityCardState(NtmpClient& client, std::optional<Row> card);

    // Active branches in code order and every card; nothing else changes.
    void load();

    bool showsBranchField() const { return !branches_.empty(); }
    // (0, "المنشأة كلها") first, then (id, "code — name") per active branch.
    std::vector<std::pair<std::int64_t, std::string>> branchOptions() const;
    std::int64_t selectedBranch() const { return selectedBranch_; }
    void chooseBranch(std::optional<std::int64_t> branchId);

    const std::optional<Row>& currentCard() const { return currentCard_; }
    const std::string& licenceText() const { return licence_; }
    const std::string& facilityIdText() const { return facilityId_; }
    const std::string& secretText() const { return secret_; }
    void setLicenceText(std::string text) { licence_ = std::move(text); }
    void setFacilityIdText(std::string text) { facilityId_ = std::move(text); }
    void setSecretText(std::string text) { secret_ = std::move(text); }

    // "— محفوظ —" over a stored card, "facilitySecret" otherwise.
    std::string secretHint() const;
    // The device code a card is bound to when that is not this device; the view shows the red note with it.
    std::optional<std::string> foreignDevice() const;
    const std::optional<std::string>& errorText() const { return error_; }

    // Checks the id after cleaning (so an id of invisible characters is refused), then saves. True when
    // saved; false with the error text set otherwise (nothing written).
    bool save();

private:
    NtmpClient* client_;
    Rows branches_;
    Rows cards_;
    std::int64_t selectedBranch_ = 0;
    std::optional<Row> currentCard_;
    std::string licence_;
    std::string facilityId_;
    std::string secret_;
    std::optional<std::string> error_;
};

}  // namespace tesvar
