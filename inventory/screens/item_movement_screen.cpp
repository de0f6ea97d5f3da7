/*
 * Shows the movements of one item as a table with an opening row, paged moves and a totals footer,
 * and prints them. ItemStockCard asks its state for a request, fetches the snapshot on a worker
 * and hands the answer back to the state; refresh then rebuilds the widgets from that state, while
 * fillTable only refills the table already there. ItemMovementScreen puts such a card below an
 * item search and makes a new one at each redraw. Slots that rebuild the widgets are queued,
 * because a rebuild clears away the very control that sent the signal.
 */
#include "inventory/screens/item_movement_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/screens/item_pick_field.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kGrey(0x75, 0x75, 0x75);

// Cells of these two kinds are translated in every row; the other kinds are translated as a whole
// only in the opening row (see fillTable).
bool translatedColumn(StockCardColumnKind kind) {
    return kind == StockCardColumnKind::document || kind == StockCardColumnKind::weekday;
}

// Turns a cell of the state into a cell of the table view. Text is shown as it stands unless
// translation is asked for or it is one of two fixed texts, the dash and the opening row's label,
// which are translated in whatever column they occur. A plain tone sets no colour and so leaves
// the view's default.
TableCell tableCell(const StockCardCell& c, bool translate, bool numeric) {
    TableCell cell;
    cell.text = translate || c.text == "—" || c.text == ItemStockCardState::kOpeningRow ? trq(c.text) : qs(c.text);
    cell.bold = c.bold;
    cell.numeric = numeric;
    switch (c.tone) {
    case StockCardCell::Tone::green: cell.color = kPaidMarkColor; break;
    case StockCardCell::Tone::red: cell.color = kRemoveMarkColor; break;
    case StockCardCell::Tone::grey: cell.color = kGrey; break;
    case StockCardCell::Tone::plain: break;
    }
    return cell;
}

// Used for the rows and for the footer alike, so a total is marked numeric exactly when the
// figures above it are.
bool numericColumn(StockCardColumnKind kind) {
    using K = StockCardColumnKind;
    return kind == K::in || kind == K::out || kind == K::unitPrice || kind == K::localPrice || kind == K::unitCost ||
           kind == K::balance;
}

// The default of ItemStockCard::printer. The dialog writes the user's choices into the printer, so
// the document is built and printed after it; cancelling returns before any page is made.
void printWithDialog(QWidget* parent, const StockCardPrintout& printout) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(trq(printout.title));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    QTextDocument doc;
    doc.setHtml(stockCardPrintoutHtml(printout));
    doc.print(&printer);
}

}  // namespace

// Builds the page in one pass: title, subtitle, info pairs, header row, data rows, totals row.
// Texts are translated first and escaped after, so a "<" or "&" in an item's name prints as a
// character and doesn't break the markup. Columns are matched by position alone: headers, each row
// and the totals must list their cells in the same order. With no rows the table still has its
// header and totals.
QString stockCardPrintoutHtml(const StockCardPrintout& p) {
    auto esc = [](const std::string& s) { return qs(s).toHtmlEscaped(); };
    QString html = QStringLiteral("<html><body dir='rtl'><h2>") + trq(p.title).toHtmlEscaped() + QStringLiteral("</h2><h3>") +
                   esc(p.subtitle) + QStringLiteral("</h3><p>");
    // Labels are translated, but the values are printed as they are, unlike the table cells below,
    // which go through tr.
    for (const auto& [label, value] : p.info)
        html += QStringLiteral("<b>") + trq(label).toHtmlEscaped() + QStringLiteral(":</b> ") + esc(value) + QStringLiteral(" &nbsp; ");
    html += QStringLiteral("</p><table border='1' cellspacing='0' cellpadding='3' width='100%'><tr>");
    for (const std::string& h : p.headers) html += QStringLiteral("<th>") + trq(h).toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const auto& row : p.rows) {
        html += QStringLiteral("<tr>");
        for (const std::string& cell : row) html += QStringLiteral("<td>") + esc(tr(cell)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("<tr>");
    for (const std::string& cell : p.totals) html += QStringLiteral("<td><b>") + esc(tr(cell)) + QStringLiteral("</b></td>");
    html += QStringLiteral("</tr></table></body></html>");
    return html;
}

// ---- the card ----

ItemStockCard::ItemStockCard(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::int64_t itemId, QColor accent,
                             bool showHeader, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(context), itemId, showHeader, todayIsoDate()), accent_(accent) {
    setObjectName(QStringLiteral("item-stock-card"));
    // Set before anything can print; a caller may put another function here, or an empty one,
    // which printItemStockCard skips.
    printer = [this](const StockCardPrintout& p) { printWithDialog(this, p); };
    host_ = new QVBoxLayout(this);
    refresh();
    // The first read waits for the event loop, so the code that creates the card can still set
    // onClose or printer and place the card in its layout before loading starts.
    QMetaObject::invokeMethod(this, [this] { loadItemStockCard(); }, Qt::QueuedConnection);
}

// Starts one read and returns before it ends. The state decides whether there is anything to read:
// without a request the card keeps what it shows, and at most a toast appears. With one, refresh
// is called twice, now for the loading view and again when the answer or the failure arrives.
void ItemStockCard::loadItemStockCard() {
    state_.clearToast();
    const std::optional<ItemStockCardState::Request> request = state_.startLoad();
    if (const auto& toast = state_.toast()) showToast(this, toast->text, toast->error);
    if (!request) return;
    refresh();
    // The reads run on a worker with their own copies; only the latest request's answer is taken.
    std::shared_ptr<DataGateway> gateway = state_.gatewayHandle();
    // Copied here on the interface thread, so the worker never reads state_ while the user goes on
    // working with it.
    InventoryContext context = state_.contextCopy();
    runInBackground<ItemStockCardState::Snapshot>(
        this,
        [gateway, context, r = *request] {
            // The card shows a failed read by its message alone.
            try {
                return ItemStockCardState::fetch(gateway.get(), context, r);
            } catch (const DbException& e) {
                // A database error is reduced to its message() and other exceptions to their
                // what(); both travel as ValidationError and reach state_.fail as the failure's
                // text.
                throw ValidationError(e.message());
            } catch (const std::exception& e) {
                throw ValidationError(e.what());
            }
        },
        [this, r = *request](ActionOutcome<ItemStockCardState::Snapshot> outcome) {
            // The request goes back together with its result, which lets the state tell an answer
            // to an earlier request from the current one. The redraw follows in either case.
            if (outcome.ok()) state_.apply(r, std::move(*outcome.value));
            else state_.fail(r, outcome.failure->text);
            refresh();
        });
}

// Checks canPrint again although the button is disabled without it, since the call is public and
// also arrives queued, when the state may have changed since the click.
void ItemStockCard::printItemStockCard() {
    if (!state_.canPrint()) return;
    try {
        const StockCardPrintout p = state_.printout();
        if (printer) printer(p);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    // Outside the try, so the table is brought in line with the state again even when building the
    // printout or printing failed.
    fillTable();
}

// Rebuilds the whole card from the state. The cases are tested in order and the first that holds
// wins: loading, error, item not found, then the full card. The first three return early and leave
// table_ null.
void ItemStockCard::refresh() {
    clearLayout(host_);
    // The old table goes with the cleared layout; the null makes fillTable a no-op until a new
    // table is made.
    table_ = nullptr;
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("loading"));
        // An empty range makes the bar a busy indicator without a percentage.
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    if (state_.error()) {
        host_->addWidget(new EmptyStateView(*state_.error(), "alert-circle"), 1);
        return;
    }
    if (state_.notFound()) {
        auto* none = new EmptyStateView(std::string(ItemStockCardState::kNotFound), "inbox");
        none->setObjectName(QStringLiteral("notFound"));
        host_->addWidget(none, 1);
        return;
    }
    if (state_.showHeader()) {
        auto* band = new QWidget;
        band->setObjectName(QStringLiteral("cardBand"));
        band->setStyleSheet(QStringLiteral("#cardBand { background: %1; } #cardBand QLabel { color: white; }").arg(accent_.name()));
        auto* line = new QHBoxLayout(band);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("arrows-left-right", QColor(Qt::white)).pixmap(20, 20));
        line->addWidget(icon);
        auto* title = new QLabel(qs(state_.headerTitle()));
        title->setObjectName(QStringLiteral("cardTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        line->addWidget(title, 1);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("close"));
        close->setIcon(kitIcon("x", QColor(Qt::white)));
        close->setAutoRaise(true);
        close->setToolTip(trq("إغلاق"));
        connect(close, &QToolButton::clicked, this, [this] {
            if (onClose) onClose();
        });
        line->addWidget(close);
        host_->addWidget(band);
        auto* facts = new QWidget;
        auto* factsLine = new QHBoxLayout(facts);
        // The labels are compared in their untranslated form, so they must match the texts that
        // headerFacts gives. The unit is the one value that is translated, and the current stock
        // is set in bold at 1.2 times the size, so 10 points become 12.
        for (const auto& [label, value] : state_.headerFacts()) {
            auto* fact = new QLabel(trq(label) + QStringLiteral(": ") + (label == "الوحدة" ? trq(value) : qs(value)));
            if (label == "المخزون الحالي") {
                QFont big = fact->font();
                big.setBold(true);
                big.setPointSizeF(big.pointSizeF() * 1.2);
                fact->setFont(big);
                fact->setObjectName(QStringLiteral("currentStock"));
            }
            factsLine->addWidget(fact);
        }
        factsLine->addStretch();
        host_->addWidget(facts);
        if (const std::string line2 = state_.warehousesLine(); !line2.empty()) {
            auto* perWarehouse = new QLabel(qs(line2));
            perWarehouse->setObjectName(QStringLiteral("warehousesLine"));
            perWarehouse->setStyleSheet(QStringLiteral("color: grey;"));
            host_->addWidget(perWarehouse);
        }
    }
    auto* strip = new QWidget;
    auto* stripLine = new QHBoxLayout(strip);
    stripLine->setContentsMargins(0, 0, 0, 0);
    stripLine->addWidget(new QLabel(trq("من ")));
    // Each keystroke is written to the state, because this box is destroyed by the next refresh;
    // the new box takes its text from there, and a typed period survives the loading view.
    auto* from = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.fromText = t.toStdString(); }});
    from->setObjectName(QStringLiteral("from"));
    from->setText(qs(state_.fromText));
    from->setFixedWidth(118);
    stripLine->addWidget(from);
    stripLine->addWidget(new QLabel(trq("إلى ")));
    auto* to = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.toText = t.toStdString(); }});
    to->setObjectName(QStringLiteral("to"));
    to->setText(qs(state_.toText));
    to->setFixedWidth(118);
    stripLine->addWidget(to);
    auto* show = new QPushButton(kitIcon("search"), trq("عرض"));
    show->setObjectName(QStringLiteral("show"));
    // Queued, as loading calls refresh, which removes this button while its click is still being
    // handled.
    connect(show, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { loadItemStockCard(); }, Qt::QueuedConnection); });
    stripLine->addWidget(show);
    auto* print = new QPushButton(kitIcon("printer"), trq("طباعة"));
    print->setObjectName(QStringLiteral("print"));
    print->setEnabled(state_.canPrint());
    connect(print, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { printItemStockCard(); }, Qt::QueuedConnection); });
    stripLine->addWidget(print);
    stripLine->addStretch();
    // The qualified name is needed: inside a QObject class a plain tr would be QObject's own.
    auto* summary = new QLabel(qs(tesvar::tr(state_.summaryText())));
    summary->setObjectName(QStringLiteral("summary"));
    QFont bold = summary->font();
    bold.setBold(true);
    summary->setFont(bold);
    stripLine->addWidget(summary);
    host_->addWidget(strip);

    DataTableOptions options;
    // Titles and widths are two parallel lists, so both are filled in the same pass.
    for (const StockCardColumn& c : state_.columns()) {
        options.columns.push_back(c.title);
        options.columnFlex.push_back(c.flex);
    }
    options.accent = accent_;
    // Adds the next page by refilling the existing table and not by refresh, so the table widget
    // and the period boxes stay. When loadNextPage returns false nothing is redrawn; an error
    // shows as a toast and the rows already read remain.
    options.onNearEnd = [this] {
        QMetaObject::invokeMethod(this, [this] {
            try {
                if (state_.loadNextPage()) fillTable();
            } catch (const std::exception& e) {
                showToast(this, e.what(), true);
            }
        }, Qt::QueuedConnection);
    };
    table_ = new DataTableView(options);
    table_->setObjectName(QStringLiteral("movesTable"));
    table_->setToolTip(trq(std::string(ItemStockCardState::kTableTitle)));
    fillTable();
    host_->addWidget(new SectionCard(std::string(ItemStockCardState::kTableTitle), table_, accent_, {}, 4), 1);
}

// Hands the table its row count, a function that makes a row on request, and the footer. It may be
// called at any time, as it returns at once while no table exists.
void ItemStockCard::fillTable() {
    if (!table_) return;
    const std::vector<StockCardColumn> columns = state_.columns();
    // Row 0 is the opening row and row n shows move n - 1: with 3 moves there are 4 rows, and row
    // 3 shows move 2. With no moves the opening row still stands.
    const int rows = 1 + static_cast<int>(state_.moves().size());
    // The columns are copied into the function, but the moves are read from state_ at the time of
    // the call, so setData must be called again whenever their number changes.
    table_->setData(rows, false, state_.hasMore(), [this, columns](int row) {
        TableCells cells;
        for (const StockCardColumn& c : columns) {
            const StockCardCell cell = row == 0 ? state_.openingCell(c) : state_.moveCell(static_cast<std::size_t>(row - 1), c);
            cells.push_back(tableCell(cell, translatedColumn(c.kind) || row == 0, numericColumn(c.kind)));
        }
        return cells;
    });
    TableCells footer;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        TableCell cell;
        // The first column carries the label of the totals row in place of a total of its own.
        cell.text = i == 0 ? trq(std::string(ItemStockCardState::kTotalsRow)) : qs(state_.totalsText(columns[i]));
        cell.bold = true;
        cell.numeric = numericColumn(columns[i].kind);
        footer.push_back(cell);
    }
    table_->setFooter(footer);
}

// ---- the screen ----

ItemMovementScreen::ItemMovementScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(context)), accent_(accent) {
    setObjectName(QStringLiteral("item-movement-screen"));
    host_ = new QVBoxLayout(this);
    refresh();
}

// A failure in the state is shown as a toast, and the screen is redrawn even then, so it matches
// whatever the state holds afterwards.
void ItemMovementScreen::pickItem(const Item& item) {
    try {
        state_.pickItem(item);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

void ItemMovementScreen::clearItem() {
    state_.clearItem();
    refresh();
}

// Rebuilds the search line and, when an item is chosen, a new card below it. A pointer taken from
// card() is therefore not to be kept across pickItem or clearItem.
void ItemMovementScreen::refresh() {
    clearLayout(host_);
    card_ = nullptr;
    ItemService* items = nullptr;
    // Getting the item service can throw. Without it there is nothing to search with, so the
    // message takes the place of the whole screen.
    try {
        items = &state_.items();
    } catch (const std::exception& e) {
        host_->addWidget(new EmptyStateView(e.what(), "alert-circle"), 1);
        return;
    }
    auto* top = new QWidget;
    auto* line = new QHBoxLayout(top);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(trq(std::string(ItemMovementScreenState::kItemLabel))));
    // Queued because pickItem rebuilds the screen, and with it this search field, which is still
    // running its own submit when it calls back.
    auto* search = new ItemPickField(*items, accent_, [this](const Item& item) {
        QMetaObject::invokeMethod(this, [this, item] { pickItem(item); }, Qt::QueuedConnection);
    }, true);
    search->setObjectName(QStringLiteral("itemSearch"));
    search->setFixedWidth(340);
    line->addWidget(search);
    if (state_.item()) {
        auto* label = new QLabel(qs(state_.itemLabel()));
        label->setObjectName(QStringLiteral("itemLabel"));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        line->addWidget(label);
        auto* other = new QPushButton(kitIcon("x"), trq(std::string(ItemMovementScreenState::kAnotherItem)));
        other->setObjectName(QStringLiteral("anotherItem"));
        connect(other, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { clearItem(); }, Qt::QueuedConnection); });
        line->addWidget(other);
    }
    line->addStretch();
    host_->addWidget(top);
    if (!state_.item()) {
        auto* empty = new EmptyStateView(std::string(ItemMovementScreenState::kEmpty), "inbox");
        empty->setObjectName(QStringLiteral("empty"));
        host_->addWidget(empty, 1);
        return;
    }
    // The chosen item must have an id, as it is dereferenced unchecked. The card's own header is
    // left out, since the line above already names the item.
    card_ = new ItemStockCard(state_.gateway(), state_.context(), *state_.item()->id, accent_, false);
    host_->addWidget(card_, 1);
}

// The dialog lives on the stack and exec blocks until it closes, so the reference that onClose
// holds to it stays valid as long as the close button can be clicked.
void showItemMovementDialog(QWidget* context, QColor accent, std::int64_t itemId, std::shared_ptr<DataGateway> gateway,
                            InventoryContext inventory) {
    QDialog dialog(context);
    dialog.setObjectName(QStringLiteral("item-movement-dialog"));
    dialog.setWindowTitle(trq("حركة المادة"));
    dialog.resize(1180, 660);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new ItemStockCard(std::move(gateway), std::move(inventory), itemId, accent, true);
    card->onClose = [&dialog] { dialog.reject(); };
    layout->addWidget(card);
    dialog.exec();
}

}  // namespace tesvar
