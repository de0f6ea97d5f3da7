/*
 * Holds the values behind the line edit dialog and the fabric choice as text, and turns them into
 * line fields without touching a widget. LineEditForm opens from a line, keeps the net and taxed
 * prices in step while either is typed, and on save checks rights, writes the barcode, edits a
 * copy of the line and then replaces the original. Where a gate is given, price and discount
 * changes pass through it. FabricChoiceForm tracks the chosen fabric and its metres per garment,
 * and scales them to the whole line for its texts.
 */
#include "pos/checkout/screens/line_edit_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "inventory/catalogue/item_card_state.h"
#include "pos/checkout/checkout_figures.h"
#include "trade/documents/line_rules.h"

namespace tesvar {

namespace {
std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string trimmed(const std::string& text) { return std::string(utf8::trim(text)); }

// A price that differs by less than this counts as unchanged, so it neither asks for the price
// right nor reaches the gate.
constexpr double kPriceStep = 0.0001;
}  // namespace

// ---- The line edit form ----

LineEditForm::LineEditForm(const DocumentLine& line, LineEditInput input) : line_(line), input_(std::move(input)) {
    nameText = line.item_name;
    if (input_.item) {
        // The unit is found before the barcode, which is stored per unit. Without an item the
        // opening barcode stays empty.
        unit_ = itemUnitIndexByName(*input_.item, line.unit_name);
        openingBarcode_ = trimmed(input_.item->barcode(unit_).value_or(""));
    }
    barcodeText = openingBarcode_;
    priceText = formatPrice(line.price);
    priceWithTaxText = formatPrice(priceWithTax(line.price, line.tax_rate));
    exempt_ = line.tax_rate == 0;
    discountFixed = line.discount_value > 0;
    // A percentage is shown as it is. A fixed amount is stored before tax and shown with tax when
    // prices include it: 10 at a factor of 1.15 opens as "11.50".
    discountText = twoDecimals(line.discount_rate > 0 ? line.discount_rate : line.discount_value * taxFactor());
    noteText = line.note.value_or("");
    fabric_ = input_.fabric;
    if (fabric_) fabricMetresText = formatQuantityPlain(fabric_->metresPerGarment * garments());
}

// A line already exempt carries a rate of 0, so the item's own rate is the fallback.
double LineEditForm::effectiveVatRate() const {
    if (line_.tax_rate > 0) return line_.tax_rate;
    if (input_.item && input_.item->tax_rate > 0) return input_.item->tax_rate;
    return 0;
}

// Turns a net amount into the one the cashier sees. With a second tax of 5 % and VAT of 15 %, it
// is 1.05 * 1.15 = 1.2075; when prices exclude tax it is 1.
double LineEditForm::taxFactor() const {
    if (!input_.pricesIncludeTax) return 1;
    return (1 + line_.tax2_rate / 100) * (1 + appliedRate() / 100);
}

// Counts base units: 2 packs with a factor of 6 are 12 garments. A zero or negative result becomes
// 1, so that dividing by it is always possible.
double LineEditForm::garments() const {
    const double factor = line_.unit_factor > 0 ? line_.unit_factor : 1;
    const double g = line_.qty * factor;
    return g > 0 ? g : 1;
}

std::optional<std::int64_t> LineEditForm::itemId() const {
    if (input_.item && input_.item->id && *input_.item->id > 0) return input_.item->id;
    return line_.item_id;
}

bool LineEditForm::showsBarcode() const {
    return input_.barcodeChange && input_.item && input_.item->id && *input_.item->id > 0;
}

// Text that cannot be read as a number is kept as typed, and the other price holds its last value.
// At 15 %, typing 100 gives 115, and typePriceWithTax() turns 115 back into 100.
void LineEditForm::typePrice(const std::string& text) {
    priceText = text;
    if (const auto v = parseTypedAmount(text)) priceWithTaxText = formatPrice(priceWithTax(*v, appliedRate()));
}

void LineEditForm::typePriceWithTax(const std::string& text) {
    priceWithTaxText = text;
    if (const auto v = parseTypedAmount(text)) priceText = formatPrice(priceExcludingTax(*v, appliedRate()));
}

void LineEditForm::setExempt(bool exempt) {
    exempt_ = exempt;
    if (const auto v = parseTypedAmount(priceText)) priceWithTaxText = formatPrice(priceWithTax(*v, appliedRate()));
}

void LineEditForm::chooseFabric(const LineFabric& fabric, double metresPerGarment) {
    fabric_ = fabric;
    fabric_->metresPerGarment = metresPerGarment;
    fabricMetresText = formatQuantityPlain(metresPerGarment * garments());
}

void LineEditForm::pickMetresPerGarment(double metres) { fabricMetresText = formatQuantityPlain(metres * garments()); }

double LineEditForm::fabricMetresPerGarment() const {
    return parseTypedAmount(trimmed(fabricMetresText)).value_or(0) / garments();
}

// Nothing is written until both rights are confirmed. The barcode follows, then a copy of the line
// is edited, and the item card comes last. An unreadable price counts as no change, so the other
// fields are still saved.
LineEditSave LineEditForm::save(DocumentLine& line) {
    const LineChangeGate* gate = input_.gate;
    // What the save would change, so that a missing right stops it before anything is written.
    const std::optional<double> price = parseTypedAmount(priceText);
    const bool priceChanges = price && std::abs(*price - line.price) >= kPriceStep;
    // An emptied or unreadable discount counts as 0, so clearing the field of a discounted line is
    // itself a change that needs the right.
    const double typedDiscount = parseTypedAmount(discountText).value_or(0);
    bool discountChanges = false;
    if (!input_.discountDisabled) {
        if (discountFixed) {
            // Back to the stored net amount: 11.50 typed at a factor of 1.15 is compared as 10.
            const double value = typedDiscount / taxFactor();
            discountChanges = line.discount_rate != 0 || std::abs(value - line.discount_value) > 1e-9;
        } else {
            const double rate = std::clamp(typedDiscount, 0.0, 100.0);
            discountChanges = line.discount_value != 0 || std::abs(rate - line.discount_rate) > 1e-9;
        }
    }
    if (gate && priceChanges && !gate->mayEditPrice()) return {false, std::string(kNoPriceEditRight)};
    if (gate && discountChanges && !gate->mayDiscount()) return {false, std::string(kNoDiscountRight)};

    // 1. The unit's barcode, written first: a refusal leaves the line untouched.
    if (showsBarcode()) {
        const std::string barcode = trimmed(barcodeText);
        if (barcode != openingBarcode_) {
            if (auto refusal = input_.barcodeChange(unit_, barcode)) return {false, std::move(refusal)};
            // Remembered because a later step may still fail: the next save then does not send the
            // same barcode again.
            openingBarcode_ = barcode;
        }
    }

    // Edits go to a copy, so an exception from the gate leaves the caller's line as it was.
    DocumentLine edited = line;
    // 2. Name.
    if (const std::string name = trimmed(nameText); !name.empty()) edited.item_name = name;
    // 3. Fabric: the whole line's metres become the metres per base unit.
    if (fabric_) {
        if (const auto metres = parseMetres(fabricMetresText)) {
            const double factor = edited.unit_factor > 0 ? edited.unit_factor : 1;
            const double base = edited.qty * factor;
            edited.consume_item_id = fabric_->id;
            // 14 metres on 2 units with a factor of 2 are stored as 3.5 per base unit. Unreadable
            // or negative metres leave the line's consumption alone.
            edited.consume_qty = base > 0 ? *metres / base : *metres;
        }
    }
    // 4. Price, through the gate (right, audit).
    if (priceChanges) {
        if (gate) gate->changePrice(edited, *price);
        else edited.price = *price;
    }
    // 5. Discount, through the gate (right, ceiling, audit).
    if (discountChanges) {
        if (discountFixed) {
            if (gate) gate->applyDiscountAmount(edited, typedDiscount, taxFactor());
            else {
                edited.discount_value = typedDiscount / taxFactor();
                // A line carries one kind of discount, so writing one clears the other.
                edited.discount_rate = 0;
            }
        } else if (gate) {
            gate->applyDiscountRate(edited, typedDiscount);
        } else {
            edited.discount_rate = std::clamp(typedDiscount, 0.0, 100.0);
            edited.discount_value = 0;
        }
    }
    // 6. Note, 7. VAT.
    if (const std::string note = trimmed(noteText); !note.empty()) edited.note = note;
    else edited.note.reset();
    // Written after the gate calls, which therefore see the copy with its earlier tax rate.
    edited.tax_rate = appliedRate();
    line = edited;

    // 8. The item card: a failure is told, the line stays written.
    LineEditSave out{true, std::nullopt};
    if (itemCardTicked && showsItemCard()) out.error = input_.itemCardSave(line);
    return out;
}

// ---- The fabric form ----

const std::vector<double>& garmentMetreChips() {
    static const std::vector<double> chips = {3, 3.5, 4, 4.5};
    return chips;
}

std::string metresCaption(double metres) { return formatQuantityPlain(metres); }

// Zero is accepted, since it stands for the customer's own fabric; empty, unreadable and negative
// texts give none.
std::optional<double> parseMetres(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    const auto v = parseTypedAmount(t);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

FabricChoiceForm::FabricChoiceForm(std::optional<std::int64_t> fabricId, double metresPerGarment, double garments)
    : passed_(fabricId), selected_(fabricId), garments_(garments) {
    metresText = formatQuantityPlain(metresPerGarment);
}

void FabricChoiceForm::addOther(std::int64_t id) {
    selected_ = id;
    if (std::find(extra_.begin(), extra_.end(), id) == extra_.end()) extra_.push_back(id);
}

// Each id appears once, in order of first appearance: passed 7, selected 9 and extras 9 and 4 give
// 7, 9, 4.
std::vector<std::int64_t> FabricChoiceForm::idsToLoad() const {
    std::vector<std::int64_t> ids;
    const auto add = [&ids](std::optional<std::int64_t> id) {
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    };
    add(passed_);
    add(selected_);
    for (const std::int64_t id : extra_) add(id);
    return ids;
}

// Points into rows_, so it holds only until the rows change; null when nothing is selected or the
// selected fabric is not among them.
const FabricOption* FabricChoiceForm::selectedRow() const {
    if (!selected_) return nullptr;
    const auto it = std::find_if(rows_.begin(), rows_.end(), [this](const FabricOption& r) { return r.id == *selected_; });
    return it == rows_.end() ? nullptr : &*it;
}

std::optional<double> FabricChoiceForm::lineMetres() const {
    const auto m = metres();
    if (!m) return std::nullopt;
    return *m * garmentsUsed();
}

std::string FabricChoiceForm::unit() const {
    const FabricOption* row = selectedRow();
    return row && !row->unit.empty() ? row->unit : std::string(kDefaultFabricUnit);
}

bool FabricChoiceForm::chipMarked(double value) const {
    const auto m = metres();
    return m && std::abs(*m - value) < 1e-9;
}

bool FabricChoiceForm::customerFabricMarked() const {
    const auto m = metres();
    return m && *m == 0;
}

std::optional<std::string> FabricChoiceForm::wholeLineText(const std::string& unitText) const {
    const auto line = lineMetres();
    // For a single garment, the line's total would only repeat the metres already typed.
    if (!line || garmentsUsed() == 1) return std::nullopt;
    return "للسطر كلِّه (" + formatNumberTrimmed(garmentsUsed()) + "): " + formatQuantityPlain(*line) + " " + (unitText.empty() ? unit() : unitText);
}

std::optional<std::string> FabricChoiceForm::shortageText(const std::string& unitText) const {
    const FabricOption* row = selectedRow();
    const auto line = lineMetres();
    // Metres, not money: a line that needs what is available, up to the noise of the multiplication, is covered.
    constexpr double kMetresNoise = 1e-9;
    if (!row || !line || !(*line - row->avail > kMetresNoise)) return std::nullopt;
    return "المتاح من «" + row->name + "» " + formatNumberTrimmed(row->avail) + " " + (unitText.empty() ? unit() : unitText);
}

// Gives the error text for unreadable metres, or the chosen fabric with its metres. done_ is set
// only on success, so the cashier can correct the entry, while a second confirmation yields none.
std::optional<std::variant<std::pair<std::optional<std::int64_t>, double>, std::string>> FabricChoiceForm::confirm() {
    if (done_) return std::nullopt;
    const auto m = metres();
    if (!m) return std::string(kWriteMetres);
    done_ = true;
    return std::pair<std::optional<std::int64_t>, double>{selected_, *m};
}

}  // namespace tesvar
