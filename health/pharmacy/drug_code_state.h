#pragma once
// The state of the drug code dialog of one item: the three texts and the prior-authorisation switch read
// from the item's row (empty and off when it has none), and the save that replaces the row. The dialog
// only draws these fields; the save stays even when the dispensing dialog that opened it is cancelled.

#include <cstdint>
#include <string>

#include "health/pharmacy/pharmacy_service.h"

namespace tesvar {

class DrugCodeState {
public:
    DrugCodeState(PharmacyService service, std::int64_t itemId);
    // The item's codes, read and saved through the context's pharmacy service.
    DrugCodeState(const HealthContext& context, std::int64_t itemId) : DrugCodeState(PharmacyService(context), itemId) {}

    // Reads the item's row into the fields.
    void load();
    // Saves the fields; the success text "حُفظ الرمز" (translated).
    std::string save() const;

    std::int64_t itemId() const { return itemId_; }
    std::string sfdaCode, gtin, genericName;
    bool needsAuth = false;

private:
    PharmacyService service_;
    std::int64_t itemId_;
};

}  // namespace tesvar
