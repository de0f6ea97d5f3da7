/*
 * Builds three pieces of search interface: a modal picker that loads its results in the background
 * as the text changes, a searchable tree drawn as a flat list of rows, and a panel that floats
 * under a text box. In the picker a text change goes through startLoad to a worker, and the
 * outcome returns to the state object, which decides whether showPage may draw it. In the tree the
 * search, the buttons and the clicks change the state first and then call rebuild, which makes the
 * rows anew. The panel host holds at most one panel and places it again when the box or its window
 * moves or resizes.
 */
#include "ui/widgets/pickers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/after_input.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

// ---- Search picker ------------------------------------------------------------------------------------

SearchPickerDialog::SearchPickerDialog(QWidget* parent, Setup setup)
    : QDialog(parent ? parent->window() : nullptr), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("search-picker"));
    setModal(true);
    setWindowTitle(trq(setup_.title));
    resize(560, 520);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* titleBar = new QLabel(trq(setup_.title), this);
    titleBar->setFixedHeight(44);
    titleBar->setContentsMargins(14, 0, 14, 0);
    titleBar->setStyleSheet(QStringLiteral("background:%1; color:white; font-weight:600; font-size:13.5pt;")
                                .arg(cssColor(setup_.accent)));
    col->addWidget(titleBar);

    input_ = new QLineEdit(this);
    alignByInterface(input_);
    input_->setPlaceholderText(trq("اكتب للبحث…"));
    input_->setClearButtonEnabled(true);
    auto* inputBox = new QWidget(this);
    auto* inputRow = new QHBoxLayout(inputBox);
    inputRow->setContentsMargins(12, 10, 12, 6);
    inputRow->addWidget(input_);
    col->addWidget(inputBox);

    area_ = new QStackedWidget(this);
    busy_ = new QWidget(area_);
    auto* busyLayout = new QVBoxLayout(busy_);
    auto* spinner = new QProgressBar(busy_);
    // A range of 0 to 0 turns the bar into an endless busy indicator, as a load reports no
    // progress.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(120);
    spinner->setTextVisible(false);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    list_ = new QListWidget(area_);
    // The list stays out of the focus order so that typing goes on in the input; eventFilter moves
    // the highlight from there.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    followTheme(list_, [accent = setup_.accent](bool dark) {
        return QStringLiteral("QListWidget { border:0; } QListWidget::item { border-bottom:1px solid %1; }"
                              " QListWidget::item:selected { background:%2; color:palette(text); }")
            .arg(cssColor(dividerColor(dark)), cssColor(withOpacity(accent, dark ? 0.3 : 0.12)));
    });
    // The wording depends on whether a new record can be offered. showPage puts an error text in
    // its place after a failed load and restores it after an empty one.
    empty_ = new EmptyStateView(SearchPickerState::emptyText(static_cast<bool>(setup_.onNew)), "search", area_);
    area_->addWidget(busy_);
    area_->addWidget(list_);
    area_->addWidget(empty_);
    col->addWidget(area_, 1);

    auto* bottom = new QWidget(this);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(12, 8, 12, 10);
    cancel_ = new QPushButton(trq("إلغاء الأمر"), bottom);
    cancel_->setFlat(true);
    // Push buttons in a dialog are auto-default, so Enter in the input could press one. Both
    // buttons opt out, because Enter belongs to the highlighted row.
    cancel_->setAutoDefault(false);
    bottomRow->addWidget(cancel_);
    bottomRow->addStretch(1);
    // Without onNew no button is made and new_ stays null, so callers of newButton() must expect
    // that.
    if (setup_.onNew) {
        new_ = new QPushButton(QStringLiteral("+ ") + trq(setup_.newLabel), bottom);
        new_->setAutoDefault(false);
        setButtonRole(new_, ButtonRole::primary);
        bottomRow->addWidget(new_);
        connect(new_, &QPushButton::clicked, this, [this] {
            const auto made = setup_.onNew(state_.query());
            // onNew may run a dialog of its own, and this picker can be closed by the time it
            // returns; a hidden picker is not accepted. No result, or a page of no items, leaves
            // the picker open.
            if (made && made->count > 0 && isVisible()) {
                // The new record arrives as a page of its own, so its index is 0 whatever page_
                // holds.
                picked_ = std::make_pair(*made, std::size_t{0});
                accept();
            }
        });
    }
    col->addWidget(bottom);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(input_, &QLineEdit::textChanged, this, [this](const QString& t) { startLoad(t.toStdString()); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(static_cast<std::size_t>(list_->row(item))); });
    // The filter sees a key before the line edit does, which lets the arrows and Enter drive the
    // list while the cursor stays in the text.
    input_->installEventFilter(this);
    input_->setFocus();
    // The input starts out empty and sends no textChanged for that, so the first load is started
    // by hand, once the widgets it switches between exist.
    startLoad("");
}

// Starts one load per text, each under its own generation number. If "a" is typed and then "ab",
// two loads run; should the one for "a" end last, its older number keeps it from replacing the
// results for "ab".
void SearchPickerDialog::startLoad(const std::string& text) {
    const std::uint64_t generation = state_.beginLoad(text);
    area_->setCurrentWidget(busy_);
    // The worker gets copies of the function and the text, so it never reads the dialog's members
    // from its thread.
    auto load = setup_.load;
    runInBackground<PickerPage>(
        this, [load, text] { return load(text); },
        [this, generation](ActionOutcome<PickerPage> outcome) {
            if (outcome.ok()) {
                PickerPage page = std::move(*outcome.value);
                // page_ is replaced only when the state accepts the result, so the page, the
                // state's count and the rows change together.
                if (state_.finishLoad(generation, page.count)) {
                    page_ = std::move(page);
                    showPage();
                }
            } else if (state_.failLoad(generation, outcome.failure->text)) {
                // The dialog stays usable: the text can change and the dialog can close.
                page_ = {};
                // With page_ emptied, pick refuses every index, so no item of an earlier result
                // can be chosen after a failure.
                showPage();
            }
        });
}

// Shows the empty view, with the error text if there is one, when the state counts no items, and
// otherwise one row per item. Row i must stay item i of page_, because clicks and Enter pass a row
// number on to pick.
void SearchPickerDialog::showPage() {
    list_->clear();
    if (state_.count() == 0) {
        empty_->setText(state_.errorText().empty() ? SearchPickerState::emptyText(static_cast<bool>(setup_.onNew))
                                                   : state_.errorText());
        area_->setCurrentWidget(empty_);
        return;
    }
    for (std::size_t i = 0; i < page_.count; ++i) {
        const auto [first, second] = setup_.rowText(page_, i);
        QString text = trq(first);
        if (second) text += QLatin1Char('\n') + trq(*second);
        auto* item = new QListWidgetItem(text, list_);
        // The height is the same with or without a second line, which the list's uniform item
        // sizes rely on.
        item->setSizeHint(QSize(0, kPickerRowHeight));
    }
    list_->setCurrentRow(static_cast<int>(state_.highlighted()));
    area_->setCurrentWidget(list_);
}

// Keeps the page along with the index. The page shares ownership of its items, so the choice can
// still be read after the dialog has closed or page_ has changed.
void SearchPickerDialog::pick(std::size_t index) {
    if (index >= page_.count) return;
    picked_ = std::make_pair(page_, index);
    accept();
}

void SearchPickerDialog::scrollToHighlight() {
    list_->setCurrentRow(static_cast<int>(state_.highlighted()));
    // Runs on the next turn of the event loop, after setCurrentRow has done its own work. The
    // highlight is read again there, so several quick key presses all end at the newest row.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = list_->verticalScrollBar();
        // The list scrolls by item in Qt's default mode; jump by pixels to the rule's target.
        list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        if (auto target = pickerScrollTarget(state_.highlighted(), bar->value(), list_->viewport()->height(), bar->maximum()))
            bar->setValue(*target);
    });
}

// Drives the list from the input's keys. During a load the rows are hidden behind the busy view,
// so the keys are left alone then.
bool SearchPickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress && !state_.loading()) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Down:
                // When the state does not move, the key goes on to the line edit as usual.
                if (state_.moveDown()) {
                    scrollToHighlight();
                    return true;
                }
                break;
            case Qt::Key_Up:
                if (state_.moveUp()) {
                    scrollToHighlight();
                    return true;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (auto i = state_.enterPick()) {
                    pick(*i);
                    return true;
                }
                return true;  // nothing to pick; Enter must not press a dialog button
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Tree view ----------------------------------------------------------------------------------------

TreeView::TreeView(std::vector<TreeViewNode> roots, Options options, QWidget* parent)
    : QWidget(parent), state_(std::move(roots)), options_(std::move(options)) {
    setObjectName(QStringLiteral("tree-view"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* top = new QHBoxLayout();
    search_ = new QLineEdit(this);
    alignByInterface(search_);
    search_->setPlaceholderText(trq("بحث بالاسم أو الرمز…"));
    top->addWidget(search_, 1);
    if (options_.showExpandButtons) {
        expandAll_ = new QPushButton(trq("فتح الكل"), this);
        collapseAll_ = new QPushButton(trq("إغلاق الكل"), this);
        top->addWidget(expandAll_);
        top->addWidget(collapseAll_);
        connect(expandAll_, &QPushButton::clicked, this, [this] {
            state_.expandAll();
            rebuild();
        });
        connect(collapseAll_, &QPushButton::clicked, this, [this] {
            state_.collapseAll();
            rebuild();
        });
    }
    col->addLayout(top);
    list_ = new QListWidget(this);
    // The list's own selection is off; rowWidget tints the chosen row from options_.selectedId
    // instead.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    col->addWidget(list_, 1);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        state_.setSearch(t.toStdString());
        rebuild();
    });
    // The rows are rebuilt by a click, and onSelect may replace the whole view: both after the list has
    // handled the click.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row number is taken now, because the item may be deleted before the deferred call
        // runs.
        reportAfterInput(this, [this, row = list_->row(item)] { clickRow(row); });
    });
    rebuild();
}

// rows_ points at nodes and does not hold them, so it is rebuilt as soon as the tree is replaced.
void TreeView::setRoots(std::vector<TreeViewNode> roots) {
    state_.setRoots(std::move(roots));
    rebuild();
}

// Changes only which row is tinted and does not call onSelect, so a handler may call this without
// starting a loop.
void TreeView::setSelectedId(std::optional<std::int64_t> id) {
    options_.selectedId = id;
    rebuild();
}

void TreeView::clickRow(int index) {
    // A deferred click can arrive after the rows have changed; an index outside the present rows
    // is dropped.
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    const TreeViewNode* node = rows_[static_cast<std::size_t>(index)].node;
    // The state changes first; onSelect may rebuild the view with a new selection.
    state_.click(*node);
    // A copy, because the handler may replace the tree that the pointer leads into while it is
    // still using the node.
    const TreeViewNode chosen = *node;
    rebuild();
    // The handler is copied too, since replacing the view would destroy options_ during the call.
    // Nothing after the call may touch a member.
    const auto handler = options_.onSelect;
    if (handler) handler(chosen);
}

QWidget* TreeView::rowWidget(const TreeRow& row) {
    const TreeViewNode& n = *row.node;
    auto* w = new QWidget();
    // Mouse events pass through the row and its children to the list, which needs them to report
    // itemClicked. Widgets given by extra and trailing are therefore for display only.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(TreeViewState::indentFor(row.depth), 2, 6, 2);
    r->setSpacing(6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A closed parent's arrow points in the reading direction. A leaf gets an empty label, whose
    // fixed width keeps its icon in line with those of parents at the same depth.
    auto* chevron = new QLabel(row.hasChildren ? (row.expanded ? QStringLiteral("▾") : (rtl ? QStringLiteral("◂") : QStringLiteral("▸")))
                                               : QString(), w);
    chevron->setFixedWidth(14);
    auto* icon = new QLabel(w);
    icon->setPixmap(style()->standardIcon(row.hasChildren ? QStyle::SP_DirIcon : QStyle::SP_FileIcon).pixmap(16, 16));
    auto* code = new QLabel(trq(n.code), w);
    code->setStyleSheet(QStringLiteral("font-size:10.5pt;"));
    setTextTone(code, Tone::muted);
    auto* name = new QLabel(trq(n.name), w);
    name->setStyleSheet(row.hasChildren ? QStringLiteral("font-weight:600;") : QString());
    r->addWidget(chevron);
    r->addWidget(icon);
    r->addWidget(code);
    r->addWidget(name);
    // The order is fixed: extra, then the subtitle, then a stretch that pushes trailing to the far
    // end. A callback that is not set or returns nothing adds nothing.
    if (options_.extra)
        if (QWidget* e = options_.extra(n)) r->addWidget(e);
    if (options_.subtitleOf)
        if (auto sub = options_.subtitleOf(n)) {
            auto* s = new QLabel(trq(*sub), w);
            s->setStyleSheet(QStringLiteral("font-size:10.5pt;"));
            setTextTone(s, Tone::muted);
            r->addWidget(s);
        }
    r->addStretch(1);
    if (options_.trailing)
        if (QWidget* t = options_.trailing(n)) r->addWidget(t);
    // The tint follows selectedId alone; a click does not colour a row until the owner sets the
    // new id.
    if (options_.selectedId && *options_.selectedId == n.id)
        w->setStyleSheet(w->styleSheet() + QStringLiteral("QWidget { background:%1; }").arg(cssColor(withOpacity(options_.accent, 0.12))));
    return w;
}

// Makes every row anew. Clearing the list deletes the old items and their widgets, so no pointer
// to a row widget may be kept across this call.
void TreeView::rebuild() {
    list_->clear();
    rows_ = state_.visibleRows();
    for (const TreeRow& row : rows_) {
        auto* item = new QListWidgetItem(list_);
        QWidget* w = rowWidget(row);
        // Rows are at least 30 high: a hint of 22 gives 30, a hint of 38 stays 38.
        item->setSizeHint(QSize(0, std::max(w->sizeHint().height(), 30)));
        list_->setItemWidget(item, w);
    }
}

// ---- Floating search panel ----------------------------------------------------------------------------

SearchPanelHost::SearchPanelHost(QLineEdit* box, std::optional<int> drop) : QObject(box), box_(box), drop_(drop) {
    box->installEventFilter(this);
    // The window is looked up once, here, so the box must already sit in its window when the host
    // is made.
    if (QWidget* window = box->window(); window != box) window->installEventFilter(this);
}

// The panel is a child of the window, not of this object, and would otherwise stay on screen after
// the host is gone.
SearchPanelHost::~SearchPanelHost() { hide(); }

void SearchPanelHost::showPanel(QWidget* panel, int width, int maxHeight) {
    // The old panel goes even when the new one is null. Pass a new widget each time, since the one
    // shown before is scheduled for deletion.
    hide();
    if (!box_ || !panel) return;
    panel_ = panel;
    width_ = width;
    maxHeight_ = maxHeight;
    // The parent comes first: place() works in the window's coordinates, and setParent hides the
    // widget, so show() has to follow.
    panel->setParent(box_->window());
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setObjectName(QStringLiteral("search-panel"));
    place();
    panel->show();
    panel->raise();
}

void SearchPanelHost::hide() {
    // Deletion waits for the event loop, since the call may come from a click inside the panel
    // itself. The pointer is cleared at once, so panelShown() is false immediately.
    if (panel_) panel_->deleteLater();
    panel_.clear();
}

void SearchPanelHost::place() {
    if (!box_ || !panel_) return;
    QWidget* window = box_->window();
    const int drop = drop_.value_or(box_->height());
    // The panel's own height, at least 40 and at most maxHeight_: with a limit of 300, a hint of
    // 20 gives 40 and a hint of 500 gives 300.
    const int height = std::min(maxHeight_, std::max(panel_->sizeHint().height(), 40));
    const QPoint topLeft = box_->mapTo(window, QPoint(0, drop));
    // The panel starts where the box starts: its right edge in right-to-left layout.
    const int x = box_->isRightToLeft() ? topLeft.x() + box_->width() - width_ : topLeft.x();
    // A wide panel is kept from starting left of the window: right to left, a box at 50 that is
    // 200 wide with a panel of 320 gives 50 + 200 - 320 = -70, which becomes 0.
    panel_->setGeometry(std::max(0, x), topLeft.y(), width_, height);
}

bool SearchPanelHost::eventFilter(QObject* watched, QEvent* event) {
    // The panel itself is not watched, so moving it here does not call place() again.
    if (panel_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place();
    return QObject::eventFilter(watched, event);
}

void hideSearchPanel(SearchPanelHost& host) { host.hide(); }

}  // namespace tesvar
