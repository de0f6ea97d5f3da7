#pragma once
// The pharmacy's Wasfaty prescriptions in ext_prescriptions and the customer partner that carries their
// credit sales. A prescription is stored "open" (fetched or typed in); dispensing makes it "dispensed", or
// "unconfirmed" while a link is set until the platform accepts the report; the same number saved again
// reopens an open or cancelled row and is refused once dispensed.
//
// One number is one row on every device: the save looks the number up and writes in one transaction (an
// immediate one on a file, a commit the data server re-checks), and a unique index on (source, ext_no)
// backs it wherever the file had no duplicate. Refusals are StateFailure; without a gateway DbException.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"
#include "health/pharmacy/wasfaty_client.h"
#include "health/pharmacy/wasfaty_records.h"

namespace tesvar {

class Row;
class SettingsStore;

WasfatyPrescription wasfatyPrescriptionFromRow(const Row& row);

class WasfatyService {
public:
    // The settings store writes wasfaty.partner_id and the link's settings (table and map together); it
    // must sit on the context's gateway.
    WasfatyService(HealthContext context, SettingsStore* settings = nullptr);

    // Newest first; an empty status lists every prescription.
    std::vector<WasfatyPrescription> listWasfatyPrescriptions(std::string_view status) const;
    std::optional<WasfatyPrescription> wasfatyPrescription(std::int64_t id) const;
    // The row id. Number and national id are trimmed and required.
    std::int64_t saveWasfatyPrescription(const WasfatyPrescription& prescription, std::optional<std::int64_t> userId) const;
    // Each drug without an item gets the one active item its code (SFDA code, GTIN or first barcode) or,
    // failing that, its name (taken literally) names; two matches leave it to the pharmacist.
    WasfatyPrescription mapWasfatyDrugsToItems(const WasfatyPrescription& prescription) const;
    // Fetches, maps and stores for a holder of clinic.wasfaty; the row id.
    std::int64_t importWasfatyPrescription(const WasfatyClient& client, std::string_view prescriptionNo,
                                           std::string_view nationalId, std::optional<std::int64_t> userId) const;
    // After a dispense: "dispensed" without a client, "unconfirmed" and then the report with one. The items
    // reported are those given, else the stored drugs.
    void completeWasfatyDispense(std::int64_t id, std::int64_t dispenseId, const WasfatyClient* client,
                                 const std::optional<std::vector<WasfatyDispenseItem>>& items = std::nullopt) const;
    // Reports an "unconfirmed" row again and marks it "dispensed" once accepted; any other row is left.
    void confirmWasfatyDispense(std::int64_t id, const WasfatyClient& client,
                                const std::optional<std::vector<WasfatyDispenseItem>>& items = std::nullopt) const;
    // The tab's cancel: only an "open" row becomes "cancelled", audited by its id; true when it changed.
    // Every pharmacy user may cancel (clinic.pharmacy).
    bool cancelWasfatyPrescription(std::int64_t id) const;
    // True when the drug's code (SFDA code, GTIN or first barcode) names the drug's item; an item matched by
    // the name alone is the pharmacist's to confirm before it is dispensed.
    bool wasfatyDrugMatchedByCode(const WasfatyDrug& drug) const;
    // The partner of Wasfaty's credit sales, created once; its id stays in the settings table.
    std::int64_t wasfatyPartnerId() const;
    // Saves the link's settings (trimmed) for a user holding clinic.setup. A change of the endpoint or of
    // the key header is audited by the host the key goes to, old and new, never by the header itself.
    void saveWasfatySettings(const WasfatySettingsMap& values) const;

private:
    HealthContext context_;
    SettingsStore* settings_;
};

}  // namespace tesvar
