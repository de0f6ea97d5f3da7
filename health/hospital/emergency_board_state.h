#pragma once
// The emergency board's state: the visits shown (those present, or the whole day), the rule that only the
// newest load shows, what each card offers by its status, the status chip's colour, the questions asked
// before a patient leaves, and the board's writes. Plain C++: the screen draws it and runs its actions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/hospital/hospital_service.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class EmergencyBoardState {
public:
    explicit EmergencyBoardState(HealthContext context) : context_(std::move(context)) {}
    const HealthContext& context() const { return context_; }

    bool presentOnly() const { return presentOnly_; }
    void setPresentOnly(bool present) { presentOnly_ = present; }
    // A load takes a ticket; its rows are applied only while it is the newest (false otherwise).
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    // The visits of the board; worker side, on a copy.
    Rows read() const;
    bool isLatestLoad(LatestLoad::Ticket ticket) const { return loads_.isLatest(ticket); }
    bool apply(LatestLoad::Ticket ticket, Rows rows);
    const Rows& rows() const { return rows_; }

    // A waiting patient can start treatment; a waiting or treated one can be admitted, discharged or marked
    // as gone without treatment.
    static bool mayStart(std::string_view status) { return status == "waiting"; }
    static bool mayEnd(std::string_view status) { return status == "waiting" || status == "in_treatment"; }
    bool mayAdmit() const;
    // The status chip's colour (ARGB): "in_treatment" as any visit in progress.
    static std::uint32_t statusChipColor(std::string_view status);
    // "خروج <name> من الطوارئ؟" and "غادر <name> دون علاج؟".
    static std::string dischargeQuestion(const Row& row);
    static std::string leftQuestion(const Row& row);

    // The writes, worker side.
    void setStatus(std::int64_t erVisitId, const std::string& status) const;
    void setTriage(std::int64_t erVisitId, int level) const;
    std::int64_t registerArrival(const ErArrival& arrival) const;
    // The patient's cards valid today, for the arrival dialog.
    std::vector<PatientCoverage> coveragesToday(std::int64_t patientId) const;

private:
    HealthContext context_;
    bool presentOnly_ = true;
    Rows rows_;
    LatestLoad loads_;
};

}  // namespace tesvar
