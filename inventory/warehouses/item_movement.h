#pragma once
// The stock card of one item ("حركة المادة"): every stock move of the item in a period, oldest first, with
// where it came from or went to, its price, and the running balance after it, starting from the balance
// before the period.
//
// The period is never cut silently: the opening balance and the period's totals (hence the closing balance)
// are sums over the whole period in SQL, and the rows come in pages, each page starting where the last one
// ended. Quantities are the moves' base-unit quantities and are shown with the item's base unit. Every read
// is limited to the warehouses the signed-in user may see.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/warehouses/state_toast.h"

namespace tesvar {

class DataGateway;
class ItemService;

struct StockCardMove {
    std::int64_t id = 0;
    std::string doc_type;
    std::int64_t doc_id = 0;
    std::optional<std::string> doc_no;  // none when the move's document is not in invoices
    std::string doc_date;
    double qty_in = 0;
    double qty_out = 0;
    double unit_cost = 0;
    std::string warehouse;
    std::string party;  // a transfer's other warehouse, else the move's or the document's partner
    double price = 0;   // of the move's document line, else of the document's first line of the item
    std::optional<std::string> currency;
    bool is_base = true;
    double rate = 1;
    double balance = 0;  // after this move (filled by the card)
};

struct StockCardSummary {
    double opening = 0;
    double totalIn = 0;
    double totalOut = 0;
    std::int64_t moveCount = 0;
    // Some move of the period comes from a document in a currency other than the base one.
    bool foreignCurrency = false;
    double closing() const { return opening + totalIn - totalOut; }
};

// Where a page starts: after the move with this date and id.
struct StockCardCursor {
    std::string doc_date;
    std::int64_t id = 0;
};

class ItemMovementService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    ItemMovementService(DataGateway* gateway, InventoryContext context);

    // Σ(qty_in − qty_out) of the item's moves dated before the date, within the user's warehouses.
    double itemBalanceBefore(std::int64_t itemId, std::string_view date);
    // The opening balance and the period's totals; an empty from or to date leaves that end open (an empty
    // from date: opening 0).
    StockCardSummary stockCardSummary(std::int64_t itemId, std::string_view from, std::string_view to);
    // At most `limit` moves of the period, oldest first (date, then id), after the cursor when given.
    std::vector<StockCardMove> stockCardMoves(std::int64_t itemId, std::string_view from, std::string_view to,
                                              const std::optional<StockCardCursor>& after, int limit);

private:
    DataGateway& db_;
    InventoryContext context_;
};

// One column of the card and of its printout.
enum class StockCardColumnKind {
    date, weekday, document, number, party, warehouse, in, out, unitPrice, currency, localPrice, unitCost, balance
};

struct StockCardColumn {
    StockCardColumnKind kind;
    std::string title;
    int flex = 1;
};

struct StockCardCell {
    std::string text;
    enum class Tone { plain, grey, green, red } tone = Tone::plain;
    bool bold = false;
    bool small = false;
};

// What the printer gets: the card's columns and texts ("—" printed as empty).
struct StockCardPrintout {
    std::string title;
    std::string subtitle;
    std::vector<std::pair<std::string, std::string>> info;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> totals;
};

// The state of the card (`ItemStockCard`): the period fields, the loaded item, figures and rows, the columns
// and every text the card shows.
class ItemStockCardState {
public:
    static constexpr int kPageSize = 500;
    static constexpr std::string_view kTableTitle = "حركة المادة الموسّعة";
    static constexpr std::string_view kNotFound = "لم تُوجد المادة";
    static constexpr std::string_view kOpeningRow = "رصيد أول المدة";
    static constexpr std::string_view kTotalsRow = "المجموع";
    static constexpr std::string_view kPrintTitle = "كشف حركة مادة";

    // `today` is "yyyy-MM-dd": the period starts on 1 January of its year and ends on it.
    ItemStockCardState(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::int64_t itemId,
                       bool showHeader, const std::string& today);

    // The period texts as typed; they take effect at the next load.
    std::string fromText, toText;

    // A load's answer, made off the UI thread by fetch() and taken by apply().
    struct Snapshot {
        std::optional<Item> item;
        StockCardSummary summary;
        std::vector<StockCardMove> moves;
        Rows stockRows;  // warehouse_id, warehouse, qty, avg_cost
        std::string from, to;
    };
    struct Request {
        std::uint64_t generation = 0;
        std::int64_t itemId = 0;
        std::string from, to;  // normalised, or empty
    };

    // Checks the period texts: each must be empty or a date (normalised), else an error toast with
    // invalidDateMessage and none (the card keeps what it shows). Otherwise the card enters its loading
    // state and the request carries a new generation.
    std::optional<Request> startLoad();
    static Snapshot fetch(DataGateway* gateway, const InventoryContext& context, const Request& request);
    // Takes the answer of the latest request only.
    void apply(const Request& request, Snapshot snapshot);
    // A failed load: the loading state ends and the message is shown in place of the card.
    void fail(const Request& request, const std::string& message);
    // startLoad, fetch and apply in one go (on the calling thread).
    bool load();

    // The next page after the loaded rows (on the calling thread); false when everything is loaded.
    bool loadNextPage();
    bool hasMore() const { return static_cast<std::int64_t>(moves_.size()) < summary_.moveCount; }

    bool loading() const { return loading_; }
    bool notFound() const { return !loading_ && !error_ && !item_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<Item>& item() const { return item_; }
    std::int64_t itemId() const { return itemId_; }
    bool showHeader() const { return showHeader_; }
    const std::vector<StockCardMove>& moves() const { return moves_; }
    const StockCardSummary& summary() const { return summary_; }
    const Rows& stockRows() const { return stockRows_; }
    double currentStock() const;
    bool canSeeCosts() const { return context_.allowed("cost.view"); }
    const std::shared_ptr<DataGateway>& gatewayHandle() const { return gateway_; }
    const InventoryContext& contextCopy() const { return context_; }

    // Header.
    std::string headerTitle() const;  // code " — " name
    std::vector<std::pair<std::string, std::string>> headerFacts() const;
    // One entry per stock row ("name: qty") joined by "  ·  "; empty with one warehouse or none.
    std::string warehousesLine() const;
    // "أول المدة: …  ·  وارد: …  ·  صادر: …  ·  الرصيد: …".
    std::string summaryText() const;

    // Columns, built anew after every load (the currency columns depend on the period's moves).
    const std::vector<StockCardColumn>& columns() const { return columns_; }
    StockCardCell moveCell(std::size_t row, const StockCardColumn& column) const;
    StockCardCell openingCell(const StockCardColumn& column) const;
    // Empty for a column without a total.
    std::string totalsText(const StockCardColumn& column) const;

    bool canPrint() const { return !loading_ && item_ && summary_.moveCount > 0; }
    // Reads the pages not loaded yet, then the whole period as the printer gets it.
    StockCardPrintout printout();

    const std::optional<StateToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    void buildColumns();
    std::string quantity(double qty) const;  // "#,##0.##" and the base unit
    void appendMoves(std::vector<StockCardMove> moves);

    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::int64_t itemId_;
    bool showHeader_;
    std::uint64_t generation_ = 0;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::optional<Item> item_;
    StockCardSummary summary_;
    std::vector<StockCardMove> moves_;
    Rows stockRows_;
    std::string from_, to_;  // of the loaded period
    std::vector<StockCardColumn> columns_;
    std::optional<StateToast> toast_;
};

// The screen "حركة المادة": the item search above the card of the picked item.
class ItemMovementScreenState {
public:
    static constexpr std::string_view kItemLabel = "المادة";
    static constexpr std::string_view kAnotherItem = "مادة أخرى";
    static constexpr std::string_view kEmpty =
        "ابحث عن مادة أعلاه — يظهر كشف حركتها كاملاً: من أين دخلت ولمن خرجت وبأي سعر، والرصيد بعد كل حركة";

    ItemMovementScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context);
    ~ItemMovementScreenState();

    // Built on first use: with no company database open that fails with DbException "لا يوجد اتصال بقاعدة
    // البيانات".
    ItemService& items();
    const std::shared_ptr<DataGateway>& gateway() const { return gateway_; }
    const InventoryContext& context() const { return context_; }
    // The picked item read again (the picked one when that gives none) becomes the screen's item.
    void pickItem(const Item& item);
    void clearItem() { item_.reset(); }
    const std::optional<Item>& item() const { return item_; }
    // Code " · " name.
    std::string itemLabel() const;

private:
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::unique_ptr<ItemService> items_;
    std::optional<Item> item_;
};

}  // namespace tesvar
