#pragma once
// A clinic ready to bill: the standard chart, a warehouse, services linked to their catalogue items, a doctor,
// a patient, an insurer with its customer account and a class, and builders of visits and their orders.
// The figures default to the worked example of an insured consultation: 200 at 15 % VAT, 20 % co-pay.

#include <cstdint>
#include <optional>
#include <string>

#include "health/testing/health_fixture.h"

namespace tesvar::testing {

class BillingClinic {
public:
    struct Options {
        double copayPct = 20;
        double annualLimit = 0;
        bool payerAccount = true;
        bool warehouse = true;
    };
    BillingClinic() : BillingClinic(Options{}) {}
    explicit BillingClinic(const Options& options);

    // A service with its own catalogue item ("service" type, so no stock moves).
    std::int64_t addService(const std::string& code, double price, double vatRate = 15,
                            const std::string& category = "consultation");
    // A visit of the patient (insured with the card, or cash), in status "done" unless told otherwise.
    std::int64_t addVisit(bool insured, const std::string& status = "done");
    std::int64_t addOrder(std::int64_t visitId, std::int64_t serviceId, double qty = 1, std::optional<double> unitPrice = {},
                          std::optional<std::string> toothNo = {});
    // The patient becomes a Saudi citizen with a valid national id.
    void makeCitizen(const std::string& idNo = "1012345678");

    HealthCompany file;
    std::int64_t doctor = 0, patient = 0, payer = 0, payerPartner = 0, policy = 0, klass = 0, coverage = 0;
    std::int64_t consultation = 0;

private:
    std::int64_t queue_ = 0;
};

}  // namespace tesvar::testing
