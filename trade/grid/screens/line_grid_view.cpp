#include "trade/grid/screens/line_grid_view.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "trade/grid/screens/line_grid_model.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
constexpr int kStepWidth = 22;

// A line cell: Enter in its editor keeps the value and moves on to the next cell, as the grid's view says.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(LineGridView* view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) editor->setProperty("grid-row", index.row()), editor->setProperty("grid-column", index.column());
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                const int row = editor->property("grid-row").toInt();
                const int column = editor->property("grid-column").toInt();
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // The commit may have rebuilt the rows: the view moves on from the cell by its place.
                QPointer<LineGridView> view(view_);
                QMetaObject::invokeMethod(view_, [view, row, column] {
                    if (view) view->moveOnFrom(view->model()->index(row, column));
                }, Qt::QueuedConnection);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    LineGridView* view_;
};

// The quantity cell: its minus button at the start edge, the number, its plus button at the end edge.
class QuantityDelegate : public CellDelegate {
public:
    QuantityDelegate(LineGridState& state, LineGridView* view, QObject* parent) : CellDelegate(view, parent), state_(state) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (static_cast<std::size_t>(index.row()) >= state_.lines().size()) return;
        const auto [minus, plus] = buttons(option);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRoundedRect(minus.adjusted(2, 6, -2, -6), 4, 4);
        painter->drawRoundedRect(plus.adjusted(2, 6, -2, -6), 4, 4);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(minus, Qt::AlignCenter, "-");
        painter->drawText(plus, Qt::AlignCenter, "+");
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<std::size_t>(index.row()) < state_.lines().size()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const auto [minus, plus] = buttons(option);
            if (minus.contains(at)) {
                state_.stepQuantity(static_cast<std::size_t>(index.row()), -1);
                return true;
            }
            if (plus.contains(at)) {
                state_.stepQuantity(static_cast<std::size_t>(index.row()), +1);
                return true;
            }
        }
        return CellDelegate::editorEvent(event, model, option, index);
    }

private:
    static std::pair<QRect, QRect> buttons(const QStyleOptionViewItem& option) {
        const QRect r = option.rect;
        const QRect start(r.left(), r.top(), kStepWidth, r.height());
        const QRect end(r.right() - kStepWidth + 1, r.top(), kStepWidth, r.height());
        // Minus at the reading start: the right edge in a right-to-left layout.
        return option.direction == Qt::RightToLeft ? std::pair{end, start} : std::pair{start, end};
    }
    LineGridState& state_;
};

constexpr int kRowHeight = 34;
constexpr int kHeaderHeight = 34;
constexpr int kTickWidth = 24;
}  // namespace

LineGridView::LineGridView(LineGridState& state, QColor accent, QWidget* parent)
    : QWidget(parent), state_(state), accent_(accent) {
    setObjectName("line-grid");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    selectionBar_ = new QWidget(this);
    selectionBar_->setObjectName("line-grid-selection-bar");
    selectionBar_->setAutoFillBackground(true);
    {
        QPalette p = selectionBar_->palette();
        QColor tint = accent_;
        tint.setAlphaF(0.12);
        p.setColor(QPalette::Window, tint);
        selectionBar_->setPalette(p);
    }
    auto* bar = new QHBoxLayout(selectionBar_);
    bar->setContentsMargins(8, 4, 8, 4);
    auto* icon = new QLabel(selectionBar_);
    icon->setPixmap(kitIcon("checklist", accent_).pixmap(18, 18));
    bar->addWidget(icon);
    selectedCount_ = new QLabel(selectionBar_);
    selectedCount_->setObjectName("line-grid-selected-count");
    QFont bold = selectedCount_->font();
    bold.setBold(true);
    selectedCount_->setFont(bold);
    {
        QPalette p = selectedCount_->palette();
        p.setColor(QPalette::WindowText, accent_);
        selectedCount_->setPalette(p);
    }
    bar->addWidget(selectedCount_);
    bar->addStretch(1);
    const auto button = [this, bar](const char* name, const char* iconName, const std::string& caption) {
        auto* b = new QPushButton(kitIcon(iconName), trq(caption), selectionBar_);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    bulkPrices_ = button("line-grid-bulk-prices", "tag", "الأسعار");
    bulkQuantities_ = button("line-grid-bulk-quantities", "numbers", "الكميات");
    deleteSelected_ = button("line-grid-delete-selected", "trash", "حذف");
    setButtonRole(deleteSelected_, ButtonRole::destructive);
    clearSelection_ = button("line-grid-clear-selection", "x", "إلغاء التحديد");
    connect(bulkPrices_, &QPushButton::clicked, this, [this] { state_.bulkChangeSelectedLines(true, false); });
    connect(bulkQuantities_, &QPushButton::clicked, this, [this] { state_.bulkChangeSelectedLines(false, false); });
    connect(deleteSelected_, &QPushButton::clicked, this, [this] { state_.deleteSelectedLines(); });
    connect(clearSelection_, &QPushButton::clicked, this, [this] { state_.clearSelection(); });
    layout->addWidget(selectionBar_);
    selectionBar_->hide();

    model_ = new LineGridModel(state_, this);
    quantityDelegate_ = new QuantityDelegate(state_, this, this);
    cellDelegate_ = new CellDelegate(this, this);
    model_->setAccent(accent_, false);
    table_ = new QTableView(this);
    table_->setObjectName("line-grid-table");
    table_->setModel(model_);
    table_->setItemDelegate(cellDelegate_);
    table_->setAlternatingRowColors(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->horizontalHeader()->setFixedHeight(kHeaderHeight);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The widths are the grid's own: the style's minimum (wide with the program's font) would widen the narrow
    // columns past the fitted width and push the delete column out of sight.
    table_->horizontalHeader()->setMinimumSectionSize(kStepWidth);
    table_->horizontalHeader()->setHighlightSections(false);
    // A long heading in a narrow column ("سعر الوحدة (قبل الضريبة)") takes two lines rather than losing its end.
    table_->horizontalHeader()->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) { showCellMenu(at); });
    layout->addWidget(table_, 1);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && static_cast<std::size_t>(current.row()) < state_.lines().size())
            state_.setFocusedLine(static_cast<std::size_t>(current.row()));
    });
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const auto column = model_->columnAt(index.column());
        const std::size_t row = static_cast<std::size_t>(index.row());
        if (!column || row >= state_.lines().size()) return;
        if (*column == GridColumn::actions) state_.deleteLineByButton(row);
        else if (*column == GridColumn::item && onEditLine) onEditLine(row);
    });

    entrySlot_ = new QVBoxLayout;
    entrySlot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(entrySlot_);

    keys_ = new KeyDispatcher(this);
    keys_->attachTo(table_);
    lastLineCount_ = state_.lines().size();
}

void LineGridView::bindKeys(const LedgerSettings& settings) {
    // The selection bar names the keys as they are configured, not the default ones.
    const auto caption = [&settings](const char* key, const char* fallback) {
        const auto it = settings.find(key);
        return QString::fromStdString(shortcutDisplayText(it == settings.end() ? "" : it->second, fallback));
    };
    const auto label = [](const std::string& text, const QString& keyText) {
        return keyText.isEmpty() ? trq(text) : trq(text) + " (" + keyText + ")";
    };
    bulkPrices_->setText(label("الأسعار", caption("pos.key_bulk_price", "f12")));
    bulkQuantities_->setText(label("الكميات", caption("pos.key_bulk_qty", "f11")));
    deleteSelected_->setText(label("حذف", caption("pos.key_delete_selected", "delete")));
    keys_->clear();
    for (const auto& [combo, action] : gridKeyBindings(settings)) {
        KeyCombo k{combo.key, combo.control, combo.shift, combo.alt, false};
        keys_->add(k, [this, action = action] {
            if (action == GridKeyAction::editLine) {
                if (const auto line = state_.focusedLine(); line && onEditLine) onEditLine(*line);
                return;
            }
            if (action == GridKeyAction::itemMoves) {
                if (const auto id = state_.movementItemId(); id && onItemMovement) {
                    onItemMovement(*id);
                    return;
                }
            }
            state_.runKeyAction(action);
        });
    }
    // Ctrl+A in the table ticks every line (and none once all are ticked), as in the entry fields.
    const auto it = settings.find("pos.key_select_all");
    if (const auto all = parseShortcut(it == settings.end() ? std::string_view{} : std::string_view(it->second), "ctrl+a"))
        keys_->add(KeyCombo{all->key, all->control, all->shift, all->alt, false}, [this] { state_.selectAllLines(); });
}

bool LineGridView::eventFilter(QObject* watched, QEvent* event) {
    // The columns and blank rows fit the viewport once it has its size: when the view (or the table) is
    // resized the viewport inside it still has its old one, and a fit then would hold until the next rebuild
    // (the first line) and change the columns under the cashier.
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    // "+" and "-" on a quantity cell step the quantity, as the cell's buttons do.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = table_->currentIndex();
        const auto column = model_->columnAt(current.column());
        const bool plus = key->key() == Qt::Key_Plus || key->key() == Qt::Key_Equal;
        const bool minus = key->key() == Qt::Key_Minus;
        if (column == GridColumn::quantity && (plus || minus) && key->modifiers() == Qt::NoModifier &&
            static_cast<std::size_t>(current.row()) < state_.lines().size()) {
            state_.stepQuantity(static_cast<std::size_t>(current.row()), plus ? +1 : -1);
            return true;
        }
    }
    // Typing on a blank row (below the lines) starts a line: the entry takes the focus and the typed text.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = table_->currentIndex();
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed && (!current.isValid() || static_cast<std::size_t>(current.row()) >= state_.lines().size())) {
            state_.refocusEntry();
            QWidget* entry = QApplication::focusWidget();
            if (entry && entry != table_ && !table_->isAncestorOf(entry)) {
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QApplication::sendEvent(entry, &copy);
                return true;
            }
        }
    }
    // Enter on an editable cell opens it; on any other cell of a line it moves on.
    if (watched == table_ && event->type() == QEvent::KeyPress) {  // an open cell editor has the keys itself
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = table_->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            current.isValid() && static_cast<std::size_t>(current.row()) < state_.lines().size()) {
            if (model_->flags(current) & Qt::ItemIsEditable) table_->edit(current);
            else moveOnFrom(current);
            return true;
        }
    }
    // The menu key (or Shift+F10) opens the menu of the current cell, as a right click does: the unit, the
    // discount mode, the line's note and its item card, without the mouse.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            const QModelIndex current = table_->currentIndex();
            if (current.isValid()) showCellMenu(table_->visualRect(current).center());
            return true;
        }
    }
    // Ctrl+A would select every cell of the table; here it ticks the lines instead.
    if (watched == table_ && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return false;
        }
    }
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll) || key->key() == Qt::Key_Delete) {
            // The dispatcher runs the binding; the table's own handling (select all cells) is skipped.
            if (keys_->dispatch(*key)) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LineGridView::moveOnFrom(const QModelIndex& index) {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= state_.lines().size()) return;
    for (int c = index.column() + 1; c < model_->columnCount(); ++c) {
        const QModelIndex next = model_->index(index.row(), c);
        if (model_->flags(next) & Qt::ItemIsEditable) {
            table_->setCurrentIndex(next);
            table_->edit(next);
            return;
        }
    }
    state_.refocusEntry();
}

void LineGridView::showLineMenu(const QPoint& at, std::size_t row) {
    QMenu menu(this);
    QAction* note = onEditNote ? menu.addAction(kitIcon("notebook"), trq("ملاحظة أطول في نافذة")) : nullptr;
    const auto& caption = state_.config().saveToItemCardCaption;
    QAction* toCard = onSaveToItemCard && caption ? menu.addAction(kitIcon("device-floppy"), trq(*caption)) : nullptr;
    QAction* exemption = onChooseExemption && offersExemption && offersExemption(row)
                             ? menu.addAction(kitIcon("receipt-tax"), trq("سبب الإعفاء…"))
                             : nullptr;
    if (!note && !toCard && !exemption) return;
    QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(at));
    if (!chosen || row >= state_.lines().size()) return;
    if (chosen == note) {
        onEditNote(row);
    } else if (chosen == exemption) {
        onChooseExemption(row);
        refresh();
    } else if (chosen == toCard) {
        if (const auto error = onSaveToItemCard(row)) state_.gate().toast(*error, true);
        refresh();
    }
}

void LineGridView::showCellMenu(const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    const auto column = model_->columnAt(index.column());
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (!column || row >= state_.lines().size()) return;
    QMenu menu(this);
    if (*column == GridColumn::discount) {
        // The discount mode: percentage or amount (in the company's currency).
        if (state_.config().discountDisabled) return;
        QAction* percent = menu.addAction(trq("نسبة %"));
        QAction* amount = menu.addAction(trq("مبلغ (" + state_.config().currencyText + ")"));
        menu.setToolTip(trq("نوع الخصم"));
        QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(at));
        if (chosen == percent) state_.switchDiscountMode(row, DiscountMode::percentage);
        else if (chosen == amount) state_.switchDiscountMode(row, DiscountMode::amount);
        return;
    }
    if (*column == GridColumn::unit || *column == GridColumn::item) {
        const Item* item = state_.cachedItem(state_.lines().at(row).item_id);
        if (!item) {
            if (*column == GridColumn::item) showLineMenu(at, row);
            return;
        }
        std::vector<std::string> names;
        for (int u = 1; u <= 6; ++u)
            if (u == 1 || item->unitName(u)) names.push_back(u == 1 ? item->unit1 : *item->unitName(u));
        if (names.size() < 2) {
            if (*column == GridColumn::item) showLineMenu(at, row);
            return;
        }
        for (const std::string& name : names) menu.addAction(QString::fromStdString(tesvar::tr(name)))->setData(QString::fromStdString(name));
        QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(at));
        if (chosen) state_.changeLineUnit(row, *item, chosen->data().toString().toStdString());
        return;
    }
    showLineMenu(at, row);
}


void LineGridView::fitColumns() {
    // Measured on the viewport as if no scroll bar showed: a scroll bar that shows for a moment (while the
    // rows or columns change) would otherwise narrow the columns until the next fit. A scroll bar is counted
    // only where the table will need it: sideways when the columns cannot fit, up and down when the lines
    // are more than the rows in sight.
    QWidget* viewport = table_->viewport();
    QScrollBar* across = table_->horizontalScrollBar();
    QScrollBar* down = table_->verticalScrollBar();
    const int extent = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    int width = viewport->width() + (down->isVisibleTo(table_) ? down->width() : 0);
    int height = viewport->height() + (across->isVisibleTo(table_) ? across->height() : 0);
    const bool sized = viewport->width() > 0 && viewport->height() > 0;
    if (!sized) width = this->width();
    GridColumnLayout layout = state_.fitColumnsToWidth(width - kTickWidth);  // the number column holds the tick box
    const bool sideways = layout.tableWidth > width - kTickWidth;
    if (sideways) height -= extent;
    const bool upAndDown = sized && static_cast<int>(state_.lines().size()) * kRowHeight > height;
    if (upAndDown) {
        width -= extent;
        layout = state_.fitColumnsToWidth(width - kTickWidth);
    }
    // Only the bars the table needs can show, so none comes and goes while its rows are counted again.
    table_->setHorizontalScrollBarPolicy(sideways || !sized ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(upAndDown || !sized ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The header holds two lines of its font as the program's look gives it: a long heading in a narrow
    // column wraps, and a header lower than two lines cut the second away ("سعر الوحدة" over both prices).
    QHeaderView* header = table_->horizontalHeader();
    header->ensurePolished();
    const int headerHeight = std::max(kHeaderHeight, 2 * header->fontMetrics().lineSpacing() + 6);
    if (header->height() != headerHeight) header->setFixedHeight(headerHeight);
    // The blank rows fill the height without a vertical scroll bar.
    model_->setBlankRows(sized ? state_.blankRowCount(height + headerHeight + 46, kRowHeight, headerHeight)
                               : state_.blankRowCount(std::nullopt));
    model_->setLayout(layout);
    for (int c = 0; c < model_->columnCount(); ++c)
        table_->setItemDelegateForColumn(c, model_->columnAt(c) == GridColumn::quantity ? quantityDelegate_ : cellDelegate_);
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
        table_->setColumnWidth(static_cast<int>(i),
                               layout.columns[i].second + (layout.columns[i].first == GridColumn::number ? kTickWidth : 0));
}

void LineGridView::rebuild() {
    // The blank rows follow the new line count before the rows are counted again: a moment with one row too
    // many would show the vertical scroll bar and narrow the columns.
    fitColumns();
    model_->reload();
    lastLineCount_ = state_.lines().size();
    updateSelectionBar();
}

void LineGridView::refresh() {
    if (state_.lines().size() != lastLineCount_) {
        rebuild();
        return;
    }
    // The same lines: the rows in sight are drawn again, nothing is rebuilt.
    const int first = std::max(0, table_->rowAt(0));
    int last = table_->rowAt(table_->viewport()->height() - 1);
    if (last < 0) last = model_->rowCount() - 1;
    if (model_->rowCount() > 0 && model_->columnCount() > 0)
        emit model_->dataChanged(model_->index(first, 0), model_->index(std::max(first, last), model_->columnCount() - 1));
    updateSelectionBar();
}

void LineGridView::updateSelectionBar() {
    const std::size_t n = state_.selectedCount();
    selectionBar_->setVisible(n > 0);
    selectedCount_->setText(trq("محدَّد") + ": " + QString::number(n));
}

}  // namespace tesvar
