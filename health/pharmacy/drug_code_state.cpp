/*
 * Copies one item's stored drug code into the public fields and writes those fields back whole.
 * Call load before save: saving fields that were not read replaces the stored codes with blanks.
 */
#include "health/pharmacy/drug_code_state.h"

#include "core/text/translation.h"

namespace tesvar {

DrugCodeState::DrugCodeState(PharmacyService service, std::int64_t itemId) : service_(std::move(service)), itemId_(itemId) {}

void DrugCodeState::load() {
    const auto code = service_.drugCode(itemId_);
    sfdaCode = code ? code->sfdaCode.value_or("") : "";
    gtin = code ? code->gtin.value_or("") : "";
    genericName = code ? code->genericName.value_or("") : "";
    needsAuth = code && code->needsAuth;
}

std::string DrugCodeState::save() const {
    service_.saveDrugCode(itemId_, sfdaCode, gtin, genericName, needsAuth);
    return tr("حُفظ الرمز");
}

}  // namespace tesvar
