#pragma once
// The beds board's and the inpatients list's states: what each shows, the rule that only the newest load
// shows, what a tap on a bed does, and the list's status and dates. Plain C++: the screens draw them.

#include <cstdint>
#include <string>
#include <string_view>

#include "health/hospital/hospital_records.h"
#include "health/hospital/hospital_service.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class BedBoardState {
public:
    explicit BedBoardState(HealthContext context) : context_(std::move(context)) {}
    const HealthContext& context() const { return context_; }
    // The wards' beds with their counts; worker side.
    static BedBoard read(const HealthContext& context);
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    LatestLoad::Ticket latestLoad() const { return loads_.latest(); }
    // Applies a load's answer when it is the newest load's; false (and nothing changes) otherwise.
    bool apply(LatestLoad::Ticket ticket, BedBoard board);
    const BedBoard& board() const { return board_; }
    // What a tap on the bed of that row does: by its status, its admission and the user's right; nothing for a
    // row not on the board.
    BedTap tap(std::size_t row) const;
    // An occupied bed's tile names its patient, doctor and day.
    static bool showsPatient(std::string_view status) { return status == "occupied"; }
    // "السرير B-01 جاهز؟ يصير شاغراً".
    static std::string readyQuestion(const Row& bed);
    // The cleaned bed becomes free; worker side.
    static void markReady(const HealthContext& context, std::int64_t bedId);

private:
    HealthContext context_;
    BedBoard board_;
    LatestLoad loads_;
};

class InpatientsState {
public:
    // Those admitted now; the dates of the discharged list run from 30 days ago to today.
    explicit InpatientsState(HealthContext context);
    const HealthContext& context() const { return context_; }
    const std::string& status() const { return status_; }
    // "discharged", or "admitted" for anything else.
    void setStatus(const std::string& status) { status_ = status == "discharged" ? "discharged" : "admitted"; }
    void setRange(std::string from, std::string to);
    const std::string& from() const { return from_; }
    const std::string& to() const { return to_; }
    // The discharged list is by dates; those admitted now are all shown.
    bool showsDates() const { return status_ == "discharged"; }
    // The list of the status (and dates); worker side.
    static Rows read(const HealthContext& context, const std::string& status, const std::string& from, const std::string& to);
    Rows read() const { return read(context_, status_, from_, to_); }
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool apply(LatestLoad::Ticket ticket, Rows rows);
    const Rows& rows() const { return rows_; }

private:
    HealthContext context_;
    std::string status_ = "admitted", from_, to_;
    Rows rows_;
    LatestLoad loads_;
};

}  // namespace tesvar
