/*
 * Wires the cashier's entry objects to a company file for tests, with dialogs, timers, clock and
 * background work replaced by recorded values that a test reads or triggers by hand. build() makes
 * lookups, additions and row in that order, since each is made from the ones before. A test then
 * drives row through type() and scan(), and lets time or work proceed with the fire and finish
 * methods. No real time passes: `now` moves only when a test or one of these methods moves it.
 */
#include "pos/entry/tests/entry_fixture.h"

#include <algorithm>

namespace tesvar::testing {

EntryFixture::EntryFixture(LedgerSettings s, EntryRights rights) : settings(std::move(s)) {
    context = file.context({.canEdit = rights.itemsEdit, .securityLevel = rights.securityLevel});
    // Plain copies for the lambda below, which outlives the constructor's `rights`. Keys other
    // than the three it names are granted.
    const bool barcode = rights.barcodeEdit, partners = rights.partnersEdit, items = rights.itemsEdit;
    context.ledger.hasPermission = [=](std::string_view key) {
        if (key == "items.edit") return items;
        if (key == "pos.barcode_edit") return barcode;
        if (key == "partners.edit") return partners;
        return true;
    };
    build();
}

// The file, the cart and the recorded calls carry over. lookups, additions and row are replaced,
// so references a test took to the old ones are no longer valid.
void EntryFixture::rebuild(LedgerSettings newSettings) {
    settings = std::move(newSettings);
    build();
}

void EntryFixture::build() {
    // The context gets a copy, so a later edit of `settings` has no effect until build() runs
    // again.
    context.ledger.settings = std::make_shared<LedgerSettings>(settings);
    lookups = std::make_unique<EntryLookups>(&file.db(), context);
    EntryDialogs dialogs;
    dialogs.toast = [this](const std::string& text, bool error) { (error ? errors : toasts).push_back(text); };
    // Records the count before answering; without a serialAnswer the dialog returns no serials.
    dialogs.serials = [this](const DocumentLine& line, int count, bool required) -> std::optional<std::vector<std::string>> {
        serialCounts.push_back(count);
        if (serialAnswer) return serialAnswer(line, count, required);
        return std::nullopt;
    };
    dialogs.warranty = [this](const DocumentLine& line, const std::vector<WarrantyPolicy>&, std::optional<std::int64_t>, int count,
                              bool) -> std::optional<WarrantySerialResult> {
        warrantyAsked.push_back(line.item_name + ":" + std::to_string(count));
        return std::nullopt;
    };
    additions = std::make_unique<CashierAdditions>(*lookups, cart, entrySettingsFrom(settings, 1, std::nullopt), dialogs);
    EntryEnvironment env;
    env.now = [this] { return now; };
    // Only the latest delay is kept, so starting the timer again replaces the pending one.
    env.startTimer = [this](int ms) { timerDelay = ms; };
    env.cancelTimer = [this] { timerDelay.reset(); };
    env.startFocusTimer = [this](int ms) { focusTimerDelay = ms; };
    env.cancelFocusTimer = [this] { focusTimerDelay.reset(); };
    // Normally work and done both run before this call returns. With holdJobs set, both wait in
    // the queue, so the lookup itself also happens late and sees the data as it is then.
    env.run = [this](std::function<EntryAnswer()> work, std::function<void(EntryAnswer)> done) {
        auto job = [work, done] { done(work()); };
        if (holdJobs)
            jobs.push_back(job);
        else
            job();
    };
    EntryHost host;
    host.toast = [this](const std::string& text, bool error) { (error ? errors : toasts).push_back(text); };
    host.changed = [this] { ++changes; };
    host.confirmNewItem = [this](const std::string& text) {
        newItemOffers.push_back(text);
        return acceptNewItem;
    };
    host.openNewItemCard = [this](Item& item) { return newItemCard ? newItemCard(item) : false; };
    row = std::make_unique<EntryRowState>(*lookups, *additions, env, host, context.securityLevel(), stepEntry);
}

// The job leaves the queue before it runs, so it may queue another; finishAll() goes on until
// those are done as well.
void EntryFixture::finishNext() {
    if (jobs.empty()) return;
    auto job = std::move(jobs.front());
    jobs.pop_front();
    job();
}

void EntryFixture::finishAll() {
    while (!jobs.empty()) finishNext();
}

// Moves the clock to the moment the timer is due. The delay is cleared before the call so that a
// timer started inside timerFired() stays pending.
void EntryFixture::fireTimer() {
    if (!timerDelay) return;
    now += *timerDelay;
    timerDelay.reset();
    row->timerFired();
}

void EntryFixture::fireFocusTimer() {
    if (!focusTimerDelay) return;
    now += *focusTimerDelay;
    focusTimerDelay.reset();
    row->focusTimerFired();
}

// Appends to what the field already holds and reports the whole text after each character. A
// two-byte Arabic letter followed by "5" gives two edits, and so two gaps, not three.
void EntryFixture::type(EntryField field, const std::string& text, int gapMs) {
    std::string typed = row->text(field);
    for (std::size_t i = 0; i < text.size(); ++i) {
        typed.push_back(text[i]);
        // A multi-byte character arrives whole: the key is reported after its last byte.
        if (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) continue;
        keyTs_ += gapMs;
        now += gapMs;
        row->textEdited(field, typed, keyTs_);
    }
}

// Typed at 5 ms a character, so a 13-digit code takes 65 ms, followed by Enter.
void EntryFixture::scan(const std::string& code, EntryField field) {
    keyTs_ += 1000;  // a pause before the scan
    now += 1000;
    type(field, code, 5);
    row->enterPressed(field);
}

std::int64_t EntryFixture::item(const std::string& code, const std::string& name, double p, const ValueMap& columns) {
    ValueMap row = columns;
    // Defaults are added only for columns the caller left out: passing a tax_rate of 0 keeps 0
    // instead of 15.
    for (const auto& [key, value] : ValueMap{{"is_active", 1}, {"tax_rate", 15}, {"security_level", 0}})
        if (std::none_of(row.begin(), row.end(), [&](const auto& cell) { return cell.first == key; })) row.emplace_back(key, value);
    const auto id = file.addItem(code, name, row);
    price(id, 1, p);
    return id;
}

void EntryFixture::price(std::int64_t itemId, int level, double value) {
    file.db().execute("INSERT OR REPLACE INTO item_prices (item_id, level, price) VALUES (?, ?, ?)", {itemId, level, value});
}

void EntryFixture::unitPrice(std::int64_t itemId, int unit, int level, double value) {
    file.db().execute("INSERT OR REPLACE INTO item_unit_prices (item_id, unit_no, level, price) VALUES (?, ?, ?, ?)",
                      {itemId, unit, level, value});
}

// The rate is part of the code, so one kind can have several rates with different codes; kind "S"
// at 15 gets "S15.000000".
std::int64_t EntryFixture::taxRate(const std::string& kind, double rate) {
    return file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES (?, ?, ?, ?, 1)",
                             {kind + std::to_string(rate), kind, rate, kind});
}

}  // namespace tesvar::testing
