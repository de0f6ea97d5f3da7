/*
 * Answers the stock card of one item, from the SQL over stock_moves to the texts on screen and in
 * print. The service reads the opening balance, period totals and pages of moves; the card state
 * runs startLoad, fetch and apply in that order, then adds later pages through loadNextPage. A
 * generation number ties each answer to its request, and the running balance continues from the
 * last loaded row, so pages must be appended in query order. Cells, totals and the printout are
 * all derived from the loaded summary, rows and columns. The screen state only holds the picked
 * item.
 */
#include "inventory/warehouses/item_movement.h"

#include "access/permissions/permission_check.h"
#include "accounting/posting/trade_document.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/state/status_colors.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

namespace {

// Stands for an empty cell on screen. printout() compares cell texts with it to turn them back
// into empty ones, so both must use this same constant.
constexpr const char* kDash = "—";

// The columns of one move: its document's number, rate, currency and partner, the price of its own line
// (else the document's first line of the item), and for a transfer the warehouse on the other side.
constexpr const char* kMoveColumns =
    "SELECT m.id, m.doc_type, m.doc_id, m.doc_date, m.qty_in, m.qty_out, m.unit_cost, w.name AS warehouse, "
    "i.doc_no AS doc_no, COALESCE(NULLIF(i.rate, 0), 1) AS rate, COALESCE(il.price, ilf.price) AS price, "
    "c.name AS currency, COALESCE(c.is_base, 1) AS is_base, "
    "CASE WHEN m.doc_type = 'transfer' THEN (CASE WHEN m.warehouse_id = i.warehouse_id THEN wt.name ELSE wf.name END) "
    "ELSE COALESCE(NULLIF(p.name, ''), pi.name) END AS party "
    "FROM stock_moves m LEFT JOIN warehouses w ON w.id = m.warehouse_id LEFT JOIN partners p ON p.id = m.partner_id "
    "LEFT JOIN invoices i ON i.id = m.doc_id AND i.kind = m.doc_type LEFT JOIN partners pi ON pi.id = i.partner_id "
    "LEFT JOIN warehouses wt ON wt.id = i.warehouse_to_id LEFT JOIN warehouses wf ON wf.id = i.warehouse_id "
    "LEFT JOIN invoice_lines il ON il.invoice_id = i.id AND il.line_no = m.line_no "
    "LEFT JOIN invoice_lines ilf ON ilf.id = (SELECT MIN(x.id) FROM invoice_lines x WHERE x.invoice_id = i.id AND x.item_id = m.item_id) "
    "LEFT JOIN currencies c ON c.id = i.currency_id WHERE m.item_id = ?";

// The period's conditions on the alias "m".
void appendPeriod(std::string& sql, Args& args, std::string_view from, std::string_view to) {
    // Both ends are inclusive and an empty one adds no condition. Arguments are bound by position,
    // so the caller's list must already hold the values of every placeholder earlier in the text,
    // and later ones must be added afterwards.
    if (!from.empty()) {
        sql += " AND m.doc_date >= ?";
        args.emplace_back(std::string(from));
    }
    if (!to.empty()) {
        sql += " AND m.doc_date <= ?";
        args.emplace_back(std::string(to));
    }
}

// Reads the row by the aliases of kMoveColumns, so a renamed column must change in both places.
// The balance stays 0 here, because it depends on the rows before this one; appendMoves fills it.
StockCardMove moveFromRow(const Row& r) {
    StockCardMove m;
    m.id = r.integer("id");
    m.doc_type = r.text("doc_type");
    m.doc_id = r.integer("doc_id");
    // Null comes from the left join when no invoice matches the move's id and type. Keeping it as
    // none lets the number cell fall back to the document id.
    if (!r["doc_no"].isNull()) m.doc_no = r.text("doc_no");
    m.doc_date = r.text("doc_date");
    m.qty_in = r.number("qty_in");
    m.qty_out = r.number("qty_out");
    m.unit_cost = r.number("unit_cost");
    m.warehouse = r.text("warehouse");
    m.party = r.text("party");
    m.price = r.number("price");
    if (!r["currency"].isNull()) m.currency = r.text("currency");
    m.is_base = toBoolOrFalse(r["is_base"].loose());
    m.rate = r.number("rate");
    // The query already maps a null or zero rate to 1. The same rule is held here because the
    // local price is the price times this rate, and a 0 would wipe it out.
    if (m.rate == 0) m.rate = 1;
    return m;
}

}  // namespace

// ---- service ----

ItemMovementService::ItemMovementService(DataGateway* gateway, InventoryContext context)
    : db_([gateway]() -> DataGateway& {
          // A reference member has to be bound in the initializer list, so the null check runs
          // inside a lambda there and throws before the pointer is dereferenced.
          if (!gateway) throw DbException(kNoDatabaseMessage);
          return *gateway;
      }()),
      context_(std::move(context)) {}

// The comparison is strict because the period itself starts with ">=". For a period from
// 2024-03-01, a move of 2024-02-29 counts in the opening balance and one of 2024-03-01 in the
// period, so no move is counted twice. An item without earlier moves gives 0.
double ItemMovementService::itemBalanceBefore(std::int64_t itemId, std::string_view date) {
    // The scope clause starts with " AND ", which the parts are joined by anyway.
    const std::string sql = "SELECT COALESCE(SUM(qty_in - qty_out), 0) FROM stock_moves WHERE item_id = ? AND doc_date < ?" +
                            allowedWarehousesClause(context_.dataScopes(), "warehouse_id");
    return queryDouble(db_, sql, {itemId, std::string(date)});
}

// The count taken here decides through hasMore() when paging ends, so its item, warehouse and
// period conditions must stay the same as those of stockCardMoves().
StockCardSummary ItemMovementService::stockCardSummary(std::int64_t itemId, std::string_view from, std::string_view to) {
    StockCardSummary s;
    // Without a start date the period already holds the earliest moves, so an opening balance on
    // top would count them again.
    if (!from.empty()) s.opening = itemBalanceBefore(itemId, from);
    std::string sql = "SELECT COALESCE(SUM(m.qty_in), 0) AS t_in, COALESCE(SUM(m.qty_out), 0) AS t_out, COUNT(*) AS n "
                      "FROM stock_moves m WHERE m.item_id = ?" +
                      allowedWarehousesClause(context_.dataScopes(), "m.warehouse_id");
    Args args{itemId};
    appendPeriod(sql, args, from, to);
    const Rows rows = db_.query(sql, args);
    if (!rows.empty()) {
        s.totalIn = rows.front().number("t_in");
        s.totalOut = rows.front().number("t_out");
        s.moveCount = rows.front().integer("n");
    }
    // Most companies keep no other currency: then no move can come from one.
    if (db_.query("SELECT 1 FROM currencies WHERE is_base = 0 LIMIT 1").empty()) return s;
    // From the few other currencies to their documents to the item's moves on them (the written order is
    // kept), rather than from every move of the item to its document.
    std::string foreign = "SELECT 1 FROM currencies c CROSS JOIN invoices i CROSS JOIN stock_moves m WHERE c.is_base = 0 "
                          "AND i.currency_id = c.id AND m.doc_type = i.kind AND m.doc_id = i.id AND m.item_id = ?" +
                          allowedWarehousesClause(context_.dataScopes(), "m.warehouse_id");
    // The same item, warehouse and period limits as for the totals, so a foreign document outside
    // them does not bring up the currency columns.
    Args foreignArgs{itemId};
    appendPeriod(foreign, foreignArgs, from, to);
    // LIMIT is added only now because appendPeriod extends the WHERE clause, which must be
    // finished first. One matching row is enough for the answer.
    s.foreignCurrency = !db_.query(foreign + " LIMIT 1", foreignArgs).empty();
    return s;
}

// Pages continue from the last row's key and not from a row offset, so a move added or deleted
// before the cursor does not make the next page skip or repeat rows.
std::vector<StockCardMove> ItemMovementService::stockCardMoves(std::int64_t itemId, std::string_view from,
                                                               std::string_view to,
                                                               const std::optional<StockCardCursor>& after, int limit) {
    std::string sql = std::string(kMoveColumns) + allowedWarehousesClause(context_.dataScopes(), "m.warehouse_id");
    Args args{itemId};
    appendPeriod(sql, args, from, to);
    if (after) {
        // The pair is compared date first, then id. After (2024-05-03, 17) come id 18 of the same
        // day and any id of a later day, even a lower one such as 4.
        sql += " AND (m.doc_date, m.id) > (?, ?)";
        args.emplace_back(after->doc_date);
        args.emplace_back(after->id);
    }
    // The order must match the cursor's pair. The id settles the order within a day, without which
    // a page boundary inside that day could lose or repeat moves.
    sql += " ORDER BY m.doc_date, m.id LIMIT ?";
    args.emplace_back(static_cast<std::int64_t>(limit));
    std::vector<StockCardMove> out;
    for (const Row& r : db_.query(sql, args)) out.push_back(moveFromRow(r));
    return out;
}

// ---- the card ----

ItemStockCardState::ItemStockCardState(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::int64_t itemId,
                                       bool showHeader, const std::string& today)
    : fromText(today.substr(0, 4) + "-01-01"),
      toText(today),
      gateway_(std::move(gateway)),
      context_(std::move(context)),
      itemId_(itemId),
      showHeader_(showHeader) {}

// Both texts are checked before the loading state changes. A refused date therefore leaves the
// generation as it was, and a load already under way can still deliver its answer.
std::optional<ItemStockCardState::Request> ItemStockCardState::startLoad() {
    Request request;
    request.itemId = itemId_;
    for (auto [typed, out] : {std::pair{&fromText, &request.from}, std::pair{&toText, &request.to}}) {
        const std::string text = *typed;
        // A text of only spaces and tabs counts as empty, which leaves that end of the period
        // open.
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        const std::optional<std::string> date = normalizeDateText(text);
        if (!date) {
            toast_ = StateToast{invalidDateMessage(text), true};
            return std::nullopt;
        }
        *out = date->substr(0, 10);
    }
    loading_ = true;
    error_.reset();
    columns_.clear();
    // Raising the number makes every earlier request stale: if request 1 answers after request 2
    // was started, apply() and fail() both ignore it.
    request.generation = ++generation_;
    return request;
}

// Static, so it works only from its parameters and touches no field of the card. The period
// travels back in the snapshot, because the typed texts may change before the answer is applied.
ItemStockCardState::Snapshot ItemStockCardState::fetch(DataGateway* gateway, const InventoryContext& context,
                                                       const Request& request) {
    Snapshot s;
    s.from = request.from;
    s.to = request.to;
    ItemService items(gateway, context);
    s.item = items.getItemById(request.itemId);
    ItemMovementService movement(gateway, context);
    s.summary = movement.stockCardSummary(request.itemId, request.from, request.to);
    s.moves = movement.stockCardMoves(request.itemId, request.from, request.to, std::nullopt, kPageSize);
    s.stockRows = items.itemStockAndCostByWarehouse(request.itemId);
    return s;
}

void ItemStockCardState::apply(const Request& request, Snapshot snapshot) {
    // An answer to an outdated request is dropped whole, and the loading state stays on for the
    // newer one.
    if (request.generation != generation_) return;
    item_ = std::move(snapshot.item);
    summary_ = snapshot.summary;
    stockRows_ = std::move(snapshot.stockRows);
    from_ = std::move(snapshot.from);
    to_ = std::move(snapshot.to);
    // The old rows must go and the new summary must be in place before appendMoves, which starts
    // from the opening balance only when no rows are held.
    moves_.clear();
    appendMoves(std::move(snapshot.moves));
    loading_ = false;
    buildColumns();
}

// A stale failure must not end the loading state of a newer request or put its message over it.
void ItemStockCardState::fail(const Request& request, const std::string& message) {
    if (request.generation != generation_) return;
    loading_ = false;
    error_ = message;
}

// False means a period text was refused, with the reason in the toast.
bool ItemStockCardState::load() {
    const std::optional<Request> request = startLoad();
    if (!request) return false;
    apply(*request, fetch(gateway_.get(), context_, *request));
    return true;
}

void ItemStockCardState::appendMoves(std::vector<StockCardMove> moves) {
    // The first page starts from the opening balance, later ones from the last loaded row. With an
    // opening of 10, a move of 5 in gives 15 and one of 3 out gives 12; the next page goes on from
    // 12.
    double balance = moves_.empty() ? summary_.opening : moves_.back().balance;
    for (StockCardMove& m : moves) {
        balance += m.qty_in - m.qty_out;
        m.balance = balance;
        moves_.push_back(std::move(m));
    }
}

// Reads with the period of the loaded card, not with the typed texts, so editing a date field
// without reloading cannot mix two periods in one list.
bool ItemStockCardState::loadNextPage() {
    if (loading_ || !item_ || !hasMore()) return false;
    std::optional<StockCardCursor> after;
    if (!moves_.empty()) after = StockCardCursor{moves_.back().doc_date, moves_.back().id};
    ItemMovementService movement(gateway_.get(), context_);
    std::vector<StockCardMove> page = movement.stockCardMoves(itemId_, from_, to_, after, kPageSize);
    if (page.empty()) {
        // The period holds fewer moves than counted (some were deleted meanwhile): stop asking.
        summary_.moveCount = static_cast<std::int64_t>(moves_.size());
        // The count now equals the rows held, so hasMore() turns false and the loop in printout()
        // ends too.
        return false;
    }
    appendMoves(std::move(page));
    return true;
}

// Sums the item's warehouse rows, which are read without the period. It can differ from the
// closing balance, for example when the period ends before the latest moves.
double ItemStockCardState::currentStock() const {
    double total = 0;
    for (const Row& r : stockRows_) total += r.number("qty");
    return total;
}

std::string ItemStockCardState::quantity(double qty) const {
    std::string text = formatNumberTrimmed(qty);
    if (item_ && !item_->unit1.empty()) text += " " + item_->unit1;
    return text;
}

std::string ItemStockCardState::headerTitle() const { return item_ ? item_->code + " — " + item_->name : std::string(); }

std::vector<std::pair<std::string, std::string>> ItemStockCardState::headerFacts() const {
    std::vector<std::pair<std::string, std::string>> facts;
    if (!item_) return facts;
    const std::string barcode = item_->barcode1.value_or("");
    facts.emplace_back("الباركود", barcode.empty() ? std::string(kDash) : barcode);
    facts.emplace_back("سعر البيع", formatAmount(itemPriceForLevel(*item_, 1)));
    // Cost figures are left out entirely without the right to see them; buildColumns() applies the
    // same rule to the unit cost column.
    if (canSeeCosts()) {
        facts.emplace_back("آخر شراء", formatAmount(item_->last_cost));
        facts.emplace_back("الوسطي", formatAmount(item_->avg_cost));
    }
    facts.emplace_back("المخزون الحالي", formatNumberTrimmed(currentStock()));
    facts.emplace_back("الوحدة", item_->unit1);
    return facts;
}

std::string ItemStockCardState::warehousesLine() const {
    // With a single warehouse the line would only repeat the current stock figure.
    if (stockRows_.size() < 2) return {};
    std::string out;
    for (const Row& r : stockRows_) {
        if (!out.empty()) out += "  ·  ";
        out += r.text("warehouse") + ": " + formatNumberTrimmed(r.number("qty"));
    }
    return out;
}

std::string ItemStockCardState::summaryText() const {
    return "أول المدة: " + formatNumberTrimmed(summary_.opening) + "  ·  وارد: " + formatNumberTrimmed(summary_.totalIn) +
           "  ·  صادر: " + formatNumberTrimmed(summary_.totalOut) + "  ·  الرصيد: " + formatNumberTrimmed(summary_.closing());
}

// The in and out cells carry the base unit's name after the quantity, so they take the share of the other
// figure columns rather than the narrower one of a bare number; the name column gives up one share for it,
// so the dates keep their room in the dialog's 1180 pixels.
void ItemStockCardState::buildColumns() {
    using K = StockCardColumnKind;
    // The date column has to stay first, since printout() puts the totals label into column 0 in
    // place of a total. The widths are shares: 28 for the basic set with the balance, 31 with the
    // unit cost, 36 with the two currency columns as well.
    columns_ = {{K::date, "التاريخ", 3},     {K::weekday, "اليوم", 2},    {K::document, "المستند", 3},
                {K::number, "الرقم", 2},     {K::party, "الاسم", 3},      {K::warehouse, "المستودع", 3},
                {K::in, "وارد", 3},          {K::out, "صادر", 3},         {K::unitPrice, "السعر الإفرادي", 3}};
    if (summary_.foreignCurrency) {
        columns_.push_back({K::currency, "العملة", 2});
        columns_.push_back({K::localPrice, "السعر المحلي", 3});
    }
    if (canSeeCosts()) columns_.push_back({K::unitCost, "كلفة القطعة", 3});
    columns_.push_back({K::balance, "الرصيد", 3});
}

StockCardCell ItemStockCardState::moveCell(std::size_t row, const StockCardColumn& column) const {
    using K = StockCardColumnKind;
    // The checked access throws for a row that is not loaded; the index counts loaded moves,
    // without the opening row.
    const StockCardMove& m = moves_.at(row);
    StockCardCell cell;
    switch (column.kind) {
    case K::date: cell.text = m.doc_date; break;
    case K::weekday:
        cell.text = arabicWeekdayName(m.doc_date);
        cell.tone = StockCardCell::Tone::grey;
        cell.small = true;
        break;
    case K::document: cell.text = documentKindTitle(m.doc_type); break;
    case K::number: cell.text = m.doc_no ? *m.doc_no : std::to_string(m.doc_id); break;
    case K::party: cell.text = m.party; break;
    case K::warehouse: cell.text = m.warehouse; break;
    case K::in:
    case K::out: {
        const double qty = column.kind == K::in ? m.qty_in : m.qty_out;
        // A zero side stays empty and ends as a dash, so a move of 5 in shows a green quantity
        // under "in" and a plain dash under "out".
        if (qty != 0) {
            cell.text = quantity(qty);
            cell.bold = true;
            cell.tone = column.kind == K::in ? StockCardCell::Tone::green : StockCardCell::Tone::red;
        }
        break;
    }
    case K::unitPrice: cell.text = formatAmountOrDash(m.price); break;
    // A move without a document currency shows the company's currency, and SAR when that setting
    // gives none.
    case K::currency: cell.text = m.currency ? *m.currency : context_.ledger.settingOr("company.currency", "SAR"); break;
    // The price is in the document's currency: 20 at a rate of 3.75 gives 75 in the local one.
    case K::localPrice: cell.text = formatAmountOrDash(m.price * m.rate); break;
    case K::unitCost: cell.text = formatAmountOrDash(m.unit_cost); break;
    case K::balance:
        cell.text = formatNumberTrimmed(m.balance);
        cell.bold = true;
        break;
    }
    if (cell.text.empty()) cell.text = kDash;
    return cell;
}

// Uses the loaded period's start, which is empty for an open period, so the date then shows a
// dash. Columns that say nothing about an opening balance show a dash as well.
StockCardCell ItemStockCardState::openingCell(const StockCardColumn& column) const {
    using K = StockCardColumnKind;
    StockCardCell cell;
    switch (column.kind) {
    case K::date: cell.text = from_; break;
    case K::weekday:
        cell.text = arabicWeekdayName(from_);
        cell.tone = StockCardCell::Tone::grey;
        cell.small = true;
        break;
    case K::document: cell.text = kOpeningRow; break;
    case K::balance:
        cell.text = formatNumberTrimmed(summary_.opening);
        cell.bold = true;
        break;
    default: break;
    }
    if (cell.text.empty()) cell.text = kDash;
    return cell;
}

std::string ItemStockCardState::totalsText(const StockCardColumn& column) const {
    switch (column.kind) {
    case StockCardColumnKind::in: return quantity(summary_.totalIn);
    case StockCardColumnKind::out: return quantity(summary_.totalOut);
    // The closing balance, not a sum of the column, as adding up running balances would mean
    // nothing.
    case StockCardColumnKind::balance: return formatNumberTrimmed(summary_.closing());
    default: return {};
    }
}

StockCardPrintout ItemStockCardState::printout() {
    // Each call either adds rows or returns false, so the loop ends. During a load it returns
    // false at once and the columns are empty, hence the printout is meant to be asked for only
    // when canPrint() holds.
    while (loadNextPage()) {
    }
    StockCardPrintout p;
    p.title = kPrintTitle;
    p.subtitle = headerTitle();
    p.info = {{"الفترة", from_ + " — " + to_},
              {"رصيد أول المدة", formatNumberTrimmed(summary_.opening)},
              {"الوارد", formatNumberTrimmed(summary_.totalIn)},
              {"الصادر", formatNumberTrimmed(summary_.totalOut)},
              {"الرصيد", formatNumberTrimmed(summary_.closing())}};
    auto printed = [](std::string text) { return text == kDash ? std::string() : text; };
    std::vector<std::string> opening;
    for (const StockCardColumn& c : columns_) {
        p.headers.push_back(c.title);
        opening.push_back(printed(openingCell(c).text));
    }
    // The opening row goes ahead of the moves so that the printed running balance can be followed
    // from its start.
    p.rows.push_back(std::move(opening));
    for (std::size_t r = 0; r < moves_.size(); ++r) {
        std::vector<std::string> line;
        for (const StockCardColumn& c : columns_) line.push_back(printed(moveCell(r, c).text));
        p.rows.push_back(std::move(line));
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) p.totals.push_back(i == 0 ? std::string(kTotalsRow) : totalsText(columns_[i]));
    return p;
}

// ---- the screen ----

ItemMovementScreenState::ItemMovementScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(std::move(gateway)), context_(std::move(context)) {}

// Defined here because the header only declares ItemService, and destroying the unique_ptr needs
// the complete type.
ItemMovementScreenState::~ItemMovementScreenState() = default;

ItemService& ItemMovementScreenState::items() {
    // The service gets the raw pointer of the gateway this object shares. items_ is declared after
    // gateway_ and so is destroyed before it.
    if (!items_) items_ = std::make_unique<ItemService>(gateway_.get(), context_);
    return *items_;
}

// The item is assigned last, so a read that throws leaves the previous one in place. An item
// without an id cannot be read again and is taken as given.
void ItemMovementScreenState::pickItem(const Item& item) {
    std::optional<Item> fresh;
    if (item.id) fresh = items().getItemById(*item.id);
    item_ = fresh ? std::move(fresh) : std::optional<Item>(item);
}

std::string ItemMovementScreenState::itemLabel() const { return item_ ? item_->code + " · " + item_->name : std::string(); }

}  // namespace tesvar
