#pragma once
// The admission file's state: the stay as last read, the rule that only the newest load shows, what the file
// offers the user by the admission's status and rights, and the reads and writes its actions and dialogs run.
// Plain C++: the file's dialog draws it and runs the actions in the background.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "health/hospital/hospital_service.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

// What the file offers the user: the admission's actions need it open (admitted) and their right; the
// invoice needs only clinic.billing.
struct AdmissionFileActions {
    bool transfer = false, discharge = false, cancel = false, services = false;
    bool note = false, give = false, order = false, bill = false;
    bool operator==(const AdmissionFileActions&) const = default;
};
AdmissionFileActions admissionFileActions(std::string_view status, const std::function<bool(std::string_view)>& allowed);

class AdmissionFileState {
public:
    AdmissionFileState(HealthContext context, std::int64_t admissionId) : context_(std::move(context)), admissionId_(admissionId) {}
    const HealthContext& context() const { return context_; }
    std::int64_t admissionId() const { return admissionId_; }

    // A load takes a ticket; only the newest one's answer is applied.
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool isLatestLoad(LatestLoad::Ticket ticket) const { return loads_.isLatest(ticket); }
    // The stay with its notes, orders, doses and services; worker side (a long stay's file is not copied there).
    static AdmissionFile read(const HealthContext& context, std::int64_t admissionId);
    // Applies a load's answer; an overtaken one, or one without the admission (gone since), leaves the file as
    // it was (false).
    bool apply(LatestLoad::Ticket ticket, AdmissionFile file);
    const AdmissionFile& file() const { return file_; }

    AdmissionFileActions actions() const;
    // The admission is still open (the patient is in a bed).
    bool isOpen() const;
    std::optional<std::int64_t> doctorId() const;
    std::int64_t visitId() const;
    // The services on the account not billed yet, quantity times price.
    double unbilledTotal() const;
    static bool serviceBilled(const VisitOrder& order) { return order.status == "billed"; }
    // A medication order still given (not stopped).
    static bool orderActive(const Row& order) { return order.text("status") == "active"; }
    // A dose given is asked about a recent one first and carries no reason; a held or refused dose keeps the
    // reason typed.
    static bool doseAsksAboutRecent(std::string_view status) { return status == "given"; }
    static std::optional<std::string> doseReason(std::string_view status, std::optional<std::string> typed) {
        return status == "given" ? std::nullopt : std::move(typed);
    }

    // Worker side.
    static Rows freeBeds(const HealthContext& context) { return HospitalService(context).listFreeBeds(); }
    // Charges the stay's days up to today; the number charged.
    static std::int64_t chargeStay(const HealthContext& context, std::int64_t admissionId) {
        return HospitalService(context).chargeStayDays(admissionId);
    }
    // Minutes since the medication order's last dose, when one was given recently.
    static std::optional<std::int64_t> recentDoseMinutes(const HealthContext& context, std::int64_t orderId);

private:
    HealthContext context_;
    std::int64_t admissionId_;
    AdmissionFile file_;
    LatestLoad loads_;
};

}  // namespace tesvar
