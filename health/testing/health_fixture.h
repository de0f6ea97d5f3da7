#pragma once
// A company file for one health test: the CompanyFile of the ledger's tests (a real SQLite file with the
// whole schema; its dump() shows a refused save left the file unchanged) and the insurance rows a test asks
// for: payers, policies, classes, services, patients, coverage cards, visits, claims and prior
// authorisations. Every builder takes the few values its test is about and defaults the rest.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "health/common/health_context.h"

namespace tesvar::testing {

class HealthCompany : public CompanyFile {
public:
    HealthCompany();

    // A context on this file whose user holds every permission (or only those given), with a clock that
    // stands at `now` ("yyyy-MM-dd HH:mm:ss", local time) until the test sets another.
    HealthContext context(std::optional<std::set<std::string>> rights = std::nullopt) const;
    void setNow(const std::string& localDateTime);

    struct PayerRow {
        std::string name = "بوبا";
        std::string code = {};
        std::string kind = "insurer";
        std::string gateway = "manual";
        bool active = true;
        std::optional<std::int64_t> partnerId = std::nullopt;
    };
    std::int64_t addPayer(const PayerRow& row);
    std::int64_t addPolicy(std::int64_t payerId, const std::string& policyNo = "P-1");
    struct ClassRow {
        std::string name = "A";
        double copayPct = 0, copayMax = 0, annualLimit = 0, authOver = 0;
        std::string excluded = {}, auth = {};
    };
    std::int64_t addClass(std::int64_t policyId, const ClassRow& row);
    struct ServiceRow {
        std::string code;
        std::string name = {};
        std::string category = "consultation";
        double price = 100;
        bool active = true;
    };
    std::int64_t addService(const ServiceRow& row);
    std::int64_t addPatient(const std::string& fileNo = "F-1");
    struct CoverageRow {
        std::int64_t patientId = 0, payerId = 0;
        std::optional<std::int64_t> policyId = std::nullopt, classId = std::nullopt;
        std::string start = {}, expiry = {};
        bool active = true;
        bool primary = true;
    };
    std::int64_t addCoverage(const CoverageRow& row);
    std::int64_t addVisit(std::int64_t patientId, const std::string& visitDate, std::optional<std::int64_t> coverageId = {});
    struct ClaimRow {
        std::int64_t coverageId = 0;
        double total = 0;
        std::string status = "draft";
        std::string createdAt = "2025-06-01T10:00:00.000";
        std::optional<std::int64_t> visitId = std::nullopt;
    };
    std::int64_t addClaim(const ClaimRow& row);
    // A pharmacy dispense that produced the claim.
    std::int64_t addDispenseOfClaim(std::int64_t claimId, const std::string& dispenseDate);
    struct PriorAuthItemRow {
        std::int64_t orderId = 0;
        double amount = 0;
        std::string status = "pending";
        std::optional<double> approvedAmount = std::nullopt;
    };
    std::int64_t addPriorAuth(const std::string& status, const std::vector<PriorAuthItemRow>& items,
                              double totalApproved = 0, const std::string& expiry = {});

    // The reception's rows: a doctor with its weekly periods, a visit of a doctor's day queue and a call of
    // the doctor's queue.
    struct DoctorRow {
        std::string name = "د. سالم";
        int slotMinutes = 20;
        std::vector<std::tuple<int, std::string, std::string>> periods = {};  // weekday, start, end
        std::optional<std::int64_t> clinicId = std::nullopt;
        bool active = true;
    };
    std::int64_t addDoctor(const DoctorRow& row);
    std::int64_t addClinic(const std::string& name);
    struct QueueVisitRow {
        std::int64_t patientId = 0, doctorId = 0;
        std::string date;
        int queueNo = 1;
        std::string status = "waiting";
    };
    std::int64_t addQueueVisit(const QueueVisitRow& row);
    std::int64_t addQueueCall(std::int64_t visitId, std::optional<std::string> room = std::nullopt);

    // The hospital's rows: a ward, a bed of it and an admission holding a bed (its visit made with it).
    struct WardRow {
        std::string name = "الباطنة";
        std::string kind = "general";
        std::optional<std::int64_t> serviceId = std::nullopt;
        bool active = true;
    };
    std::int64_t addWard(const WardRow& row);
    std::int64_t addBed(std::int64_t wardId, const std::string& code, const std::string& status = "free", bool active = true);
    struct AdmissionRow {
        std::int64_t patientId = 0, doctorId = 1, bedId = 0;
        std::string status = "admitted";
        std::string admitAt = "2025-06-15T08:00:00.000";
        std::optional<std::string> dischargeAt = std::nullopt;
        std::string admitType = "elective";
    };
    std::int64_t addAdmission(const AdmissionRow& row);

private:
    std::chrono::system_clock::time_point now_;
};

}  // namespace tesvar::testing
