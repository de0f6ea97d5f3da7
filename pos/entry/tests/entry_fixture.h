#pragma once
// A cashier's entry over a real company file: items with prices, units, barcodes and taxes, a cart, the
// entry row with a clock the test moves, the one pending timer the test fires, and a worker whose jobs the
// test finishes one at a time (or at once).

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/tests/catalogue_fixture.h"
#include "pos/entry/entry_row_state.h"

namespace tesvar::testing {

struct EntryRights {
    bool itemsEdit = true;
    bool barcodeEdit = true;
    bool partnersEdit = true;
    int securityLevel = 9;
};

class EntryFixture {
public:
    explicit EntryFixture(LedgerSettings settings = {}, EntryRights rights = {});

    CatalogueFile file;
    LedgerSettings settings;
    InventoryContext context;
    std::unique_ptr<EntryLookups> lookups;
    EntryCart cart;
    std::unique_ptr<CashierAdditions> additions;
    std::unique_ptr<EntryRowState> row;

    // Time and the timer.
    std::int64_t now = 100000;
    std::optional<int> timerDelay;  // the pending timer's delay, none when none is pending
    std::optional<int> focusTimerDelay;  // the popup's focus timer, none when none is pending
    bool stepEntry = false;  // read by rebuild()
    // Look-ups: with `holdJobs` on they wait until finishNext()/finishAll().
    bool holdJobs = false;
    std::deque<std::function<void()>> jobs;
    void finishNext();
    void finishAll();
    // Fires the pending timer after moving the clock by its delay.
    void fireTimer();
    void fireFocusTimer();

    // Dialog answers and what was shown.
    std::vector<std::string> toasts;
    std::vector<std::string> errors;
    int changes = 0;
    bool acceptNewItem = false;
    std::function<bool(Item&)> newItemCard;
    std::vector<std::string> newItemOffers;
    std::function<std::optional<std::vector<std::string>>(const DocumentLine&, int, bool)> serialAnswer;
    std::vector<int> serialCounts;
    std::vector<std::string> warrantyAsked;

    // Keys: each character of the text after the previous key by `gapMs`.
    void type(EntryField field, const std::string& text, int gapMs);
    // A scanner: the code at 5 ms a key, then Enter.
    void scan(const std::string& code, EntryField field = EntryField::barcode);

    // Catalogue helpers.
    std::int64_t item(const std::string& code, const std::string& name, double price, const ValueMap& columns = {});
    void price(std::int64_t itemId, int level, double value);
    void unitPrice(std::int64_t itemId, int unit, int level, double value);
    std::int64_t taxRate(const std::string& kind, double rate);
    void rebuild(LedgerSettings newSettings);

private:
    std::int64_t keyTs_ = 5000;
    void build();
};

}  // namespace tesvar::testing
