/*
 * Holds one admission's file as last loaded and derives from it what the user may do. A load takes
 * a ticket, read() builds the file without touching the state, and apply() swaps it in while that
 * ticket is still the newest. The answers about status, doctor, visit and unbilled amount come
 * from the applied file, so while no admission is held actions() offers billing at most.
 */
#include "health/hospital/admission_file_state.h"

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "health/hospital/hospital_records.h"
#include "health/hospital/inpatient_records.h"

namespace tesvar {

namespace {

// The invoice's right, held by the billing desk.
constexpr std::string_view kAdmissionBillingRight = "clinic.billing";

}  // namespace

AdmissionFileActions admissionFileActions(std::string_view status, const std::function<bool(std::string_view)>& allowed) {
    // An empty function grants nothing; calling it would throw std::bad_function_call.
    const auto may = [&allowed](std::string_view right) { return allowed && allowed(right); };
    AdmissionFileActions a;
    const bool open = status == "admitted";
    a.transfer = a.discharge = a.cancel = a.services = open && may(kHospitalAdmitRight);
    a.note = a.give = open && may(kHospitalNursingRight);
    a.order = open && (may(kHospitalNursingRight) || may(kClinicDoctorRight));
    // Billing does not look at the status, so the invoice stays on offer after the discharge.
    a.bill = may(kAdmissionBillingRight);
    return a;
}

AdmissionFile AdmissionFileState::read(const HealthContext& context, std::int64_t admissionId) {
    HospitalService service(context);
    return loadAdmissionFile(service, admissionId);
}

bool AdmissionFileState::apply(LatestLoad::Ticket ticket, AdmissionFile file) {
    if (!loads_.isLatest(ticket) || !file.admission) return false;
    file_ = std::move(file);
    return true;
}

AdmissionFileActions AdmissionFileState::actions() const {
    // Without an admission the status is empty, which is not "admitted", so the actions that need
    // an open stay are off.
    const std::string status = file_.admission ? file_.admission->text("status") : std::string();
    return admissionFileActions(status, [this](std::string_view right) { return context_.allowed(right); });
}

bool AdmissionFileState::isOpen() const { return file_.admission && file_.admission->text("status") == "admitted"; }

std::optional<std::int64_t> AdmissionFileState::doctorId() const {
    // A stay with no doctor set gives none, so callers need not treat some number as "no doctor".
    if (!file_.admission || (*file_.admission)["doctor_id"].isNull()) return std::nullopt;
    return file_.admission->integer("doctor_id");
}

double AdmissionFileState::unbilledTotal() const {
    // Each order's value rounded once to the halala, as its bill line will be, then summed in halalas.
    Halalas total = 0;
    for (const VisitOrder& o : file_.visitOrders)
        if (!serviceBilled(o)) total += amountTimes(o.unitPrice, o.qty);
    return fromHalalas(total);
}

// Zero stands for "no admission loaded".
std::int64_t AdmissionFileState::visitId() const { return file_.admission ? file_.admission->integer("visit_id") : 0; }

std::optional<std::int64_t> AdmissionFileState::recentDoseMinutes(const HealthContext& context, std::int64_t orderId) {
    return HospitalService(context).recentDoseMinutes(orderId);
}

}  // namespace tesvar
