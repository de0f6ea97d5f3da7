#pragma once
// The lines of the pharmacy's dispensing dialog without any widget: what each line holds, reading a scanned
// pack into them, the item a line still needs, and the lines handed on for pricing and posting. The dispense
// dialog embeds one DispenseLinesState and draws its lines; tests drive it directly.
//
// A scan is refused with an error text and changes nothing when the code is unreadable, the pack (with a
// serial) was read before in this dialog or its latest track-and-trace event is a dispense, its GTIN names no
// item, or it expired before today. Packs without a serial are never refused as read before.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/pharmacy/pharmacy_service.h"
#include "health/pharmacy/rasd_store.h"
#include "inventory/catalogue/gs1_pack.h"

namespace tesvar {

struct DispenseLine {
    std::optional<std::int64_t> rxLineId;  // set only for lines of an internal prescription
    std::optional<double> prescribedQty;
    std::string description;
    std::optional<std::int64_t> itemId;
    std::optional<std::string> itemName;
    std::string quantityText = "1";
    // The prescribed drug of a Wasfaty prescription this line dispenses (its place in the row).
    std::optional<std::size_t> wasfatyDrug;
};
// The line as the dispense dialog's rows call it.
using DispenseRow = DispenseLine;

struct DispenseRequestLine {
    std::int64_t itemId = 0;
    double quantity = 0;
    std::optional<std::int64_t> rxLineId;
    bool operator==(const DispenseRequestLine&) const = default;
};

// An integral value without decimals ("2", not "2.0"), any other value in its shortest decimal form.
std::string quantityText(double quantity);
// A new line: the quantity text is the given quantity written by quantityText (1 when none is given).
DispenseLine newDispenseLine(std::optional<std::int64_t> rxLineId = std::nullopt, std::optional<double> quantity = std::nullopt,
                             std::string description = {}, std::optional<std::int64_t> itemId = std::nullopt,
                             std::optional<std::string> itemName = std::nullopt);
// The quantity text trimmed and read as a number; none when it is not one.
std::optional<double> readQuantityText(std::string_view text);
// True when the line has no item but a quantity above 0: posting waits until it has one.
bool lineNeedsItem(const DispenseLine& line);

// The outcome of one scan: accepted, or the error text shown (already translated).
struct PackScanResult {
    bool accepted = false;
    std::string error;
};

class DispenseLinesState {
public:
    // The services the lines read through; today is the local date the expiry is compared with.
    DispenseLinesState(PharmacyService pharmacy, RasdStore rasd);

    const std::vector<DispenseLine>& lines() const { return lines_; }
    std::vector<DispenseLine>& lines() { return lines_; }
    // The packs read so far, with the item each was read into.
    const std::vector<std::pair<DrugPack, std::int64_t>>& scannedPacks() const { return scanned_; }
    const std::string& scanText() const { return scanText_; }
    void setScanText(std::string text) { scanText_ = std::move(text); }

    // Called whenever the lines change in a way that changes the shares (the dialog recomputes them).
    void setOnSharesChanged(std::function<void()> onSharesChanged) { onSharesChanged_ = std::move(onSharesChanged); }
    // The dialog closed: a scan still running ends without touching the lines.
    void markClosed() { closed_ = true; }

    // Reads the submitted text (the scan field is cleared first).
    PackScanResult scanDispensePack(std::string_view text);
    PackScanResult scanDrugPack(std::string_view text) { return scanDispensePack(text); }

    // "صنف": an empty line (quantity 1) at the end; its index.
    std::size_t addDispenseLine();
    // The picker's choice for a line (index); out of range does nothing.
    void setLineItem(std::size_t index, const StockDrug& drug);
    void setQuantityText(std::size_t index, std::string text);
    // Only a line without an rx line id can be removed; false when it cannot.
    bool removeLine(std::size_t index);

    // The lines handed on: those with an item and a quantity above 0, in order.
    std::vector<DispenseRequestLine> dispenseRequestLines() const;
    std::vector<DispenseRequestLine> collectDispenseLines() const { return dispenseRequestLines(); }
    bool anyLineNeedsItem() const;

private:
    void sharesChanged() const;

    PharmacyService pharmacy_;
    RasdStore rasd_;
    std::vector<DispenseLine> lines_;
    std::vector<std::pair<DrugPack, std::int64_t>> scanned_;
    std::string scanText_;
    std::function<void()> onSharesChanged_;
    bool closed_ = false;
};

}  // namespace tesvar
