/*
 * Shows the cashier's entry row and its results popup, and turns keys, clicks and timers into
 * calls on EntryRowState. Nearly every handler follows one path: call the state, then sync(),
 * which copies the state's texts, unit, quantity, price and popup back into the widgets. Database
 * work goes through runInBackground and its answer returns by the same path. The popup reads the
 * same state object as the row. A separate event filter at the end recognises scanner bursts typed
 * into other text fields.
 */
#include "pos/entry/screens/entry_row_view.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "inventory/screens/item_card.h"
#include "inventory/screens/serial_entry_dialogs.h"
#include "pos/addons/screens/addons_picker.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void TimedKeyField::keyPressEvent(QKeyEvent* event) {
    // Stored before anything else, because the base class sends textEdited while it handles the
    // key, and that handler reads this time.
    lastKey_ = static_cast<std::int64_t>(event->timestamp());
    // A hook that returns true has used up the key, and the field never sees it.
    if (keyHook && keyHook(event)) return;
    QLineEdit::keyPressEvent(event);
}

void TimedKeyField::focusInEvent(QFocusEvent* event) {
    // The field handles the change of focus itself before the hook reports it.
    QLineEdit::focusInEvent(event);
    if (focusHook) focusHook(true);
}

void TimedKeyField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (focusHook) focusHook(false);
}

// ---- the popup ----

namespace {
// Shared by the row widgets, the list's size hints and the popup's height; they must agree or rows
// are cut off.
constexpr int kRowHeight = 52;

// Builds the widget for one result. It is a snapshot: price, stock, tick and highlight are fixed
// when it is made, and a change shows after the next rebuild().
QWidget* resultRow(const Item& item, double stock, bool checked, bool highlighted, QColor accent, int level,
                   std::function<void()> toggle) {
    auto* row = new QWidget;
    row->setFixedHeight(kRowHeight);
    if (highlighted) {
        QColor tint = accent;
        tint.setAlphaF(0.14);
        row->setAutoFillBackground(true);
        QPalette p = row->palette();
        p.setColor(QPalette::Window, tint);
        row->setPalette(p);
    }
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 2, 8, 2);
    auto* box = new QCheckBox;
    box->setFocusPolicy(Qt::NoFocus);
    box->setChecked(checked);
    // Ticks are kept by item id, so an item without one cannot be ticked.
    box->setEnabled(item.id.has_value());
    // Connected after setChecked above, so drawing a ticked row does not toggle it in the state.
    QObject::connect(box, &QCheckBox::toggled, row, [toggle](bool) { toggle(); });
    h->addWidget(box);
    auto* code = new QLabel(trq(item.code));
    code->setFixedWidth(66);
    QFont codeFont = code->font();
    codeFont.setPointSizeF(12);
    code->setFont(codeFont);
    h->addWidget(code);
    auto* names = new QVBoxLayout;
    auto* name = new QLabel(trq(item.name));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(12.5);
    name->setFont(nameFont);
    name->setWordWrap(true);
    names->addWidget(name);
    if (item.name_lat && !item.name_lat->empty()) {
        auto* latin = new QLabel(trq(*item.name_lat));
        latin->setStyleSheet("color: gray;");
        names->addWidget(latin);
    }
    h->addLayout(names, 1);
    auto* price = new QLabel(qs(formatAmount(itemPriceForLevel(item, level))));
    QFont priceFont = price->font();
    priceFont.setBold(true);
    price->setFont(priceFont);
    price->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    h->addWidget(price);
    auto* stockLabel = new QLabel(trq(formatNumberTrimmed(stock)) + " " + trq(item.unit1));
    stockLabel->setFixedWidth(74);
    stockLabel->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Zero and negative stock are red. Items without a known stock arrive here as 0 and are red as
    // well.
    stockLabel->setStyleSheet(stock <= 0 ? "color: #c0392b;" : "color: gray;");
    h->addWidget(stockLabel);
    return row;
}
}  // namespace

// The state is held by reference and must outlive the popup. The price level is a function and not
// a number, so each rebuild uses the level in force at that time.
EntryResultsPopup::EntryResultsPopup(EntryRowState& state, QColor accent, std::function<int()> priceLevel, QWidget* parent)
    : QFrame(parent), state_(state), accent_(accent), priceLevel_(std::move(priceLevel)) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    // Nothing in the popup takes the focus: a click in it must not count as the item field losing it.
    setFocusPolicy(Qt::NoFocus);
    list_ = new QListWidget;
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    v->addWidget(list_, 1);
    auto* bar = new QHBoxLayout;
    all_ = new QCheckBox;
    all_->setFocusPolicy(Qt::NoFocus);
    // clicked comes from the user alone, unlike toggled, so the setChecked calls in rebuild() do
    // not run toggleAll() again. The box lies outside the list, so rebuilding the list from its
    // handler does not delete it.
    connect(all_, &QCheckBox::clicked, this, [this] {
        state_.toggleAll();
        rebuild();
    });
    bar->addWidget(all_);
    count_ = new QLabel;
    bar->addWidget(count_, 1);
    insert_ = new QPushButton(kitIcon("row-insert-bottom"), {});
    insert_->setFocusPolicy(Qt::NoFocus);
    // The row view connects its own sync() to this button later. Qt runs slots in the order they
    // were connected, so the lines are inserted before the row is redrawn.
    connect(insert_, &QPushButton::clicked, this, [this] { state_.insertChecked(); });
    bar->addWidget(insert_);
    v->addLayout(bar);
    // A row is taken on pointer down, not on release.
    connect(list_, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        // Works because the list rows are made in the order of state_.results(), so the row number
        // is also the result's index.
        state_.pickResult(static_cast<std::size_t>(list_->row(item)));
    });
}

// Throws away the rows and makes them again from the state. It must not run from within a signal
// of one of these rows, since it deletes them.
void EntryResultsPopup::rebuild() {
    list_->clear();
    const auto& results = state_.results();
    for (std::size_t i = 0; i < results.size(); ++i) {
        auto* entry = new QListWidgetItem(list_);
        entry->setSizeHint(QSize(0, kRowHeight));
        const Item& item = results[i];
        // An item without an id, or without a stock entry, counts as 0; the contains() test keeps
        // at() from throwing.
        const auto stock = item.id && state_.resultStock().contains(*item.id) ? state_.resultStock().at(*item.id) : 0.0;
        const std::int64_t id = item.id.value_or(0);
        // A tick updates only the footer. Rebuilding here would delete the very checkbox whose
        // signal is being handled.
        list_->setItemWidget(entry, resultRow(item, stock, item.id && state_.checked().contains(id), static_cast<int>(i) == state_.highlighted(),
                                              accent_, priceLevel_ ? priceLevel_() : 1, [this, id] {
                                                  state_.toggleChecked(id);
                                                  insert_->setText(trq(state_.insertButtonText()));
                                                  insert_->setEnabled(!state_.checked().empty());
                                                  all_->setChecked(state_.allChecked());
                                              }));
    }
    // No highlight is a negative index, and then the list is not scrolled to a row.
    if (state_.highlighted() >= 0) list_->scrollToItem(list_->item(state_.highlighted()));
    all_->setChecked(state_.allChecked());
    count_->setText(trq(state_.selectAllText()));
    insert_->setText(trq(state_.insertButtonText()));
    insert_->setEnabled(!state_.checked().empty());
}

// ---- the row ----

EntryRowView::EntryRowView(std::shared_ptr<DataGateway> gateway, InventoryContext context, EntryCart& cart, EntrySettings settings,
                           QColor accent, std::function<void()> changed, bool stepEntry, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), cart_(cart), accent_(accent), changed_(std::move(changed)) {
    const int level = context.securityLevel();
    // Lookups, additions and state are made in this order, because each is handed a reference to
    // what came before. The state also receives the timers and callbacks, so these are prepared
    // before it is made.
    lookups_ = std::make_unique<EntryLookups>(gateway_.get(), context);
    EntryDialogs dialogs;
    // The callbacks hold a guarded pointer that turns null when the view is destroyed. A dialog
    // callback then answers with nothing instead of opening on a dead parent.
    QPointer<QWidget> self = this;
    dialogs.toast = [self](const std::string& text, bool error) {
        if (self) showToast(self, text, error);
    };
    // The serial numbers and warranty dialogs of the item screens, opened on the line just added.
    dialogs.serials = [self, accent](const DocumentLine& line, int count, bool required) -> std::optional<std::vector<std::string>> {
        if (!self) return std::nullopt;
        SerialNumbersDialog dialog(SerialNumbersState(line.item_name, count, lineSerialNumbers(line), required), accent, self);
        dialog.exec();
        return dialog.answer();
    };
    dialogs.warranty = [self, accent](const DocumentLine& line, const std::vector<WarrantyPolicy>& policies,
                                      std::optional<std::int64_t> policyId, int count, bool required) -> std::optional<WarrantySerialResult> {
        if (!self) return std::nullopt;
        WarrantySerialDialog dialog(WarrantySerialState(line.item_name, policies, policyId, count, lineSerialNumbers(line), required), accent, self);
        dialog.exec();
        return dialog.answer();
    };
    // The add-ons picker the restaurant uses too, opened on an item that has add-on groups with the quantity
    // the line took.
    dialogs.addons = [self, accent](const Item& item, const std::vector<AddonGroup>& groups,
                                    double qty) -> std::optional<std::vector<AddonChoice>> {
        if (!self) return std::nullopt;
        AddonsPickerOptions options;
        // A quantity of 0 or less opens the picker with 1; 0.5 stays 0.5.
        options.quantity = qty > 0 ? qty : 1;
        return showAddonsPicker(self, accent, groups, item.name, options);
    };
    // The dialogs are copied and not moved, since their toast is used again for the host below.
    // From here on the settings live in the additions, and the row reads them from there.
    additions_ = std::make_unique<CashierAdditions>(*lookups_, cart, std::move(settings), dialogs);

    // Single shot: each start gives at most one timerFired(), and starting again while it runs
    // begins the wait anew.
    timer_.setSingleShot(true);
    EntryEnvironment env;
    // Milliseconds since the epoch. Key times come from the window system, whose starting point is
    // arbitrary, so the two kinds of time must not be subtracted from each other.
    env.now = [] { return static_cast<std::int64_t>(QDateTime::currentMSecsSinceEpoch()); };
    env.startTimer = [this](int ms) { timer_.start(ms); };
    env.cancelTimer = [this] { timer_.stop(); };
    focusTimer_.setSingleShot(true);
    env.startFocusTimer = [this](int ms) { focusTimer_.start(ms); };
    env.cancelFocusTimer = [this] { focusTimer_.stop(); };
    env.run = [this](std::function<EntryAnswer()> work, std::function<void(EntryAnswer)> done) {
        // The state gets an answer on both paths: a failure arrives as an answer carrying its
        // error text, or an empty one without details. The redraw follows, once the state has
        // taken the answer in.
        runInBackground<EntryAnswer>(this, std::move(work), [this, done](ActionOutcome<EntryAnswer> outcome) {
            if (outcome.value)
                done(*outcome.value);
            else
                done(EntryAnswer{.error = outcome.failure ? outcome.failure->text : std::string()});
            sync();
        });
    };
    EntryHost host;
    host.toast = dialogs.toast;
    host.changed = [this] {
        if (changed_) changed_();
    };
    host.confirmNewItem = [self](const std::string& text) {
        return self && confirmDialog(self, fillText(kNewItemMessage, text), std::string(kNewItemTitle), std::string(kNewItemOk));
    };
    // The new-item offer opens the item card on the unsaved item.
    host.openNewItemCard = [self, this, context, accent](Item& item) {
        // Checked before gateway_ is used, as that belongs to the view. Only an accepted card
        // counts as an item made.
        if (!self) return false;
        ItemCard card(gateway_, context, item, std::nullopt, accent, {}, self);
        return card.exec() == QDialog::Accepted;
    };
    state_ = std::make_unique<EntryRowState>(*lookups_, *additions_, env, host, level, stepEntry);
    connect(&timer_, &QTimer::timeout, this, [this] {
        state_->timerFired();
        sync();
    });
    connect(&focusTimer_, &QTimer::timeout, this, [this] {
        state_->focusTimerFired();
        sync();
    });

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* h = new QHBoxLayout;
    h->setContentsMargins(4, 4, 4, 4);
    rows->addLayout(h);
    number_ = new QLabel(QStringLiteral("1"));
    QFont bold = number_->font();
    bold.setBold(true);
    number_->setFont(bold);
    number_->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    h->addWidget(number_);
    // Makes one of the three text fields and wires it to the state under its EntryField. The state
    // gets each edit together with the time of its last key.
    auto field = [this, h](EntryField which, const std::string& hint, const char* icon, int stretch) {
        auto* f = new TimedKeyField;
        f->setPlaceholderText(trq(hint));
        f->addAction(kitIcon(icon), QLineEdit::LeadingPosition);
        connect(f, &QLineEdit::textEdited, this, [this, f, which](const QString& text) {
            // Keeps a text that sync() itself is writing from being reported as typed.
            if (syncing_) return;
            state_->textEdited(which, text.toStdString(), f->lastKeyTimestamp());
            sync();
        });
        connect(f, &QLineEdit::returnPressed, this, [this, which] {
            state_->enterPressed(which);
            sync();
        });
        if (which != EntryField::barcode)
            f->keyHook = [this](QKeyEvent* event) {
                // Without an open popup the arrows and Escape keep their usual meaning. With one,
                // they move the highlight or go to the state's Escape handling, and the true
                // result keeps Escape from also reaching a surrounding dialog. The barcode field
                // gets no such hook.
                if (!state_->popupShown()) return false;
                if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
                    state_->moveHighlight(event->key() == Qt::Key_Down ? 1 : -1);
                    sync();
                    return true;
                }
                if (event->key() == Qt::Key_Escape) {
                    state_->escapePressed();
                    sync();
                    return true;
                }
                return false;
            };
        h->addWidget(f, stretch);
        return f;
    };
    item_ = field(EntryField::item, "اسم المنتج / رمز الصنف / مسح الباركود (F2)", "search", 3);
    code_ = field(EntryField::code, "رمز الصنف", "tag", 1);
    barcode_ = field(EntryField::barcode, "الباركود", "numbers", 1);
    // The state already exists here, which the hook needs. It makes no redraw itself; if the state
    // starts the focus timer, the row is redrawn when that fires.
    item_->focusHook = [this](bool hasFocus) { state_->itemFocusChanged(hasFocus); };

    // The unit: grey "الوحدة" without an item, the unit's name, or a button that opens the unit chips.
    unitLabel_ = new QLabel;
    unitLabel_->setObjectName(QStringLiteral("entry-unit"));
    h->addWidget(unitLabel_);
    unitButton_ = new QToolButton;
    unitButton_->setObjectName(QStringLiteral("entry-unit-choice"));
    unitButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    unitButton_->setIcon(kitIcon("chevron-down"));
    unitButton_->setMinimumWidth(90);
    connect(unitButton_, &QToolButton::clicked, this, [this] {
        state_->toggleUnitChips();
        sync();
    });
    h->addWidget(unitButton_);

    // The quantity between its minus and plus, then the unit price.
    qtyCell_ = new QWidget;
    auto* q = new QHBoxLayout(qtyCell_);
    q->setContentsMargins(0, 0, 0, 0);
    q->setSpacing(2);
    auto* minus = new QToolButton;
    minus->setObjectName(QStringLiteral("entry-qty-minus"));
    minus->setIcon(kitIcon("minus"));
    auto* plus = new QToolButton;
    plus->setObjectName(QStringLiteral("entry-qty-plus"));
    plus->setIcon(kitIcon("plus"));
    quantity_ = new AppTextField(AppTextFieldOptions{.numeric = true, .onSubmitted = [this](const QString&) {
        state_->quantityEnter();
        sync();
    }});
    quantity_->setObjectName(QStringLiteral("entry-qty"));
    quantity_->setFixedWidth(46);
    quantity_->installEventFilter(this);
    // No sync() here: a redraw while typing could replace a half-typed number if the state's text
    // differed from it.
    connect(quantity_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setQuantityText(text.toStdString()); });
    // Both buttons share one handler that differs in its step, -1 or +1. The step is copied into
    // each slot, as it must outlive this loop.
    for (auto [button, delta] : {std::pair{minus, -1}, {plus, +1}})
        connect(button, &QToolButton::clicked, this, [this, delta = delta] {
            state_->stepQuantity(delta);
            sync();
        });
    q->addWidget(minus);
    q->addWidget(quantity_);
    q->addWidget(plus);
    h->addWidget(qtyCell_);
    price_ = new AppTextField(AppTextFieldOptions{.numeric = true, .onSubmitted = [this](const QString&) {
        state_->quantityEnter();
        sync();
    }});
    price_->setObjectName(QStringLiteral("entry-price"));
    price_->setFixedWidth(92);
    // Each value the cashier types is the line's price, shown in the price format.
    connect(price_, &QLineEdit::editingFinished, this, [this] {
        // Without a held item there is no line whose price could change.
        if (syncing_ || !state_->entryItem()) return;
        // Arabic-Indic digits are turned into ASCII before the number is parsed, so "٢٥" is read
        // as 25.
        const auto value = parseAmountText(utf8::asciiDigits(price_->text().toStdString()));
        // A price that reads the same once formatted is not set again, so merely leaving the box
        // does not count as a new price. A text that is no number leaves the state's price alone.
        if (value && formatPrice(*value) != state_->priceText()) state_->setPriceText(formatPrice(*value));
        sync();
    });
    h->addWidget(price_);
    h->addStretch(0);
    add_ = new QToolButton;
    add_->setObjectName(QStringLiteral("entry-add"));
    add_->setIcon(kitIcon("plus", accent));
    add_->setToolTip(trq("إضافة السطر"));
    connect(add_, &QToolButton::clicked, this, [this] {
        state_->addSelectedItemFromInputs();
        sync();
        // After the line is added, the cursor goes back to the field the cashier works from, ready
        // for the next item.
        focusFieldTypedLast();
    });
    h->addWidget(add_);

    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("entry-unit-chips"));
    chipsLayout_ = new QHBoxLayout(chips_);
    chipsLayout_->setContentsMargins(4, 0, 4, 4);
    rows->addWidget(chips_);
    // The keyboard order of the row: item, code, barcode, quantity, price.
    setTabOrder(item_, code_);
    setTabOrder(code_, barcode_);
    setTabOrder(barcode_, quantity_);
    setTabOrder(quantity_, price_);
    item_->setFocus();

    // Starts as a child of the row; placePopup() later moves it to the window so that it can reach
    // beyond the row.
    popup_ = new EntryResultsPopup(*state_, accent, [this] { return additions_->settings().priceLevel; }, this);
    popup_->hide();
    connect(popup_->insertButton(), &QPushButton::clicked, this, [this] { sync(); });
    // The redraw waits until the press is over, because rebuild() would delete the list item whose
    // signal is still being delivered.
    connect(popup_->list(), &QListWidget::itemPressed, this, [this] { QTimer::singleShot(0, this, [this] { sync(); }); });
    sync();
}

void EntryRowView::placePopup() {
    QWidget* top = window();
    // Qt hides a widget when its parent changes, so sync() shows the popup only after it is
    // placed.
    if (popup_->parentWidget() != top) popup_->setParent(top);
    const QRect screen = top->rect();
    // At most 560 wide: a window of 1000 gives 560, one of 500 gives 484, which leaves 8 on each
    // side.
    const int width = std::min(screen.width() > 0 ? screen.width() - 16 : 560, 560);
    const int rows = static_cast<int>(state_->results().size());
    // Three results need 3 * 52 + 48 = 204, the 48 being room for the footer. Six would need 360
    // and are held at 320, where the list scrolls.
    const int height = std::min(320, rows * kRowHeight + 48);
    // The popup lines up with the edge where reading begins: its right edge with the field's right
    // edge in a right-to-left layout, otherwise left with left. The inner maximum in the limit
    // below keeps the upper bound from dropping under 8 in a very narrow window.
    const QPoint anchor = item_->mapTo(top, QPoint(item_->layoutDirection() == Qt::RightToLeft ? item_->width() : 0, 0));
    int x = item_->layoutDirection() == Qt::RightToLeft ? anchor.x() - width : anchor.x();
    // Kept at least 8 px inside both edges; the popup opens upwards from the field's top edge, 4 px higher.
    x = std::clamp(x, 8, std::max(8, screen.width() - width - 8));
    // With the field's top at 700 and a height of 204 the popup starts at 492. Near the top of the
    // window it stops at 0.
    const int y = std::max(0, anchor.y() - 4 - height);
    popup_->setGeometry(x, y, width, height);
    popup_->raise();
}

bool EntryRowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == quantity_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            state_->quantityEscape();
            sync();
            focusFieldTypedLast();
            // Escape ends here, so it cannot also close a surrounding dialog.
            return true;
        }
        // The whole quantity is selected whenever the box gets the focus, so typing replaces it.
        if (event->type() == QEvent::FocusIn) QTimer::singleShot(0, quantity_, [this] { quantity_->selectAll(); });
    }
    // A change of focus passes through to the box. The filter runs before the box handles it,
    // which is why the selection above waits for the next turn of the event loop.
    return QWidget::eventFilter(watched, event);
}

void EntryRowView::focusFieldTypedLast() {
    switch (state_->activeField()) {
        case EntryField::barcode: barcode_->setFocus(); break;
        case EntryField::code: code_->setFocus(); break;
        default: item_->setFocus(); break;
    }
}

void EntryRowView::syncStepCells() {
    // Quantity, price and the add button depend on a held item. The unit shows as a button when
    // there is a choice and as a plain label otherwise, never both.
    const bool holding = state_->entryItem().has_value();
    const bool choice = state_->unitHasChoice();
    const QString unit = trq(state_->unitCellText());
    unitLabel_->setVisible(!choice);
    unitLabel_->setText(unit);
    setTextTone(unitLabel_, holding ? Tone::normal : Tone::muted);
    unitButton_->setVisible(choice);
    unitButton_->setText(unit);
    qtyCell_->setVisible(holding);
    price_->setVisible(holding);
    add_->setEnabled(holding);
    const QString quantity = QString::fromStdString(state_->quantityText());
    if (quantity_->text() != quantity) quantity_->setText(quantity);
    const QString price = QString::fromStdString(state_->priceText());
    // The price is left alone while its box has the focus, so a redraw does not overwrite what is
    // being typed.
    if (!price_->hasFocus() && price_->text() != price) price_->setText(price);

    // takeAt hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem* old = chipsLayout_->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    const bool open = state_->unitChipsOpen();
    chips_->setVisible(open);
    if (!open) return;
    for (const UnitChip& chip : state_->unitChips()) {
        // Only the caption is translated; the click passes the stored name to chooseUnit(), so the
        // choice does not depend on the language.
        auto* b = new QPushButton(uiLanguage() == "en" ? QString::fromStdString(translateToEnglish(chip.name)) : QString::fromStdString(chip.name));
        b->setCheckable(true);
        b->setChecked(chip.selected);
        b->setFocusPolicy(Qt::NoFocus);
        QFont font = b->font();
        // Bold marks the chosen flag, while the checked look and the tone follow the selected
        // flag; the two are independent.
        font.setBold(chip.chosen);
        b->setFont(font);
        setChipTone(b, chip.selected ? Tone::info : Tone::normal);
        connect(b, &QPushButton::clicked, this, [this, name = chip.name] {
            state_->chooseUnit(name);
            // The chip goes away with the row's redraw: do that, and move on to the quantity, after this click.
            QTimer::singleShot(0, this, [this] {
                sync();
                quantity_->setFocus();
            });
        });
        chipsLayout_->addWidget(b);
    }
    chipsLayout_->addStretch(1);
}

// Copies the state into the widgets and is called after the state has changed. Nothing is read
// back from the widgets, so calling it twice in a row does no harm.
void EntryRowView::sync() {
    syncing_ = true;
    for (auto [field, widget] : {std::pair{EntryField::item, item_}, {EntryField::code, code_}, {EntryField::barcode, barcode_}}) {
        const QString text = QString::fromStdString(state_->text(field));
        // Only a differing text is set, since setText would move the cursor to the end while the
        // cashier types.
        if (widget->text() != text) widget->setText(text);
    }
    syncing_ = false;
    // The number the next line will get: with three lines in the cart the row shows 4.
    number_->setText(QString::number(static_cast<int>(cart_.lines().size()) + 1));
    syncStepCells();
    if (state_->popupShown()) {
        // Rows first, then size and place, then showing, so the popup does not appear with old
        // contents or in an old position.
        popup_->rebuild();
        placePopup();
        popup_->show();
    } else {
        popup_->hide();
    }
}

}  // namespace tesvar

namespace tesvar {

// Watches key presses in text fields for codes a scanner types. The watches function limits which
// fields count, and without one every QLineEdit does; an empty submit drops the code.
ScanBurstFilter::ScanBurstFilter(std::function<void(const std::string&)> submit, std::function<bool(QObject*)> watches, QObject* parent)
    : QObject(parent), submit_(std::move(submit)), watches_(std::move(watches)) {}

bool ScanBurstFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || (watches_ && !watches_(watched))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Another field starts a new burst, so keys typed into two fields are never joined into one
    // code.
    if (watched != field_) {
        catcher_ = ScanBurstCatcher();
        field_ = watched;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The filter sees the key before the field does, so the text passed along is the field's
    // content without this key. Enter is passed as a flag with an empty text, as its own character
    // is not part of a code.
    const auto caught = catcher_.key(static_cast<std::int64_t>(key->timestamp()), enter ? std::string() : key->text().toStdString(),
                                     enter, field->text().toStdString());
    // Until a burst is recognised its keys go on into the field like ordinary typing, which is why
    // the text has to be restored afterwards.
    if (!caught) return false;
    // The burst was a scan: the field gets back what it held, the code joins the cart's queue, and the
    // Enter does not reach the dialog.
    field->setText(QString::fromStdString(caught->restoreText));
    if (submit_) submit_(caught->code);
    return true;
}

}  // namespace tesvar
