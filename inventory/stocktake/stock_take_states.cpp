/*
 * Holds the logic behind the stock take screens: the list of sessions, one session with its typed
 * fields, and the correction of a single item's stock. User input is parsed here, handed to
 * StockTakeService, and the result is read back into members that the views draw. Most failures
 * end as an error toast and a false or empty result instead of an exception. In a session, typed
 * counts live as text beside the text last loaded, and the difference between the two decides what
 * is saved. Operations that depend on stored counts, such as closing, zeroing and importing, save
 * the typed ones first.
 */
#include "inventory/stocktake/stock_take_states.h"

#include <cmath>

#include "core/errors/errors.h"
#include "core/dates/dates.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/stocktake/count_file.h"
#include "inventory/warehouses/warehouse_service.h"

namespace tesvar {

namespace {
// A sentence around a count of items in the interface's language: the template is translated whole, and
// the count agrees with its noun ("صنف واحد", "3 أصناف", "11 صنفاً"; "1 item", "3 items").
std::string itemsSentence(std::string_view arabicTemplate, std::int64_t n, std::vector<std::string> more = {},
                          const CountNoun& noun = kStockItemsNoun) {
    // The count goes in front of the other values, so it fills the first {} of the template and
    // `more` fills the following ones in order.
    more.insert(more.begin(), countText(n, noun));
    return fillPlaceholders(tr(arabicTemplate), more);
}
}  // namespace

namespace {

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks has no first character to keep; without this return, substr would
    // be called with npos and throw.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Arabic-Indic and Persian digits as ASCII, the Arabic decimal separator as ".".
std::string asciiNumber(std::string_view text) {
    // Works on UTF-8 bytes. The digits handled are two bytes long: D9 A0 to D9 A9 for Arabic-Indic
    // and DB B0 to DB B9 for Persian, so the distance of the second byte from A0 or B0 is the
    // digit's value. "٣٫٥" is read as D9 A3, D9 AB, D9 A5 and becomes "3.5".
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The length test keeps a lead byte at the very end of the text from reading past it; such
        // a byte is copied as it is.
        if (i + 1 < text.size() && (b0 == 0xD9 || b0 == 0xDB)) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            if (b0 == 0xD9 && b1 >= 0xA0 && b1 <= 0xA9) {
                out += static_cast<char>('0' + (b1 - 0xA0));
                i += 2;
                continue;
            }
            if (b0 == 0xDB && b1 >= 0xB0 && b1 <= 0xB9) {
                out += static_cast<char>('0' + (b1 - 0xB0));
                i += 2;
                continue;
            }
            if (b0 == 0xD9 && b1 == 0xAB) {  // ٫
                out += '.';
                i += 2;
                continue;
            }
        }
        // Other bytes are copied one by one, so Arabic letters, which may share the D9 lead byte,
        // come out unchanged.
        out += text[i++];
    }
    return out;
}

}  // namespace

// Gives three outcomes that callers must tell apart: "" is valid without a count (clear it), "٧"
// is valid with 7, and "abc" or "-1" is not valid. Testing `count` alone would confuse a cleared
// field with a wrong one.
CountReading readCountText(std::string_view text) {
    const std::string t = trimmed(asciiNumber(text));
    if (t.empty()) return {true, std::nullopt};
    const std::optional<double> v = parseAmountText(t);
    // isfinite keeps infinity and NaN out; NaN would pass the `< 0` test, since comparisons with
    // NaN are false.
    if (!v || !std::isfinite(*v) || *v < 0) return {};
    return {true, *v};
}

// ---- Sessions list ----

StockTakeSessionsState::StockTakeSessionsState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                               std::optional<std::int64_t> userId)
    : gateway_(std::move(gateway)), context_(std::move(context)), userId_(userId) {}

// Built on first use and then kept. The service is given a raw gateway pointer, which gateway_
// keeps alive; service_ is declared after gateway_ and is therefore destroyed before it.
StockTakeService& StockTakeSessionsState::service() {
    if (!service_) service_ = std::make_unique<StockTakeService>(gateway_.get(), context_);
    return *service_;
}

// Replaces both lists from the database. When a query throws, the list it was to fill keeps its
// former content and the message becomes the toast.
void StockTakeSessionsState::reload() {
    try {
        warehouses_ = WarehouseService(gateway_.get(), context_).listWarehouses();
        takes_ = service().listStockTakes();
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
    }
    // Runs after a failure too, so the view leaves its loading state and can show the toast.
    loading_ = false;
}

std::string StockTakeSessionsState::countText() const {
    // The qualification is needed: inside the class, the plain name would find this member and not
    // the free function.
    return tesvar::countText(static_cast<std::int64_t>(takes_.size()), kSessionsNoun);
}

std::vector<std::pair<std::string, std::int64_t>> StockTakeSessionsState::warehouseChoices() const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    // The value 0 is what startNewStockTake reads as every warehouse. With a single warehouse the
    // entry would offer nothing different, so it is left out.
    if (warehouses_.size() > 1) out.emplace_back(std::string(kAllWarehouses), 0);
    for (const auto& w : warehouses_)
        if (w.id) out.emplace_back(w.name, *w.id);
    return out;
}

// Opens one session, or one for each listed warehouse when the choice is 0. The second case works
// from warehouses_, so reload() must have filled it. An empty result can mean a failure, no
// session opened, or several opened; the toast tells which.
std::optional<std::int64_t> StockTakeSessionsState::startNewStockTake(std::int64_t choice, const std::string& notesText) {
    const std::string t = trimmed(notesText);
    // Notes of blanks alone are passed as none instead of as an empty text.
    const std::optional<std::string> notes = t.empty() ? std::nullopt : std::optional<std::string>(t);
    try {
        // Thrown inside the try, so a missing right reaches the user by the same toast as a
        // service error.
        if (!canOpen()) throw ValidationError(std::string(kNoStockTakeRight));
        if (choice != 0) {
            const std::int64_t id = service().createStockTake(notes, userId_, choice);
            reload();
            return id;
        }
        std::vector<std::pair<std::int64_t, std::string>> all;
        for (const auto& w : warehouses_)
            if (w.id) all.emplace_back(*w.id, w.name);
        const OpenForAllResult r = service().openStockTakesForAllWarehouses(all, notes, userId_);
        reload();
        // Nothing opened is reported as an error, because the user has to finish or close the
        // existing sessions first.
        if (r.openedIds.empty()) {
            toast_ = StateToast{std::string(kAllOpen), true};
            return std::nullopt;
        }
        const auto opened = static_cast<std::int64_t>(r.openedIds.size());
        std::string skipped;
        for (std::size_t i = 0; i < r.skippedWarehouses.size(); ++i) skipped += (i ? "، " : "") + r.skippedWarehouses[i];
        // With 3 opened and none skipped the toast gives the count alone; with 2 opened and one
        // skipped, the skipped name fills the second {}. It is set after reload(), so it replaces
        // an error toast that reload() may have left.
        toast_ = StateToast{skipped.empty() ? itemsSentence("فُتحت {} — جلسة لكل مستودع", opened, {}, kStockTakesNoun)
                                            : itemsSentence("فُتحت {} — وتُرك ما له جلسة مفتوحة: {}", opened, {skipped}, kStockTakesNoun),
                            false};
        // One id can be opened in its screen at once. After several there is no single session to
        // go to, so the user stays in the list.
        if (r.openedIds.size() == 1) return r.openedIds.front();
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
    }
    return std::nullopt;
}

// With 0 uncounted items the plain question is asked; with 5, the text says that those 5 keep
// their balance unless they are zeroed first.
std::string closeQuestionText(std::int64_t uncounted) {
    if (uncounted < 1)
        return "سيُسوّى المخزون على الكميات المعدودة وتُقيَّد الفروقات.\nهذا الإجراء لا يُتراجَع عنه. هل تريد المتابعة؟";
    return itemsSentence("لم يُجرد بعد {} — سيبقى رصيدها كما هو، أو صفّرها بزرّ «تصفير غير المجرود» في شاشة العدّ.\n"
                         "الإغلاق يُسوّي أرصدة المجرود ويقيّد الفروقات، ولا يُتراجَع عنه.\nهل تريد المتابعة؟",
                         uncounted);
}

std::string closeResultText(const StockTakeCloseResult& r) {
    // Without adjusted lines the surplus and shortage amounts would say nothing, so the text
    // states that book and actual stock agree.
    if (r.adjustedLines == 0) return "لا فروقات — الرصيد الدفتري مطابق للفعلي";
    return itemsSentence("سُوِّي {} · زيادة {} · عجز {}", r.adjustedLines,
                         {formatAmount(r.surplusValue), formatAmount(r.shortageValue)});
}

// Asks the service for the current number each time. Nothing is caught here, so the caller has to
// be ready for an exception.
std::string StockTakeSessionsState::closeQuestion(const StockTake& t) {
    return closeQuestionText(service().countUncountedStockItems(t.id));
}

// True means the service closed the session. The result's toast is set after reload(), so it is
// the one that stays.
bool StockTakeSessionsState::closeTake(std::int64_t takeId) {
    try {
        const StockTakeCloseResult r = service().closeStockTake(takeId, userId_);
        reload();
        toast_ = StateToast{closeResultText(r), false};
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

bool StockTakeSessionsState::deleteTake(std::int64_t takeId) {
    try {
        // The service reports a refused deletion as a returned text and other failures as
        // exceptions. Either becomes an error toast, and the list is not reloaded.
        if (auto refusal = service().deleteStockTake(takeId)) {
            toast_ = StateToast{*refusal, true};
            return false;
        }
        reload();
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

std::optional<StockTakeReport> StockTakeSessionsState::report(const StockTake& t, int direction) {
    try {
        StockTakeReportResult r = stockTakeReport(service(), t, direction, showsValue());
        // A refusal arrives as a result without a report; its text goes to the toast and the
        // caller gets none.
        if (!r.report) toast_ = StateToast{r.refusal, true};
        return r.report;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return std::nullopt;
    }
}

// Without the right to see costs the result is none and no toast is set. The warehouses come from
// the last reload(), and those without an id are left out.
std::optional<StockTakeReport> StockTakeSessionsState::valueReport() {
    if (!showsValue()) return std::nullopt;
    try {
        std::vector<std::pair<std::int64_t, std::string>> listed;
        for (const auto& w : warehouses_)
            if (w.id) listed.emplace_back(*w.id, w.name);
        return stockValueAfterCountReport(service(), listed, todayIsoDate());
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return std::nullopt;
    }
}

// ---- One session ----

StockTakeSessionState::StockTakeSessionState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                             std::optional<std::int64_t> userId, std::int64_t takeId)
    : gateway_(std::move(gateway)), context_(std::move(context)), userId_(userId), takeId_(takeId) {}

StockTakeService& StockTakeSessionState::service() {
    if (!service_) service_ = std::make_unique<StockTakeService>(gateway_.get(), context_);
    return *service_;
}

// Reads the session and merges it with what the user has typed. A failed query returns before the
// merge, so the text fields stay as they were.
void StockTakeSessionState::load() {
    try {
        take_ = service().getStockTake(takeId_);
        lines_ = service().listStockTakeLines(takeId_);
        uncounted_ = service().countUncountedStockItems(takeId_);
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return;
    }
    for (const auto& l : lines_) {
        if (!l.id) continue;
        // A line without a count shows an empty field, not "0", because a counted zero and a
        // missing count are different things.
        const std::string text = l.countedQty ? formatNumberTrimmed(*l.countedQty) : std::string();
        const auto typed = counted_.find(*l.id);
        const auto loaded = loadedText_.find(*l.id);
        // A field the user changed and has not saved keeps its text across a reload.
        const bool pending = typed != counted_.end() && loaded != loadedText_.end() && typed->second != loaded->second;
        // Must come after `pending` is worked out, which compares the typed text with the former
        // loaded one. If "5" was loaded, "7" typed and the database now holds 6, the loaded text
        // becomes "6" while the field keeps "7" and still counts as changed.
        loadedText_[*l.id] = text;
        if (!pending) counted_[*l.id] = text;
        // Costs have no such protection: each load puts the stored cost back into the field, so a
        // typed cost has to be committed before load() runs.
        costs_[*l.id] = formatCompactNumber(l.unitCost);
    }
}

std::string StockTakeSessionState::title() const {
    return take_ ? "جرد " + take_->docNo + " — " + take_->warehouseName : std::string();
}

// The pointers lead into lines_, which load() replaces, so they must not be kept across a reload.
// In the test, filter 1 takes lines whose count is present and filter 2 those without, a counted 0
// being present.
std::vector<const StockTakeLine*> StockTakeSessionState::filteredLines() const {
    std::vector<const StockTakeLine*> out;
    for (const auto& l : lines_)
        if (filter == 0 || (filter == 1) == l.countedQty.has_value()) out.push_back(&l);
    return out;
}

std::string StockTakeSessionState::emptyText() const {
    // The invitation to add items appears for an empty session under filter 0; under the other
    // filters the text speaks of the filter, even when the session has no lines.
    if (lines_.empty() && filter == 0) return "ابحث عن منتج وأضفه للجرد، أو استورد ملف جهاز الباركود";
    if (filter == 2) return "لا أسطر بلا كمية — افتح «تقرير المنتجات غير المجرودة» لإدراج ما لم يُعدّ";
    return "لا أسطر مجرودة بعد";
}

std::string StockTakeSessionState::countedText(std::int64_t lineId) const {
    const auto it = counted_.find(lineId);
    return it == counted_.end() ? std::string() : it->second;
}

// Stores the text as typed without judging it, so a half-written number stays in the field;
// fieldInvalid and the saving methods do the reading.
void StockTakeSessionState::typeCount(std::int64_t lineId, const std::string& text) {
    counted_[lineId] = text;
    unsaved_ = true;
}

bool StockTakeSessionState::hasUnsavedCounts() const {
    for (const auto& [id, text] : counted_) {
        const auto loaded = loadedText_.find(id);
        // A line that was never loaded is compared with an empty text, so an empty field there is
        // not a change.
        if (text != (loaded == loadedText_.end() ? std::string() : loaded->second)) return true;
    }
    return false;
}

namespace {

// The lines whose cost field holds a cost other than the stored one.
std::vector<std::int64_t> typedCostLines(const std::vector<StockTakeLine>& lines,
                                                const std::map<std::int64_t, std::string>& costs) {
    std::vector<std::int64_t> out;
    for (const auto& l : lines) {
        if (!l.id) continue;
        const auto typed = costs.find(*l.id);
        // Comparing texts first skips an untouched field even where the formatted text shows fewer
        // decimals than the stored cost; comparing numbers alone could take that for a change.
        if (typed == costs.end() || typed->second == formatCompactNumber(l.unitCost)) continue;
        // "5.0" or " 5" typed over a stored 5 is the same cost, and saving it would mark the line's cost as set.
        const CountReading r = readCountText(typed->second);
        // Empty and unreadable texts are passed over, so they neither count as unsaved nor get
        // stored.
        if (r.valid && r.count && *r.count != l.unitCost) out.push_back(*l.id);
    }
    return out;
}

}  // namespace

bool StockTakeSessionState::hasUnsavedCosts() const {
    return isOpen() && showsCosts() && !typedCostLines(lines_, costs_).empty();
}

// Returns true when there is nothing it may save, as in a closed session or for a user who does
// not see costs, so the caller can go on.
bool StockTakeSessionState::saveTypedCosts() {
    if (!isOpen() || !showsCosts()) return true;
    bool saved = true;
    // commitCost stands left of &&, so it runs for every id even after one has failed; swapped,
    // the first failure would leave the rest unsaved. The ids are collected before the loop, so
    // commitCost may change lines_ meanwhile.
    for (const std::int64_t id : typedCostLines(lines_, costs_)) saved = commitCost(id) && saved;
    return saved;
}

bool StockTakeSessionState::fieldInvalid(std::int64_t lineId) const { return !readCountText(countedText(lineId)).valid; }

std::string StockTakeSessionState::costText(std::int64_t lineId) const {
    const auto it = costs_.find(lineId);
    return it == costs_.end() ? std::string() : it->second;
}

bool StockTakeSessionState::commitCost(std::int64_t lineId) {
    const CountReading r = readCountText(costText(lineId));
    // An empty cost is refused here, unlike an empty count, which clears. No toast is set, and the
    // field keeps its text.
    if (!r.valid || !r.count) return false;
    try {
        service().setLineUnitCost(lineId, *r.count);
        // The line in memory is updated directly because load() would reset the other cost fields
        // and lose costs typed there. After "7.50" is committed the line holds 7.5, so
        // typedCostLines no longer reports it.
        for (auto& l : lines_)
            if (l.id == lineId) {
                l.unitCost = *r.count;
                l.costSet = true;
            }
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

bool StockTakeSessionState::commitCount(std::int64_t lineId) {
    const CountReading r = readCountText(countedText(lineId));
    if (!r.valid) {
        toast_ = StateToast{std::string(kNotANumber), true};
        return false;
    }
    try {
        service().setCountedQuantity(lineId, r.count);
        // The typed text becomes the new reference for this field, so hasUnsavedCounts and load()
        // stop treating it as changed.
        loadedText_[lineId] = countedText(lineId);
        // Setting or clearing a count can change how many items are uncounted, so the number is
        // asked for again.
        uncounted_ = service().countUncountedStockItems(takeId_);
        for (auto& l : lines_)
            if (l.id == lineId) l.countedQty = r.count;
        unsaved_ = false;
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

// Works in two passes: all changed texts are read first, then stored with one call. With "4" and
// "abc" typed, the second stops the method and the 4 is not stored either. A session that is not
// open gives false without a toast. `silent` leaves out the success toast for callers that show
// their own result.
bool StockTakeSessionState::saveAllCounts(bool silent) {
    if (!isOpen()) return false;
    std::map<std::int64_t, std::optional<double>> changed;
    for (const auto& [id, text] : counted_) {
        const auto loaded = loadedText_.find(id);
        // An untouched field keeps the stored count with all its decimals.
        if (loaded != loadedText_.end() && loaded->second == text) continue;
        const CountReading r = readCountText(text);
        if (!r.valid) {
            toast_ = StateToast{std::string(kNotANumber), true};
            return false;
        }
        // An entry without a value is kept in the map on purpose: it tells the service to clear
        // that line's count.
        changed[id] = r.count;
    }
    try {
        if (!changed.empty()) service().saveCountedQuantities(changed);
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
    unsaved_ = false;
    // Reads the lines and the uncounted number back, so the methods that follow a save work on the
    // stored state.
    load();
    if (!silent) toast_ = StateToast{std::string(kSaved), false};
    return true;
}

// Tries the text as a barcode first and then as a search text. The returned items are for the user
// to choose from; an empty result means that an item was added, that a toast was set, or that
// there was nothing to look up.
std::vector<Item> StockTakeSessionState::scan(const std::string& raw) {
    const std::string text = trimmed(raw);
    if (text.empty() || !isOpen()) return {};
    try {
        ItemService items(gateway_.get(), context_);
        BarcodeMatches matches = items.findItemsByBarcode(text);
        if (auto one = singleBarcodeMatch(matches)) {
            // A carton's barcode counts the pieces it holds, as the count-file import does.
            double factor = 1;
            // For a carton barcode whose unit holds 12 pieces the factor is 12, so one scan adds
            // 12 to the count.
            if (auto unit = unitForBarcode(*one, text)) factor = one->unitFactor(*unit);
            // Written as a negation so that NaN is caught as well as zero and negative factors;
            // `factor <= 0` would let NaN through.
            if (!(factor > 0)) factor = 1;
            addItem(*one, factor);
            return {};
        }
        // Several items carry this barcode, so the user must choose. Searching by name after this
        // would only blur an exact match.
        if (matches.items.size() > 1) return matches.items;
        // The length is in bytes; a lone ASCII character is not searched.
        if (text.size() >= 2) {
            ItemSearchOptions options;
            options.text = text;
            options.withUnitPrices = false;
            std::vector<Item> found = items.searchItems(options);
            if (found.size() == 1) {
                addItem(found.front());
                return {};
            }
            if (found.size() > 1) return found;
            toast_ = StateToast{"لا مادة بالرمز أو الاسم «" + text + "»", true};
        }
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
    }
    return {};
}

// An item without an id is ignored. The reload shows the new quantity, while fields with unsaved
// text keep what was typed.
void StockTakeSessionState::addItem(const Item& item, double quantity) {
    if (!item.id) return;
    try {
        service().addCountedQuantity(takeId_, *item.id, quantity);
        load();
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
    }
}

bool StockTakeSessionState::closeTake() {
    // Closing works on the stored counts, so typed ones must be stored first; one unreadable field
    // stops the closing. Typed costs are not saved here and are the business of saveTypedCosts().
    if (!saveAllCounts(true)) return false;
    try {
        const StockTakeCloseResult r = service().closeStockTake(takeId_, userId_);
        load();
        toast_ = StateToast{closeResultText(r), false};
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

// Typed counts need no saving first, since load() keeps changed fields.
bool StockTakeSessionState::insertAllItems() {
    try {
        const int n = service().insertAllStockItems(takeId_);
        load();
        toast_ = StateToast{itemsSentence("أُدرج {}", n), false};
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

// Once a line is counted no date is proposed. A failed query also gives an empty text and no
// toast, because the date is just a suggestion in the dialog.
std::string StockTakeSessionState::proposedSinceDate() {
    for (const auto& l : lines_)
        if (l.countedQty) return {};
    try {
        return service().lastClosedStockTakeDate(takeId_);
    } catch (const std::exception&) {
        return {};
    }
}

// Changes nothing in the session. With 4 lines in the plan and 2 excluded, the text names both
// numbers and the second value is 4. Exceptions go to the caller, as in closeQuestion.
std::pair<std::string, int> StockTakeSessionState::zeroPreview(const std::string& sinceDate) {
    const ZeroUncountedPlan plan = service().planZeroUncounted(takeId_, sinceDate);
    const auto zeroed = static_cast<std::int64_t>(plan.lines.size());
    const std::string text =
        plan.excludedCount > 0
            ? itemsSentence("سيُصفَّر {} · ويبقى {} برصيده — عُدّ في جردٍ مغلقٍ منذ ذلك التاريخ", zeroed,
                            {tesvar::countText(plan.excludedCount, kStockItemsNoun)})
            : itemsSentence("سيُصفَّر {}", zeroed);
    return {text, static_cast<int>(plan.lines.size())};
}

bool StockTakeSessionState::zeroUncounted(const std::string& sinceDate) {
    // A count still sitting in its field would look uncounted to the service, so it is stored
    // before the zeroing.
    if (!saveAllCounts(true)) return false;
    try {
        const int n = service().zeroUncountedItems(takeId_, sinceDate);
        load();
        toast_ = StateToast{itemsSentence("صُفّر {} — راجعها في الجدول ثم أغلق الجرد", n), false};
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
}

double CountFileImport::matchedQuantity() const {
    double sum = 0;
    for (const auto& [item, q] : match.itemQuantities) sum += q;
    return sum;
}

std::vector<std::pair<std::string, std::string>> CountFileImport::figures() const {
    std::vector<std::pair<std::string, std::string>> out{
        {"أسطر الملف", std::to_string(parse.lineCount)},
        {"باركود مختلف (المكرّر يُجمع)", std::to_string(parse.codeQuantities.size())},
        {"أصناف تطابقت", std::to_string(match.itemQuantities.size())},
        {"مجموع كمياتها بوحدة التخزين", formatNumberTrimmed(matchedQuantity())},
    };
    // The remaining figures report problems in the file and appear when their number is above
    // zero.
    if (!match.unknownCodes.empty()) out.emplace_back("باركود لا صنف له هنا", std::to_string(match.unknownCodes.size()));
    if (!match.ambiguousCodes.empty()) out.emplace_back("باركود يحمله أكثر من صنف", std::to_string(match.ambiguousCodes.size()));
    if (!parse.unreadableLines.empty()) out.emplace_back("أسطر غير مقروءة", std::to_string(parse.unreadableLines.size()));
    return out;
}

std::string CountFileImport::warning() const {
    if (!importedBefore) return {};
    return "هذا الملف نفسه استُورد في هذه الجلسة (" + *importedBefore + ") — اختر «تحلّ محلّ» كي لا تتضاعف كمياته";
}

// Unknown codes show the quantity read for them, so it can be entered by hand; ambiguous codes
// list the names of the items that share them, joined by " · ".
std::vector<std::pair<std::string, std::string>> CountFileImport::notImported() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [code, q] : match.unknownCodes) out.emplace_back(code + "  ×" + formatNumberTrimmed(q), "لا صنف بهذا الباركود");
    for (const auto& [code, names] : match.ambiguousCodes) {
        std::string joined;
        for (const auto& n : names) joined += (joined.empty() ? "" : " · ") + n;
        out.emplace_back(code, "يحمله أكثر من صنف: " + joined);
    }
    for (const auto& line : parse.unreadableLines) out.emplace_back(line, "سطر غير مقروء");
    return out;
}

// Runs the three steps in one go on the calling thread. A failed first step has set its toast, or
// left the reason to saveAllCounts.
std::optional<CountFileImport> StockTakeSessionState::readCountFile(const std::string& fileName, std::string_view bytes) {
    if (!prepareCountFileRead()) return std::nullopt;
    return takeCountFileRead(countFileReader()(fileName, bytes));
}

bool StockTakeSessionState::prepareCountFileRead() {
    // Tested here because saveAllCounts refuses a session that is not open without saying why.
    if (!isOpen()) {
        toast_ = StateToast{std::string(kTakeNotOpen), true};
        return false;
    }
    // Counts still in the fields are stored before the import, which either adds to the stored
    // counts or replaces them.
    return saveAllCounts(true);
}

std::function<StockTakeSessionState::CountFileRead(const std::string&, std::string_view)>
StockTakeSessionState::countFileReader() const {
    // Captures copies and not `this`, so the work may outlast the state; the shared gateway
    // pointer keeps the gateway alive. `bytes` is a view, so the caller must keep the data until
    // the function returns.
    return [gateway = gateway_, context = context_, takeId = takeId_](const std::string& fileName, std::string_view bytes) {
        CountFileRead read;
        CountFileImport file;
        file.fileName = fileName;
        try {
            const CountFileKind kind = countFileKindOf(fileName);
            // Refused by its kind before any of its content is read.
            if (kind == CountFileKind::oldExcel) {
                read.refusal = StateToast{std::string(kOldExcelRefused), true};
                return read;
            }
            file.workbook = kind == CountFileKind::workbook;
            // This text also goes to findCountFileImport and later to applyCountFile, so the
            // record of an import and the search for an earlier one rest on the same content.
            file.text = file.workbook ? countFileTextFromWorkbook(bytes) : countFileText(bytes);
            file.parse = parseCountFileText(file.text);
            // Without a single code there is nothing to match. The refusal differs for a workbook
            // and a text file, so the user knows which layout to check.
            if (file.parse.codeQuantities.empty()) {
                read.refusal = StateToast{std::string(file.workbook ? kNoLinesInWorkbook : kNoLinesInText), true};
                return read;
            }
            file.match = matchCountFileCodes(*gateway, file.parse);
            // Builds its own service, because service_ belongs to the state and must not be
            // touched from another thread.
            file.importedBefore = StockTakeService(gateway.get(), context).findCountFileImport(takeId, file.text);
            // Set as the last step, so a result carries either a complete file or a refusal, not
            // both.
            read.file = std::move(file);
        } catch (const std::exception& e) {
            read.refusal = StateToast{errorText(e), true};
        }
        return read;
    };
}

std::optional<CountFileImport> StockTakeSessionState::takeCountFileRead(CountFileRead read) {
    // Without a refusal the present toast stays as it is.
    if (read.refusal) toast_ = std::move(read.refusal);
    return std::move(read.file);
}

// Expects a file read for this session. Only the matched items are written; `file.text` goes along
// for the record of the import.
bool StockTakeSessionState::applyCountFileImport(const CountFileImport& file, bool replace) {
    try {
        service().applyCountFile(takeId_, file.match.itemQuantities, replace, file.text);
        load();
        const auto imported = static_cast<std::int64_t>(file.match.itemQuantities.size());
        // With 11 items matched and 2 unknown codes the toast gives both numbers; without unknown
        // codes it gives the first alone.
        toast_ = StateToast{file.match.unknownCodes.empty()
                                ? itemsSentence("استُورد {}", imported)
                                : itemsSentence("استُورد {} · باركود غير معروف: {}", imported,
                                                {std::to_string(file.match.unknownCodes.size())}),
                            false};
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{errorText(e), true};
        return false;
    }
}

bool StockTakeSessionState::importCountFile(const std::string& fileName, std::string_view bytes, bool replace) {
    const std::optional<CountFileImport> file = readCountFile(fileName, bytes);
    // A file that could not be read ends here with false, its toast already set, and nothing is
    // applied.
    return file && applyCountFileImport(*file, replace);
}

std::vector<std::vector<std::string>> StockTakeSessionState::countTemplateRows() {
    // The result is not needed: the quantity column is left empty for the lines below, so an
    // unreadable count does not hinder the template.
    if (isOpen()) saveAllCounts(true);
    std::vector<std::vector<std::string>> rows;
    for (const StockTakeLine& l : lines_) {
        const std::string barcode = trimmed(l.barcode);
        // The barcode is preferred, with the item code in its place when it is blank. A line with
        // neither is left out, since its row could not be matched to an item on import.
        const std::string code = barcode.empty() ? trimmed(l.code) : barcode;
        if (code.empty()) continue;
        rows.push_back({code, "", l.name, l.unit});
    }
    // Tests the session's lines, not the rows, so lines without any code give an empty template
    // and not the examples.
    if (lines_.empty()) {
        rows.push_back({"0000000000017", "12", "مثال — احذف هذا السطر", "حبة"});
        rows.push_back({"0000000000024", "2.5", "مثال — احذف هذا السطر", "كيلو"});
    }
    return rows;
}

// With 9 items of which 4 have no line, the text says 9 uncounted, 5 in the table without a
// quantity and 4 with a balance but not in the session.
std::string UncountedItems::text() const {
    const int all = static_cast<int>(items.size());
    return itemsSentence("لم يُجرد {}: {} في الجدول بلا كمية، و{} لها رصيدٌ في المستودع ولم تُدرج في الجرد.", all,
                         {std::to_string(all - notInTable), std::to_string(notInTable)});
}

std::string UncountedItems::detail(const StockTakeLine& l) {
    std::string text = l.code;
    if (!l.barcode.empty() && l.barcode != l.code) text += " · " + l.barcode;
    return text;
}

std::string UncountedItems::quantity(const StockTakeLine& l) {
    return formatNumberTrimmed(l.bookQty) + (l.unit.empty() ? "" : " " + l.unit);
}

std::optional<UncountedItems> StockTakeSessionState::uncountedItems() {
    // A closed session skips the saving, which would return false there and block the list.
    if (isOpen() && !saveAllCounts(true)) return std::nullopt;
    try {
        UncountedItems out;
        out.items = service().listUncountedItems(takeId_);
        out.open = isOpen();
        // An item without a line in the session comes without a line id, and that is how it is
        // recognised.
        for (const auto& l : out.items) out.notInTable += l.id ? 0 : 1;
        // An empty list is good news, shown as an ordinary toast; the result is still none, as
        // there is no dialog to open.
        if (out.items.empty()) {
            toast_ = StateToast{"لا أصناف غير مجرودة — الجرد مكتمل", false};
            return std::nullopt;
        }
        return out;
    } catch (const std::exception& e) {
        toast_ = StateToast{errorText(e), true};
        return std::nullopt;
    }
}

bool StockTakeSessionState::addUncountedItems() {
    try {
        const int n = service().insertUncountedItems(takeId_);
        load();
        // Shows the lines that wait for a count; on failure the user's filter stays as it was.
        filter = 2;
        toast_ = StateToast{itemsSentence("أُدرج {} بلا كمية — اكتب أعدادها في الجدول", n), false};
        return true;
    } catch (const std::exception& e) {
        toast_ = StateToast{errorText(e), true};
        return false;
    }
}

std::optional<StockTakeReport> StockTakeSessionState::uncountedReport(const UncountedItems& items) {
    if (!take_) return std::nullopt;
    return uncountedItemsReport(*take_, items.items);
}

std::optional<StockTakeReport> StockTakeSessionState::unknownCodesReport(const CountFileImport& file) {
    if (!take_) return std::nullopt;
    return unknownCountCodesReport(file.fileName, *take_, file.match.unknownCodes, file.match.ambiguousCodes);
}

std::optional<StockTakeReport> StockTakeSessionState::countedReport() {
    // The report is made through the service, so typed counts are stored first; a closed session
    // is reported as it stands.
    if (isOpen() && !saveAllCounts(true)) return std::nullopt;
    if (!take_) return std::nullopt;
    try {
        StockTakeReportResult r = countedQuantitiesReport(service(), *take_);
        if (!r.report) toast_ = StateToast{r.refusal, true};
        return r.report;
    } catch (const std::exception& e) {
        toast_ = StateToast{e.what(), true};
        return std::nullopt;
    }
}

// ---- The item stock adjustment ----

ItemStockAdjustState::ItemStockAdjustState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                           std::optional<std::int64_t> userId, std::int64_t itemId, std::string itemName,
                                           std::int64_t warehouseId, std::string warehouseName)
    : gateway_(std::move(gateway)), context_(std::move(context)), userId_(userId), itemId_(itemId), itemName_(std::move(itemName)),
      warehouseId_(warehouseId), warehouseName_(std::move(warehouseName)) {}

// A missing stock row means quantity and cost 0. The cost field is filled from defaultLineCost,
// while cost_ holds the stock's average cost, and it is cost_ that save() compares with.
void ItemStockAdjustState::load() {
    StockTakeService service(gateway_.get(), context_);
    const Rows rows = gateway_->query("SELECT qty, avg_cost FROM stock WHERE item_id = ? AND warehouse_id = ?", {itemId_, warehouseId_});
    quantity_ = rows.empty() ? 0 : rows.front().number("qty");
    cost_ = rows.empty() ? 0 : rows.front().number("avg_cost");
    quantityText = formatCompactNumber(quantity_);
    costText = formatCompactNumber(service.defaultLineCost(itemId_, warehouseId_));
}

// Checks both fields before writing anything. With 10 in stock, "10" and an unchanged cost give
// false without a write, "12" stores 12, and "1,5" gives none with the error line set.
std::optional<bool> ItemStockAdjustState::save() {
    error_.clear();
    const std::optional<double> quantity = parseAmountText(asciiNumber(quantityText));
    // A comma is no decimal sign here: "1,5" is refused rather than read as 15.
    if (quantityText.find(',') != std::string::npos || !quantity || !std::isfinite(*quantity) || *quantity < 0) {
        error_ = std::string(kBadQuantity);
        return std::nullopt;
    }
    std::optional<double> cost;
    // A user who may not see costs gets no check of the cost field, and `cost` stays empty, so the
    // cost cannot count as changed.
    if (showsCost()) {
        cost = parseAmountText(asciiNumber(costText));
        if (costText.find(',') != std::string::npos || !cost || !std::isfinite(*cost) || *cost < 0) {
            error_ = std::string(kBadCost);
            return std::nullopt;
        }
    }
    // Differences up to kCountEpsilon count as none, so rounding in binary fractions does not
    // trigger an adjustment.
    const bool quantityChanged = std::fabs(*quantity - quantity_) > kCountEpsilon;
    const bool costChanged = cost && std::fabs(*cost - cost_) > kCountEpsilon;
    if (!quantityChanged && !costChanged) return false;
    try {
        // An unchanged cost is passed as none, while the quantity is passed even when just the
        // cost has changed.
        StockTakeService(gateway_.get(), context_)
            .adjustItemStock(costChanged ? cost : std::nullopt, itemId_, "تعديل " + itemName_, userId_, warehouseId_, *quantity);
    } catch (const std::exception& e) {
        error_ = e.what();
        return std::nullopt;
    }
    done_ = "عُدّل " + itemName_ + " في " + warehouseName_;
    return true;
}

}  // namespace tesvar
