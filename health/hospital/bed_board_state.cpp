/*
 * Keeps the beds board and the inpatients list between loads. For both, read() is static or const
 * and leaves the state alone, and apply() stores the result only for the newest ticket, so a slow
 * earlier load cannot overwrite a later one.
 */
#include "health/hospital/bed_board_state.h"

#include "core/dates/dates.h"

namespace tesvar {

BedBoard BedBoardState::read(const HealthContext& context) {
    HospitalService service(context);
    return loadBedsBoard(service);
}

bool BedBoardState::apply(LatestLoad::Ticket ticket, BedBoard board) {
    if (!loads_.isLatest(ticket)) return false;
    board_ = std::move(board);
    return true;
}

BedTap BedBoardState::tap(std::size_t row) const {
    // The row is checked against the board held now, which a load may have replaced since it was
    // drawn.
    if (row >= board_.beds.size()) return BedTap::nothing;
    const Row& bed = board_.beds[row];
    return bedTapAction(bed.text("status"), !bed["admission_id"].isNull(), context_.allowed(kHospitalAdmitRight));
}

std::string BedBoardState::readyQuestion(const Row& bed) { return "السرير " + bed.text("code") + " جاهز؟ يصير شاغراً"; }

void BedBoardState::markReady(const HealthContext& context, std::int64_t bedId) { HospitalService(context).setBedStatus(bedId, "free"); }

InpatientsState::InpatientsState(HealthContext context) : context_(std::move(context)) {
    to_ = context_.today();
    // Counted back from to_, so to_ must be set first: the 31st gives the 1st of the same month.
    from_ = addDaysIso(to_, -30);
}

void InpatientsState::setRange(std::string from, std::string to) {
    from_ = std::move(from);
    to_ = std::move(to);
}

Rows InpatientsState::read(const HealthContext& context, const std::string& status, const std::string& from, const std::string& to) {
    // No dates are passed for those admitted now, so a stay begun before the range is still
    // listed.
    const bool dated = status != "admitted";
    return HospitalService(context).listAdmissions(dated ? std::optional(from) : std::nullopt, status,
                                                   dated ? std::optional(to) : std::nullopt);
}

bool InpatientsState::apply(LatestLoad::Ticket ticket, Rows rows) {
    if (!loads_.isLatest(ticket)) return false;
    rows_ = std::move(rows);
    return true;
}

}  // namespace tesvar
