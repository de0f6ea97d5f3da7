/*
 * Keeps the dispensing dialog's lines and the packs scanned into them. A scan is checked in full
 * before it adds a line or raises a quantity; typed edits go straight into the line as text.
 * Quantities stay text until needed, and a text that is not a number counts as no quantity, so
 * half-typed input is never an error here. Changes that can alter the cost shares call the
 * registered callback, after which dispenseRequestLines gives the usable lines.
 */
#include "health/pharmacy/dispense_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/format/utf8.h"
#include "core/text/translation.h"

namespace tesvar {

// 2.0 gives "2" and 0.5 gives "0.5". The limit of 1e15 keeps the cast to long long in range;
// larger and non-finite values go through to_chars.
std::string quantityText(double quantity) {
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::fabs(quantity) < 1e15) {
        char out[32];
        std::snprintf(out, sizeof out, "%lld", static_cast<long long>(quantity));
        return out;
    }
    char out[64];
    const auto result = std::to_chars(out, out + sizeof out, quantity);
    return std::string(out, result.ptr);
}

DispenseLine newDispenseLine(std::optional<std::int64_t> rxLineId, std::optional<double> quantity, std::string description,
                             std::optional<std::int64_t> itemId, std::optional<std::string> itemName) {
    DispenseLine line;
    line.rxLineId = rxLineId;
    line.prescribedQty = quantity;
    line.description = std::move(description);
    line.itemId = itemId;
    line.itemName = std::move(itemName);
    line.quantityText = quantityText(quantity.value_or(1));
    return line;
}

// The whole text must be a number: "2x" or "1,5" gives none, because parsing stops before the end.
// from_chars also accepts "inf" and "nan", hence the finite check. Zero and negative numbers are
// returned, so callers test for above 0 themselves.
std::optional<double> readQuantityText(std::string_view text) {
    const std::string t = utf8::asciiDigits(utf8::trim(text));
    if (t.empty()) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
    if (result.ec != std::errc() || result.ptr != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool lineNeedsItem(const DispenseLine& line) { return !line.itemId && readQuantityText(line.quantityText).value_or(0) > 0; }

DispenseLinesState::DispenseLinesState(PharmacyService pharmacy, RasdStore rasd)
    : pharmacy_(std::move(pharmacy)), rasd_(std::move(rasd)) {}

void DispenseLinesState::sharesChanged() const {
    if (onSharesChanged_) onSharesChanged_();
}

PackScanResult DispenseLinesState::scanDispensePack(std::string_view text) {
    // Copied before the field is cleared, since the caller may pass a view of scanText_ itself.
    const std::string submitted(text);
    scanText_.clear();
    const auto pack = parseGs1Barcode(submitted);
    if (!pack) return {false, tr("باركود غير مقروء — ليس رمز GS1 صالحاً")};
    // Without a serial two packs of one drug cannot be told apart, so both repeat checks are
    // skipped.
    if (pack->serial) {
        for (const auto& [read, item] : scanned_)
            if (sameDrugPack(read, *pack)) return {false, tr("هذه العلبة مقروءة من قبل")};
        if (rasd_.isPackDispensed(pack->gtin, *pack->serial))
            return {false, tr("هذه العلبة صُرفت من قبل (" + *pack->serial + ")")};
    }
    const auto itemId = rasd_.itemIdForGtin(pack->gtin);
    // Tested after the lookups and before the first change to the lines. The refusal carries no
    // message because no dialog is left to show it.
    if (closed_) return {false, {}};
    if (!itemId)
        return {false, tr("GTIN " + pack->gtin + " غير مربوط بصنف — اضبطه من «رمز SFDA للصنف»")};
    // "yyyy-MM-dd" texts order as dates; a pack expiring today is still good today.
    if (pack->expiry && *pack->expiry < pharmacy_.context().today())
        return {false, tr("العلبة منتهية الصلاحية (" + *pack->expiry + ")")};

    // Recorded before counting, so the count includes this pack. The second pack of an item counts
    // 2: a line at "1" becomes "2", while one typed as "5" stays.
    scanned_.emplace_back(*pack, *itemId);
    const auto count = static_cast<double>(
        std::count_if(scanned_.begin(), scanned_.end(), [&](const auto& entry) { return entry.second == *itemId; }));
    const auto line = std::find_if(lines_.begin(), lines_.end(), [&](const DispenseLine& l) { return l.itemId == itemId; });
    if (line == lines_.end()) {
        const auto info = pharmacy_.pharmacyItemInfo(*itemId);
        lines_.push_back(newDispenseLine(std::nullopt, 1.0, {}, itemId, info ? std::optional<std::string>(info->name) : std::nullopt));
    } else if (readQuantityText(line->quantityText).value_or(0) < count) {
        // A higher quantity the pharmacist typed is kept.
        line->quantityText = quantityText(count);
    }
    sharesChanged();
    return {true, {}};
}

// Does not report changed shares: a line without an item is left out of the request, so the shares
// are the same.
std::size_t DispenseLinesState::addDispenseLine() {
    lines_.push_back(newDispenseLine());
    return lines_.size() - 1;
}

void DispenseLinesState::setLineItem(std::size_t index, const StockDrug& drug) {
    if (index >= lines_.size()) return;
    lines_[index].itemId = drug.id;
    lines_[index].itemName = drug.name;
    sharesChanged();
}

void DispenseLinesState::setQuantityText(std::size_t index, std::string text) {
    if (index >= lines_.size()) return;
    lines_[index].quantityText = std::move(text);
    sharesChanged();
}

// Later lines move down by one, so an index taken before the removal no longer fits. Prescription
// lines stay; a quantity of 0 keeps one out of the request.
bool DispenseLinesState::removeLine(std::size_t index) {
    if (index >= lines_.size() || lines_[index].rxLineId) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    sharesChanged();
    return true;
}

std::vector<DispenseRequestLine> DispenseLinesState::dispenseRequestLines() const {
    std::vector<DispenseRequestLine> out;
    for (const DispenseLine& line : lines_) {
        if (!line.itemId) continue;
        const auto quantity = readQuantityText(line.quantityText);
        if (!quantity || *quantity <= 0) continue;
        out.push_back({*line.itemId, *quantity, line.rxLineId});
    }
    return out;
}

bool DispenseLinesState::anyLineNeedsItem() const { return std::any_of(lines_.begin(), lines_.end(), lineNeedsItem); }

}  // namespace tesvar
