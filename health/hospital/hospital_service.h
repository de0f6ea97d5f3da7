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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"
#include "health/hospital/hospital_records.h"
#include "health/hospital/inpatient_records.h"
#include "health/visits/visit_service.h"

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
// One write of a hospital screen or dialog, on a service of the context; worker side.
void runHospitalWrite(const HealthContext& context, const std::function<void(HospitalService&)>& work);
// The pickers' lists: the active doctors with schedules of a specialty (every one without a specialty), and
// the active catalogue services matching a text, of a category when one is given.
std::vector<Doctor> doctorsToPick(const HealthContext& context, const std::optional<std::string>& specialty);
// What a surgery's card offers by its status: a scheduled one starts or is cancelled, a scheduled or running
// one is ended with its report, and a day case done (no admission, a visit of its own) is billed by one who
// may bill.
struct SurgeryCardActions {
    bool start = false, report = false, cancel = false, bill = false;
    bool operator==(const SurgeryCardActions&) const = default;
};
SurgeryCardActions surgeryCardActions(const Row& surgery, bool mayBill);
// The status whose shared colour the surgery's chip takes: a scheduled surgery shows as confirmed.
std::string_view surgeryChipStatus(std::string_view status);
// The operating schedule's reads: the day's surgeries, and the patient's open admissions a surgery may join.
Rows surgeriesOfDay(const HealthContext& context, const std::string& day);
Rows openAdmissionsOfPatient(const HealthContext& context, std::int64_t patientId);
std::vector<ServiceCatalogEntry> servicesToPick(const HealthContext& context, const std::string& text,
                                                const std::optional<std::string>& category);

// A medication order as the doctor or nurse wrote it.
struct MedicationOrderForm {
    std::int64_t admissionId = 0;
    std::optional<std::int64_t> doctorId;
    std::string drug;
    std::optional<std::string> dose, route, frequency, notes;
};

// An emergency arrival: the patient, the emergency doctor and what the desk chose.
struct ErArrival {
    std::int64_t patientId = 0;
    Doctor doctor;
    std::optional<std::int64_t> coverageId;
    std::int64_t triage = 3;
    std::string arrivalMode = "walk_in";
    std::optional<std::string> complaint;
};

// A surgery as the scheduling dialog gives it; the start is "yyyy-MM-ddTHH:mm:00".
struct SurgeryForm {
    std::optional<std::int64_t> admissionId;
    std::string anesthesiaType = "general";
    std::optional<std::string> anesthetist;
    std::int64_t durationMin = 60;
    std::int64_t patientId = 0;
    std::string procedureName;
    std::optional<std::string> room;
    std::string scheduledAt;
    std::optional<std::int64_t> serviceId;
    std::int64_t surgeonId = 0;
};

class HospitalService;

// Everything the admission file shows, read in one load: the admission with its joins (none when it does
// not exist, and then nothing else is read), the nursing notes newest first, the medication orders (active
// first) with their dose count and last given dose, the administration log newest first, the bed moves in
// their order, and the visit's orders that are not cancelled.
struct AdmissionFile {
    std::optional<Row> admission;
    Rows notes, orders, doses, moves;
    std::vector<VisitOrder> visitOrders;
};
AdmissionFile loadAdmissionFile(HospitalService& service, std::int64_t admissionId);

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

    // ----- the admission file (hosp.admissions)
    // Charges the whole calendar days from charged_to (or the admission date) to the date (default today) at
    // the price of the ward the patient lies in; with atLeastOneDay an admission never charged pays one day.
    // The order and charged_to are written together, and charged_to only moves from the value read, so two
    // devices charge the same days once. Returns the days charged (0: nothing was due).
    std::int64_t chargeStayDays(std::int64_t admissionId, std::optional<std::string> upTo = std::nullopt,
                                bool atLeastOneDay = false);
    // The service at its catalogue price on the admission's visit; the quantity must be above 0.
    std::int64_t chargeServiceToAdmission(std::int64_t admissionId, const ServiceCatalogEntry& service, double qty);
    // Takes an unbilled order off the account of an admitted patient.
    void removeAdmissionService(std::int64_t orderId);
    // The days up to today go to the ward being left, then the patient takes the new bed; one transaction.
    void transferPatient(std::int64_t admissionId, std::int64_t newBedId, std::optional<std::string> reason,
                         std::optional<std::int64_t> userId);
    // The remaining days (at least one), the admission, its bed to cleaning, its active orders stopped and
    // the visit done (unless billed); one transaction.
    void dischargePatient(std::int64_t admissionId, std::optional<std::string> summary, std::string_view dischargeType);
    // An admission recorded by mistake: refused when anything is billed; frees the bed, cancels the unbilled
    // orders and the visit, and stops the active medication orders. No stay days are charged.
    void cancelAdmission(std::int64_t admissionId);

    // ----- nursing (hosp.nursing; orders also clinic.doctor)
    std::int64_t addNursingNote(std::int64_t admissionId, const NursingNoteInput& input);
    std::int64_t addMedicationOrder(const MedicationOrderForm& form);
    // A second stop keeps the first stop_at.
    void stopMedicationOrder(std::int64_t orderId);
    // Minutes since the order's last "given" dose when it is under an hour ago.
    std::optional<std::int64_t> recentDoseMinutes(std::int64_t orderId);
    // "given", "held" or "refused" (the last two need a reason, kept in the note). A "given" within an hour
    // of the last one is refused with the question unless the nurse confirmed it.
    std::int64_t recordMedicationDose(std::int64_t orderId, std::string_view status, std::optional<std::string> note,
                                      bool confirmedRecentDose = false);
    Rows listNursingNotes(std::int64_t admissionId);
    Rows listMedicationOrders(std::int64_t admissionId);
    Rows listMedicationAdministrations(std::int64_t admissionId);
    Rows listBedMoves(std::int64_t admissionId);

    // ----- the emergency department (hosp.er)
    // The patient check, the clinic visit with its queue number and consultation, the complaint and the
    // board's row in one transaction. Returns the er_visits id.
    std::int64_t registerErArrival(const ErArrival& arrival);
    // "in_treatment" only from "waiting"; "discharged" and "left" from "waiting" or "in_treatment". The visit
    // and its orders move only with the row.
    void setErStatus(std::int64_t erVisitId, std::string_view status);
    void setErTriage(std::int64_t erVisitId, std::int64_t level);
    // Present: waiting and in treatment of any day; else today's arrivals of every status. Triage, then
    // arrival time.
    Rows listErVisits(bool presentOnly);

    // ----- the operating rooms (hosp.surgery)
    std::int64_t scheduleSurgery(const SurgeryForm& form);
    // Refuses a booking of the same room (trimmed, exact) that is scheduled or in progress and overlaps the
    // new one, looking at the previous date too so a late surgery that runs past midnight blocks the room.
    void checkRoomClash(std::optional<std::string> room, std::string_view scheduledAt, std::int64_t durationMin);
    // The report, and the service charged once: visit, order and surgery in one transaction.
    // The order it added to the visit's account, none when the surgery has no billing service.
    std::optional<std::int64_t> recordSurgery(std::int64_t surgeryId, std::optional<std::string> report,
                                              std::optional<std::int64_t> userId);
    void startSurgery(std::int64_t surgeryId);
    void cancelSurgery(std::int64_t surgeryId);
    Rows listSurgeriesOfDay(std::string_view date);
    // The patient's admitted admissions (id, adm_no), oldest first: the first is the surgery's admission.
    Rows listOpenAdmissionsOfPatient(std::int64_t patientId);

private:
    DataGateway& db() const { return *context_.gateway; }
    std::int64_t chargeStayDaysWithin(std::int64_t admissionId, const std::string& upTo, bool atLeastOneDay);
    // The admission's checks and writes on the caller's transaction; sets the bed's code.
    std::int64_t admitWithin(const AdmissionRequest& request, std::string& bedText);
    void insertBeds(std::int64_t wardId, int count, std::string_view prefix);
    HealthContext context_;
};

}  // namespace tesvar
