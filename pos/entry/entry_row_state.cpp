/*
 * Turns keystrokes in the entry fields into cart lines. textEdited leaves a job with the one
 * pending timer, and timerFired sends it off as a type-ahead; codes ended by enterPressed or
 * handed to submitScan wait in queue_, which pump works off one at a time. Both ways meet in read,
 * which may run on a worker, and in apply, which decides between adding, filling the row, showing
 * results and offering a new item. keySerial_ tells whether something was typed since a job left
 * its field, typeAheadGeneration_ whether a type-ahead is still the newest.
 */
#include "pos/entry/entry_row_state.h"

#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "pos/entry/entry_text.h"
#include "trade/documents/line_rules.h"

namespace tesvar {
namespace {

std::string trimmed(std::string_view text) { return asciiDigits(utf8::trim(text)); }

// The first key has gap 0 and so does not count as fast; 29 ms is still a scanner, 30 ms a person.
bool fastGap(std::int64_t gap) { return gap >= 1 && gap <= 29; }

}  // namespace

EntryRowState::EntryRowState(const EntryLookups& lookups, CashierAdditions& additions, EntryEnvironment environment,
                             EntryHost host, int securityLevel, bool stepEntry)
    : lookups_(lookups), additions_(additions), env_(std::move(environment)), host_(std::move(host)),
      securityLevel_(securityLevel), stepEntry_(stepEntry) {
    // Without a worker the look-up runs in place and done is called before run returns; pump copes
    // with both.
    if (!env_.run)
        env_.run = [](std::function<EntryAnswer()> work, std::function<void(EntryAnswer)> done) { done(work()); };
    // A clock that stands at 0 keeps the repeat guard's window open, so the text and keySerial_
    // alone decide there.
    if (!env_.now) env_.now = [] { return std::int64_t{0}; };
}

std::string& EntryRowState::fieldText(EntryField field) {
    switch (field) {
    case EntryField::barcode: return barcode_;
    case EntryField::code: return code_;
    default: return item_;
    }
}

const std::string& EntryRowState::text(EntryField field) const {
    return const_cast<EntryRowState*>(this)->fieldText(field);
}

// Only a price set here is passed on to the line; the one selectIntoEntryRow fills in is for
// display.
void EntryRowState::setPriceText(std::string text) {
    price_ = std::move(text);
    priceTyped_ = true;
}

// ---- typing ----

void EntryRowState::textEdited(EntryField field, const std::string& text, std::int64_t keyTimestampMs) {
    fieldText(field) = text;
    // Jobs queued earlier now carry an older serial, so adding their items no longer empties the
    // row; the new generation below drops a type-ahead still running.
    ++keySerial_;
    if (env_.cancelTimer) env_.cancelTimer();
    pendingTimer_.reset();
    ++typeAheadGeneration_;
    // Keys at 1000 and 1012 ms give a gap of 12, which is fast, and the timer waits 450 ms; at
    // 1000 and 1180 the gap is 180 and it waits 200 ms. An Enter that comes first cancels the
    // timer.
    const std::int64_t gap = lastKeyTs_ ? keyTimestampMs - *lastKeyTs_ : 0;
    lastKeyTs_ = keyTimestampMs;
    const std::string t = trimmed(text);
    mode_ = field;
    if (field == EntryField::barcode) {
        // Below four characters nothing is looked up, and the timer of the earlier text is already
        // cancelled above.
        if (utf8::length(t) < 4) return;
        Job job{field, t, false, fastGap(gap), keySerial_};
        pendingTimer_ = job;
        if (env_.startTimer) env_.startTimer(fastGap(gap) ? kScannerPauseMs : kHumanPauseMs);
        return;
    }
    typedFast_ = fastGap(gap);
    // A popup still shown belongs to older text: with lastQuery_ empty, Enter closes it instead of
    // picking from it.
    lastQuery_.clear();
    // Typing over the chosen item gives it up. The price text stays, but with priceTyped_ false it
    // is not passed to a line.
    if (entryItem_) {
        entryItem_.reset();
        entryUnitName_.reset();
        priceTyped_ = false;
        unitChosen_ = false;
        chipsOpen_ = false;
    }
    if (t.empty()) {
        closeResults();
        return;
    }
    pendingTimer_ = Job{field, t, false, typedFast_, keySerial_};
    if (env_.startTimer) env_.startTimer(typedFast_ ? kScannerPauseMs : kHumanPauseMs);
}

void EntryRowState::timerFired() {
    if (!pendingTimer_) return;
    Job job = *pendingTimer_;
    pendingTimer_.reset();
    // Noting the barcode here is what lets an Enter right after the timer be recognised as the
    // same look-up.
    if (job.field == EntryField::barcode && isRepeatedLookup(job.text)) return;
    startTypeAhead(std::move(job));
}

bool EntryRowState::isRepeatedLookup(const std::string& text) {
    // Only the second look-up of one burst is dropped: the timer and the Enter of the same text with no
    // keystroke between them. Two real scans of the same code are two pieces and both count.
    const std::int64_t now = env_.now();
    // A timer look-up at 5000 and an Enter at 5300 with no key between are one; at 5900 the 900 ms
    // are over and the Enter counts. A dropped repeat does not renew the time.
    if (lastLookup_ && lastLookup_->text == text && lastLookup_->keySerial == keySerial_ && now - lastLookup_->at < kRepeatGuardMs)
        return true;
    lastLookup_ = LastLookup{text, keySerial_, now};
    return false;
}

void EntryRowState::enterPressed(EntryField field) {
    if (env_.cancelTimer) env_.cancelTimer();
    pendingTimer_.reset();
    const std::string t = trimmed(fieldText(field));
    if (field == EntryField::barcode) {
        mode_ = EntryField::barcode;
        if (utf8::length(t) < 4) return;
        if (isRepeatedLookup(t)) return;
        // A type-ahead still running for this code must not add it a second time.
        ++typeAheadGeneration_;
        // The field is free for the next code at once; the queue keeps this one.
        barcode_.clear();
        enqueue(Job{field, t, true, false, keySerial_});
        return;
    }
    // Enter picks the highlighted result only while the popup matches the text; an outdated popup
    // closes first. An item already in the row goes next, and only then is the text queued for a
    // look-up.
    if (popup_ && lastQuery_ != t) closeResults();
    if (popup_ && !results_.empty()) {
        const std::size_t at = static_cast<std::size_t>(std::clamp(highlight_, 0, static_cast<int>(results_.size()) - 1));
        pickResult(at);
        return;
    }
    if (entryItem_) {
        addSelectedItemFromInputs();
        return;
    }
    if (t.empty()) return;
    ++typeAheadGeneration_;
    fieldText(field).clear();
    enqueue(Job{field, t, true, typedFast_, keySerial_});
}

void EntryRowState::submitScan(const std::string& code) {
    const std::string t = trimmed(code);
    if (t.empty()) return;
    // The all-ones serial matches no real keystroke count, so adding this scan does not empty the
    // row. The repeat guard is not asked either: the same code handed in twice is queued twice.
    enqueue(Job{EntryField::barcode, t, true, true, ~std::uint64_t{0}});
}

void EntryRowState::setCheckoutRunning(bool running) {
    checkout_ = running;
    // Without this the waiting codes would stay until another one is queued.
    if (!running) pump();
}

// ---- the queue ----

EntryRowState::Job EntryRowState::withSettings(Job job) const {
    job.scale = additions_.settings().scale;
    job.warehouseId = additions_.settings().warehouseId;
    return job;
}

void EntryRowState::enqueue(Job job) {
    // The settings are fixed when the code is queued, so a scale format changed while it waits
    // does not affect its look-up.
    queue_.push_back(withSettings(std::move(job)));
    pump();
}

// With a worker, run returns at once, inFlight_ ends the loop and the answer calls pump again.
// With the in-place run the answer comes inside the call and clears inFlight_ there, so the flag
// has to be set before run.
void EntryRowState::pump() {
    while (!inFlight_ && !checkout_ && !queue_.empty()) {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        inFlight_ = true;
        env_.run([this, job] { return read(job); },
                 [this, job](EntryAnswer answer) {
                     inFlight_ = false;
                     apply(job, answer);
                     pump();
                 });
    }
}

// Type-aheads go past queue_ and leave inFlight_ alone, so one may run beside a queued look-up.
void EntryRowState::startTypeAhead(Job job) {
    job = withSettings(std::move(job));
    const std::uint64_t generation = ++typeAheadGeneration_;
    env_.run([this, job] { return read(job); },
             [this, job, generation](EntryAnswer answer) {
                 // A type-ahead answer counts only while its field still holds its text and nothing newer
                 // started.
                 if (generation != typeAheadGeneration_ || trimmed(fieldText(job.field)) != job.text) return;
                 apply(job, answer);
             });
}

// Runs through env_.run, so it keeps to the job, lookups_ and securityLevel_ and must not touch
// the row's changing state.
EntryAnswer EntryRowState::read(const Job& job) const {
    EntryAnswer answer;
    // A failure travels as text in the answer, so done is still called and inFlight_ does not hold
    // up the codes behind it.
    try {
        answer.special = lookups_.resolveSpecialScan(job.text, job.scale);
        if (answer.special) return answer;
        answer.exact = lookups_.findItemsByBarcode(job.text);
        if (job.field == EntryField::barcode) return answer;
        // A single exact match that apply takes at once needs no search. Five characters typed
        // slowly without Enter are searched; the same five from a scanner are not when exactly one
        // item matches them.
        const bool adds = answer.exact.items.size() == 1 && (job.submitted ? true : job.fast && utf8::length(job.text) >= 4);
        if (adds || utf8::length(job.text) < 2) return answer;
        // Several items sharing the code are the candidates themselves; otherwise
        // looksLikeVatNumber chooses between a code prefix search and the general one.
        if (answer.exact.items.size() >= 2)
            answer.candidates = answer.exact.items;
        else if (looksLikeVatNumber(job.text))
            answer.candidates = lookups_.searchItemsByCodePrefix(job.text);
        else
            answer.candidates = lookups_.searchItems(job.text, securityLevel_);
        std::vector<std::int64_t> ids;
        for (const auto& item : answer.candidates)
            if (item.id) ids.push_back(*item.id);
        answer.stock = lookups_.stockByItems(ids, job.warehouseId);
        // Tells apply that an empty candidate list means nothing was found, not that no search was
        // made.
        answer.searched = true;
    } catch (const std::exception& e) {
        answer.error = errorText(e);
    }
    return answer;
}

void EntryRowState::apply(const Job& job, const EntryAnswer& answer) {
    if (answer.error) {
        if (host_.toast) host_.toast(*answer.error, true);
        return;
    }
    if (answer.special) {
        additions_.applySpecialScan(*answer.special);
        afterAddition(&job);
        return;
    }
    const auto single = singleBarcodeMatch(answer.exact);
    if (job.field == EntryField::barcode) {
        if (single) {
            addItem(*single, entryUnitForBarcode(*single, job.text), 1, &job);
            return;
        }
        // A barcode without Enter that fits no item or several stays without a message; only Enter
        // brings the offer or the list.
        if (!job.submitted) return;
        if (answer.exact.items.empty()) {
            lastLookup_.reset();  // the same code may be scanned again at once
            offerToAddMissingItem(job);
        } else {
            // read returns before the stock for barcode jobs, so this list has none to show.
            showResults(answer.exact.items, {}, job.text);
            restoreText(job);
        }
        return;
    }
    if (single && (job.submitted || (job.fast && utf8::length(job.text) >= 4))) {
        const auto unit = entryUnitForBarcode(*single, job.text);
        // In step entry a scanned code or a unit's own barcode still goes straight to the lines; a
        // slowly typed code that names no unit fills the row, where quantity and price can be set.
        if (!stepEntry_ || job.fast || unit) {
            addItem(*single, unit, 1, &job);
            return;
        }
        if (job.submitted) {
            selectIntoEntryRow(*single, unit);
            return;
        }
    }
    if (!answer.searched) {
        closeResults();
        return;
    }
    showResults(answer.candidates, answer.stock, job.text);
    if (!results_.empty()) {
        // The popup's query has to stand in the field again: with the field empty, the next Enter
        // would close the list rather than pick from it.
        restoreText(job);
        return;
    }
    // offerToAddMissingItem does its work inside this condition and must stay ahead of the checks
    // for the toast, or the offer would depend on them.
    if (job.submitted && !offerToAddMissingItem(job) && job.field == EntryField::item && looksLikeVatNumber(job.text) && host_.toast)
        host_.toast(fillText(kBarcodeUnknown, job.text), true);
}

void EntryRowState::addItem(const Item& item, std::optional<int> unit, double qty, const Job* job) {
    additions_.addItemToLines(item, qty, std::nullopt, unit, entryUnitName_);
    afterAddition(job);
}

// When a code queued at serial 13 is added after the next scan has made it 14, the row stays.
// Without a job, as from a picked result, the row is emptied in any case.
void EntryRowState::afterAddition(const Job* job) {
    if (host_.changed) host_.changed();
    // The row empties only when nothing was typed since this code left it: the next scan may already be in it.
    if (!job || job->keySerial == keySerial_) clearEntryRow();
}

void EntryRowState::restoreText(const Job& job) {
    // The code left its field when Enter queued it; it comes back when nothing was typed since, so the
    // cashier sees what was not found or picks among its results.
    if (job.keySerial == keySerial_ && trimmed(fieldText(job.field)).empty()) fieldText(job.field) = job.text;
}

// True only when the new item reached the lines. A missing callback counts as a refusal.
bool EntryRowState::offerToAddMissingItem(const Job& job) {
    restoreText(job);
    closeResults();
    if (!host_.confirmNewItem || !host_.confirmNewItem(job.text)) return false;
    Item item;
    if (isNumericCode(job.text))
        item.barcode1 = job.text;
    else
        item.name = job.text;
    if (!host_.openNewItemCard || !host_.openNewItemCard(item)) return false;
    // The card may have been saved under another code or name, so the item is read again by the
    // text that was looked up. For a text that is not numeric, the first hit of a general search
    // will do.
    std::optional<Item> found = singleBarcodeMatch(lookups_.findItemsByBarcode(job.text));
    if (!found && !isNumericCode(job.text)) {
        auto list = lookups_.searchItems(job.text, securityLevel_, 1);
        if (!list.empty()) found = list.front();
    }
    if (found) {
        addItem(*found, std::nullopt, 1, &job);
        return true;
    }
    if (host_.toast) host_.toast(std::string(kNewItemNotFound), false);
    clearEntryRow();
    return false;
}

// ---- results ----

void EntryRowState::showResults(std::vector<Item> items, std::map<std::int64_t, double> stock, const std::string& query) {
    results_ = std::move(items);
    stock_ = std::move(stock);
    // Ticks belong to the list they were made in.
    checked_.clear();
    lastQuery_ = query;
    highlight_ = results_.empty() ? -1 : 0;
    popup_ = !results_.empty();
}

// results_ is emptied here, so callers copy what they need out of it first.
void EntryRowState::closeResults() {
    popup_ = false;
    lastQuery_.clear();
    results_.clear();
    stock_.clear();
    checked_.clear();
    highlight_ = -1;
}

void EntryRowState::moveHighlight(int delta) {
    if (results_.empty()) return;
    // Stops at both ends: with three results, moving down from 2 stays at 2.
    highlight_ = std::clamp(highlight_ + delta, 0, static_cast<int>(results_.size()) - 1);
}

bool EntryRowState::escapePressed() {
    if (!popup_) return false;
    closeResults();
    return true;
}

void EntryRowState::pickResult(std::size_t index) {
    if (index >= results_.size()) return;
    Item item = results_[index];
    // The item is read afresh before use; the listed copy serves only when that gives nothing.
    if (item.id)
        if (auto fresh = lookups_.getItemById(*item.id)) item = std::move(*fresh);
    // Unit and quantity come from the row's texts and are read before anything empties them. Step
    // entry does not use this quantity: its row starts at 1.
    const auto unit = unitFromEntryTexts(item);
    const double qty = quantityValue();
    closeResults();
    if (stepEntry_) {
        selectIntoEntryRow(item, unit);
        return;
    }
    addItem(item, unit, qty, nullptr);
}

void EntryRowState::toggleChecked(std::int64_t itemId) {
    if (!checked_.erase(itemId)) checked_.insert(itemId);
}

// Results without an id cannot be ticked and do not count; an empty list is not fully checked.
bool EntryRowState::allChecked() const {
    bool any = false;
    for (const auto& item : results_) {
        if (!item.id) continue;
        any = true;
        if (!checked_.contains(*item.id)) return false;
    }
    return any;
}

void EntryRowState::toggleAll() {
    // With only some ticked, the first call ticks the rest and the next clears them.
    if (allChecked()) {
        checked_.clear();
        return;
    }
    for (const auto& item : results_)
        if (item.id) checked_.insert(*item.id);
}

void EntryRowState::insertChecked() {
    std::vector<Item> chosen;
    // Walks the results rather than the ticks, so the items are added in the order shown.
    for (const auto& item : results_)
        if (item.id && checked_.contains(*item.id)) chosen.push_back(item);
    if (chosen.empty()) return;
    const double qty = quantityValue();
    closeResults();
    // The typed quantity applies to each chosen item, in that item's own default unit.
    for (const auto& item : chosen) additions_.addItemToLines(item, qty, std::nullopt, itemDefaultUnitIndex(item));
    if (host_.changed) host_.changed();
    clearEntryRow();
}

std::string EntryRowState::selectAllText() const { return "تحديد الكل  ·  " + std::to_string(results_.size()) + " نتيجة"; }
std::string EntryRowState::insertButtonText() const { return "إدراج (" + std::to_string(checked_.size()) + ")"; }

// ---- the row ----

double EntryRowState::quantityValue() const {
    // Unreadable, zero or negative text counts as 1, so a line is not added with such a quantity.
    const auto v = parseAmountText(asciiDigits(quantity_));
    return v && *v > 0 ? *v : 1;
}

std::optional<int> EntryRowState::unitFromEntryTexts(const Item& item) const {
    // The first field whose text is a barcode of one of the item's units decides; with none the
    // unit stays open.
    for (const std::string* t : {&barcode_, &item_, &code_})
        if (auto unit = entryUnitForBarcode(item, trimmed(*t))) return unit;
    return std::nullopt;
}

void EntryRowState::selectIntoEntryRow(const Item& item, std::optional<int> unit) {
    // A timer left from the typed text would start a search over the chosen item. closeResults
    // then empties results_, so item must not refer into it; pickResult passes its own copy.
    if (env_.cancelTimer) env_.cancelTimer();
    pendingTimer_.reset();
    closeResults();
    const int u = unit.value_or(itemDefaultUnitIndex(item));
    entryItem_ = item;
    entryUnitName_ = itemUnitNameOf(item, u);
    unitChosen_ = unit.has_value();
    chipsOpen_ = false;
    item_ = item.name;
    quantity_ = "1";
    price_ = formatPrice(unitPrice(item, u));
    priceTyped_ = false;
}

double EntryRowState::unitPrice(const Item& item, int unit) const {
    LineGridPricing pricing;
    pricing.priceLevel = additions_.settings().priceLevel;
    pricing.pricesIncludeTax = additions_.settings().pricesIncludeTax;
    // Excise matters here only when tax is on and the prices include it; otherwise the rate is not
    // even asked for.
    const double excise = additions_.settings().taxEnabled && pricing.pricesIncludeTax ? additions_.exciseRateFor(item) : 0;
    return unitPriceBeforeTax(pricing, item, unit, excise);
}

// ---- step entry ----

namespace {
std::vector<std::string> unitNamesOf(const Item& item) {
    std::vector<std::string> names;
    for (const int unit : itemUnitNumbers(item)) {
        std::string name = itemUnitNameOf(item, unit);
        // Units are chosen by name, so two with the same name make one chip: A, B, A gives A, B.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}
}  // namespace

std::string EntryRowState::unitCellText() const {
    if (!entryItem_) return std::string(kUnitPlaceholder);
    return entryUnitName_.value_or(entryItem_->unit1);
}

bool EntryRowState::unitHasChoice() const { return entryItem_ && unitNamesOf(*entryItem_).size() >= 2; }

std::vector<UnitChip> EntryRowState::unitChips() const {
    std::vector<UnitChip> chips;
    if (!entryItem_) return chips;
    const std::string current = unitCellText();
    for (std::string& name : unitNamesOf(*entryItem_)) {
        // Compared before the name is moved into the chip, which leaves it unusable.
        const bool selected = name == current;
        chips.push_back({std::move(name), selected, selected && unitChosen_});
    }
    return chips;
}

void EntryRowState::chooseUnit(const std::string& unitName) {
    if (!entryItem_) return;
    const auto names = unitNamesOf(*entryItem_);
    // A name the item does not have changes nothing, so entryUnitName_ keeps to the item's own
    // units.
    if (std::find(names.begin(), names.end(), unitName) == names.end()) return;
    entryUnitName_ = unitName;
    unitChosen_ = true;
    chipsOpen_ = false;
    if (!priceTyped_) price_ = formatPrice(unitPrice(*entryItem_, itemUnitIndexByName(*entryItem_, unitName)));
}

void EntryRowState::stepQuantity(int delta) {
    const auto read = parseAmountText(asciiDigits(quantity_));
    const double value = read ? *read : 1;
    // From 2.5, minus gives 1.5 and then 1; from 0.5, plus gives 1.5.
    quantity_ = formatNumberTrimmed(delta < 0 ? std::max(value - 1, 1.0) : value + 1);
}

// ---- focus ----

void EntryRowState::itemFocusChanged(bool hasFocus) {
    itemFocused_ = hasFocus;
    if (hasFocus) {
        if (env_.cancelFocusTimer) env_.cancelFocusTimer();
        return;
    }
    if (popup_ && env_.startFocusTimer) env_.startFocusTimer(kPopupFocusGraceMs);
}

void EntryRowState::focusTimerFired() {
    // The focus is checked again, since the field may have got it back before the timer elapsed.
    if (!itemFocused_) closeResults();
}

void EntryRowState::quantityEnter() {
    const std::string q = trimmed(quantity_);
    // trimmed has already turned the digits into ASCII, so this test holds for them. 12000 is a
    // quantity at once; 120000 is first looked up as a barcode and stays a quantity when no single
    // item matches.
    if (q.size() >= 6 && std::all_of(q.begin(), q.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (const auto scanned = singleBarcodeMatch(lookups_.findItemsByBarcode(q))) {
            // The box holds the barcode, which would otherwise become the quantity of the item in
            // the row. That item goes first, and adding it clears its unit name before the scanned
            // one follows.
            quantity_ = "1";
            addSelectedItemFromInputs();
            addItem(*scanned, entryUnitForBarcode(*scanned, q), 1, nullptr);
            return;
        }
    }
    addSelectedItemFromInputs();
}

void EntryRowState::addSelectedItemFromInputs() {
    if (!entryItem_) return;
    std::optional<double> price;
    // Without a typed price, or with an unreadable one, none is handed over.
    if (priceTyped_) price = parseAmountText(asciiDigits(price_));
    const Item item = *entryItem_;
    additions_.addItemToLines(item, quantityValue(), price, std::nullopt, entryUnitName_);
    if (host_.changed) host_.changed();
    clearEntryRow();
}

// keySerial_ and mode_ stay as they are: emptying the row is not a keystroke, and the field typed
// into last is still known. A type-ahead for the old text no longer finds it in its field and is
// dropped.
void EntryRowState::clearEntryRow() {
    item_.clear();
    barcode_.clear();
    code_.clear();
    price_ = "0.00";
    quantity_ = "1";
    entryItem_.reset();
    entryUnitName_.reset();
    priceTyped_ = false;
    unitChosen_ = false;
    chipsOpen_ = false;
    closeResults();
}

// ---- scanner bursts outside the entry row ----

std::optional<CaughtScan> ScanBurstCatcher::key(std::int64_t ts, std::string_view typed, bool enter, std::string_view fieldText) {
    const bool fast = lastTs_ && fastGap(ts - *lastTs_);
    lastTs_ = ts;
    if (enter) {
        std::optional<CaughtScan> caught;
        // Digits at 100, 110, 120 and 130 ms with Enter at 140 are caught; with Enter at 330 the
        // gap is 200, so nothing is, and the burst is forgotten either way.
        if (fast && utf8::length(burst_) >= static_cast<std::size_t>(kMinimumLength)) caught = CaughtScan{burst_, before_};
        burst_.clear();
        return caught;
    }
    // A key that types nothing breaks the burst.
    if (typed.empty()) {
        burst_.clear();
        return std::nullopt;
    }
    // A slow key may be the first of a scan, so it starts a new burst and the field's text before
    // it is kept for restoring; fast keys after it leave before_ alone.
    if (!fast || burst_.empty()) {
        burst_.clear();
        before_ = std::string(fieldText);
    }
    burst_ += typed;
    return std::nullopt;
}

}  // namespace tesvar
