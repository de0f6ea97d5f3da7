/*
 * Shows the stock balances, the stock alerts, the sales analysis and the top items, each as a row
 * of filters over a shared body that switches between progress, error, table and empty note. A
 * constructor tests its right, builds the widgets, then draws and loads. A load copies its filters
 * on the UI thread and queries through runStatementLoad; the answer goes into the screen's state
 * object, and refresh draws the widgets from that state. The loads of one screen share one guard,
 * so a changed filter just starts another load and the older answer is dropped.
 */
#include "reports/screens/stock_sales_report_screens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/catalogue/inventory_session.h"
#include "inventory/screens/item_stock_adjust_dialog.h"
#include "inventory/warehouses/warehouse_service.h"
#include "printing/screens/printing_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kStockSalesGreen(0x1B, 0x6E, 0x4B);
const QColor kStockSalesRed(0x9A, 0x3B, 0x2E);
constexpr const char* kStockSalesNoRight = "لا تملك صلاحية فتح هذا التقرير";

QColor stockSalesAccent(AppModule module) { return QColor(qs(std::string(moduleColor(module)))); }

// One held key is enough. Without a hasPermission callback the answer is false, so a screen built
// with incomplete services refuses to open instead of showing its data.
bool holdsAnyRight(const StatementScreenServices& services, std::initializer_list<std::string_view> keys) {
    if (!services.hasPermission) return false;
    for (std::string_view key : keys)
        if (services.hasPermission(key)) return true;
    return false;
}

// A today callback in the services replaces the system date, which lets a caller fix the day that
// the queries and printouts use.
std::string stockSalesToday(const StatementScreenServices& services) { return services.today ? services.today() : todayIsoDate(); }

DataScopes stockSalesScopes(const StatementScreenServices& services) { return services.scopes ? services.scopes() : DataScopes{}; }

// A screen opened without its right shows only why, and reads nothing.
void showReportRefusal(QWidget* screen) {
    // The constructors return right after this, so none of a refused screen's own widgets are
    // created. That is why load and print test allowed_ before they touch anything else.
    auto* column = new QVBoxLayout(screen);
    auto* refusal = new EmptyStateView(kStockSalesNoRight, "lock", screen);
    refusal->setObjectName(QStringLiteral("reportRefused"));
    column->addWidget(refusal);
}

QToolButton* reportChoiceChip(const std::string& title, QWidget* parent) {
    auto* chip = new QToolButton(parent);
    chip->setText(trq(title));
    // A checkable button flips itself on each click, and no button group makes the chips
    // exclusive. The refresh of the owning screen therefore sets the state of every chip.
    chip->setCheckable(true);
    chip->setAutoRaise(false);
    return chip;
}

// Cells from index firstNumeric onward are marked numeric: with eight texts and firstNumeric 4,
// cells 0 to 3 stay text and 4 to 7 are numbers. The texts must already be in column order.
TableCells reportTextCells(const std::vector<std::string>& texts, std::size_t firstNumeric) {
    TableCells cells(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        cells[i].text = qs(texts[i]);
        cells[i].numeric = i >= firstNumeric;
    }
    return cells;
}

}  // namespace

// ---------------------------------------------------------------- the shared body

ReportBodyView::ReportBodyView(const std::string& title, QWidget* content, const std::string& emptyText, QColor accent,
                               QWidget* parent)
    : QWidget(parent) {
    // The order of the addWidget calls fixes the page numbers that show() uses: 0 is the progress,
    // 1 the error, 2 the card. A page added in between would shift them.
    body_ = new QStackedLayout(this);
    auto* progressPage = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar(progressPage);
    // An equal minimum and maximum of 0 makes Qt draw a busy indicator, as the length of a query
    // isn't known.
    progress->setRange(0, 0);
    progressLayout->addStretch();
    progressLayout->addWidget(progress);
    progressLayout->addStretch();
    body_->addWidget(progressPage);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("reportError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    body_->addWidget(error_);
    auto* cardArea = new QWidget(this);
    auto* cardLayout = new QVBoxLayout(cardArea);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(4);
    auto* inner = new QWidget(cardArea);
    // A second stack inside the card, again addressed by number: 0 is the content, 1 the empty
    // note. The card keeps its title whichever of them is shown.
    cardBody_ = new QStackedLayout(inner);
    // Callers may pass a content widget without a parent; from here on the widget tree owns it and
    // deletes it with the body.
    content->setParent(inner);
    cardBody_->addWidget(content);
    empty_ = new EmptyStateView(emptyText, "inbox", inner);
    cardBody_->addWidget(empty_);
    cardLayout->addWidget(inner, 1);
    status_ = new QLabel(cardArea);
    status_->setObjectName(QStringLiteral("reportStatus"));
    status_->setWordWrap(true);
    setTextTone(status_, Tone::danger, true);
    status_->hide();
    cardLayout->addWidget(status_);
    card_ = new SectionCard(title, cardArea, accent, {}, 8, this);
    body_->addWidget(card_);
}

// Loading wins over an error, and an error over the rows only when there are none. With 200 rows
// on screen a failed load keeps the table and adds the message below it; with 0 rows the message
// fills the whole body. No error and no rows shows the empty note in the card.
void ReportBodyView::show(bool loading, const std::optional<std::string>& error, bool hasRows) {
    if (loading) {
        body_->setCurrentIndex(0);
        return;
    }
    if (error && !hasRows) {
        error_->setText(qs(*error));
        body_->setCurrentIndex(1);
        return;
    }
    body_->setCurrentIndex(2);
    // Set on each pass that reaches the card, so the message of an earlier failure disappears with
    // the next good answer.
    status_->setVisible(error.has_value());
    if (error) status_->setText(qs(*error));
    cardBody_->setCurrentIndex(hasRows ? 0 : 1);
}

void ReportBodyView::setTitle(const std::string& title) { card_->titleLabel()->setText(trq(title)); }
int ReportBodyView::page() const { return body_->currentIndex(); }
int ReportBodyView::cardPage() const { return cardBody_->currentIndex(); }

// ---------------------------------------------------------------- the stock balances

StockBalancesScreen::StockBalancesScreen(StatementScreenServices services, StockBalancesLinks links, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), links_(std::move(links)),
      allowed_(holdsAnyRight(services_, {"rpt.stock", "rpt.stock_count"})),
      state_(StockReportRights{holdsAnyRight(services_, {"cost.view"}), holdsAnyRight(services_, {"stock.take.close"}) && links_.adjust}) {
    // Either of the two report rights opens the screen. Adjusting needs its own right and also an
    // adjust link, so a user who holds stock.take.close still can't adjust when the screen was
    // built without that link.
    setObjectName(QStringLiteral("StockBalancesScreen"));
    if (!allowed_) {
        showReportRefusal(this);
        return;
    }
    const QColor accent = stockSalesAccent(AppModule::inventory);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(new QLabel(trq("المستودع "), this));
    warehouse_ = new QComboBox(this);
    warehouse_->setObjectName(QStringLiteral("stockWarehouse"));
    warehouse_->setPlaceholderText(trq("كل المستودعات"));
    // Entry 0 stands for all warehouses and carries no data. Its itemData is an invalid QVariant,
    // which the handler below turns into nullopt, while an entry that carries id 7 selects
    // warehouse 7.
    warehouse_->addItem(trq("كل المستودعات"));
    // Qt emits activated only for a choice made by the user, so filling the list from code starts
    // no load.
    connect(warehouse_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = warehouse_->itemData(index);
        selectWarehouse(id.isValid() ? std::optional<std::int64_t>(id.toLongLong()) : std::nullopt);
    });
    top->addWidget(warehouse_);
    top->addWidget(new QLabel(trq("بحث بالمادة"), this));
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث بالمادة",
                                                   .onChanged = [this](const QString& t) { setSearch(t.toStdString()); }});
    search_->setObjectName(QStringLiteral("stockSearch"));
    top->addWidget(search_, 1);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false, this);
    top->addWidget(print_);
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("stockValue"));
    QFont bold = value_->font();
    bold.setBold(true);
    value_->setFont(bold);
    // The total value is a cost figure, so the label is hidden from users without the cost right.
    value_->setVisible(state_.canSeeCost());
    top->addWidget(value_);
    page->addLayout(top);

    DataTableOptions options;
    options.columns = state_.columns();
    options.columnFlex = {2, 4, 3, 2, 2, 2, 2, 2};
    options.accent = accent;
    options.rowHeight = 32;
    // The adjustment is the row's action: a tap on a row (its pencil in the last column) opens it.
    if (state_.canAdjust()) options.onRowTap = [this](int row) { adjustStockRow(row); };
    // The table may ask for more rows repeatedly; loadNextPage itself ignores a request that comes
    // too early or after the last page.
    options.onNearEnd = [this] { loadNextPage(); };
    table_ = new DataTableView(options);
    body_ = new ReportBodyView("جرد المستودع", table_, "لا توجد أرصدة", accent, this);
    page->addWidget(body_, 1);
    // Draws the starting state first, because load changes no widget until its answer is
    // delivered.
    refresh();
    load();
}

// Removes index 1 until only the entry for all warehouses is left, so a list of four entries takes
// three removals. The ids are stored as qlonglong, the type that the selection handler reads back.
void StockBalancesScreen::fillWarehouses() {
    while (warehouse_->count() > 1) warehouse_->removeItem(1);
    for (const StockWarehouseChoice& w : state_.warehouses()) warehouse_->addItem(trq(w.name), QVariant::fromValue<qlonglong>(w.id));
}

void StockBalancesScreen::load() {
    if (!allowed_) return;
    // What one read brings back to the UI thread. An empty warehouses optional means that the list
    // wasn't read this time, which differs from a list that was read and has no entries.
    struct Answer {
        std::optional<std::vector<StockWarehouseChoice>> warehouses;
        StockBalancesSummary summary;
        Rows rows;
    };
    auto gatewayOf = services_.gateway;
    // Once the list has arrived this is an empty function and the worker skips the read. After a
    // failed load warehousesRead_ is still false, so the next load tries again.
    auto listWarehouses = warehousesRead_ ? std::function<std::vector<StockWarehouseChoice>()>() : links_.warehouses;
    // The scopes and filters are copied here, so the worker doesn't read state_ while the user
    // goes on typing.
    const DataScopes scopes = stockSalesScopes(services_);
    const std::string search = state_.search();
    const std::optional<std::int64_t> warehouse = state_.selectedWarehouse();
    // Set before the read starts, which may end at once; a superseded read never clears it.
    reading_ = true;
    runStatementLoad<Answer>(
        this, guard_,
        [gatewayOf, listWarehouses, scopes, search, warehouse] {
            Answer answer;
            // The warehouse list is read once, with the first load.
            if (listWarehouses) answer.warehouses = listWarehouses();
            // The count and totals of the whole list, and only the rows of its first page.
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            answer.summary = service.queryStockBalancesSummary(search, warehouse);
            answer.rows = service.queryStockBalancesPage(search, warehouse, 0, kPageRows);
            return answer;
        },
        [this](Answer answer) {
            reading_ = false;
            if (answer.warehouses) {
                // Set only by an answer that is delivered. If a newer load supersedes the first
                // one, the flag was still false when the newer one started, so that load brings
                // the list itself.
                warehousesRead_ = true;
                state_.setWarehouses(std::move(*answer.warehouses));
                fillWarehouses();
            }
            state_.setFirstPage(answer.summary, std::move(answer.rows));
            refresh();
        },
        [this](std::string text) {
            reading_ = false;
            state_.setLoadError(text);
            refresh();
        });
}

// Fetches the rows after those already held: with 100 rows loaded the query starts at offset 100.
// The totals aren't asked for again, since the first load counted the whole list.
void StockBalancesScreen::loadNextPage() {
    // The reading_ test prevents two faults. A second request during a page read would use the
    // same offset, and a request during a first load would take the newest ticket of guard_, so
    // the first page would be dropped.
    if (!allowed_ || reading_ || !state_.hasMore()) return;
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = stockSalesScopes(services_);
    const std::string search = state_.search();
    const std::optional<std::int64_t> warehouse = state_.selectedWarehouse();
    const std::size_t offset = state_.rows().size();
    reading_ = true;
    // Uses the same guard as load, so a filter changed during this read supersedes it and rows of
    // the old filter are never appended to the new list.
    runStatementLoad<Rows>(
        this, guard_,
        [gatewayOf, scopes, search, warehouse, offset] {
            return StatementQueryService(gatewayOf ? gatewayOf() : nullptr, scopes)
                .queryStockBalancesPage(search, warehouse, offset, kPageRows);
        },
        [this](Rows rows) {
            reading_ = false;
            state_.appendPage(std::move(rows));
            refresh();
        },
        [this](std::string text) {
            reading_ = false;
            state_.setLoadError(text);
            refresh();
        });
}

// An empty id means all warehouses. The new selection is stored before load, which takes its
// filter from the state.
void StockBalancesScreen::selectWarehouse(std::optional<std::int64_t> id) {
    state_.selectWarehouse(id);
    load();
}

// Runs for each change the search field reports, so quick typing starts several loads; only the
// answer to the last text is shown.
void StockBalancesScreen::setSearch(const std::string& text) {
    state_.setSearch(text);
    load();
}

// The index comes from the table, so it is checked against the rows held now before one is read.
void StockBalancesScreen::adjustStockRow(int row) {
    if (!state_.canAdjust() || row < 0 || row >= static_cast<int>(state_.rows().size())) return;
    const Row& r = state_.rows()[static_cast<std::size_t>(row)];
    // A true answer from the dialog reloads the list from its first page together with the totals.
    // On false the rows stay as they are. A row without a warehouse name passes an empty text.
    if (links_.adjust(this, r.integer("item_id"), r.text("name"), r.integer("warehouse_id"),
                      r.optionalText("warehouse").value_or("")))
        load();
}

// Returns null when nothing can be printed: the screen was refused, the state has nothing to
// print, or no print environment was supplied.
PrintPreviewDialog* StockBalancesScreen::print() {
    if (!allowed_ || !state_.canPrint() || !services_.printEnv) return nullptr;
    // With no further page the state already holds the complete list, so it prints without another
    // query.
    if (!state_.hasMore()) return printReport(this, state_.printout(stockSalesToday(services_)), services_.printEnv());
    // The printout is the whole list, not the pages scrolled so far.
    StockBalancesState whole = state_;
    // Works on a copy, so the screen keeps its loaded pages and its position in the list. With 200
    // of 500 rows loaded, the printout has all 500. This query runs directly on the calling
    // thread, not through runStatementLoad.
    whole.setRows(StatementQueryService(services_.gateway ? services_.gateway() : nullptr, stockSalesScopes(services_))
                      .queryStockBalances(state_.search(), state_.selectedWarehouse()));
    return printReport(this, whole.printout(stockSalesToday(services_)), services_.printEnv());
}

// Brings the button, value, body and table in line with state_. Changing the state alone changes
// nothing on screen, so the load callbacks end with this call.
void StockBalancesScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    value_->setText(qs(state_.valueLine()));
    body_->show(state_.loading(), state_.error(), !state_.rows().empty());
    const Rows& rows = state_.rows();
    const bool adjust = state_.canAdjust();
    // The cell builder refers to the rows inside state_ and holds no copy. After the rows change,
    // the table needs a new setData so that its row count matches them.
    table_->setData(static_cast<int>(rows.size()), false, state_.hasMore(), [this, &rows, adjust](int index) {
        TableCells cells = reportTextCells(state_.cells(rows[static_cast<std::size_t>(index)]), 4);
        // The pencil goes into the last cell, whatever number of columns the user's rights give.
        if (adjust) cells.back().icon = kitIcon("pencil");
        return cells;
    });
    TableCells footer = reportTextCells(state_.totals(), 4);
    for (TableCell& c : footer) c.bold = true;
    // Without rows the footer is removed, so no line of totals stands under the empty note.
    table_->setFooter(rows.empty() ? std::nullopt : std::optional<TableCells>(footer));
}

// ---------------------------------------------------------------- the stock alerts

StockAlertsScreen::StockAlertsScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), allowed_(holdsAnyRight(services_, {"rpt.below_min"})) {
    setObjectName(QStringLiteral("StockAlertsScreen"));
    if (!allowed_) {
        showReportRefusal(this);
        return;
    }
    const QColor accent = stockSalesAccent(AppModule::inventory);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false, this);
    top->addWidget(print_);
    const auto& titles = StockAlertsState::modeTitles();
    // The position of a title doubles as the numeric value of its StockAlertMode: the chip at
    // index 1 selects the mode whose value is 1. The titles and the enum must therefore keep the
    // same order, here and in refresh.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QToolButton* chip = reportChoiceChip(titles[i], this);
        connect(chip, &QToolButton::clicked, this, [this, i] { setMode(static_cast<StockAlertMode>(i)); });
        chips_.push_back(chip);
        top->addWidget(chip);
    }
    top->addStretch(1);
    page->addLayout(top);

    // Holds two tables because the alerts differ in their columns: the limit alerts have five, the
    // stagnant items four. The host has no parent until ReportBodyView adopts it.
    auto* host = new QWidget;
    tables_ = new QStackedLayout(host);
    DataTableOptions limits;
    limits.columns = {"الرمز", "المادة", "الرصيد", "الحد الأدنى", "الحد الأعلى"};
    limits.columnFlex = {2, 4, 2, 2, 2};
    limits.accent = accent;
    limits.rowHeight = 32;
    limitsTable_ = new DataTableView(limits, host);
    // Starts as a copy to keep the accent and row height; only the columns and their widths are
    // replaced.
    DataTableOptions stagnant = limits;
    stagnant.columns = {"الرمز", "المادة", "الرصيد", "آخر إخراج"};
    stagnant.columnFlex = {2, 4, 2, 2};
    stagnantTable_ = new DataTableView(stagnant, host);
    // Added in this order because refresh picks index 0 for the limits and 1 for the stagnant
    // items.
    tables_->addWidget(limitsTable_);
    tables_->addWidget(stagnantTable_);
    body_ = new ReportBodyView("تنبيهات المخزون", host, "لا توجد مواد ضمن هذا التنبيه", accent, this);
    page->addWidget(body_, 1);
    refresh();
    load();
}

DataTableView* StockAlertsScreen::table() const {
    return state_.mode() == StockAlertMode::stagnant ? stagnantTable_ : limitsTable_;
}

// Refreshes before loading, so the chip and the table follow the tap at once and not only when the
// query ends.
void StockAlertsScreen::setMode(StockAlertMode mode) {
    state_.setMode(mode);
    refresh();
    load();
}

void StockAlertsScreen::load() {
    if (!allowed_) return;
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = stockSalesScopes(services_);
    const StockAlertMode mode = state_.mode();
    // Read on the UI thread and handed over as text, so the worker doesn't call the today
    // callback.
    const std::string today = stockSalesToday(services_);
    runStatementLoad<Rows>(
        this, guard_,
        [gatewayOf, scopes, mode, today] {
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            // Only the stagnant query depends on the day. The limit query gets true for
            // belowMinimum and false for the remaining mode.
            if (mode == StockAlertMode::stagnant) return service.queryStagnantItems(today);
            return service.queryStockLimitAlerts(mode == StockAlertMode::belowMinimum);
        },
        [this](Rows rows) {
            state_.setRows(std::move(rows));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(text);
            refresh();
        });
}

PrintPreviewDialog* StockAlertsScreen::print() {
    if (!allowed_ || !state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(stockSalesToday(services_)), services_.printEnv());
}

void StockAlertsScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    // Also repairs a tap on the chip already chosen: the click has unchecked it, and this sets it
    // again because the mode is still the same.
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(static_cast<int>(state_.mode()) == static_cast<int>(i));
    const bool stagnant = state_.mode() == StockAlertMode::stagnant;
    tables_->setCurrentIndex(stagnant ? 1 : 0);
    body_->show(state_.loading(), state_.error(), !state_.rows().empty());
    const Rows& rows = state_.rows();
    table()->setData(static_cast<int>(rows.size()), false, false, [this, &rows, stagnant](int index) {
        TableCells cells = reportTextCells(state_.cells(rows[static_cast<std::size_t>(index)]), 2);
        // In the limits table cell 2 is the balance, the figure that caused the alert, so it is
        // bold and red. The stagnant items keep plain cells.
        if (!stagnant) {
            cells[2].bold = true;
            cells[2].color = kStockSalesRed;
        }
        return cells;
    });
}

// ---------------------------------------------------------------- the sales analysis

SalesAnalysisScreen::SalesAnalysisScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), allowed_(holdsAnyRight(services_, {"rpt.profitability"})),
      state_(stockSalesToday(services_)) {
    setObjectName(QStringLiteral("SalesAnalysisScreen"));
    if (!allowed_) {
        showReportRefusal(this);
        return;
    }
    const QColor accent = stockSalesAccent(AppModule::sales);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false);
    // The bar starts with the state's own period, and its callback is load, which reads the dates
    // back from the fields.
    bar_ = new ReportDateRangeBar(qs(state_.from), qs(state_.to), [this] { load(); }, accent, {print_}, this);
    page->addWidget(bar_);
    auto* chipsRow = new QHBoxLayout();
    chipsRow->setSpacing(6);
    for (const auto& [dimension, title] : SalesAnalysisState::dimensionChips()) {
        QToolButton* chip = reportChoiceChip(title, this);
        connect(chip, &QToolButton::clicked, this, [this, d = dimension] { setDimension(d); });
        chips_.push_back(chip);
        chipsRow->addWidget(chip);
    }
    chipsRow->addStretch(1);
    page->addLayout(chipsRow);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("salesSummary"));
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);
    page->addWidget(summary_);
    DataTableOptions options;
    options.columns = SalesAnalysisState::columns();
    options.columnFlex = {4, 2, 2, 2, 2, 2};
    options.accent = accent;
    options.rowHeight = 32;
    table_ = new DataTableView(options);
    body_ = new ReportBodyView("تحليل الربحية", table_, "لا توجد مبيعات في الفترة", accent, this);
    page->addWidget(body_, 1);
    refresh();
    load();
}

// No refresh is needed here, since load refreshes before it starts its query.
void SalesAnalysisScreen::setDimension(SalesDimension dimension) {
    state_.setDimension(dimension);
    load();
}

void SalesAnalysisScreen::load() {
    if (!allowed_) return;
    // The fields are read at every load, so a date typed earlier also takes effect when the user
    // only taps another dimension.
    state_.from = bar_->fromField()->text().toStdString();
    state_.to = bar_->toField()->text().toStdString();
    // Marks the state as loading and draws it before the query starts, so the chips and the body
    // react at once.
    state_.startLoading();
    refresh();
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = stockSalesScopes(services_);
    const SalesDimension dimension = state_.dimension();
    const std::string from = state_.from, to = state_.to;
    runStatementLoad<Rows>(
        this, guard_,
        [gatewayOf, scopes, dimension, from, to] {
            return StatementQueryService(gatewayOf ? gatewayOf() : nullptr, scopes).querySalesProfitBy(dimension, from, to);
        },
        [this](Rows rows) {
            state_.setRows(std::move(rows));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(text);
            refresh();
        });
}

PrintPreviewDialog* SalesAnalysisScreen::print() {
    if (!allowed_ || !state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(), services_.printEnv());
}

void SalesAnalysisScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    const auto& dims = SalesAnalysisState::dimensionChips();
    // The chips were created from this same list in this order, so index i means the same
    // dimension in both.
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(dims[i].first == state_.dimension());
    summary_->setText(qs(state_.summary()));
    body_->show(state_.loading(), state_.error(), !state_.rows().empty());
    const Rows& rows = state_.rows();
    table_->setData(static_cast<int>(rows.size()), false, false, [this, &rows](int index) {
        const Row& r = rows[static_cast<std::size_t>(index)];
        TableCells cells = reportTextCells(state_.cells(r), 1);
        // The color follows the sign of the profit, with red for a negative one and green for
        // everything else.
        cells[4].color = SalesAnalysisState::profitIsNegative(r) ? kStockSalesRed : kStockSalesGreen;
        return cells;
    });
}

// ---------------------------------------------------------------- the top items

TopItemsScreen::TopItemsScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), allowed_(holdsAnyRight(services_, {"rpt.top_items"})),
      state_(stockSalesToday(services_), holdsAnyRight(services_, {"cost.view"})) {
    setObjectName(QStringLiteral("TopItemsScreen"));
    if (!allowed_) {
        showReportRefusal(this);
        return;
    }
    const QColor accent = stockSalesAccent(AppModule::sales);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false, this);
    top->addWidget(print_);
    top->addWidget(new QLabel(trq("من تاريخ "), this));
    // Typing only stores the date. The query waits for the show button, so a half-typed date
    // starts no load.
    from_ = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.from = t.toStdString(); }});
    from_->setObjectName(QStringLiteral("topItemsFrom"));
    from_->setText(qs(state_.from));
    from_->setFixedWidth(120);
    top->addWidget(from_);
    show_ = new ActionBarButton(kitIcon("refresh"), "عرض", [this] { load(); }, accent, true, this);
    top->addWidget(show_);
    top->addStretch(1);
    page->addLayout(top);
    DataTableOptions options;
    options.columns = state_.columns();
    options.columnFlex = {2, 4, 2, 2, 2};
    options.accent = accent;
    options.rowHeight = 32;
    table_ = new DataTableView(options);
    body_ = new ReportBodyView(state_.cardTitle(), table_, "لا توجد مبيعات", accent, this);
    page->addWidget(body_, 1);
    refresh();
    load();
}

// The limit and the start date both go into the query, so the worker returns only the top rows and
// nothing is cut off afterwards.
void TopItemsScreen::load() {
    if (!allowed_) return;
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = stockSalesScopes(services_);
    // An empty date is passed as it is: it sorts before every date and limits nothing.
    const std::string from = state_.from;
    runStatementLoad<Rows>(
        this, guard_,
        [gatewayOf, scopes, from] {
            return StatementQueryService(gatewayOf ? gatewayOf() : nullptr, scopes).salesByItemWithProfit(kTopItemsLimit, from);
        },
        [this](Rows rows) {
            state_.setRows(std::move(rows));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(text);
            refresh();
        });
}

PrintPreviewDialog* TopItemsScreen::print() {
    if (!allowed_ || !state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(), services_.printEnv());
}

void TopItemsScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    body_->show(state_.loading(), state_.error(), !state_.rows().empty());
    const Rows& rows = state_.rows();
    const bool cost = state_.canSeeCost();
    table_->setData(static_cast<int>(rows.size()), false, false, [this, &rows, cost](int index) {
        const Row& r = rows[static_cast<std::size_t>(index)];
        TableCells cells = reportTextCells(state_.cells(r), 2);
        // Cell 4 is touched only when the user may see costs. A profit of -1 is red, while 0
        // counts as not negative and is green.
        if (cost) cells[4].color = r.number("profit") < 0 ? kStockSalesRed : kStockSalesGreen;
        return cells;
    });
}

// ---------------------------------------------------------------- registration

namespace {

// The today callback isn't set here, so stockSalesToday falls back to todayIsoDate for the screens
// registered below.
StatementScreenServices stockSalesServices(CompanySession& session) {
    StatementScreenServices services;
    services.gateway = [&session] { return session.settingsStore().gateway(); };
    services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    services.scopes = [&session] {
        const auto user = session.user();
        return user ? user->scopes : DataScopes{};
    };
    services.printEnv = [&session] { return reportPrintEnvFor(session); };
    return services;
}

}  // namespace

void registerStockAndSalesReportScreens(ScreenRegistry& registry, CompanySession& session) {
    // One screen for "تقرير المخزون" and "جرد المستودع".
    registry.add("StockBalanceReportScreen", [&session](const ScreenRef&) -> QWidget* {
        StockBalancesLinks links;
        const InventoryContext inventory = inventoryContextFor(session);
        // The warehouse list is read on the worker. The gateway and the inventory context are
        // therefore fetched now and captured by value, so that this lambda doesn't use the
        // session.
        const auto gateway = session.settingsStore().gateway();
        links.warehouses = [gateway, inventory] {
            std::vector<StockWarehouseChoice> out;
            // A warehouse without an id is left out, since the selection and the query work by id.
            for (const Warehouse& w : WarehouseService(gateway.get(), inventory).listWarehouses())
                if (w.id) out.push_back({*w.id, w.name});
            return out;
        };
        // Runs from a tap on a row, so it takes the gateway, the context and the user from the
        // session at that moment, not from when the screen was opened.
        links.adjust = [&session](QWidget* from, std::int64_t item, const std::string& itemName, std::int64_t warehouse,
                                  const std::string& warehouseName) {
            return adjustItemStockDialog(from, session.settingsStore().gateway(), inventoryContextFor(session),
                                         signedInUserId(session), item, itemName, warehouse, warehouseName);
        };
        return new StockBalancesScreen(stockSalesServices(session), std::move(links));
    });
    registry.add("StockAlertsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new StockAlertsScreen(stockSalesServices(session));
    });
    registry.add("TopItemsReportScreen", [&session](const ScreenRef&) -> QWidget* {
        return new TopItemsScreen(stockSalesServices(session));
    });
    // The registered name differs from the class: the menu's ProfitabilityAnalysisScreen builds a
    // SalesAnalysisScreen. The registry finds screens by the name, so renaming the class doesn't
    // affect the menu, but changing this text does.
    registry.add("ProfitabilityAnalysisScreen", [&session](const ScreenRef&) -> QWidget* {
        return new SalesAnalysisScreen(stockSalesServices(session));
    });
}

}  // namespace tesvar
