/*
 * Holds what the facility card dialog shows and edits, and hands it to the client on save. load()
 * fills the branch and card lists, chooseBranch() looks for a card in those lists and copies its
 * texts into the edit fields, and save() sends the edited texts for the selected branch. load()
 * has to run before chooseBranch() can find a card.
 */
#include "tourism/ntmp/facility_card_state.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

// Only the address of the client is kept, so the client must outlive this state.
FacilityCardState::FacilityCardState(NtmpClient& client, std::optional<Row> card)
    : client_(&client), currentCard_(std::move(card)) {
    if (currentCard_) {
        selectedBranch_ = currentCard_->integer("branch_id");
        licence_ = currentCard_->text("license_no");
        facilityId_ = currentCard_->text("facility_id");
    }
}

void FacilityCardState::load() {
    branches_ = client_->gateway().query("SELECT id, code, name FROM branches WHERE is_active = 1 ORDER BY code");
    cards_ = client_->listNtmpFacilities();
}

std::vector<std::pair<std::int64_t, std::string>> FacilityCardState::branchOptions() const {
    std::vector<std::pair<std::int64_t, std::string>> options{{0, "المنشأة كلها"}};
    for (const Row& b : branches_) options.emplace_back(b.integer("id"), b.text("code") + " — " + b.text("name"));
    return options;
}

void FacilityCardState::chooseBranch(std::optional<std::int64_t> branchId) {
    // No value means 0, the same id as the whole-facility option.
    selectedBranch_ = branchId.value_or(0);
    currentCard_.reset();
    for (const Row& card : cards_) {
        // The first match wins; without one, the licence and id texts stay as they were.
        if (card.integer("branch_id") != selectedBranch_) continue;
        currentCard_ = card;
        licence_ = card.text("license_no");
        facilityId_ = card.text("facility_id");
        break;
    }
    // A secret typed for the previous branch must not be saved with this one.
    secret_.clear();
    error_.reset();
}

std::string FacilityCardState::secretHint() const { return currentCard_ ? "— محفوظ —" : "facilitySecret"; }

std::optional<std::string> FacilityCardState::foreignDevice() const {
    if (!currentCard_) return std::nullopt;
    const std::string device = currentCard_->text("device_id");
    const std::string mine = client_->deviceCode();
    // A missing code on either side proves nothing, so it raises no note.
    if (device.empty() || mine.empty() || device == mine) return std::nullopt;
    return device;
}

bool FacilityCardState::save() {
    // The check looks at what would be stored: an id of spaces or invisible marks would save an unusable card.
    if (cleanNtmpText(facilityId_).empty()) {
        error_ = kFacilityIdRequired;
        return false;
    }
    try {
        client_->saveFacilityCard(selectedBranch_, std::string(utf8::trim(facilityId_)), std::string(utf8::trim(secret_)),
                                  std::string(utf8::trim(licence_)));
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
    error_.reset();
    return true;
}

}  // namespace tesvar
