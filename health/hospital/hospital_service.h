#pragma once
// The hospital's data service: the beds board and its counts, the free beds, the inpatients list, one
// admission with its joins, admitting a patient (also from the emergency department), a bed's status by
// hand, and the wards and beds set-up. No widgets.
//
// Two desks must never put two patients in one bed. An admission's checks and every one of its writes (the
// visit opened or converted, the admission row and its "A" number, the bed, the first bed move and the
// emergency disposition) run in one transaction, and the bed is taken with a guarded update that must change
// exactly one row; on the data server the commit re-checks the reads, so the second desk is refused with
// "السرير غير شاغر" and nothing of its attempt stays. The file's partial unique index holds one open
// admission per patient.
//
// Every write re-tests its right: admitting hosp.admissions; the set-up and putting a bed into cleaning or
// maintenance hosp.setup; making a bed ready (free) hosp.view. Audit rows name ids and codes only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"
#include "health/hospital/hospital_records.h"

namespace tesvar {

class DataGateway;

struct AdmissionRequest {
    std::string admitType = "elective";
    std::int64_t bedId = 0;
    std::optional<std::int64_t> coverageId;
    Doctor doctor;
    std::int64_t patientId = 0;
    std::optional<std::string> reason;
    std::optional<std::int64_t> userId;
    std::optional<int> expectedDays;
    // The clinic visit of an emergency encounter that becomes the inpatient visit; none opens a new one.
    std::optional<std::int64_t> visitToConvert;
};

struct WardForm {
    std::optional<std::int64_t> id;  // none: a new ward
    std::string name;
    std::string kind = "general";
    std::optional<std::string> floor;
    std::optional<std::int64_t> serviceId;
    bool active = true;
};

// A visit opened outside the queue: no queue number and no consultation order.
struct DirectVisit {
    std::optional<std::int64_t> clinicId;
    std::int64_t doctorId = 0;
    std::int64_t patientId = 0;
    std::optional<std::int64_t> userId;
    std::string visitType;
    std::optional<std::string> visitDate;  // none: today
    std::optional<std::int64_t> coverageId;
    std::string status = "in_progress";
};
// Inserts the visit with an empty number, then sets "V" + its id; returns the id. Runs on the caller's
// transaction when there is one.
std::int64_t openDirectVisit(const HealthContext& context, const DirectVisit& visit);

// The patient's active coverages valid today, primary first.
std::vector<PatientCoverage> validCoveragesToday(const HealthContext& context, std::int64_t patientId);

class HospitalService;

// The board in one load: the beds with their admitted patients, then the counts.
struct BedBoard {
    Rows beds;
    BedCounts counts;
};
BedBoard loadBedsBoard(HospitalService& service);

class HospitalService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit HospitalService(HealthContext context);
    const HealthContext& context() const { return context_; }

    // Active beds of active wards by status, in the fixed order, and "total".
    BedCounts bedStatusCounts();
    // Every active bed of an active ward with the admitted admission that holds it, by ward id and code.
    Rows listBedBoard();
    Rows listFreeBeds();
    // The admissions of the status; the dates compare the date part of discharge_at for "discharged" and of
    // admit_at otherwise, both bounds inclusive. Newest admission first.
    Rows listAdmissions(std::optional<std::string> fromDate, std::string_view status, std::optional<std::string> toDate);
    std::optional<Row> getAdmission(std::int64_t admissionId);
    // Every ward, active or not, with service_name, day_price, beds (active) and occupied (active); by id.
    Rows listWards();
    // The ward's active beds by code.
    Rows listWardBeds(std::int64_t wardId);
    // Active doctors by name, with their schedules.
    std::vector<Doctor> listDoctors();

    // Refusals in order: kBedMissing (also an inactive bed or ward), kBedNotFree, kPatientAlreadyAdmitted.
    std::int64_t admitPatient(const AdmissionRequest& request);
    // The emergency visit's patient, its clinic visit's coverage and, without a reason, its complaint.
    std::int64_t admitFromEmergency(std::int64_t erVisitId, std::int64_t bedId, const Doctor& doctor,
                                    std::optional<std::string> reason, std::optional<std::int64_t> userId,
                                    std::optional<int> expectedDays = std::nullopt);
    // "free", "cleaning" or "maintenance"; an occupied bed that an admitted patient holds is refused with
    // kBedHoldsInpatient.
    void setBedStatus(std::int64_t bedId, std::string_view status);

    // Saves the ward and, for a new ward, its first beds in the same transaction. Returns the ward's id.
    std::int64_t saveWard(const WardForm& form, int newBeds = 0);
    // Adds `count` free beds continuing the ward's running number; nothing for a count of 0 or less.
    void addBeds(std::int64_t wardId, int count, std::string_view prefix);
    // Deletes a bed no admission or bed move names; retires (is_active = 0) one that any does.
    void deleteOrDeactivateBed(std::int64_t bedId);

private:
    DataGateway& db() const { return *context_.gateway; }
    // The admission's checks and writes on the caller's transaction; sets the bed's code.
    std::int64_t admitWithin(const AdmissionRequest& request, std::string& bedText);
    void insertBeds(std::int64_t wardId, int count, std::string_view prefix);
    HealthContext context_;
};

}  // namespace tesvar
