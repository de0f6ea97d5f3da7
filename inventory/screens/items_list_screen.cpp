/*
 * Shows the catalogue as a group list beside an item table, with a bar of numbered actions above,
 * and opens the cards, editors and dialogs that work on it. Two states carry the data: groups_ for
 * the group lines and their edits, state_ for the rows, ticks, sort and search. Handlers change a
 * state first and then call a draw method, which refills the widgets from it; reloadItemsList also
 * has both states load again. A click in the group list sets the chosen group in both states.
 * Optional hooks take the place of the built-in card, movement dialog and file chooser.
 */
#include "inventory/screens/items_list_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/screens/item_card.h"
#include "inventory/screens/item_movement_screen.h"
#include "inventory/screens/items_screen.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "ui/widgets/xlsx_export.h"

namespace tesvar {
namespace {

// Positions of the table's columns, in the same order as the header labels set in the constructor;
// a new column needs an entry in both places. columnCount must stay last, because its value is the
// number of columns before it.
enum Column { tick, code, name, unit, balance, price, cost, moves, type, columnCount };

}  // namespace

// Builds the widgets, wires them to the two states and fills them once at the end. The draw
// methods use the table, the header box, the stack and the action buttons without null tests, so
// nothing here may trigger a draw before these exist.
ItemsListScreen::ItemsListScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent,
                                 bool startWithNewItem, std::optional<std::int64_t> openItemId, ItemsListHooks hooks,
                                 QWidget* parent)
    : QWidget(parent), gateway_(gateway), state_(gateway, context), groups_(gateway, context), accent_(accent),
      hooks_(std::move(hooks)) {
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    auto* column = new QVBoxLayout(this);
    auto* title = kitLabel(LabelRole::heading, trq(std::string(ItemsListScreenState::kTitle)));
    title->setStyleSheet(QStringLiteral("font-size: 14px;"));
    column->addWidget(title);
    auto* bar = new ActionBar;
    buildActions(bar);
    column->addWidget(bar);

    auto* panels = new QHBoxLayout;
    auto* groupsPanel = new QWidget;
    groupsPanel->setFixedWidth(280);
    auto* groupsColumn = new QVBoxLayout(groupsPanel);
    auto* groupsTitle = kitLabel(LabelRole::heading, trq("المجموعات"));
    groupsTitle->setStyleSheet(QStringLiteral("font-size: 14px;"));
    groupsColumn->addWidget(groupsTitle);
    groupsList_ = new QListWidget;
    // The line for the whole catalogue carries no id, so an invalid QVariant becomes "no group".
    // The id is taken out first because drawGroups clears the list, which deletes the clicked
    // item; the item must not be touched after that.
    connect(groupsList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant id = item->data(Qt::UserRole);
        const std::optional<std::int64_t> group = id.isValid() ? std::optional<std::int64_t>(id.toLongLong()) : std::nullopt;
        groups_.selectGroup(group);
        state_.selectGroup(group);
        drawGroups();
        drawRows();
    });
    groupsColumn->addWidget(groupsList_);
    panels->addWidget(groupsPanel);

    auto* itemsPanel = new QWidget;
    auto* itemsColumn = new QVBoxLayout(itemsPanel);
    auto* itemsTitle = kitLabel(LabelRole::heading, trq("المواد"));
    itemsTitle->setStyleSheet(QStringLiteral("font-size: 14px;"));
    itemsColumn->addWidget(itemsTitle);
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(trq("ترتيب")));
    sort_ = new QComboBox;
    sort_->addItem(trq("بالرمز"), QStringLiteral("code"));
    sort_->addItem(trq("بالاسم"), QStringLiteral("name"));
    sort_->addItem(trq("حسب الحركة"), QStringLiteral("moves"));
    // Connected only after the three entries are added: the first addItem moves the index from -1
    // to 0, and the handler would then call drawRows while table_ is still null.
    connect(sort_, &QComboBox::currentIndexChanged, this, [this](int) {
        state_.setSort(sort_->currentData().toString().toStdString());
        drawRows();
    });
    tools->addWidget(sort_);
    search_ = new QLineEdit;
    search_->setFixedWidth(240);
    search_->setPlaceholderText(trq(std::string(ItemsListScreenState::kSearchHint)));
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(250);
    // Waits for a pause in typing. A new keystroke stops the pending timer, and the search runs
    // 250 ms after the last one, provided searchChanged asks for it. With keys at 0, 100 and 200
    // ms the rows are drawn once, at about 450 ms.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchTimer_->stop();
        if (state_.searchChanged(text.toStdString())) searchTimer_->start();
    });
    connect(searchTimer_, &QTimer::timeout, this, [this] {
        // Reads the box again rather than keeping the text from the signal, so the search uses
        // what the box holds when the timer fires.
        state_.applySearch(search_->text().toStdString());
        drawRows();
    });
    tools->addWidget(search_);
    count_ = new QLabel;
    tools->addWidget(count_);
    tools->addStretch();
    auto* excel = new QPushButton(trq("تصدير Excel"));
    excel->setAutoDefault(false);
    connect(excel, &QPushButton::clicked, this, &ItemsListScreen::exportItemsList);
    tools->addWidget(excel);
    auto* refresh = new QPushButton(trq("تحديث"));
    refresh->setAutoDefault(false);
    connect(refresh, &QPushButton::clicked, this, &ItemsListScreen::reloadItemsList);
    tools->addWidget(refresh);
    itemsColumn->addLayout(tools);

    stack_ = new QStackedWidget;
    auto* tablePage = new QWidget;
    auto* tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableWidget(0, columnCount);
    useKitTableFont(table_);
    table_->setHorizontalHeaderLabels({QString(), trq("الرمز"), trq("اسم المادة"), trq("الوحدة"), trq("الرصيد"), trq("سعر المبيع"),
                                       trq("التكلفة"), trq("الحركات"), trq("النوع")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The tick column is a box wide; the others share the rest.
    for (int c = 0; c < columnCount; ++c) table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(tick, QHeaderView::Fixed);
    table_->setColumnWidth(tick, 36);
    // The column is hidden rather than left out, so the positions in Column stay valid for users
    // who may not see costs.
    table_->setColumnHidden(cost, !state_.canSeeCost());
    // A table row number is also an index into state_.rows(), because drawRows fills the table in
    // that order. The range test covers a click that no longer matches a row, and a click in the
    // tick column must not open the card.
    connect(table_, &QTableWidget::cellClicked, this, [this](int row, int columnIndex) {
        if (columnIndex == tick || row < 0 || row >= static_cast<int>(state_.rows().size())) return;
        openItemCard(state_.rows()[static_cast<std::size_t>(row)]);
    });
    // A child of the header and part of no layout, so placeSelectAllBox has to position it by
    // hand.
    headerTick_ = new QCheckBox(table_->horizontalHeader());
    headerTick_->setObjectName(QStringLiteral("items-select-all"));
    // The box follows its column wherever the header lays the sections out (a resize, the cost column shown
    // or hidden), so it never sits over the unit's title.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSelectAllBox(); });
    connect(table_->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { placeSelectAllBox(); });
    // Listens to clicked, not toggled: drawRows calls setChecked on this box, which emits toggled
    // but not clicked. With toggled, a redraw could flip the selection again and call itself.
    connect(headerTick_, &QCheckBox::clicked, this, [this] {
        state_.toggleSelectAllItems();
        drawRows();
    });
    tableColumn->addWidget(table_);
    more_ = new QPushButton(trq("تحميل المزيد"));
    more_->setAutoDefault(false);
    connect(more_, &QPushButton::clicked, this, [this] {
        state_.loadNextPage();
        drawRows();
    });
    tableColumn->addWidget(more_);
    // The table page must be added first, since drawRows finds it as widget(0).
    stack_->addWidget(tablePage);
    auto* empty = new QLabel(trq(std::string(ItemsListScreenState::kEmpty)));
    empty->setAlignment(Qt::AlignCenter);
    empty_ = empty;
    stack_->addWidget(empty_);
    itemsColumn->addWidget(stack_, 1);
    panels->addWidget(itemsPanel, 1);
    column->addLayout(panels, 1);

    reloadItemsList();
    if (startWithNewItem || openItemId) {
        QPointer<ItemsListScreen> self(this);
        // Runs once control is back in the event loop, so the modal card does not block inside the
        // constructor while the caller still waits for the screen. A new item takes precedence
        // over openItemId, and an id that finds no item opens nothing.
        QTimer::singleShot(0, this, [self, startWithNewItem, openItemId] {
            if (!self) return;
            if (startWithNewItem) self->openItemCard(std::nullopt);
            else if (const auto item = self->state_.service().getItemById(*openItemId)) self->openItemCard(*item);
        });
    }
}

// Creates the eleven buttons without texts, which drawActions supplies, and connects their
// handlers by number. The argument must really be an ActionBar, as the static_cast does not check
// it.
void ItemsListScreen::buildActions(QWidget* bar) {
    auto* actionBar = static_cast<ActionBar*>(bar);
    for (int i = 0; i < 11; ++i) {
        auto* button = new QToolButton;
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        actions_.push_back(button);
        actionBar->addWidget(button);
    }
    auto on = [this](int number, std::function<void()> action) {
        if (action) connect(actionButton(number), &QToolButton::clicked, this, std::move(action));
    };
    on(1, [this] { openItemCard(std::nullopt); });
    // Shared by the three actions that create or edit a group. The lists reload only if the editor
    // was accepted and the save succeeded; the toast is shown in either case and then cleared, so
    // that it does not appear again after the next action. The handlers copy this lambda because
    // it is a local that ends with buildActions.
    auto openEditor = [this](const ItemGroupEditorState& editor) {
        ItemGroupEditorDialog dialog(editor, accent_, gateway_.get(), this);
        if (dialog.exec() == QDialog::Accepted && groups_.saveFromEditor(dialog.result())) reloadItemsList();
        if (const auto& toast = groups_.toast()) showToast(this, toast->text, toast->error);
        groups_.clearToast();
    };
    on(2, [this, openEditor] { openEditor(groups_.editorForNew(false)); });
    on(3, [this, openEditor] { openEditor(groups_.editorForNew(true)); });
    on(4, [this, openEditor] {
        if (const auto editor = groups_.editorForSelected()) openEditor(*editor);
    });
    on(5, [this] {
        if (groups_.deleteSelectedGroup()) {
            // The filter must let go of the deleted group before the reload, or the item list
            // would still be asking for a group that is gone.
            state_.selectGroup(std::nullopt);
            reloadItemsList();
        }
        if (const auto& toast = groups_.toast()) showToast(this, toast->text, toast->error);
        groups_.clearToast();
    });
    on(6, [this] {
        state_.toggleSelectAllItems();
        drawRows();
    });
    on(7, [this] {
        if (!confirmDialog(this, tesvar::tr("حذف المواد المحدَّدة؟"))) return;
        showToast(this, state_.deleteSelectedItems());
        drawRows();
    });
    on(8, [this] {
        if (hooks_.openLabel && state_.oneSelected()) hooks_.openLabel(state_.selection().front());
    });
    // selection().front() needs a non-empty selection, hence the test, even though drawActions
    // also disables the button unless exactly one item is ticked.
    on(9, [this] {
        if (!state_.oneSelected()) return;
        if (hooks_.openMovement) hooks_.openMovement(state_.selection().front());
        else showItemMovementDialog(this, accent_, state_.selection().front(), gateway_, state_.context());
    });
    on(10, [this] { showDuplicateCodesDialog(); });
    on(11, [this] {
        state_.toggleShowInactive();
        drawRows();
    });
    actionButton(5)->setStyleSheet(QStringLiteral("color: #c62828;"));
    actionButton(7)->setStyleSheet(QStringLiteral("color: #c62828;"));
    actionButton(10)->setStyleSheet(QStringLiteral("color: #c62828;"));
}

// Both states load before anything is drawn, because drawGroups takes its lines from groups_ but
// its highlight from state_.
void ItemsListScreen::reloadItemsList() {
    groups_.loadGroups();
    state_.reloadItemsList();
    drawGroups();
    drawRows();
}

void ItemsListScreen::drawGroups() {
    groupsList_->clear();
    QColor tint = accent_;
    tint.setAlphaF(0.12);
    auto* all = new QListWidgetItem(trq(std::string(ItemsListScreenState::kAllItems)));
    if (!state_.group()) all->setBackground(tint);
    groupsList_->addItem(all);
    if (groups_.lines().empty()) {
        auto* none = new QListWidgetItem(trq(std::string(ItemsListScreenState::kNoGroups)));
        // This line has no id either, so a click on it would count as choosing the whole
        // catalogue; without item flags it is disabled and cannot be clicked.
        none->setFlags(Qt::NoItemFlags);
        groupsList_->addItem(none);
    }
    for (const GroupLine& line : groups_.lines()) {
        // Four spaces per level show the nesting: a group at depth 2 is indented by eight.
        auto* item = new QListWidgetItem(QString(line.depth * 4, QChar(' ')) + trq(line.name));
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(line.id));
        if (state_.group() && *state_.group() == line.id) {
            item->setBackground(tint);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        groupsList_->addItem(item);
    }
}

// Sets the text and enabled state of the buttons from the current rights, group and selection. The
// entries follow the action numbers, so entry 0 belongs to action 1, and there must not be more
// entries than buttons. Without the edit right the first seven are disabled, while the duplicates
// list and the inactive switch stay available.
void ItemsListScreen::drawActions() {
    const bool edit = state_.canEdit();
    const bool group = state_.group().has_value();
    const std::vector<std::pair<std::string, bool>> labels = {
        {tesvar::tr("مادة جديدة"), edit},
        {tesvar::tr("مجموعة رئيسية"), edit},
        {tesvar::tr("مجموعة فرعية"), edit && group},
        {tesvar::tr("تعديل المجموعة"), edit && group},
        {tesvar::tr("حذف المجموعة"), edit && group},
        {state_.selectAllText(), edit && !state_.rows().empty()},
        {state_.deleteSelectedText(), edit && !state_.selection().empty()},
        {tesvar::tr("طباعة ملصق"), state_.oneSelected() && static_cast<bool>(hooks_.openLabel)},
        {tesvar::tr("حركة المادة"), state_.oneSelected()},
        {tesvar::tr("الرموز المكرّرة"), true},
        {state_.showInactiveText(), true},
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        actions_[i]->setText(qs(labels[i].first));
        actions_[i]->setEnabled(labels[i].second);
    }
}

// Refills the whole table from state_.rows(), then the count, the paging button, the header box
// and the actions. It loads nothing itself, so callers change state_ first.
void ItemsListScreen::drawRows() {
    const auto& rows = state_.rows();
    count_->setText(qs(state_.countText()));
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Item& item = rows[static_cast<std::size_t>(r)];
        auto* box = new QCheckBox;
        // The tick is set before toggled is connected, so drawing does not write back into the
        // selection. An item without an id cannot be ticked: its box is disabled, and the 0 used
        // as its id below is never sent by a click.
        box->setChecked(item.id && state_.isSelected(*item.id));
        box->setEnabled(state_.canEdit() && item.id);
        const std::int64_t id = item.id.value_or(0);
        // Captures the id by value, not the row or the Item reference, because the rows may change
        // while the box still exists. Only the actions are redrawn: a full drawRows would replace
        // this very box while it is emitting its signal.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            state_.setSelected(id, on);
            drawActions();
        });
        table_->setCellWidget(r, tick, box);
        // Returns the new cell so that the caller can colour it. The table takes ownership and
        // deletes the cell it replaces.
        auto cell = [&](int c, const std::string& text) {
            auto* it = new QTableWidgetItem(qs(text));
            table_->setItem(r, c, it);
            return it;
        };
        QTableWidgetItem* codeCell = cell(code, item.code);
        QTableWidgetItem* nameCell = cell(name, item.name);
        if (!item.is_active) {
            codeCell->setForeground(Qt::gray);
            nameCell->setForeground(Qt::gray);
            QFont struck = nameCell->font();
            struck.setStrikeOut(true);
            nameCell->setFont(struck);
        }
        cell(unit, tesvar::tr(item.unit1));
        QTableWidgetItem* balanceCell = cell(balance, formatNumberTrimmed(state_.balance(item)));
        if (state_.balanceIsLow(item)) balanceCell->setForeground(kRemoveMarkColor);
        cell(price, formatAmount(itemPriceForLevel(item, 1)));
        cell(cost, formatAmount(item.avg_cost));
        QTableWidgetItem* movesCell = cell(moves, std::to_string(state_.moves(item)));
        if (state_.moves(item) == 0) movesCell->setForeground(Qt::gray);
        cell(type, ItemsListScreenState::typeText(item));
    }
    more_->setVisible(state_.hasMore());
    headerTick_->setChecked(state_.everythingSelected());
    headerTick_->setEnabled(state_.canEdit());
    placeSelectAllBox();
    // With no rows the stack shows the message page, which hides the table and the paging button
    // together.
    stack_->setCurrentWidget(rows.empty() ? empty_ : stack_->widget(0));
    drawActions();
}

// The header lays its sections out again while the screen's children go, when this is no longer a whole
// ItemsListScreen: the select-all box is not placed any more by then.
ItemsListScreen::~ItemsListScreen() { disconnect(table_->horizontalHeader(), nullptr, this, nullptr); }

// Centres the box in the tick column. With the section at 0, a width of 36 and a box 16 wide, x is
// 0 + (36 - 16) / 2 = 10. The header reports the section's position for either reading direction,
// and max keeps y at 0 when the box is taller than the header.
void ItemsListScreen::placeSelectAllBox() {
    QHeaderView* header = table_->horizontalHeader();
    const QSize box = headerTick_->sizeHint();
    const int x = header->sectionViewportPosition(tick) + (header->sectionSize(tick) - box.width()) / 2;
    headerTick_->setGeometry(x, std::max(0, (header->height() - box.height()) / 2), box.width(), box.height());
}

// Opens the card for an item, or for a new one when given none, and reloads the screen only if
// something was saved. The chosen group is passed along in both cases.
void ItemsListScreen::openItemCard(std::optional<Item> item) {
    // The list row may be older than the stored item, so the card gets a fresh read.
    if (item && item->id) item = state_.service().getItemById(*item->id);
    bool saved = false;
    if (hooks_.openCard) {
        saved = hooks_.openCard(item, state_.group());
    } else {
        ItemCard card(gateway_, state_.context(), item, state_.group(), accent_, hooks_.adjustStock, this);
        saved = card.exec() == QDialog::Accepted;
    }
    if (saved) reloadItemsList();
}

// Writes the rows supplied by exportRows to an Excel file. No data gives an error toast, a
// cancelled file chooser ends silently, and a failed write shows its message in place of the
// success toast.
void ItemsListScreen::exportItemsList() {
    const std::optional<ItemsExport> data = state_.exportRows();
    if (!data) {
        showToast(this, tesvar::tr(std::string(kExportNothing)), true);
        return;
    }
    const std::string suggested = tesvar::tr(data->title) + ".xlsx";
    std::optional<std::string> path;
    if (hooks_.chooseExportPath) {
        path = hooks_.chooseExportPath(suggested);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(this, trq("تصدير Excel"), qs(suggested), QStringLiteral("Excel (*.xlsx)"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!path) return;
    DatasetExcelSheet sheet;
    sheet.title = tesvar::tr(data->title);
    // Labels, headers and the title are translated here; the values and rows go out as the state
    // gave them.
    for (const auto& [label, value] : data->leadingLines) sheet.leadingLines.emplace_back(tesvar::tr(label), value);
    for (const std::string& h : data->headers) sheet.headers.push_back(tesvar::tr(h));
    sheet.rows = data->rows;
    try {
        // The last argument is true for any language but English, the same test that sets the
        // screen's direction.
        writeDatasetXlsx(*path, sheet, uiLanguage() != "en");
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    showToast(this, state_.exportDoneText(data->rows.size(), *path));
}

void ItemsListScreen::showDuplicateCodesDialog() {
    DuplicateCodesDialog dialog(state_.duplicates(), this);
    dialog.exec();
}

// Lists the duplicate codes it is handed, or a line saying there are none, with the hint below in
// both cases. It reads rows only during construction and keeps no reference to them.
DuplicateCodesDialog::DuplicateCodesDialog(const std::vector<DuplicateCode>& rows, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("duplicate-codes"));
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    resize(720, 520);
    const QString title = qs(tesvar::tr("رموز وباركودات مكرّرة (" + std::to_string(rows.size()) + ")"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    auto* header = new QWidget;
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background: #c62828;"));
    auto* headerRow = new QHBoxLayout(header);
    auto* warningIcon = new QLabel;
    warningIcon->setPixmap(kitIcon("alert-triangle", QColor(Qt::white)).pixmap(18, 18));
    headerRow->addWidget(warningIcon);
    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    headerRow->addWidget(titleLabel, 1);
    auto* close = new QToolButton;
    close->setIcon(kitIcon("x", QColor(Qt::white)));
    close->setStyleSheet(QStringLiteral("color: white;"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    column->addWidget(header);
    if (rows.empty()) {
        auto* none = new QLabel(trq(std::string(kDuplicatesNone)));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
    } else {
        auto* list = new QListWidget;
        list->setSelectionMode(QAbstractItemView::NoSelection);
        for (const DuplicateCode& row : rows) {
            auto* entry = new QWidget;
            auto* line = new QHBoxLayout(entry);
            auto* disc = new QLabel(QString::number(row.n));
            // A square of 28 with a corner radius of 14, half its side, is drawn as a circle.
            disc->setFixedSize(28, 28);
            disc->setAlignment(Qt::AlignCenter);
            disc->setStyleSheet(QStringLiteral("background: #c62828; color: white; border-radius: 14px;"));
            line->addWidget(disc);
            // The label shows rich text, so the values are escaped: a code such as A<1 would
            // otherwise be read as markup. The three-argument arg() fills the places in one pass,
            // so a %2 inside a code stays as it is.
            auto* text = new QLabel(QStringLiteral("<b>%1</b><br>%2<br>%3").arg(qs(row.code).toHtmlEscaped(), qs(row.names).toHtmlEscaped(),
                                                                             qs(row.places).toHtmlEscaped()));
            line->addWidget(text, 1);
            auto* item = new QListWidgetItem(list);
            // The list does not size a line by the widget placed on it, so the entry's height has
            // to be passed on; without it the three text lines would be cut off.
            item->setSizeHint(entry->sizeHint());
            list->setItemWidget(item, entry);
        }
        column->addWidget(list, 1);
    }
    auto* hint = new QLabel(trq(std::string(kDuplicatesHint)));
    hint->setContentsMargins(12, 0, 12, 0);
    hint->setWordWrap(true);
    column->addWidget(hint);
}

}  // namespace tesvar
