#include "health/pharmacy/dispense_state.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/text/translation.h"
#include "health/pharmacy/pharmacy_service.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/wasfaty_service.h"

namespace tesvar {

namespace {
// Quantities, not money: a typed quantity this close to what was prescribed or is left is the same.
constexpr double kDispenseQtyNoise = 0.0001;
}  // namespace

bool DispenseDialogState::acceptQuote(LatestLoad::Ticket generation, DispenseQuote quote) {
    if (!loads_.isLatest(generation)) return false;
    quote_ = std::move(quote);
    return true;
}

void DispenseDialogState::markSuggested(std::size_t index) {
    if (!isSuggested(index)) suggested_.push_back(index);
}

void DispenseDialogState::confirmSuggestion(std::size_t index) {
    suggested_.erase(std::remove(suggested_.begin(), suggested_.end(), index), suggested_.end());
}

bool DispenseDialogState::isSuggested(std::size_t index) const {
    return std::find(suggested_.begin(), suggested_.end(), index) != suggested_.end();
}

std::optional<std::string> DispenseDialogState::dispenseBlock() const {
    if (lines_.anyLineNeedsItem()) return tr("اختر الصنف من المخزون لكل سطر");
    const auto& rows = lines_.lines();
    for (const std::size_t i : suggested_)
        if (i < rows.size() && rows[i].itemId && readQuantityText(rows[i].quantityText).value_or(0) > 0)
            return tr("أكّد الصنف المقترح قبل الصرف");
    return std::nullopt;
}

std::optional<std::string> DispenseDialogState::overDispenseQuestion() const {
    for (const DispenseLine& line : lines_.lines()) {
        if (!line.prescribedQty) continue;
        const double qty = readQuantityText(line.quantityText).value_or(0);
        if (qty > *line.prescribedQty + kDispenseQtyNoise) return tesvar::overDispenseQuestion(*line.prescribedQty);
    }
    return std::nullopt;
}

PharmacyDispenseRequest DispenseDialogState::dispenseRequest(double paidNow) const {
    PharmacyDispenseRequest request;
    request.paidNow = paidNow;
    std::set<std::int64_t> items;
    for (const DispenseRequestLine& l : lines_.dispenseRequestLines()) {
        request.lines.push_back(l);
        items.insert(l.itemId);
    }
    for (const auto& [pack, item] : lines_.scannedPacks())
        if (items.count(item)) request.packs.push_back({pack, item});
    return request;
}

namespace {

// The visit's drug, dose and frequency, the present ones joined.
std::string dispenseLineDescription(const PrescriptionLine& line) {
    std::string out = line.drugName;
    for (const std::optional<std::string>* part : {&line.dose, &line.frequency}) {
        if (!*part || (*part)->empty()) continue;
        if (!out.empty()) out += " · ";
        out += **part;
    }
    return out;
}

}  // namespace

DispenseLinesState dispenseLinesFor(const HealthContext& context) { return DispenseLinesState(PharmacyService(context), RasdStore(context)); }

void DispenseDialogState::loadPrescription(const HealthContext& context, std::int64_t prescriptionId) {
    PharmacyPosting posting(context);
    PharmacyService pharmacy(context);
    for (const DispensableLine& d : posting.listDispensableLines(prescriptionId)) {
        const double remaining = d.line.qty - d.dispensed;
        if (remaining <= kDispenseQtyNoise) continue;
        std::optional<std::int64_t> item = d.line.itemId;
        std::optional<std::string> name;
        bool suggested = false;
        if (item) {
            if (const auto info = pharmacy.pharmacyItemInfo(*item)) name = info->name;
        } else if (!d.line.drugName.empty()) {
            // Matched by name only: a suggestion the pharmacist confirms before "صرف".
            const auto found = pharmacy.searchStockDrugs(d.line.drugName);
            if (!found.empty()) {
                item = found.front().id;
                name = found.front().name;
                suggested = true;
            }
        }
        lines_.lines().push_back(newDispenseLine(d.line.id, d.line.qty, dispenseLineDescription(d.line), item, name));
        lines_.lines().back().quantityText = quantityText(remaining);
        if (suggested) markSuggested(lines_.lines().size() - 1);
    }
}

std::optional<std::int64_t> DispenseDialogState::loadWasfaty(const HealthContext& context, const WasfatyPrescription& prescription,
                                                             const WasfatySettings& settings, SettingsStore* store) {
    PharmacyService pharmacy(context);
    const WasfatyService wasfaty(context, store);
    for (const WasfatyDrug& drug : prescription.drugs) {
        std::string label = drug.drug;
        for (const std::optional<std::string>* part : {&drug.dose, &drug.sfdaCode}) {
            if (!*part || (*part)->empty()) continue;
            if (!label.empty()) label += " · ";
            label += **part;
        }
        std::optional<std::string> name;
        if (drug.itemId)
            if (const auto info = pharmacy.pharmacyItemInfo(*drug.itemId)) name = info->name;
        const std::optional<std::int64_t> item = name ? drug.itemId : std::nullopt;
        lines_.lines().push_back(newDispenseLine(std::nullopt, drug.qty, label, item, name));
        lines_.lines().back().wasfatyDrug = static_cast<std::size_t>(&drug - prescription.drugs.data());
        // An item the drug's code does not name was matched by its name: the pharmacist confirms it.
        if (item && !wasfaty.wasfatyDrugMatchedByCode(drug)) markSuggested(lines_.lines().size() - 1);
    }
    if (settings.wasfatyBillingMode() == "account") return wasfaty.wasfatyPartnerId();
    return std::nullopt;
}

std::vector<StockDrug> DispenseDialogState::findStockDrugs(const HealthContext& context, const std::string& text) {
    return PharmacyService(context).searchStockDrugs(text);
}

}  // namespace tesvar
