/*
 * Draws the items directory from ItemsListState and runs the group dialog on top of it. A user
 * action goes through act(), which applies it to the state, shows an error or toast and calls
 * refresh(); refresh() clears the widgets and builds new ones. Since a redraw removes the very
 * widget whose signal started it, handlers that lead to one are queued on the event loop. What has
 * to survive a redraw, such as the submitted search text, is kept in the screen's members or in
 * the state. A tick in the items table skips the redraw and updates just the state and the bulk
 * delete button.
 */
#include "inventory/screens/items_screen.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/media/media_store.h"
#include "ui/widgets/bulk_delete.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The chosen swatch is told apart by its 3px highlight border. A click does not restyle the
// button; the border moves when drawSwatches() builds the row again.
QToolButton* swatch(const QString& label, QColor colour, bool chosen, std::function<void()> onChoose) {
    auto* button = new QToolButton;
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCheckable(true);
    button->setChecked(chosen);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 4px; padding: 4px 8px; "
                                         "border: %2; }")
                              .arg(colour.name(), chosen ? QStringLiteral("3px solid palette(highlight)") : QStringLiteral("1px solid transparent")));
    // The button is also the context of the connection, so the callback is released together with
    // it.
    if (onChoose) QObject::connect(button, &QToolButton::clicked, button, std::move(onChoose));
    return button;
}

}  // namespace

// ---- group dialog ----

ItemGroupEditorDialog::ItemGroupEditorDialog(ItemGroupEditorState state, QColor accent, DataGateway* gateway, QWidget* parent)
    : QDialog(parent), state_(std::move(state)), accent_(accent), gateway_(gateway) {
    setWindowTitle(trq(state_.title()));
    setFixedWidth(360);
    auto* form = new QVBoxLayout(this);
    name_ = new AppTextField(AppTextFieldOptions{.autofocus = true});
    name_->setText(qs(state_.name));
    form->addWidget(new LabeledField("اسم المجموعة", name_, 100));
    form->addWidget(new QLabel(trq("اللون")));
    swatches_ = new QWidget;
    new FlowLayout(swatches_);
    form->addWidget(swatches_);
    drawSwatches();

    form->addWidget(new QLabel(trq("الصورة")));
    auto* imageRow = new QHBoxLayout;
    auto* imageName = new QLabel(qs(state_.imagePath.value_or("")));
    imageName->setObjectName(QStringLiteral("imageName"));
    auto* choose = new QPushButton(trq("اختيار صورة"));
    auto* remove = new QPushButton(trq("إزالة الصورة"));
    remove->setObjectName(QStringLiteral("removeImage"));
    remove->setVisible(state_.imagePath.has_value());
    connect(choose, &QPushButton::clicked, this, [this, imageName, remove] {
        const QString picked = QFileDialog::getOpenFileName(this, trq("صور"), {}, trq("صور") + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
        if (picked.isEmpty()) return;
        try {
            // The image is stored at the moment of picking, not when the dialog is accepted, and
            // state_ keeps the value storeImageFile returns instead of the picked path. If storing
            // throws, the assignment does not happen, so the previous image and its label stay as
            // they were.
            state_.imagePath = storeImageFile(gateway_, picked.toStdString());
            imageName->setText(qs(*state_.imagePath));
            remove->setVisible(true);
        } catch (const std::exception& e) {
            showToast(this, std::string("تعذّر حفظ الصورة: ") + e.what(), true);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, imageName, remove] {
        // Only the reference in the edited state is dropped; nothing is deleted from the store
        // here.
        state_.imagePath.reset();
        imageName->clear();
        remove->setVisible(false);
    });
    imageRow->addWidget(imageName, 1);
    imageRow->addWidget(choose);
    imageRow->addWidget(remove);
    form->addLayout(imageRow);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء الأمر", "حفظ");
    buttons.accept->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent_.name()));
    form->addLayout(buttons.layout);
}

// Builds the whole row again so that the highlight follows state_.colour: first the no-colour
// swatch, then the palette in its own order.
void ItemGroupEditorDialog::drawSwatches() {
    QLayout* layout = swatches_->layout();
    clearLayout(layout);
    layout->addWidget(swatch(trq(std::string(ItemGroupsState::kNoColour)), QColor(0x75, 0x75, 0x75), state_.noColourChosen(),
                             [this] { chooseColour(""); }));
    for (const PaletteColour& c : itemGroupPalette()) {
        // The key is copied into a string the callback can own, because the click comes long after
        // this loop has ended. The same key is what chooseColour() stores, and it stands in as the
        // label when the palette entry has no name.
        const std::string key(c.key);
        const QString label = c.name.empty() ? qs(key) : trq(std::string(c.name));
        layout->addWidget(swatch(label, QColor(c.red, c.green, c.blue), state_.colour == key, [this, key] { chooseColour(key); }));
    }
}

// The state changes at once, so colour() is right as soon as this returns. The redraw waits for
// the event loop because the call may come from the clicked signal of a swatch that drawSwatches()
// clears away.
void ItemGroupEditorDialog::chooseColour(const std::string& key) {
    state_.colour = key;
    QMetaObject::invokeMethod(this, [this] { drawSwatches(); }, Qt::QueuedConnection);
}

// Colour and image are written to state_ as they are chosen, but the typed name stays in the field
// until it is read here. The work is done on a copy, so calling this again has no side effect.
ItemGroupEditorState ItemGroupEditorDialog::result() const {
    ItemGroupEditorState out = state_;
    out.name = name_->text().toStdString();
    return out;
}

// ---- screen ----

ItemsScreen::ItemsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent)
    : QWidget(parent), gateway_(gateway), state_(std::move(gateway), std::move(context)), accent_(accent) {
    // gateway_ is declared before state_, so it copies the shared pointer before state_ takes the
    // parameter by move. With the declarations swapped, gateway_ would be left empty.
    host_ = new QVBoxLayout(this);
    refresh();
    // The first load runs from the event loop, after the constructor has returned and the first
    // drawing is in place. The call is bound to this, so it is dropped if the screen is destroyed
    // before then.
    QMetaObject::invokeMethod(this, [this] { act([](ItemsListState& s) { s.reloadItemsList(); }); }, Qt::QueuedConnection);
}

// Runs one change on the state and redraws. The old toast is cleared first, so a toast found
// afterwards belongs to this action. A standard exception becomes an error message instead of
// escaping into the event loop, and the redraw follows in both cases, so the screen shows whatever
// the action managed to change.
template <class Action>
void ItemsScreen::act(Action&& action) {
    state_.groups().clearToast();
    try {
        action(state_);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    if (const auto& toast = state_.groups().toast()) showToast(this, toast->text, toast->error);
    refresh();
}

// Must not be called directly from a signal of a widget under host_, as it clears that widget;
// queue it, as the handlers below do.
void ItemsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        // A range of 0 to 0 makes Qt show a busy indicator without a percentage.
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    const ItemGroupsState& groups = state_.groups();
    const bool edit = groups.canEdit();
    const bool selected = groups.selectedGroupId().has_value();

    auto* bar = new ActionBar;
    // Wraps the callback in a queued call, so the clicked button has finished its signal before
    // the action redraws the bar it sits on. The untranslated label becomes the object name, which
    // stays the same in any interface language.
    auto button = [&](const char* icon, const char* label, bool enabled, QColor colour, std::function<void()> f) {
        auto* b = new ActionBarButton(QIcon::fromTheme(QString::fromLatin1(icon)), label, [this, f = std::move(f)] {
            QMetaObject::invokeMethod(this, f, Qt::QueuedConnection);
        }, colour, enabled);
        b->setObjectName(QString::fromUtf8(label));
        bar->addWidget(b);
    };
    button("folder-new", "مجموعة رئيسية", edit, accent_, [this] { newGroup(false); });
    button("folder-new", "مجموعة فرعية", edit && selected, accent_, [this] { newGroup(true); });
    button("document-edit", "تعديل المجموعة", edit && selected, accent_, [this] { editSelectedGroup(); });
    button("edit-delete", "حذف المجموعة", edit && selected, kRemoveMarkColor, [this] { deleteSelectedGroup(); });
    bar->addStretch();
    {
        // The text is held in a local string because button() takes a plain pointer, which has to
        // stay valid through the call.
        const std::string label = state_.deleteSelectedText();
        button("edit-delete", label.c_str(), state_.canDeleteSelected(), kRemoveMarkColor, [this] { deleteSelectedItems(); });
        // button() returns nothing, so the new button is found on the bar by the name it has just
        // received. It is then given a fixed name, since its text is rewritten as the selection
        // changes.
        deleteButton_ = bar->findChild<QToolButton*>(QString::fromUtf8(label));
        deleteButton_->setObjectName(QStringLiteral("deleteSelected"));
    }
    // The label names the mode in force, and a click switches to the other one.
    button("view-filter", state_.showInactive() ? "مع غير الفعّالة" : "الفعّالة فقط", true, kNeutralAccent,
           [this] { act([](ItemsListState& s) { s.setShowInactive(!s.showInactive()); }); });
    host_->addWidget(bar);

    // One widget holds the two panels, so the next redraw's clearLayout takes all of them away.
    auto* panels = new QWidget;
    auto* body = new QHBoxLayout(panels);
    body->setContentsMargins(0, 0, 0, 0);
    // Groups panel.
    auto* tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("groupsTree"));
    tree->setHeaderHidden(true);
    auto* all = new QTreeWidgetItem(tree, {trq("كل المواد")});
    // The invalid QVariant marks the row for all items; the click handler turns it into an empty
    // group id.
    all->setData(0, Qt::UserRole, QVariant());
    if (!selected) all->setBackground(0, QColor(accent_.red(), accent_.green(), accent_.blue(), 31));
    // byDepth[d] holds the latest node at depth d, so a line finds its parent one level up. For
    // depths 0, 1, 2, 1 the fourth line shrinks the vector to two entries and hangs its node under
    // byDepth[0], beside the second line. The lines must therefore come parent first and go down
    // by one level at a time; a step from 0 to 2 would find a null parent.
    std::vector<QTreeWidgetItem*> byDepth;
    for (const GroupLine& line : groups.lines()) {
        byDepth.resize(static_cast<std::size_t>(line.depth) + 1);
        QTreeWidgetItem* node = line.depth == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(byDepth[static_cast<std::size_t>(line.depth) - 1]);
        node->setText(0, trq(line.name) + QStringLiteral("  ") + qs(line.code));
        node->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(line.id));
        // With no group selected the optional is empty and equals no id, so the highlight stays on
        // the row for all items.
        if (groups.selectedGroupId() == line.id) {
            node->setSelected(true);
            node->setBackground(0, QColor(accent_.red(), accent_.green(), accent_.blue(), 31));
        }
        byDepth[static_cast<std::size_t>(line.depth)] = node;
    }
    tree->expandAll();
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) {
        const QVariant v = node->data(0, Qt::UserRole);
        // The id is read out of the node now, because the queued action redraws the tree and the
        // node goes with it.
        const std::optional<std::int64_t> id = v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt;
        QMetaObject::invokeMethod(this, [this, id] { act([id](ItemsListState& s) { s.selectGroup(id); }); }, Qt::QueuedConnection);
    });
    QWidget* groupsChild = tree;
    // The tree is kept even without groups, since it still holds the row for all items; the note
    // is placed under it.
    if (groups.lines().empty()) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->addWidget(tree);
        v->addWidget(new QLabel(trq("لا توجد مجموعات")));
        groupsChild = box;
    }
    auto* groupsCard = new SectionCard("المجموعات", groupsChild, accent_);
    groupsCard->setFixedWidth(280);
    body->addWidget(groupsCard);

    // Items panel.
    auto* itemsBox = new QWidget;
    auto* column = new QVBoxLayout(itemsBox);
    auto* tools = new QHBoxLayout;
    auto* search = new AppTextField(AppTextFieldOptions{
        .hint = std::string(ItemsListState::kSearchHint),
        .onSubmitted = [this](const QString& text) {
            // Kept so that the field built by the next refresh() shows the search in force. Text
            // typed but not submitted is not carried over.
            searchText_ = text;
            QMetaObject::invokeMethod(this, [this, t = text.toStdString()] { act([t](ItemsListState& s) { s.setSearchText(t); }); },
                                      Qt::QueuedConnection);
        }});
    search->setObjectName(QStringLiteral("itemsSearch"));
    search->setText(searchText_);
    search->setFixedWidth(240);
    tools->addWidget(search);
    tools->addStretch();
    auto* count = new QLabel(qs(state_.countText()));
    count->setObjectName(QStringLiteral("itemsCount"));
    tools->addWidget(count);
    column->addLayout(tools);
    if (state_.items().empty()) {
        column->addWidget(new EmptyStateView(std::string(ItemsListState::kEmptyText)));
    } else {
        const QStringList headers = {trq("الرمز"), trq("اسم المادة"), trq("الوحدة"), trq("الرصيد"), trq("سعر المبيع"), trq("النوع")};
        auto* table = new QTableWidget(static_cast<int>(state_.items().size()), headers.size());
        table->setObjectName(QStringLiteral("itemsTable"));
        table->setHorizontalHeaderLabels(headers);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        int r = 0;
        for (const Item& item : state_.items()) {
            // An item without an id is treated as id 0 throughout the row: for the balance, the
            // tick and the stored id.
            const double qty = state_.onHand(item.id.value_or(0));
            auto* balance = new QTableWidgetItem(qs(formatNumberTrimmed(qty)));
            if (qty <= 0) balance->setForeground(kRemoveMarkColor);
            auto* code = new QTableWidgetItem(qs(item.code));
            // The code cell carries both the tick and the item id, because the change handler
            // receives just the cell and needs both.
            code->setFlags(code->flags() | Qt::ItemIsUserCheckable);
            code->setCheckState(state_.isSelected(item.id.value_or(0)) ? Qt::Checked : Qt::Unchecked);
            code->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(item.id.value_or(0)));
            table->setItem(r, 0, code);
            table->setItem(r, 1, new QTableWidgetItem(qs(item.name)));
            table->setItem(r, 2, new QTableWidgetItem(trq(item.unit1)));
            table->setItem(r, 3, balance);
            table->setItem(r, 4, new QTableWidgetItem(qs(formatPrice(itemPriceForLevel(item, 1)))));
            table->setItem(r, 5, new QTableWidgetItem(qs(ItemsListState::typeText(item))));
            ++r;
        }
        // Connected after the rows are filled, so that filling them does not run the handler.
        connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
            if (cell->column() != 0) return;
            const std::int64_t id = cell->data(Qt::UserRole).toLongLong();
            const bool on = cell->checkState() == Qt::Checked;
            // itemChanged reports any change of a cell, not just a tick. Comparing with the state
            // lets through real changes of the selection.
            if (state_.isSelected(id) == on) return;
            state_.setSelected(id, on);
            // The table already shows the tick; only the bulk delete button follows, so the list keeps its
            // scroll position and current row.
            showSelection();
        });
        column->addWidget(table, 1);
    }
    body->addWidget(new SectionCard("المواد", itemsBox, accent_), 1);
    host_->addWidget(panels, 1);
}

// Sets the same text and enabled state as refresh() gives the button, so the two have to be kept
// in step. deleteButton_ is a QPointer and becomes null when the button is deleted, for example
// while the loading bar is shown.
void ItemsScreen::showSelection() {
    if (!deleteButton_) return;
    deleteButton_->setText(trq(state_.deleteSelectedText()));
    deleteButton_->setEnabled(state_.canDeleteSelected());
}

// The dialog edits its own copy, so cancelling leaves the list state untouched. After a save the
// items are reloaded only if saveFromEditor() reports success; otherwise act() just shows the
// toast and redraws.
void ItemsScreen::openEditor(const ItemGroupEditorState& editor) {
    ItemGroupEditorDialog dialog(editor, accent_, gateway_.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    act([result = dialog.result()](ItemsListState& s) {
        if (s.groups().saveFromEditor(result)) s.reloadItemsList();
    });
}

void ItemsScreen::newGroup(bool sub) { openEditor(state_.groups().editorForNew(sub)); }

void ItemsScreen::editSelectedGroup() {
    // The editor is built inside the try, but the dialog opens after it, so this catch covers just
    // the preparation.
    std::optional<ItemGroupEditorState> editor;
    try {
        editor = state_.groups().editorForSelected();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    if (editor) openEditor(*editor);
}

void ItemsScreen::deleteSelectedGroup() {
    // Repeats the button's own condition because the method is public and can be called with no
    // group selected; the question is then not asked.
    if (!state_.groups().selectedGroupId()) return;
    if (!confirmDialog(this, std::string(ItemGroupsState::kDeleteQuestion))) return;
    act([](ItemsListState& s) {
        if (s.groups().deleteSelectedGroup()) s.reloadItemsList();
    });
}

void ItemsScreen::deleteSelectedItems() {
    // The hooks give the state its question, progress and messages, so it can run the bulk delete
    // without knowing about widgets.
    BulkDeleteHooks hooks;
    hooks.confirm = [this](const std::string& title, const std::string& text, const std::string& confirm) {
        // confirmDialog takes the text before the title, the other way round from the hook's
        // parameters.
        return confirmDialog(this, text, title, confirm);
    };
    hooks.run = [this](int count, std::function<void(int)> step, std::function<void(BatchOutcome)> done) {
        // Not called when the screen is closed during the run.
        runWithProgress(this, std::move(step), count, [this, done = std::move(done)](BulkResult result) {
            // The outcome is handed over before the redraw, so the new drawing includes whatever
            // done changes in the state.
            done(BatchOutcome{result.processed, result.stopped, result.error});
            refresh();
        });
    };
    hooks.toast = [this](const std::string& text) { showToast(this, text, false); };
    hooks.refuse = [this](const std::string& text) { showToast(this, text, true); };
    try {
        state_.deleteSelectedItems(std::move(hooks));
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    // Redraws also when the delete was refused or threw; a finished run redraws through its own
    // callback as well.
    refresh();
}

}  // namespace tesvar
