#pragma once
// The states of the stock take screens, as plain C++: the sessions list (its rows' buttons, the open
// dialog's choices, opening, closing and deleting with their messages) and one session (its lines with a
// counted and a cost field each, scans, saving counts, closing). The views draw them and forward input.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/stocktake/count_file.h"
#include "inventory/stocktake/stock_take_reports.h"
#include "inventory/stocktake/stock_take_service.h"
#include "inventory/warehouses/state_toast.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

class DataGateway;

// A counted text read as a count: trimmed, Arabic-Indic digits and "٫" accepted, "," as thousands
// separator. Empty gives a cleared count (none inside the value); text that is no count of 0 or more gives
// no value at all.
struct CountReading {
    bool valid = false;
    std::optional<double> count;  // none with valid: the count is cleared
};
CountReading readCountText(std::string_view text);

inline constexpr std::string_view kNotANumber = "اكتب رقماً";

class StockTakeSessionsState {
public:
    static constexpr std::string_view kAllWarehouses = "كل المستودعات";
    static constexpr std::string_view kAllOpen = "لكل المستودعات جلسات جرد مفتوحة — أكملها أو أغلقها أولاً";

    StockTakeSessionsState(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId);

    void reload();
    bool loading() const { return loading_; }
    const std::vector<StockTake>& takes() const { return takes_; }
    const std::vector<Warehouse>& warehouses() const { return warehouses_; }
    std::string countText() const;  // n " جلسة"

    bool canOpen() const { return context_.allowed("stock.take"); }
    bool canClose() const { return context_.allowed("stock.take.close"); }
    bool showsValue() const { return context_.allowed("cost.view"); }
    // Row buttons: close and delete exist only for an open take.
    bool rowHasClose(const StockTake& t) const { return t.isOpen(); }
    bool rowHasDelete(const StockTake& t) const { return t.isOpen(); }

    // The warehouse choices of the open dialog: "كل المستودعات" (0) first when more than one is listed.
    std::vector<std::pair<std::string, std::int64_t>> warehouseChoices() const;
    // Opens for the choice (0: every warehouse); the take to open in its screen, when exactly one opened.
    std::optional<std::int64_t> startNewStockTake(std::int64_t choice, const std::string& notes);

    std::string closeQuestion(const StockTake& t);
    static std::string closeTitle(const StockTake& t) { return "إغلاق الجرد " + t.docNo; }
    bool closeTake(std::int64_t takeId);
    static std::string deleteQuestion(const StockTake& t) { return "حذف جلسة الجرد " + t.docNo + "؟"; }
    // The take's report (direction 0 all, 1 surplus, -1 shortage); a refusal becomes an error toast.
    std::optional<StockTakeReport> report(const StockTake& t, int direction);
    // The stock value after the count of the listed warehouses (only for users who may see costs).
    std::optional<StockTakeReport> valueReport();
    bool deleteTake(std::int64_t takeId);

    const std::optional<StateToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    StockTakeService& service();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> userId_;
    std::unique_ptr<StockTakeService> service_;
    std::vector<StockTake> takes_;
    std::vector<Warehouse> warehouses_;
    bool loading_ = true;
    std::optional<StateToast> toast_;
};

// The text of the close toast.
std::string closeResultText(const StockTakeCloseResult& r);
// The close confirmation for a number of uncounted items.
std::string closeQuestionText(std::int64_t uncounted);

// A count file as read for the import dialog.
struct CountFileImport {
    std::string fileName;
    bool workbook = false;
    std::string text;  // the lines read (a workbook's made from its cells)
    CountFileParse parse;
    CountFileMatch match;
    std::optional<std::string> importedBefore;  // "yyyy-MM-dd HH:mm" of the same file's earlier import
    // The dialog starts on replace when the same file came before, so its counts are not doubled.
    bool startsOnReplace() const { return importedBefore.has_value(); }
    double matchedQuantity() const;
    // The figures of the dialog (label, value), the optional ones only when there is any.
    std::vector<std::pair<std::string, std::string>> figures() const;
    std::string warning() const;  // "" when the file is new to the session
    // What was not imported, each entry with its reason: unknown codes, ambiguous codes, unreadable lines.
    std::vector<std::pair<std::string, std::string>> notImported() const;
};

// The uncounted items of a session for their dialog: the lines without a count first, then the
// warehouse's items with a balance and no line.
struct UncountedItems {
    std::vector<StockTakeLine> items;
    int notInTable = 0;  // listed items without a line in the session
    bool open = false;
    std::string text() const;
    // The entry's second line: the code, and the barcode when it differs; and its book quantity.
    static std::string detail(const StockTakeLine& l);
    static std::string quantity(const StockTakeLine& l);
    bool canAdd() const { return open && notInTable > 0; }
};

class StockTakeSessionState {
public:
    static constexpr std::string_view kSaved = "حُفظت الكميات المعدودة";
    static constexpr std::string_view kLockNote =
        "هذه الجلسة مغلقة — فروقاتها رُحّلت إلى المخزون والقيود، وتُعرض هنا للمراجعة فقط.";

    StockTakeSessionState(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId,
                          std::int64_t takeId);

    void load();
    const std::optional<StockTake>& take() const { return take_; }
    bool isOpen() const { return take_ && take_->isOpen(); }
    std::string title() const;
    const std::vector<StockTakeLine>& lines() const { return lines_; }
    std::int64_t uncountedCount() const { return uncounted_; }
    bool showsCosts() const { return context_.allowed("cost.view"); }
    bool canCloseTake() const { return context_.allowed("stock.take.close"); }

    // 0 all, 1 counted, 2 not counted.
    int filter = 0;
    std::vector<const StockTakeLine*> filteredLines() const;
    std::string emptyText() const;

    // The counted field of a line as typed; none when the line has none.
    std::string countedText(std::int64_t lineId) const;
    // The user typed: the field keeps the text; unsaved until committed.
    void typeCount(std::int64_t lineId, const std::string& text);
    // Saves the typed text of one field: a text that is no count is refused ("اكتب رقماً") and nothing is
    // stored; an empty text clears the count. True when stored.
    bool commitCount(std::int64_t lineId);
    // The field marked wrong, when its text is no count.
    bool fieldInvalid(std::int64_t lineId) const;
    // A line's cost field: a number of 0 or more sets the line's cost (and marks it set); anything else is
    // ignored and the stored cost stays.
    std::string costText(std::int64_t lineId) const;
    void typeCost(std::int64_t lineId, const std::string& text) { costs_[lineId] = text; }
    bool commitCost(std::int64_t lineId);
    bool unsaved() const { return unsaved_; }
    // Whether a count field holds a text other than the one loaded or last saved: typing a count back to
    // what was stored leaves nothing to save.
    bool hasUnsavedCounts() const;
    // Whether a cost field holds a cost (0 or more) other than the one its line stores; a text that is no
    // cost is ignored, as its Enter ignores it.
    bool hasUnsavedCosts() const;
    // Stores every such cost as its Enter would; false (with the toast) when one was refused.
    bool saveTypedCosts();
    // Saves every field whose text differs from what was loaded; false (nothing stored) when any is no count.
    bool saveAllCounts(bool silent = false);

    // A scan or a typed code: one item adds the scanned unit's factor (a carton barcode its pieces).
    // Ambiguous codes leave their items for the picker; nothing found gives an error toast.
    std::vector<Item> scan(const std::string& text);
    void addItem(const Item& item, double quantity = 1);

    bool closeTake();
    // Every active stock item without a line gets one without a count ("أُدرج N صنفاً").
    bool insertAllItems();
    static constexpr std::string_view kInsertAllQuestion =
        "سيُدرَج كل صنفٍ مخزنيٍّ نشِط ضمن الجرد ليُعدّ — وما لا رصيد له في المستودع بدفتريٍّ صفر.\nهل تريد المتابعة؟";
    // The since-date the zeroing proposes: none typed when a line is counted, else the last closed take's.
    std::string proposedSinceDate();
    // The preview of zeroing since the date, and the number it would zero.
    std::pair<std::string, int> zeroPreview(const std::string& sinceDate);
    // Saves the counts, then zeroes the uncounted items of the plan.
    bool zeroUncounted(const std::string& sinceDate);
    // A counting device's file or a workbook, read and matched, for the import dialog: the typed counts are
    // saved first; a name ending in .xls, a file that is no text, a damaged or hostile workbook and a file
    // without a readable line give an error toast and none.
    std::optional<CountFileImport> readCountFile(const std::string& fileName, std::string_view bytes);
    // readCountFile in the three steps of a screen that reads the file on a worker. First, on the UI thread:
    // false, with the toast, when no file may be read now (the take is closed, a typed count is no number).
    bool prepareCountFileRead();
    // Then, on any thread: the reading and matching itself, over what the state was made with, touching no
    // state; the refusal of a file is the outcome's toast. The work keeps what it reaches.
    struct CountFileRead {
        std::optional<CountFileImport> file;
        std::optional<StateToast> refusal;
    };
    std::function<CountFileRead(const std::string& fileName, std::string_view bytes)> countFileReader() const;
    // Last, on the UI thread: the file for the import dialog, or none with the refusal as the toast.
    std::optional<CountFileImport> takeCountFileRead(CountFileRead read);
    // Writes what was read, added to the counts or replacing them, with the record of the import in the
    // same batch. False with an error toast when nothing was written.
    bool applyCountFileImport(const CountFileImport& file, bool replace);
    // Both at once, without the dialog.
    bool importCountFile(const std::string& fileName, std::string_view bytes, bool replace);
    // The rows of the template workbook ("الباركود", "الكمية المجرودة", "اسم الصنف", "الوحدة"), after saving
    // the counts: one per line with a barcode or code, or two example rows for a session without lines.
    std::vector<std::vector<std::string>> countTemplateRows();
    // The uncounted items after saving the counts; none with the toast "لا أصناف غير مجرودة — الجرد مكتمل"
    // when every item is counted.
    std::optional<UncountedItems> uncountedItems();
    // Gives the listed items without a line a line without a count, and shows the lines without count.
    bool addUncountedItems();
    std::optional<StockTakeReport> uncountedReport(const UncountedItems& items);
    // What a count file left unknown or ambiguous.
    std::optional<StockTakeReport> unknownCodesReport(const CountFileImport& file);
    // The counted quantities report, after saving the counts; a refusal becomes an error toast.
    std::optional<StockTakeReport> countedReport();

    const std::optional<StateToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    StockTakeService& service();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> userId_;
    std::int64_t takeId_;
    std::unique_ptr<StockTakeService> service_;
    std::optional<StockTake> take_;
    std::vector<StockTakeLine> lines_;
    std::map<std::int64_t, std::string> counted_;   // line id → the field's text
    std::map<std::int64_t, std::string> loadedText_;
    std::map<std::int64_t, std::string> costs_;
    std::int64_t uncounted_ = 0;
    bool unsaved_ = false;
    std::optional<StateToast> toast_;
};

// The correction of one item's quantity and cost in one warehouse, as plain dialog state. Saving runs a
// stock take of its own (adjustItemStock).
class ItemStockAdjustState {
public:
    static constexpr std::string_view kBadQuantity = "اكتب الكمية الصحيحة";
    static constexpr std::string_view kBadCost = "اكتب تكلفة الوحدة";

    ItemStockAdjustState(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId,
                         std::int64_t itemId, std::string itemName, std::int64_t warehouseId, std::string warehouseName);
    // Reads the current quantity and cost and fills the fields (the cost with its fallbacks).
    void load();
    double currentQuantity() const { return quantity_; }
    double currentCost() const { return cost_; }
    bool showsCost() const { return context_.allowed("cost.view"); }
    std::string quantityText, costText;
    // None: refused, the error line says why; false: nothing changed (the dialog closes with false); true:
    // saved (the toast names the item and the warehouse).
    std::optional<bool> save();
    const std::string& errorLine() const { return error_; }
    const std::string& doneText() const { return done_; }

private:
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> userId_;
    std::int64_t itemId_;
    std::string itemName_;
    std::int64_t warehouseId_;
    std::string warehouseName_;
    double quantity_ = 0, cost_ = 0;
    std::string error_, done_;
};

}  // namespace tesvar
