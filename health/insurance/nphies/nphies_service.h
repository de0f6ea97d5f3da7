#pragma once
// The NPHIES messages of a facility's records: the rows of a claim, a prior authorisation or a coverage
// (with its patient, payer, visit and doctor) loaded and handed to the message builder in a fixed order. The
// assembly only reads the database; sending and the replies' application build on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"
#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/nphies_settings.h"

namespace tesvar {

inline constexpr const char* kNphiesRowNotFound = "nphies: not found";

struct CoverageParties {
    Row coverage;  // with policy_no and class_name
    Row patient;
    Row payer;
};

class NphiesService {
public:
    explicit NphiesService(HealthContext context);
    const HealthContext& context() const { return context_; }

    // A builder for one exchange: the facility's identity from the settings, the context's moment and
    // OpenSSL's random bytes unless a source is given.
    FhirMessageBuilder makeBuilder(const NphiesSettings& settings, RandomBytesSource random = {}) const;

    FhirJson buildClaimMessage(const NphiesSettings& settings, FhirMessageBuilder& builder, std::int64_t claimId);
    FhirJson buildPriorAuthMessage(const NphiesSettings& settings, FhirMessageBuilder& builder, std::int64_t priorAuthId);
    // The eligibility message of a coverage for a service date; the request id carries the context's moment.
    FhirJson buildEligibilityMessage(FhirMessageBuilder& builder, std::int64_t coverageId, std::string_view serviceDate);

    // The coverage's own patient and payer (not those a claim names).
    CoverageParties loadCoverageParties(std::int64_t coverageId);
    // The visit's doctor with clinic_specialty and the practice code of that specialty; none without one.
    std::optional<Row> loadVisitDoctor(std::optional<std::int64_t> visitId, const NphiesSettings& settings);
    std::optional<Row> loadVisitRow(std::optional<std::int64_t> visitId);
    // The first row; NphiesException "nphies: not found" when there is none.
    Row requireRow(std::string_view sql, const Args& args);

private:
    HealthContext context_;
};

// A copy of the row with the column set to the value (added when missing).
Row withColumn(const Row& row, const std::string& column, Value value);

}  // namespace tesvar
