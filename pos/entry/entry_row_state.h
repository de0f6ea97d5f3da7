#pragma once
// The entry row of the cashier's line grid as a state class: the three entry fields (item, barcode, code),
// the typing timers that tell a scanner from a person, the look-ups in their order, the results popup and its
// keys, and the queue that keeps every scanned code. No widgets: time comes from an injected clock and the
// key events' own timestamps, the one pending timer and the worker are injected too, so tests drive it
// without waiting.
//
// Nothing scanned is lost: every code ended by Enter joins a first-in-first-out queue whose look-ups run one
// after the other, also while an earlier one is still on the worker; only the answers of type-ahead searches
// are dropped when the field no longer holds their text.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pos/entry/entry_services.h"

namespace tesvar {

enum class EntryField { item = 0, barcode = 1, code = 2 };

// What a look-up read, handed from the worker back to the entry.
struct EntryAnswer {
    std::optional<SpecialScan> special;
    BarcodeMatches exact;
    std::vector<Item> candidates;
    std::map<std::int64_t, double> stock;
    bool searched = false;
    std::optional<std::string> error;
};

struct EntryEnvironment {
    std::function<std::int64_t()> now;       // milliseconds, steady
    std::function<void(int ms)> startTimer;  // the one pending timer; when it elapses the owner calls timerFired()
    std::function<void()> cancelTimer;
    // The timer that closes the results popup a while after the item field lost the focus; when it elapses
    // the owner calls focusTimerFired().
    std::function<void(int ms)> startFocusTimer;
    std::function<void()> cancelFocusTimer;
    // Runs `work` (reads only) away from the entry and hands its answer to `done` on the entry's thread.
    std::function<void(std::function<EntryAnswer()> work, std::function<void(EntryAnswer)> done)> run;
};

struct EntryHost {
    std::function<bool(const std::string& text)> confirmNewItem;  // "صنف غير موجود"
    std::function<bool(Item& item)> openNewItemCard;              // true when the card was saved
    std::function<void(const std::string& text, bool error)> toast;
    std::function<void()> changed;  // the lines or the row changed: totals, recovery copy, redraw
};

inline constexpr int kHumanPauseMs = 200;
inline constexpr int kScannerPauseMs = 450;
inline constexpr int kRepeatGuardMs = 900;
// The popup closes when the item field lost the focus and still has not got it back this much later (a
// click on the popup itself, or a dialog that comes and goes, does not close it).
inline constexpr int kPopupFocusGraceMs = 180;
inline constexpr std::string_view kNewItemTitle = "صنف غير موجود";
inline constexpr std::string_view kNewItemMessage = "لم يُعثر على «{}» في المواد.\nهل تريد إضافته الآن؟";
inline constexpr std::string_view kNewItemOk = "إضافة المادة";
inline constexpr std::string_view kNewItemNotFound = "أُضيفت المادة — ابحث عنها لإدراجها";
inline constexpr std::string_view kBarcodeUnknown = "الباركود «{}» غير مسجّل على أي صنف";
inline constexpr std::string_view kUnitPlaceholder = "الوحدة";

// One chip of the entry item's units.
struct UnitChip {
    std::string name;   // the stored unit name
    bool selected = false;  // the unit the line will take
    bool chosen = false;    // picked by the cashier (a chip or the unit's barcode), drawn bold
};

class EntryRowState {
public:
    EntryRowState(const EntryLookups& lookups, CashierAdditions& additions, EntryEnvironment environment, EntryHost host,
                  int securityLevel = 9, bool stepEntry = false);

    // ---- typing ----
    // The field's whole new text after a key, with the key event's timestamp (QKeyEvent::timestamp()).
    void textEdited(EntryField field, const std::string& text, std::int64_t keyTimestampMs);
    void enterPressed(EntryField field);
    void timerFired();
    void setQuantityText(std::string text) { quantity_ = std::move(text); }
    // Enter in the quantity or price box. Six digits or more in the quantity box are a scanner that typed
    // there: the item in the row goes in with quantity 1 and the scanned item follows.
    void quantityEnter();
    void setPriceText(std::string text);
    // A code caught elsewhere (a scanner burst that reached a dialog): queued like an Enter in the barcode field.
    void submitScan(const std::string& code);
    // While a checkout runs the queue holds its scans; they go to the cart that follows it.
    void setCheckoutRunning(bool running);

    // ---- the results popup ----
    bool popupShown() const { return popup_; }
    const std::vector<Item>& results() const { return results_; }
    const std::map<std::int64_t, double>& resultStock() const { return stock_; }
    int highlighted() const { return highlight_; }
    const std::set<std::int64_t>& checked() const { return checked_; }
    void moveHighlight(int delta);
    // Escape in the item or code field: true when the popup took it.
    bool escapePressed();
    void pickResult(std::size_t index);
    void toggleChecked(std::int64_t itemId);
    bool allChecked() const;
    void toggleAll();
    void insertChecked();
    void closeResults();
    // "تحديد الكل  ·  N نتيجة" and "إدراج (N)".
    std::string selectAllText() const;
    std::string insertButtonText() const;

    // ---- what the row shows ----
    const std::string& text(EntryField field) const;
    const std::string& quantityText() const { return quantity_; }
    const std::string& priceText() const { return price_; }
    EntryField activeField() const { return mode_; }
    const std::optional<Item>& entryItem() const { return entryItem_; }
    bool typedFast() const { return typedFast_; }
    void clearEntryRow();
    void addSelectedItemFromInputs();

    // ---- step entry: the unit, quantity and price of the item in the row ----
    // The unit cell: "الوحدة" without an entry item, else the unit the line will take.
    std::string unitCellText() const;
    // Two or more units: the cell is a button that opens and closes the chips.
    bool unitHasChoice() const;
    bool unitChipsOpen() const { return chipsOpen_ && unitHasChoice(); }
    void toggleUnitChips() { chipsOpen_ = !chipsOpen_; }
    std::vector<UnitChip> unitChips() const;
    // A chip: the line's unit; the price follows the unit unless the cashier typed one.
    void chooseUnit(const std::string& unitName);
    // Minus and plus around the quantity box: never below 1; an unreadable quantity counts as 1.
    void stepQuantity(int delta);
    // Escape in the quantity box: the row empties; the focus goes back to the field typed into last.
    void quantityEscape() { clearEntryRow(); }

    // ---- focus of the item field ----
    void itemFocusChanged(bool hasFocus);
    void focusTimerFired();

    std::size_t queuedScans() const { return queue_.size() + (inFlight_ ? 1 : 0); }
    bool lookupRunning() const { return inFlight_; }

private:
    struct Job {
        EntryField field = EntryField::barcode;
        std::string text;
        bool submitted = true;
        bool fast = false;
        std::uint64_t keySerial = 0;
        // Copied on the entry's thread when the job starts, so the worker never reads the live settings.
        ScaleLabelFormat scale;
        std::optional<std::int64_t> warehouseId;
    };
    std::string& fieldText(EntryField field);
    bool isRepeatedLookup(const std::string& text);
    void enqueue(Job job);
    void pump();
    void startTypeAhead(Job job);
    EntryAnswer read(const Job& job) const;
    Job withSettings(Job job) const;
    // False when the answer is stale (a type-ahead whose field moved on).
    void apply(const Job& job, const EntryAnswer& answer);
    void addItem(const Item& item, std::optional<int> unit, double qty, const Job* job);
    void afterAddition(const Job* job);
    bool offerToAddMissingItem(const Job& job);
    void restoreText(const Job& job);
    void showResults(std::vector<Item> items, std::map<std::int64_t, double> stock, const std::string& query);
    double quantityValue() const;
    std::optional<int> unitFromEntryTexts(const Item& item) const;
    void selectIntoEntryRow(const Item& item, std::optional<int> unit);
    double unitPrice(const Item& item, int unit) const;

    const EntryLookups& lookups_;
    CashierAdditions& additions_;
    EntryEnvironment env_;
    EntryHost host_;
    int securityLevel_;
    bool stepEntry_;

    std::string item_, barcode_, code_;
    std::string quantity_ = "1";
    std::string price_ = "0.00";
    EntryField mode_ = EntryField::item;
    std::optional<std::int64_t> lastKeyTs_;
    bool typedFast_ = false;
    std::uint64_t keySerial_ = 0;  // grows with every keystroke in any entry field
    std::optional<Item> entryItem_;
    std::optional<std::string> entryUnitName_;
    bool priceTyped_ = false;
    bool unitChosen_ = false;
    bool chipsOpen_ = false;
    bool itemFocused_ = false;

    std::optional<Job> pendingTimer_;
    std::uint64_t typeAheadGeneration_ = 0;

    std::vector<Item> results_;
    std::map<std::int64_t, double> stock_;
    std::set<std::int64_t> checked_;
    int highlight_ = -1;
    bool popup_ = false;
    std::string lastQuery_;

    // The look-up of one burst: its text, the keystroke it followed and when it started.
    struct LastLookup {
        std::string text;
        std::uint64_t keySerial = 0;
        std::int64_t at = 0;
    };
    std::optional<LastLookup> lastLookup_;

    std::deque<Job> queue_;
    bool inFlight_ = false;
    bool checkout_ = false;
};

// A scanner burst that reached a field that is not the entry row: characters 1 to 29 ms apart ending in
// Enter. The field's text from before the burst is given back so it can be restored.
struct CaughtScan {
    std::string code;
    std::string restoreText;
};
class ScanBurstCatcher {
public:
    static constexpr int kMinimumLength = 4;
    // A key about to reach the field, with the field's text before it; the caught scan when this key is the
    // Enter that ends a burst (the Enter should then not reach the field).
    std::optional<CaughtScan> key(std::int64_t timestampMs, std::string_view typed, bool enter, std::string_view fieldText);

private:
    std::string burst_;
    std::string before_;
    std::optional<std::int64_t> lastTs_;
};

}  // namespace tesvar
