/*
 * Lets the user find items by typing and pick them from a list that drops down over the window.
 * The text box, a 200 ms timer, the keys and the search button all feed the picker state, which
 * runs the lookups and calls back through onChanged and onReset. Each change rebuilds the list
 * from the state, so the widgets hold no results of their own. The list is a child of the window
 * and not of the field, which is why the field has to place, close and delete it itself.
 */
#include "inventory/screens/item_search_field.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

// One result row: a tap picks it.
class ResultRow : public QWidget {
public:
    ResultRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setFixedHeight(ItemPickerState::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass doesn't paint a style sheet background without this, and the
        // highlighted row is marked by one.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onTap_) {
            // A copy is run, because the member would be destroyed with the row in the middle of
            // its own call.
            auto tap = onTap_;
            tap();  // the tap may close the list and delete this row
        }
    }

private:
    std::function<void()> onTap_;
};

constexpr int kListMaxHeight = 360;
constexpr int kListMaxWidth = 460;

}  // namespace

ItemSearchField::ItemSearchField(ItemService& service, ItemSearchFieldOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      state_(service,
             ItemPickerOptions{options_.securityLevel, options_.warehouseId, options_.multiSelect, options_.beforeLookup,
                               options_.currentWarehouse},
             [this](const Item& item, std::optional<int> unit) {
                 // When both callbacks are set only the one that takes the unit is called; with
                 // neither the pick passes silently.
                 if (options_.onPickedWithUnit) options_.onPickedWithUnit(item, unit);
                 else if (options_.onPicked) options_.onPicked(item);
             }) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // A caller's own text box is used when given. Adding it to the layout makes it a child of this
    // field.
    edit_ = options_.lineEdit ? options_.lineEdit : new QLineEdit(this);
    edit_->setPlaceholderText(trq(std::string(ItemPickerState::kHint)));
    edit_->setFixedWidth(options_.width);
    edit_->setEnabled(options_.enabled);
    edit_->installEventFilter(this);
    row->addWidget(edit_);
    search_ = new QToolButton(this);
    search_->setText(QStringLiteral("🔍"));
    search_->setToolTip(trq(std::string(ItemPickerState::kSearchTooltip)));
    search_->setEnabled(options_.enabled);
    row->addWidget(search_);
    row->addStretch();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(200);

    // Signals are blocked while the box is emptied, so clearing it isn't taken for typing. The
    // focus returns to the box, ready for the next item.
    state_.onReset = [this] {
        edit_->blockSignals(true);
        edit_->clear();
        edit_->blockSignals(false);
        edit_->setFocus();
    };
    state_.onChanged = [this] { redraw(); };
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Typing and a caller's change of the text alike.
        if (text.toStdString() != state_.text()) {
            // Each change restarts the wait: with letters typed at 0, 100 and 150 ms the lookup
            // comes at 350 ms, once. The state decides whether a text is worth a lookup at all; if
            // not, the timer stays stopped. A text the state already knows is passed over.
            timer_->stop();
            if (state_.textChanged(text.toStdString())) timer_->start();
        }
    });
    connect(timer_, &QTimer::timeout, this, [this] { state_.typeAheadDue(edit_->text().toStdString()); });
    // The pending timer is stopped first, so the same text isn't looked up a second time just
    // after.
    connect(search_, &QToolButton::clicked, this, [this] {
        timer_->stop();
        state_.searchNow();
    });
}

// The flag is cleared first, so an insertion still under way sees that the field is gone. The list
// is deleted here, as its parent is the window and it would otherwise stay on the screen.
ItemSearchField::~ItemSearchField() {
    *alive_ = false;
    timer_->stop();
    if (edit_) edit_->removeEventFilter(this);
    if (list_) delete list_.data();
}

void ItemSearchField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus at the first showing only; when the field is hidden and shown again the
    // focus stays where the user left it.
    if (options_.autofocus && !focused_) {
        focused_ = true;
        edit_->setFocus();
    }
}

// Takes keys from the text box before it sees them. The arrows and Escape are taken only while a
// list with results is open; otherwise they keep their usual effect. Enter is always taken, with
// the list open or not, and what it means is left to submitSearch.
bool ItemSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (state_.isOpen() && !state_.results().empty()) {
        switch (key->key()) {
        case Qt::Key_Down:
            state_.moveHighlight(+1);
            scrollToHighlight();
            return true;
        case Qt::Key_Up:
            state_.moveHighlight(-1);
            scrollToHighlight();
            return true;
        case Qt::Key_Escape:
            // Returning true also keeps Escape from a dialog around the field, so the first press
            // closes just the list.
            state_.closeList();
            redraw();
            return true;
        default:
            break;
        }
    }
    if (enter) {
        timer_->stop();
        state_.submitSearch();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Forgets the pointers into the list before letting it go. It is hidden at once but deleted later,
// because the call may come from a click on one of its own rows or buttons.
void ItemSearchField::closeDropDown() {
    rowWidgets_.clear();
    scroll_ = nullptr;
    insert_ = nullptr;
    selectAll_ = nullptr;
    if (list_) {
        list_->hide();
        list_->deleteLater();
        list_ = nullptr;
    }
}

// Replaces the open list with a new one built from the state, or just closes it when there is
// nothing to show.
void ItemSearchField::redraw() {
    if (!state_.isOpen() || state_.results().empty()) {
        closeDropDown();
        return;
    }
    QWidget* host = window();
    // Leaves 8 pixels on either side: a window 300 wide gives a list of 284, one 1000 wide gives
    // the full 460.
    const int width = std::min(host->width() - 16, kListMaxWidth);
    // Read before closeDropDown sets scroll_ to null, so that the new list opens where the old one
    // was scrolled to.
    int keptOffset = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    closeDropDown();
    list_ = new QFrame(host);
    list_->setObjectName(QStringLiteral("itemSearchList"));
    list_->setFrameShape(QFrame::StyledPanel);
    list_->setStyleSheet(QStringLiteral("#itemSearchList { background: white; border: 1px solid #ccc; border-radius: 6px; }"));
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    auto* body = new QWidget;
    auto* rowsLayout = new QVBoxLayout(body);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    const auto& results = state_.results();
    QColor tint = options_.accent;
    tint.setAlphaF(0.12);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Item& item = results[i];
        const int index = static_cast<int>(i);
        // The row remembers its position in the results it was drawn from, so the rows must be
        // rebuilt whenever the results change.
        auto* row = new ResultRow([this, index] { state_.pickItem(index); }, body);
        const bool highlighted = index == state_.highlighted();
        row->setObjectName(QStringLiteral("itemSearchRow"));
        // HexArgb keeps the alpha in the colour's name; the default form would drop it and paint
        // the row in the full accent.
        if (highlighted) row->setStyleSheet(QStringLiteral("#itemSearchRow { background: %1; }").arg(tint.name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 2, 6, 2);
        if (state_.multiSelect()) {
            auto* tick = new QCheckBox(row);
            // Set before the signal is connected, so drawing a tick doesn't report a selection. An
            // item without an id is never ticked.
            tick->setChecked(item.id && state_.isSelected(*item.id));
            const std::int64_t id = item.id.value_or(0);
            connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { state_.setSelected(id, on); });
            line->addWidget(tick);
        }
        auto* code = new QLabel(qs(item.code), row);
        code->setStyleSheet(QStringLiteral("color: grey;"));
        line->addWidget(code);
        auto* name = new QLabel(qs(item.name), row);
        name->setWordWrap(true);
        name->setMaximumHeight(40);
        name->setMinimumWidth(0);
        // The name's own width is ignored, so a long name takes the space left over and wraps
        // without pushing the price and stock out of the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (highlighted) name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        line->addWidget(name, 1);
        line->addWidget(new QLabel(qs(ItemPickerState::priceText(item)), row));
        // The figure and its unit side by side: a number before an Arabic word inside one label can be lost
        // to the reordering of mixed text.
        auto* stock = new QLabel(qs(formatNumberTrimmed(state_.stockOf(item.id.value_or(0)))), row);
        stock->setObjectName(QStringLiteral("itemSearchStock"));
        const QString colour = state_.stockIsShort(item) ? QStringLiteral("color: #c62828;") : QStringLiteral("color: grey;");
        stock->setStyleSheet(colour);
        auto* unitName = new QLabel(qs(item.unit1), row);
        unitName->setStyleSheet(colour);
        auto* figure = new QHBoxLayout;
        figure->setSpacing(3);
        figure->addWidget(stock);
        figure->addWidget(unitName);
        line->addLayout(figure);
        rowsLayout->addWidget(row);
        rowWidgets_.push_back(row);
    }
    scroll_ = new QScrollArea(list_);
    // The rows take the width the list leaves beside its scroll bar, so no row runs under it.
    body->setFixedWidth(width - 8 - scroll_->verticalScrollBar()->sizeHint().width() - 4);
    scroll_->setWidget(body);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll_);
    int footerHeight = 0;
    if (state_.multiSelect()) {
        auto* footer = new QWidget(list_);
        footer->setObjectName(QStringLiteral("itemSearchFooter"));
        auto* f = new QHBoxLayout(footer);
        f->setContentsMargins(6, 4, 6, 4);
        selectAll_ = new QCheckBox(footer);
        // As with the row ticks, the state is shown before the signal is connected, so a redraw
        // doesn't select or clear everything.
        selectAll_->setChecked(state_.allSelected());
        connect(selectAll_, &QCheckBox::toggled, this, [this](bool on) { state_.setAllSelected(on); });
        f->addWidget(selectAll_);
        f->addWidget(new QLabel(qs(state_.footerText()), footer), 1);
        insert_ = new QPushButton(qs(state_.insertText()), footer);
        insert_->setEnabled(state_.selectedCount() > 0);
        std::weak_ptr<bool> alive = alive_;
        connect(insert_, &QPushButton::clicked, this, [this, alive] {
            // The state can ask through this function whether the field is still there and
            // visible. The flag is tested before isVisible, since after the field's destruction
            // that call would use a dead object.
            state_.insertSelectedItems([alive, this] { return !alive.expired() && *alive.lock() && isVisible(); });
        });
        f->addWidget(insert_);
        column->addWidget(footer);
        footerHeight = footer->sizeHint().height();
    }
    // The list is as high as its rows, footer and margins need, up to 360 pixels; beyond that the
    // rows scroll and the footer stays in view.
    const int height = std::min(kListMaxHeight, static_cast<int>(results.size()) * ItemPickerState::kRowHeight + footerHeight +
                                                     column->contentsMargins().top() + column->contentsMargins().bottom() + 4);
    QPoint at = edit_->mapTo(host, QPoint(0, 40));
    // Keeps the list inside the window: at width 1000 with a list of 460, x is held between 8 and
    // 532. The inner max keeps the upper bound from falling below 8, which std::clamp requires.
    at.setX(std::clamp(at.x(), 8, std::max(8, host->width() - 8 - width)));
    list_->setGeometry(at.x(), at.y(), width, height);
    list_->show();
    list_->raise();
    // The old offset is restored first and then moved by the state's rule for the highlighted row.
    scroll_->verticalScrollBar()->setValue(keptOffset);
    scrollToHighlight();
}

// The state computes the offset from the present one, the visible height and the end of the range;
// here it is only applied. Without an open list there is nothing to scroll.
void ItemSearchField::scrollToHighlight() {
    if (!scroll_) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(state_.scrollOffsetFor(bar->value(), scroll_->viewport()->height(), bar->maximum()));
}

}  // namespace tesvar
