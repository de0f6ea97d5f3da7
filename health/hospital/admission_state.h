#pragma once
// The admission dialog's state: the patient (chosen, or the emergency visit's), the free beds, the doctors,
// the coverages valid today and the choices with their defaults; "تنويم" admits through HospitalService.
// A refusal leaves every choice as it was, so the desk picks another bed and tries again. No widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "health/hospital/hospital_service.h"

namespace tesvar {

class AdmissionState {
public:
    AdmissionState(HealthContext context, std::int64_t patientId, std::string patientName,
                   std::optional<std::int64_t> wishedBed = std::nullopt, std::optional<std::int64_t> erVisitId = std::nullopt);
    // The emergency visit's patient (id and name); none when the visit is gone.
    static std::optional<std::pair<std::int64_t, std::string>> emergencyPatient(const HealthContext& context,
                                                                                std::int64_t erVisitId);

    // Reads the free beds, the doctors and the valid coverages and sets the defaults. Returns the refusal
    // before any dialog (kNoFreeBeds, kDefineDoctorsFirst), else an empty text.
    std::string load();
    // Admits with the current choices; the service's refusal is thrown unchanged.
    std::int64_t admit() const;

    const HealthContext& context() const { return context_; }
    std::int64_t patientId() const { return patientId_; }
    const std::string& patientName() const { return patientName_; }
    std::optional<std::int64_t> erVisitId() const { return erVisitId_; }
    const Rows& freeBeds() const { return freeBeds_; }
    const std::vector<Doctor>& doctors() const { return doctors_; }
    const std::vector<PatientCoverage>& coverages() const { return coverages_; }

    std::optional<std::int64_t> bedId;
    std::optional<Doctor> doctor;
    std::string admitType = "elective";
    std::optional<std::int64_t> coverageId;
    std::string reason, expectedDays;

    // The expected days as typed: a whole number, else none.
    static std::optional<int> parseExpectedDays(const std::string& text);

private:
    HealthContext context_;
    std::int64_t patientId_;
    std::string patientName_;
    std::optional<std::int64_t> wishedBed_, erVisitId_;
    Rows freeBeds_;
    std::vector<Doctor> doctors_;
    std::vector<PatientCoverage> coverages_;
};

}  // namespace tesvar
