/*
 * Draws one trading or stock document as a Qt form and carries the user's edits between its
 * widgets and the DocumentEditor in state_. Header and totals fields write to state_ as the user
 * acts, and refresh() redraws from it, while refreshFigures() redraws the money figures alone. The
 * lines are edited through grid_, built on the document's own line list, so an edit in the grid is
 * announced to the editor by gridChanged() and a change by the editor is announced to the grid.
 * Two host objects let the editor and the grid ask questions and show messages on this screen. The
 * state is loaded before the widgets are built, because its kind and settings decide which fields
 * exist.
 */
#include "trade/editor/screens/document_editor_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "accounting/posting/trade_document.h"
#include "accounting/screens/ledger_dialogs.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/screens/item_search_field.h"
#include "inventory/screens/serial_entry_dialogs.h"
#include "accounting/common/amounts.h"
#include "trade/documents/document_service.h"
#include "trade/documents/line_rules.h"
#include "trade/documents/return_source.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/line_taxes.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/screens/return_source_picker.h"
#include "trade/grid/line_audit.h"
#include "trade/grid/screens/bulk_change_dialog.h"
#include "trade/grid/screens/line_grid_model.h"
#include "trade/grid/screens/line_grid_view.h"
#include "trade/partners/partner_service.h"
#include "trade/screens/partner_dialogs.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// ui() passes its text through the translation and raw() does not. Captions and fixed messages go
// through ui(); names, numbers and keys that come from data go through raw().
QString ui(std::string_view arabic) { return QString::fromStdString(tr(arabic)); }
QString raw(const std::string& text) { return QString::fromStdString(text); }
std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// A caption at the reading start and its control.
QWidget* field(const std::string& caption, QWidget* control, int width, int labelWidth = 90) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpaceS);
    // The label's text ends next to its own field and the box's spare room goes after the field, so the
    // next box's label is never nearer the field before it than its own.
    auto* label = new QLabel(ui(caption));
    // With the fixed size policy the label is as wide as its caption but never narrower than
    // labelWidth, so fields with short captions line up and a long caption is still shown whole.
    label->setMinimumWidth(labelWidth);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    label->setProperty("headerLabel", true);
    row->addWidget(label);
    // A control whose maximum width was capped keeps its size and the stretch after it takes the
    // spare room; an uncapped one gets the spare room itself. The cap must therefore be set before
    // field() is called, as the date box does with its 140.
    const bool sized = control->maximumWidth() < QWIDGETSIZE_MAX;
    row->addWidget(control, sized ? 0 : 1);
    if (sized) row->addStretch(1);
    box->setMinimumWidth(width);
    return box;
}

// The validator is owned by the line edit and goes with it. Without a parent the field belongs to
// nobody until a layout on a widget takes it in.
QLineEdit* numberField(QWidget* parent = nullptr) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignCenter);
    e->setValidator(new NumericInputValidator(e));
    e->setMinimumWidth(90);
    return e;
}

// The label is given untranslated, since ui() is applied here. Strong focus also means that a
// click takes the focus off the field being typed in, and refresh() rewrites only fields without
// focus.
QPushButton* button(const std::string& label, const char* icon, QColor colour) {
    auto* b = new QPushButton(kitIcon(icon, colour), ui(label));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The number dialog of the quantity and price keys.
std::optional<double> askNumber(QWidget* parent, QColor accent, const std::string& title, double current,
                                const ItemStockInfo& info) {
    QDialog dialog(parent);
    dialog.setWindowTitle(raw(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(raw(title));
    setTextRole(heading, TextRole::title);
    heading->setStyleSheet(QString("color:%1").arg(accent.name()));
    layout->addWidget(heading);
    auto* figures = new QLabel(ui("المخزون الحالي") + ": " + raw(formatNumberTrimmed(info.stockQuantity)) + "   " + ui("آخر شراء") +
                               ": " + raw(formatAmount(info.lastPurchasePrice)) + "   " + ui("آخر بيع") + ": " +
                               raw(formatAmount(info.lastSalePrice)));
    layout->addWidget(figures);
    auto* input = numberField();
    input->setText(raw(formatCompactNumber(current)));
    // The current value starts selected, so the first key typed replaces it instead of adding
    // digits to it.
    input->selectAll();
    layout->addWidget(input);
    layout->addLayout(dialogButtonRow(&dialog, "إلغاء", "موافق").layout);
    // A QLineEdit with a validator emits returnPressed only when the validator accepts the text,
    // so Enter on an unfinished number leaves the dialog open.
    QObject::connect(input, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    // A cancelled dialog gives nullopt, which the caller can tell apart from a typed 0.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return toDoubleOrZero(input->text().toStdString());
}

// The document's body (header, lines, totals) scrolls inside the screen while its action bar and its footer of
// figures and save buttons stay in sight. It asks for a modest height only: the tab holding the screen gives it
// no less than its preferred height, and a body that asked for all of itself pushed the footer below the
// window's edge on a laptop screen. It still grows to whatever room the tab has.
class EditorBodyScroll : public QScrollArea {
public:
    // The height asked for is the smaller of the scroll area's own hint and twelve text lines.
    // With a font height of 18 the limit is 216: a hint of 400 becomes 216, while one of 150 stays
    // 150. The width hint is left as it is.
    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        hint.setHeight(std::min(hint.height(), 12 * fontMetrics().height()));
        return hint;
    }
};

}  // namespace

// The editor's host: questions, toasts and dialogs over this screen.
class DocumentEditorScreen::Host : public EditorHost {
public:
    explicit Host(DocumentEditorScreen* screen) : screen_(screen) {}
    bool shown() const override { return !screen_.isNull(); }
    void runAfterCommit(std::function<void()> work, std::function<void(std::optional<std::string>)> done) override {
        // runInBackground needs a job that returns a value, so the void work is wrapped in one
        // that returns an empty NoValue.
        std::function<NoValue()> job = [work = std::move(work)] {
            work();
            return NoValue{};
        };
        // A screen already gone still gets its step done; there is nobody to tell.
        if (screen_.isNull()) return runInBackground<NoValue>(nullptr, std::move(job), {});
        // The screen is passed along as the owner of the background run, and the outcome comes
        // back through the callback below.
        runInBackground<NoValue>(
            screen_, std::move(job),
            [done = std::move(done)](ActionOutcome<NoValue> outcome) {
                // The failure is handed on as its text, and nullopt means the work succeeded. An
                // empty done is allowed and skipped.
                if (done) done(outcome.failure ? std::optional<std::string>(outcome.failure->text) : std::nullopt);
            });
    }
    bool confirm(const std::string& title, const std::string& message, const std::string& ok) override {
        // A question that can no longer be put to anyone counts as refused. Mind the argument
        // order: confirmDialog takes the message before the title, the host interface the title
        // before the message.
        return !screen_.isNull() && confirmDialog(screen_, message, title, ok);
    }
    void toast(const std::string& message, bool error) override {
        if (!screen_.isNull()) showToast(screen_, message, error);
    }
    std::optional<double> askLineValue(const std::string& title, double current, const ItemStockInfo& info) override {
        if (screen_.isNull()) return std::nullopt;
        return askNumber(screen_, screen_->accent_, title, current, info);
    }
    std::optional<std::vector<std::string>> askSerials(const std::string& itemName, const std::vector<std::string>& current,
                                                       int count, bool forced) override {
        if (screen_.isNull()) return std::nullopt;
        // The outcome is read from the dialog's answer() and not from the code exec() returns, so
        // answer() has to be asked after the dialog has closed.
        SerialNumbersDialog dialog(SerialNumbersState(itemName, count, current, forced), screen_->accent_, screen_);
        dialog.exec();
        return dialog.answer();
    }

private:
    // QPointer turns null by itself when the screen is destroyed, which is why the methods above
    // test it before each use instead of keeping a bare pointer.
    QPointer<DocumentEditorScreen> screen_;
};

// What the lines grid asks of the editor's screen.
class DocumentEditorScreen::GridHost : public LineGridHost {
public:
    explicit GridHost(DocumentEditorScreen* screen) : screen_(screen) {}
    // Every edit the grid reports enters the screen here and goes on to gridChanged(), which
    // brings the editor's figures up to date.
    void linesChanged() override {
        if (!screen_.isNull()) screen_->gridChanged();
    }
    bool confirm(const std::string& title, const std::string& message, const std::string& ok) override {
        return !screen_.isNull() && confirmDialog(screen_, message, title, ok);
    }
    std::optional<std::map<std::size_t, double>> askBulkChange(const BulkChangeRequest& request) override {
        if (screen_.isNull()) return std::nullopt;
        // When the askBulk hook is set it answers in place of the dialog, and its result is
        // returned unchanged, nullopt included.
        if (screen_->hooks_.askBulk) return screen_->hooks_.askBulk(screen_, request);
        BulkChangeDialog dialog(request, screen_->accent_, screen_);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.result();
    }
    std::map<std::int64_t, ItemStockInfo> loadPriceFacts(const std::vector<std::int64_t>& itemIds) override {
        // Without a gateway there is nothing to read from, and the grid gets an empty map, the
        // same answer as after a failed read.
        if (screen_.isNull() || !screen_->gateway_) return {};
        try {
            // The warehouse is read from the document at the moment of the call, so the figures
            // follow a warehouse chosen after the screen was built.
            return loadItemsStockInfo(*screen_->gateway_, itemIds, screen_->state_->document().warehouse_id,
                                      screen_->context_.warehouses);
        } catch (...) {
            // The error ends here as a toast, so a failed lookup does not travel up through the
            // grid's code.
            showToast(screen_, currentErrorText(), true);
            return {};
        }
    }
    void refocusItemEntry() override {
        // itemEntry() is null when the search field could not be built, so the focus then stays
        // where it is.
        if (screen_.isNull() || !screen_->itemEntry()) return;
        screen_->itemEntry()->setFocus();
        screen_->itemEntry()->selectAll();
    }

private:
    QPointer<DocumentEditorScreen> screen_;
};

// The initialiser list copies from context, and the body reads session and opening, before all
// three are moved into the DocumentEditor. Whatever else the screen needs from them has to be
// taken before that move.
DocumentEditorScreen::DocumentEditorScreen(DataGateway* gateway, InventoryContext context, EditorSession session,
                                           EditorOpening opening, QColor accent, EditorScreenHooks hooks, QWidget* parent)
    : QWidget(parent), host_(std::make_unique<Host>(this)), gridHost_(std::make_unique<GridHost>(this)),
      settings_(context.ledger.settings), context_(context), gateway_(gateway), accent_(accent), hooks_(std::move(hooks)) {
    setObjectName("DocumentEditorScreen");
    // Price and discount changes of a line: the kind's own right, tested at each change, and the user's
    // discount ceiling; the audit rows go off the UI thread.
    LineEditRights rights;
    // The ledger is captured by copy because the gate keeps this function long after the
    // constructor's parameter is gone.
    rights.may = [ledger = context.ledger](std::string_view key) { return ledger.allowed(key); };
    rights.signedIn = session.userId.has_value();
    rights.isAdmin = session.isAdmin;
    rights.maxDiscount = session.maxDiscount;
    // A kind the editor does not know is treated as "sale" for the rights, so the gate always has
    // a real permission to test.
    const std::string kind = isEditorDocumentKind(opening.kind) ? opening.kind : "sale";
    // Price and discount share one permission and one refusal text here, so a user has the right
    // to change both or neither; the discount ceiling in maxDiscount applies besides.
    rights.priceRight = rights.discountRight = documentEditPermission(kind);
    rights.priceRefusal = rights.discountRefusal = noDocumentRightMessage(kind);
    LineChangeGate gate(std::move(rights), hooks_.lineAudit ? hooks_.lineAudit : offThreadLineAudit(),
                        [this](const std::string& text, bool error) { showToast(this, text, error); });
    // The editor receives *host_, so host_ has to exist by now; the initialiser list created it.
    state_ = std::make_unique<DocumentEditor>(gateway, std::move(context), std::move(session), std::move(opening), *host_);
    // The grid works on the document's own lines through the mutable accessor, not on a separate
    // list, so state_ must be created first and must stay in place as long as the grid is used.
    gridLines_ = std::make_unique<GridLines>(state_->mutableDocument().lines);
    grid_ = std::make_unique<LineGridState>(*gridLines_, LineGridConfig{}, std::move(gate), *gridHost_);
    // The grid takes its items from the editor's cache, so both look at the same item data.
    grid_->readItemsFrom(state_->itemCache());
    // A price the editor sets itself, as with the price shortcut, passes through the same gate as
    // a price typed in the grid. The gate was moved into grid_, so it is reached through grid_ at
    // each call.
    state_->linePriceGate = [this](DocumentLine& line, double price) { return grid_->gate().changePrice(line, price); };
    // The question is kept in a replaceable function, which confirmLeave() calls; the default
    // shows the discard dialog.
    askLeave = [this] {
        return confirmLeaveWork(this, std::string(kDiscardDocumentMessage), std::string(kDiscardDocumentConfirm));
    };
    // The order matters: load() fills the document, hostLinesReplaced() tells the grid that its
    // lines are new, build() creates the widgets the loaded state calls for, and refresh() fills
    // them.
    state_->load();
    grid_->hostLinesReplaced();
    build();
    refresh();
    // A return opened from a source document, and not yet saved itself, starts with the picker on
    // that source. A saved return being reopened has a documentId and skips this.
    if (state_->opening().returnOfId && !state_->opening().documentId) {
        const auto source = state_->opening().returnOfId;
        // The call is queued so that the picker's modal loop does not run inside the constructor,
        // before the caller holds the finished screen. With this as the context object, Qt drops
        // the call if the screen is destroyed first.
        QMetaObject::invokeMethod(this, [this, source] { pickReturnSource(source); }, Qt::QueuedConnection);
    }
}

// Qt deletes child widgets in QWidget's destructor, which runs after this class's members, grid_
// among them, are already destroyed. The explicit delete reverses that order for the one child
// built on *grid_, and deleting a child also detaches it from its parent, so it is not deleted
// twice.
DocumentEditorScreen::~DocumentEditorScreen() {
    // The grid's view reads the grid's state: it goes first.
    delete gridView_;
    gridView_ = nullptr;
}

int DocumentEditorScreen::shownLineCount() const {
    if (linesStack_->currentWidget() == gridView_) {
        // The model's rows are the lines, then the blank rows that fill the height.
        int n = 0;
        // Real lines are told from the blank filler rows by the checkable flag of their first
        // cell, so three lines on a grid of ten rows count as 3.
        for (int r = 0; r < gridView_->model()->rowCount(); ++r)
            if (gridView_->model()->flags(gridView_->model()->index(r, 0)) & Qt::ItemIsUserCheckable) ++n;
        return n;
    }
    // The read-only table holds one message row when the document has no lines, so its row count
    // would give 1 where 0 is right.
    return state_->document().lines.empty() ? 0 : lines_->rowCount();
}

bool DocumentEditorScreen::hasUnsavedChanges() const { return state_->hasUnsavedChanges(); }

// True means the screen may be left. With unsaved work and no askLeave function set, the answer is
// false and the screen stays.
bool DocumentEditorScreen::confirmLeave() {
    if (!state_->hasUnsavedChanges()) return true;
    return askLeave && askLeave();
}

QLineEdit* DocumentEditorScreen::itemEntry() const { return search_ ? search_->lineEdit() : nullptr; }

// Gives null for an action that has no button on this screen, such as printing when no print hook
// was given.
QAbstractButton* DocumentEditorScreen::actionButton(EditorAction action) const {
    auto it = buttons_.find(action);
    return it == buttons_.end() ? nullptr : it->second;
}

// The build methods create the widgets that refresh() fills. Fields that depend on the kind, such
// as journal_ or currency_, are tested for null there; number_, date_, warehouse_ and the totals
// are used untested, so they have to be built for every kind.
void DocumentEditorScreen::build() {
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(kSpaceS, kSpaceS, kSpaceS, kSpaceS);
    root_->setSpacing(kSpaceS);
    root_->addWidget(buildActionBar());
    lockBanner_ = new QLabel;
    lockBanner_->setObjectName("invoice-locked");
    lockBanner_->setWordWrap(true);
    setTintTone(lockBanner_, Tone::warning);
    root_->addWidget(lockBanner_);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpaceM);
    column->addWidget(new SectionCard("ترويسة المستند", buildHeader(), accent_));
    column->addWidget(new SectionCard("أسطر المستند", buildLines(), accent_));
    column->addWidget(buildNotesAndTotals());
    // The note is written once here and refresh() does not touch it, so a text that changes while
    // the screen is open would need a line there.
    infoNote_ = new QLabel(ui(state_->infoNote()));
    infoNote_->setWordWrap(true);
    setTintTone(infoNote_, Tone::info);
    column->addWidget(infoNote_);
    column->addStretch();
    auto* scroll = new EditorBodyScroll;
    // Resizable makes the body follow the width of the view; otherwise it would stay at its own
    // preferred size and leave the room beside it empty.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    root_->addWidget(scroll, 1);
    root_->addWidget(buildTotalsBar());

    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // The key works while the focus is on this screen or inside it. A window-wide shortcut would
    // become ambiguous with two editors showing in the same window, and Qt then saves neither.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });
    for (const auto& [activator, action] : state_->editorShortcuts()) {
        // The three flags are joined into one modifier set and combined with the Qt key code:
        // control and shift set with the code of Q make Ctrl+Shift+Q.
        QKeyCombination combo(Qt::KeyboardModifiers((activator.control ? Qt::ControlModifier : Qt::NoModifier) |
                                                    (activator.shift ? Qt::ShiftModifier : Qt::NoModifier) |
                                                    (activator.alt ? Qt::AltModifier : Qt::NoModifier)),
                              Qt::Key(activator.key));
        auto* key = new QShortcut(QKeySequence(combo), this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        // The action is copied to a plain variable because C++17 does not let a lambda capture a
        // structured binding, and by value because the loop's variable is gone when the key is
        // pressed.
        const EditorShortcut which = action;
        connect(key, &QShortcut::activated, this, [this, which] {
            if (!state_->canEdit()) return;
            try {
                // The quantity needs an editable document and nothing more. The price right is
                // tested before the price dialog opens, so a user without it sees the refusal at
                // once and not after typing a number.
                if (which == EditorShortcut::lineQuantity) {
                    state_->editLastLineQuantity();
                } else if (!grid_->gate().mayEditPrice()) {
                    showToast(this, grid_->gate().priceRefusal(), true);
                    return;
                } else {
                    state_->editLastLinePrice();
                }
            } catch (...) {
                showToast(this, currentErrorText(), true);
            }
            // Runs after a caught error too, so the screen shows whatever the state holds by then.
            refresh();
        });
    }
}

QWidget* DocumentEditorScreen::buildActionBar() {
    auto* bar = new QWidget;
    auto* flow = new FlowLayout(bar, kSpaceS, kSpaceS);
    flow->setContentsMargins(0, 0, 0, 0);
    // Adds one button and files it under its action, which is how refresh() finds it to show,
    // enable and rename it. A click runs the action and then redraws the screen, so an action that
    // changes the state needs no refresh of its own. The buttons stand in the order of these
    // calls.
    auto add = [&](EditorAction action, const char* icon, std::function<void()> run, QColor colour) {
        auto* b = button(state_->action(action).label, icon, colour);
        connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] {
            run();
            refresh();
        });
        buttons_[action] = b;
        flow->addWidget(b);
    };
    const QColor green = toneColorFor(this, Tone::success);
    add(EditorAction::save, "device-floppy", [this] { save(); }, accent_);
    // The cast holds because add() puts nothing but QPushButtons into buttons_. This button must
    // be added before the lookup, since operator[] would create a null entry for a missing action.
    setButtonRole(static_cast<QPushButton*>(buttons_[EditorAction::save]), ButtonRole::primary);
    if (hooks_.printDocument) add(EditorAction::saveAndPrint, "printer", [this] { saveAndPrint(); }, accent_);
    add(EditorAction::saveAsDraft, "file-text", [this] { save(true); }, accent_);
    buttons_[EditorAction::saveAsDraft]->setObjectName("invoice-draft");
    add(EditorAction::addItem, "plus", [this] {
        if (!itemEntry()) return;
        itemEntry()->setFocus();
        itemEntry()->selectAll();
    }, accent_);

    ItemSearchFieldOptions options;
    options.accent = accent_;
    options.warehouseId = state_->document().warehouse_id;
    options.multiSelect = false;
    // Typed or scanned text is offered to the editor as a code first, and the returned flag tells
    // the search field whether it has been dealt with. An error counts as dealt with, so the toast
    // is the only answer to that entry.
    options.beforeLookup = [this](const std::string& typed) {
        bool handled = false;
        try {
            handled = state_->addScannedCode(typed);
        } catch (...) {
            showToast(this, currentErrorText(), true);
            handled = true;
        }
        // The redraw waits until the search field has finished its own key handling, because
        // refresh() also changes that field's enabled state.
        if (handled) QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        return handled;
    };
    options.onPickedWithUnit = [this](const Item& item, std::optional<int> unit) {
        state_->addItem(item, unit);
        refresh();
    };
    // items() is called inside the try, so its failure costs the screen only the search field and
    // does not abort the constructor.
    try {
        search_ = new ItemSearchField(state_->items(), options);
        search_->lineEdit()->setPlaceholderText(ui("اسم المنتج / رمز الصنف / مسح الباركود"));
        search_->lineEdit()->setObjectName("invoice-item-entry");
        flow->addWidget(search_);
    } catch (...) {
        search_ = nullptr;  // no company open: the screen shows, the save reports why
    }

    if (hooks_.printDocument)
        add(EditorAction::print, "printer", [this] {
            // Printing takes the id of a saved document; on one that has none yet the button does
            // nothing.
            if (const auto id = state_->document().id) hooks_.printDocument(this, *id);
        }, accent_);
    // WhatsApp, the collection and the instalments come with their screens.
    add(EditorAction::fromSource, "receipt-refund", [this] { pickReturnSource(std::nullopt); }, accent_);
    add(EditorAction::returnOfThis, "truck-return", [this] { openReturnOfThis(); }, accent_);
    add(EditorAction::importFromDocument, "file-import", [this] { importFromDocument(); }, accent_);
    add(EditorAction::round, "coins", [this] { state_->roundDocumentTotal(); }, accent_);
    if (hooks_.openInstalments)
        add(EditorAction::instalments, "calendar-dollar", [this] {
            // The document, party and remaining amount are read at the click, so the hook gets the
            // current figures and not those from when the bar was built.
            const TradeDocument& d = state_->document();
            if (d.id) hooks_.openInstalments(this, *d.id, d.partner_id, state_->partyNameText(), state_->totals().remaining);
        }, accent_);
    (void)green;
    auto* title = new QLabel(ui(documentKindTitle(state_->kind())));
    setTextRole(title, TextRole::title);
    title->setStyleSheet(QString("color:%1; padding:4px 10px; background:%2; border-radius:6px")
                             .arg(accent_.name(), themedTint(this, accent_, 0.12).name(QColor::HexArgb)));
    flow->addWidget(title);
    return bar;
}

QWidget* DocumentEditorScreen::buildHeader() {
    const std::string& k = state_->kind();
    auto* box = new QWidget;
    auto* flow = new FlowLayout(box, kFormColumnGap, kSpaceS);
    flow->setContentsMargins(0, 0, 0, 0);
    number_ = new QLabel;
    number_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    alignByInterface(number_);  // a number starts next to its label, not at the far side
    flow->addWidget(field("رقم المستند", number_, 240));
    if (showsJournalNumber(k)) {
        journal_ = new QLabel;
        journal_->setObjectName("invoice-journal-no");
        alignByInterface(journal_);
        flow->addWidget(field("رقم القيد", journal_, 240));
    }
    date_ = new QLineEdit;
    date_->setMaximumWidth(140);
    // textEdited fires for the user's typing and not for setText(), so refresh() can fill the
    // field without the text coming back as an edit. The combo boxes use activated for the same
    // reason.
    connect(date_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->setDateText(t.toStdString()); });
    flow->addWidget(field("التاريخ", date_, 240));

    if (hasPartyField(k)) {
        auto* area = new QWidget;
        auto* col = new QVBoxLayout(area);
        col->setContentsMargins(0, 0, 0, 0);
        party_ = new QLabel;
        party_->setObjectName("invoice-partner-card");
        party_->setWordWrap(true);
        party_->setTextFormat(Qt::RichText);
        // A name keeps the interface's side, whatever its script.
        party_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                             Qt::AlignVCenter);
        connect(party_, &QLabel::linkActivated, this, [this](const QString&) { openPartnerCard(); });
        partyExtra_ = new QLabel;
        partyExtra_->setObjectName("invoice-tax-kind");
        auto* buttons = new QHBoxLayout;
        const bool sales = isSalesSideKind(k);
        choosePartner_ = button(sales ? "اختيار عميل" : "اختيار مورّد", "users", accent_);
        connect(choosePartner_, &QPushButton::clicked, this, [this] { pickPartner(); });
        buttons->addWidget(choosePartner_);
        // A kind that has a party but belongs to neither the sales nor the purchase side gets the
        // choosing button alone, without those for a new partner and the partner card.
        if (sales || isPurchaseSideKind(k)) {
            newPartner_ = button(sales ? "عميل جديد" : "مورّد جديد", "plus", accent_);
            connect(newPartner_, &QPushButton::clicked, this, [this] { newPartner(); });
            buttons->addWidget(newPartner_);
            partnerCard_ = button(sales ? "بطاقة العميل" : "بطاقة المورّد", "id", accent_);
            partnerCard_->setObjectName("invoice-partner-card-button");
            connect(partnerCard_, &QPushButton::clicked, this, [this] { openPartnerCard(); });
            buttons->addWidget(partnerCard_);
        }
        if (hooks_.openStatement) {
            statement_ = new QPushButton(kitIcon("report-money", accent_), QString());
            connect(statement_, &QPushButton::clicked, this, [this] {
                // The account is looked up at the click, since the partner may have changed after
                // the button was made; without an account nothing opens.
                if (state_->partnerAccountId()) hooks_.openStatement(this, *state_->partnerAccountId(), state_->partyNameText());
            });
            buttons->addWidget(statement_);
        }
        buttons->addStretch();
        col->addWidget(party_);
        col->addWidget(partyExtra_);
        col->addLayout(buttons);
        flow->addWidget(field(partyCaption(k), area, 470));
    }

    auto fillWarehouses = [](QComboBox* box, const std::vector<Warehouse>& list) {
        // The first entry is blank and carries an invalid QVariant, which stands for no warehouse.
        // The ids below are stored as qlonglong, the type refresh() searches with.
        box->addItem(QString(), QVariant());
        for (const auto& w : list) box->addItem(raw(w.name), QVariant::fromValue<qlonglong>(w.id.value_or(0)));
    };
    warehouse_ = new QComboBox;
    fillWarehouses(warehouse_, state_->warehouses());
    connect(warehouse_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        const QVariant v = warehouse_->currentData();
        // The blank entry's data is invalid and becomes nullopt, so picking it clears the
        // warehouse instead of setting id 0.
        state_->chooseWarehouse(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
        refresh();
    });
    flow->addWidget(field(k == "transfer" ? "من مستودع" : "المستودع", warehouse_, 300));
    if (k == "transfer") {
        warehouseTo_ = new QComboBox;
        fillWarehouses(warehouseTo_, state_->receivingWarehouses());
        connect(warehouseTo_, qOverload<int>(&QComboBox::activated), this, [this](int) {
            const QVariant v = warehouseTo_->currentData();
            state_->chooseReceivingWarehouse(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
            refresh();
        });
        flow->addWidget(field("إلى مستودع", warehouseTo_, 300));
    }
    if (k == "stock_in" || k == "stock_out") {
        reason_ = new QComboBox;
        reason_->setPlaceholderText(ui("اختر السبب"));
        // The user sees the translated reason while the entry's data keeps the untranslated one.
        // The data goes to the state, so the stored reason does not depend on the interface
        // language.
        for (const auto& r : stockNoteReasons()) reason_->addItem(ui(r), raw(r));
        connect(reason_, qOverload<int>(&QComboBox::activated), this, [this](int) {
            state_->chooseReason(reason_->currentData().toString().toStdString());
            refresh();
        });
        flow->addWidget(field("السبب", reason_, 260));
    }
    if (isTradingKind(k)) {
        // The box is left empty here because refresh() fills it each time from the choices the
        // state gives at that moment.
        payment_ = new QComboBox;
        payment_->setObjectName("invoice-payment-method");
        connect(payment_, qOverload<int>(&QComboBox::activated), this, [this](int) {
            state_->choosePaymentMethod(payment_->currentData().toString().toStdString());
            refresh();
        });
        flow->addWidget(field("طريقة الدفع", payment_, 240));
    }
    if (state_->showsTaxSwitch()) {
        tax_ = new QCheckBox(ui("باحتساب الضريبة"));
        connect(tax_, &QCheckBox::toggled, this, [this](bool on) {
            // Unlike activated, toggled also fires when refresh() calls setChecked(). Without this
            // test a redraw would write to the state and start another redraw inside itself.
            if (refreshing_) return;
            state_->setTaxOn(on);
            refresh();
        });
        flow->addWidget(tax_);
    }
    if (state_->showsCostCenter()) {
        costCenter_ = new QComboBox;
        costCenter_->addItem(QString(), QVariant());
        for (const auto& c : state_->costCenters()) costCenter_->addItem(raw(c.name), QVariant::fromValue<qlonglong>(c.id.value_or(0)));
        connect(costCenter_, qOverload<int>(&QComboBox::activated), this, [this](int) {
            const QVariant v = costCenter_->currentData();
            state_->chooseCostCenter(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
            refresh();
        });
        flow->addWidget(field("مركز الكلفة", costCenter_, 280));
    }
    if (state_->showsCostSplit()) {
        split_ = button(state_->costSplitButtonText(), "sitemap", accent_);
        connect(split_, &QPushButton::clicked, this, [this] { editCostSplit(); });
        flow->addWidget(split_);
    }
    if (state_->showsCurrency()) {
        // This list has no blank entry, so a document without a currency shows the first one.
        currency_ = new QComboBox;
        for (const Row& r : state_->currencies())
            currency_->addItem(raw(r.text("name") + " (" + r.text("code") + ")"), QVariant::fromValue<qlonglong>(r.integer("id")));
        connect(currency_, qOverload<int>(&QComboBox::activated), this, [this](int) {
            state_->chooseCurrency(currency_->currentData().toLongLong());
            refresh();
        });
        flow->addWidget(field("العملة", currency_, 300));
        rate_ = numberField();
        // A typed rate redraws the figures and nothing else, so the lines and the boxes are not
        // rebuilt at every key.
        connect(rate_, &QLineEdit::textEdited, this, [this](const QString& t) {
            state_->setExchangeRateText(t.toStdString());
            refreshFigures();
        });
        flow->addWidget(field("سعر الصرف", rate_, 200, 80));
    }
    if (isSalesSideKind(k)) {
        priceLevel_ = new QComboBox;
        // The level is stored as the entry's data, and refresh() finds the entry by it. A document
        // with level 0 matches none and shows the first entry, in step with gridConfig(), which
        // turns 0 into 1.
        for (int level = 1; level <= 7; ++level) priceLevel_->addItem(ui("المستوى ") + QString::number(level), level);
        connect(priceLevel_, qOverload<int>(&QComboBox::activated), this, [this](int) {
            state_->choosePriceLevel(priceLevel_->currentData().toInt());
            refresh();
        });
        flow->addWidget(field("مستوى السعر", priceLevel_, 240));
    }
    return box;
}

QWidget* DocumentEditorScreen::buildLines() {
    // The stack holds two views of the same lines, the editing grid and a plain read-only table;
    // refreshLines() chooses between them by canEdit().
    linesStack_ = new QStackedWidget;
    gridView_ = new LineGridView(*grid_, accent_);
    gridView_->onEditNote = [this](std::size_t line) { editLineNote(line); };
    gridView_->offersExemption = [this](std::size_t line) { return state_->offersLineExemption(line); };
    gridView_->onChooseExemption = [this](std::size_t line) { chooseLineExemption(line); };
    // An error text goes back to the grid view to be shown there, and nullopt means the item card
    // was saved. The screen is redrawn only in that case.
    gridView_->onSaveToItemCard = [this](std::size_t line) -> std::optional<std::string> {
        auto error = state_->saveLineToItemCard(line);
        if (!error) refresh();
        return error;
    };
    gridView_->onItemMovement = [this](std::int64_t id) {
        if (hooks_.showItemMovement) hooks_.showItemMovement(this, id);
    };
    gridView_->bindKeys(*settings_);
    linesStack_->addWidget(gridView_);

    lines_ = new QTableWidget;
    lines_->setObjectName("invoice-lines");
    useKitTableFont(lines_);
    lines_->verticalHeader()->setVisible(false);
    lines_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_->horizontalHeader()->setStretchLastSection(false);
    linesStack_->addWidget(lines_);
    return linesStack_;
}

void DocumentEditorScreen::editLineNote(std::size_t line) {
    // The line number comes from the grid, so it is checked against the document before the
    // reference below is taken.
    if (line >= state_->document().lines.size()) return;
    const DocumentLine& l = state_->document().lines[line];
    bool ok = false;
    const QString typed = QInputDialog::getText(this, raw(l.item_name), ui("ملاحظة على المنتج"), QLineEdit::Normal,
                                                raw(l.note.value_or("")), &ok);
    // ok tells a cancelled dialog from an emptied one: confirming an empty text passes an empty
    // note on. The change goes through grid_ so that the grid knows of it.
    if (ok) grid_->setNote(line, trimmed(typed.toStdString()));
}

void DocumentEditorScreen::chooseLineExemption(std::size_t line) {
    if (!state_->offersLineExemption(line)) return;
    const DocumentLine& l = state_->document().lines[line];
    const std::vector<SettingOption>& reasons = lineExemptionReasons();
    const std::string own = l.vat_exempt_code ? trimmed(*l.vat_exempt_code) : std::string();
    // Entry 0 means that the line follows the document, so reason i stands at i + 1. A line whose
    // own code is in no reason stays on entry 0.
    QStringList choices{ui("حسب المستند")};
    int current = 0;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        choices << ui(reasons[i].caption);
        if (reasons[i].value == own) current = static_cast<int>(i) + 1;
    }
    QInputDialog dialog(this);
    dialog.setObjectName("line-exemption");
    dialog.setWindowTitle(raw(l.item_name));
    dialog.setLabelText(ui("سبب الإعفاء لهذا السطر"));
    dialog.setComboBoxItems(choices);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(choices[current]);
    dialog.setOkButtonText(ui("حفظ"));
    dialog.setCancelButtonText(ui("إلغاء"));
    dialog.setMinimumWidth(440);  // the longest reason reads whole, as in the settings
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog gives back the caption, which is turned into its position again; this needs the
    // translated captions to differ from one another. Position 2 is then reasons[1].
    const qsizetype chosen = choices.indexOf(dialog.textValue());
    if (chosen < 0) return;
    std::optional<std::string> code;
    // Position 0 leaves the code empty, which takes the line's own reason away and lets it follow
    // the document again.
    if (chosen > 0) code = reasons[static_cast<std::size_t>(chosen - 1)].value;
    if (state_->setLineExemption(line, std::move(code))) refreshFigures();
}

// Built anew at each refresh of an editable document, because the warehouse, price level, tax
// switch and currency it copies may have changed since the last one.
LineGridConfig DocumentEditorScreen::gridConfig() {
    const TradeDocument& d = state_->document();
    const std::string& kind = state_->kind();
    // A setting counts as on when its value is exactly "1" or "true"; a missing key or any other
    // text counts as off.
    const auto flag = [this](const char* key) {
        const auto it = settings_->find(key);
        return it != settings_->end() && (it->second == "1" || it->second == "true");
    };
    LineGridConfig c;
    c.priceLevel = d.price_level >= 1 ? d.price_level : 1;
    c.pricesIncludeTax = flag("tax.price_includes");
    c.taxEnabled = state_->taxOn();
    // Everything that is not on the sales side is on the purchase side here, so stock notes and
    // transfers are as well.
    c.purchaseSide = !isSalesSideKind(kind);
    c.warehouseId = d.warehouse_id;
    c.giftLines = kind == "sale" || kind == "quote" || kind == "sale_order";
    c.hasNoteEditor = true;
    // The tax of each line stays in sight on a document, as it is printed.
    c.vatAmountColumn = true;
    c.currencyText = state_->currencyText();
    // The extra column exists only when the state gives a title for it, and the title is copied
    // into the configuration.
    if (const auto title = state_->lastPriceColumnTitle()) {
        c.extraColumnLabel = *title;
        c.extraColumnText = [this](const DocumentLine& line, const Item*) {
            // A lookup that throws shows a dash in its own cell and does not stop the grid from
            // showing the rest.
            try {
                return state_->lastPriceTextOf(line);
            } catch (...) {
                return std::string("—");
            }
        };
    }
    // Kinds outside the sales side price a new line by unit cost. For sales kinds the function
    // stays unset, leaving the price to the grid's own rule and the price level above.
    if (!isSalesSideKind(kind))
        c.unitPrice = [](const Item& item, int unit) -> std::optional<double> { return unitCostForGrid(item, unit); };
    if (state_->offersSaveToItemCard()) c.saveToItemCardCaption = state_->saveToItemCardCaption();
    return c;
}

// The editor is told first, so that the totals drawn last are counted from the changed lines.
// refresh() is avoided on purpose of order here: it would rebuild the rows and scroll to the last
// line in the middle of an edit.
void DocumentEditorScreen::gridChanged() {
    state_->linesEditedInGrid();
    gridView_->refresh();
    refreshFigures();
}

void DocumentEditorScreen::fitLinesHeight() {
    // The lines get the screen's height less 430, held between 140 and 640: a height of 900 gives
    // 470, one of 500 gives 140 and one of 1200 gives 640. The null test covers a resize that
    // arrives before buildLines() has run.
    if (linesStack_) linesStack_->setFixedHeight(std::clamp(height() - 430, 140, 640));
}

void DocumentEditorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLinesHeight();
}

void DocumentEditorScreen::refreshLines() {
    fitLinesHeight();
    // A locked document is shown in the plain table, and the grid is then neither configured nor
    // rebuilt.
    if (!state_->canEdit()) {
        linesStack_->setCurrentWidget(lines_);
        refreshReadOnlyLines();
        return;
    }
    linesStack_->setCurrentWidget(gridView_);
    // The configuration comes first, then the changed lines, then the rebuild, so that the rows
    // are drawn with the current columns and the current lines.
    grid_->setConfig(gridConfig());
    // Lines the editor added or removed itself (a scan, an import, the form emptied after a save) keep the
    // selection on the lines that stayed.
    grid_->adoptHostChanges();
    gridView_->rebuild();
    if (!state_->document().lines.empty()) gridView_->table()->scrollToBottom();
}

void DocumentEditorScreen::refreshReadOnlyLines() {
    // The order of these names has to match both the header labels and the cells below, because
    // the columns are hidden, aligned and stretched by them. cCount comes last and gives the
    // number of columns.
    enum Column { cNumber, cCode, cName, cQty, cUnit, cPrice, cPriceWithTax, cDiscountRate, cDiscountValue, cVat, cTotal, cLast, cCount };
    const TradeDocument& d = state_->document();
    const auto lastTitle = state_->lastPriceColumnTitle();
    const bool taxOn = state_->taxOn();
    // An earlier refresh without lines left row 0 spanning every column; without this the first
    // real line would show its first cell only.
    lines_->clearSpans();
    lines_->setColumnCount(cCount);
    lines_->setHorizontalHeaderLabels({"#", ui("الرمز"), ui("المادة"), ui("الكمية"), ui("الوحدة"),
                                       ui(taxOn ? "السعر قبل الضريبة" : "السعر"), ui("السعر شامل الضريبة"), ui("حسم %"),
                                       ui("حسم قيمة"), ui("الضريبة"), ui("الإجمالي"), lastTitle ? ui(*lastTitle) : QString()});
    // A read-only table on a narrow screen keeps the columns that matter.
    const bool wide = width() >= 1150;
    // Below a width of 1150 the code, the unit and the price with tax are hidden. The tax columns
    // also need the tax to be on, and the last one needs a title.
    lines_->setColumnHidden(cCode, !wide);
    lines_->setColumnHidden(cUnit, !wide);
    lines_->setColumnHidden(cPriceWithTax, !taxOn || !wide);
    lines_->setColumnHidden(cVat, !taxOn);
    lines_->setColumnHidden(cLast, !lastTitle);
    lines_->setRowCount(static_cast<int>(d.lines.size()));
    const auto& editors = state_->lineEditors();
    const double g = documentDiscountFactor(d);
    // Lines and their editor texts are read in step, so the loop stops at the shorter of the two
    // lists.
    for (std::size_t i = 0; i < d.lines.size() && i < editors.size(); ++i) {
        const DocumentLine& l = d.lines[i];
        const LineEditors& e = editors[i];
        // The line's amount with excise is reduced by the document discount and then taxed. With
        // an amount of 100, a factor of 0.9 and a rate of 15 the tax is 13.50, and the total
        // column shows 90 + 13.50 = 103.50.
        const double vat = lineAmountWithExcise(l) * g * l.tax_rate / 100;
        const std::vector<QString> cells = {
            QString::number(i + 1),
            raw(l.item_code),
            raw(l.item_name) + (l.note ? "\n" + ui("ملاحظة: ") + raw(*l.note) : QString()),
            raw(e.qty),
            raw(l.unit_name),
            raw(e.price),
            raw(e.priceWithTax),
            raw(e.discountRate),
            raw(e.discountValue),
            raw(formatAmount(vat)) + (lineExemptionMark(l).empty() ? QString() : " (" + raw(lineExemptionMark(l)) + ")"),
            raw(formatAmount(lineAmountWithExcise(l) * g + vat)),
            lastTitle ? raw(state_->lastPriceText(i)) : QString(),
        };
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(c)]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c != cName) item->setTextAlignment(Qt::AlignCenter);
            // The reason for an exemption is given as a tooltip on the two cells where it is
            // looked for, the name and the tax, and only when the line has one.
            if ((c == cName || c == cVat) && !lineExemptionCaption(l).empty())
                item->setToolTip(ui("سبب الإعفاء") + ": " + ui(lineExemptionCaption(l)));
            lines_->setItem(static_cast<int>(i), c, item);
        }
    }
    if (d.lines.empty()) {
        // A read-only document without lines says so instead of showing an empty grid.
        lines_->setRowCount(1);
        auto* empty = new QTableWidgetItem(kitIcon("file-text"), ui("لا أسطر في هذا المستند"));
        empty->setFlags(Qt::ItemIsEnabled);
        empty->setTextAlignment(Qt::AlignCenter);
        lines_->setItem(0, 0, empty);
        lines_->setSpan(0, 0, 1, cCount);
        lines_->setRowHeight(0, 140);
    }
    // The columns are fitted to their contents first; the name column is then set to stretch and
    // takes whatever width is left.
    lines_->resizeColumnsToContents();
    lines_->horizontalHeader()->setSectionResizeMode(cName, QHeaderView::Stretch);
    if (!d.lines.empty()) lines_->scrollToBottom();
}

QWidget* DocumentEditorScreen::buildNotesAndTotals() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpaceM);
    notes_ = new QLineEdit;
    notes_->setObjectName("invoice-notes");
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->setNotesText(t.toStdString()); });
    auto* notesBox = new QWidget;
    auto* notesColumn = new QVBoxLayout(notesBox);
    notesColumn->addWidget(notes_);
    notesColumn->addStretch();
    row->addWidget(new SectionCard("ملاحظات", notesBox, accent_), 4);

    totalsRows_ = new QWidget;
    auto* rows = new QVBoxLayout(totalsRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    // Makes one caption row and files its parts under key: a row without a control shows a value
    // label, a row with one shows the control. refreshTotals() finds them with operator[], which
    // gives a null pointer for a key never added, so the keys in both places must agree.
    auto addRow = [&](const std::string& key, const std::string& caption, QWidget* control, bool bold) {
        auto* line = new QWidget;
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(ui(caption));
        label->setMinimumWidth(110);
        if (bold) setTextRole(label, TextRole::label);
        h->addWidget(label);
        if (control) h->addWidget(control, 1);
        auto* value = new QLabel;
        value->setAlignment(Qt::AlignCenter);
        if (bold) setTextRole(value, TextRole::title);
        if (!control) h->addWidget(value, 1);
        totalValues_[key] = value;
        totalRows_[key] = line;
        rows->addWidget(line);
        return line;
    };
    addRow("subtotal", "مجموع الأسطر", nullptr, false);
    {
        auto* discount = new QWidget;
        auto* h = new QHBoxLayout(discount);
        h->setContentsMargins(0, 0, 0, 0);
        // Entry 0 is a rate and entry 1 an amount, as the handler below and refresh() both assume.
        // Both number fields exist all the time and refresh() shows the one that fits the mode.
        discountMode_ = new QComboBox;
        discountMode_->addItem(ui("نسبة %"));
        discountMode_->addItem(ui("مبلغ"));
        connect(discountMode_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            state_->setDiscountAsAmount(index == 1);
            refresh();
        });
        discountRate_ = numberField();
        discountRate_->setObjectName("doc-disc-rate");
        connect(discountRate_, &QLineEdit::textEdited, this, [this](const QString& t) {
            state_->setDiscountRateText(t.toStdString());
            refreshFigures();
        });
        discountAmount_ = numberField();
        discountAmount_->setObjectName("doc-disc-amount");
        connect(discountAmount_, &QLineEdit::textEdited, this, [this](const QString& t) {
            state_->setDiscountAmountText(t.toStdString());
            refreshFigures();
        });
        h->addWidget(discountMode_);
        h->addWidget(discountRate_, 1);
        h->addWidget(discountAmount_, 1);
        addRow("discount", "خصم على الإجمالي", discount, false);
    }
    extras_ = numberField();
    connect(extras_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_->setExtrasText(t.toStdString());
        refreshFigures();
    });
    addRow("extras", "إضافات", extras_, false);
    addRow("excise", "ضريبة انتقائية", nullptr, false);
    addRow("vat", "الضريبة", nullptr, false);
    addRow("net", "الصافي", nullptr, true);
    paid_ = numberField();
    paid_->setObjectName("invoice-paid");
    // Every key reaches the state at once, and refreshFigures() leaves this field alone while it
    // has the focus, so the typed text is not rewritten under the cursor.
    connect(paid_, &QLineEdit::textEdited, this, [this](const QString& t) {
        state_->setPaidText(t.toStdString());
        refreshFigures();
    });
    addRow("paid", "المدفوع", paid_, false);
    {
        auto* second = new QWidget;
        auto* h = new QHBoxLayout(second);
        h->setContentsMargins(0, 0, 0, 0);
        secondMethod_ = new QComboBox;
        secondMethod_->setObjectName("invoice-second-method");
        // Each entry shows a translated caption and carries its key as data; the key is what the
        // state receives and what refresh() searches for.
        for (const auto& [key, label] : std::vector<std::pair<std::string, std::string>>{
                 {"card", "بطاقة"}, {"bank", "تحويل مصرفي"}, {"cash", "نقداً"}})
            secondMethod_->addItem(ui(label), raw(key));
        secondPaid_ = numberField();
        secondPaid_->setObjectName("invoice-second-paid");
        // Method and amount are always sent together, whichever of the two changed, so the state
        // never holds a new amount with an outdated method.
        auto apply = [this] {
            state_->setSecondPayment(secondMethod_->currentData().toString().toStdString(), text(secondPaid_));
            refreshFigures();
        };
        connect(secondMethod_, qOverload<int>(&QComboBox::activated), this, apply);
        connect(secondPaid_, &QLineEdit::textEdited, this, apply);
        h->addWidget(secondMethod_);
        h->addWidget(secondPaid_, 1);
        // The row is kept by itself as well as under its key, because refreshTotals() shows or
        // hides it by the state's own rule for a second payment.
        secondRow_ = addRow("second", "دفعة ثانية", second, false);
    }
    addRow("remaining", "المتبقي", nullptr, true);
    addRow("profit", "الربح", nullptr, true);
    rows->addStretch();
    row->addWidget(new SectionCard("الإجماليات", totalsRows_, accent_), 6);
    return box;
}

QWidget* DocumentEditorScreen::buildTotalsBar() {
    totalsBar_ = new QFrame;
    totalsBar_->setObjectName("invoice-totals-bar");
    auto* row = new QHBoxLayout(totalsBar_);
    row->setContentsMargins(kSpaceS, kSpaceXs, kSpaceS, kSpaceXs);
    auto* tiles = new QWidget;
    tiles_ = new QHBoxLayout(tiles);
    tiles_->setContentsMargins(0, 0, 0, 0);
    tiles_->setSpacing(kSpaceL);
    // The tiles sit in a scroll area of fixed height, so a long row of them scrolls sideways and
    // does not force the window wider.
    auto* scroll = new ScrollArea(tiles);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(54);
    row->addWidget(scroll, 1);
    netBox_ = new QLabel;
    netBox_->setAlignment(Qt::AlignCenter);
    netBox_->setStyleSheet(QString("background:%1; color:white; font-weight:bold; padding:4px 14px; border-radius:6px").arg(accent_.name()));
    row->addWidget(netBox_);
    barSave_ = button(saveButtonLabel(state_->kind()), "device-floppy", accent_);
    setButtonRole(barSave_, ButtonRole::primary);
    barSave_->setIcon(kitIcon("device-floppy", themeColors(isDarkTheme(this)).onPrimary));  // readable on the primary ground
    connect(barSave_, &QPushButton::clicked, this, [this] { save(); });
    barSaveAndPrint_ = button("حفظ وطباعة", "printer", accent_);
    connect(barSaveAndPrint_, &QPushButton::clicked, this, [this] { saveAndPrint(); });
    row->addWidget(barSave_);
    row->addWidget(barSaveAndPrint_);
    barSaveAndPrint_->setVisible(bool(hooks_.printDocument));
    return totalsBar_;
}

// The accent is this editor's own colour and the others come from the theme. There is no default
// case, so a compiler that warns of unhandled values points out a newly added tone; the last
// return serves a value that matches none.
QColor DocumentEditorScreen::toneColour(FigureTone tone) const {
    switch (tone) {
        case FigureTone::accent: return accent_;
        case FigureTone::red: return toneColorFor(this, Tone::danger);
        case FigureTone::blue: return toneColorFor(this, Tone::info);
        case FigureTone::amber: return toneColorFor(this, Tone::warning);
        case FigureTone::green: return toneColorFor(this, Tone::success);
        case FigureTone::grey: return toneColorFor(this, Tone::muted);
    }
    return accent_;
}

// The light redraw, used at each key typed in the rate, discount, extras and paid fields and after
// each grid edit. It leaves the rows of the lines and the header untouched, which keeps the focus
// and the cursor in place.
void DocumentEditorScreen::refreshFigures() {
    // The paid box shows the state's paid amount, which follows a return's net as its lines change, unless the
    // clerk is typing in it.
    if (paid_ && !paid_->hasFocus() && paid_->text().toStdString() != state_->paidText()) paid_->setText(raw(state_->paidText()));
    // The lines are summed once for the totals block and the bar alike.
    const EditorTotals totals = state_->totals();
    refreshTotals(totals);
    refreshTotalsBar(totals);
}

void DocumentEditorScreen::refreshTotalsBar(const EditorTotals& totals) {
    // The tiles are made anew each time because their number and order come from the state.
    // Clearing removes the closing stretch too, so it is added again after the loop.
    clearLayout(tiles_);
    for (const TotalsTile& t : state_->totalsBarTiles(totals)) {
        auto* tile = new QWidget;
        auto* col = new QVBoxLayout(tile);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* caption = new QLabel(ui(t.caption));
        setTextRole(caption, TextRole::caption);
        setTextTone(caption, Tone::muted);
        auto* value = new QLabel(raw(t.value));
        value->setStyleSheet(QString("color:%1; font-weight:bold").arg(toneColour(t.tone).name()));
        caption->setAlignment(Qt::AlignCenter);
        value->setAlignment(Qt::AlignCenter);
        col->addWidget(caption);
        col->addWidget(value);
        tiles_->addWidget(tile);
    }
    tiles_->addStretch();
    netBox_->setText(ui("الصافي") + "\n" + raw(formatAmount(totals.net)));
    // Both save buttons are off while a save is running, so a second click cannot start another
    // one.
    const bool may = state_->canEdit() && !state_->saving();
    barSave_->setEnabled(may);
    barSaveAndPrint_->setEnabled(may);
    barSaveAndPrint_->setVisible(bool(hooks_.printDocument));
}

void DocumentEditorScreen::refreshTotals(const EditorTotals& t) {
    const std::string currency = " " + state_->currencyText();
    totalValues_["subtotal"]->setText(raw(formatAmount(t.subtotal) + currency));
    totalValues_["excise"]->setText(raw(formatAmount(t.excise) + currency));
    totalValues_["vat"]->setText(raw(formatAmount(t.vat) + currency));
    totalValues_["net"]->setText(raw(formatAmount(t.net) + currency));
    totalValues_["remaining"]->setText(raw(formatAmount(t.remaining) + currency));
    setTextTone(totalValues_["remaining"], Tone::warning, true);
    // The excise row appears only for an amount above zero, the tax row follows the tax switch
    // even when the tax is zero, and the profit row needs the state to give a profit at all.
    totalRows_["excise"]->setVisible(t.excise > 0);
    totalRows_["vat"]->setVisible(state_->taxOn());
    totalRows_["profit"]->setVisible(t.profit.has_value());
    if (t.profit) {
        totalValues_["profit"]->setText(raw(formatAmount(*t.profit)));
        // A profit of exactly zero still takes the success tone; only a loss is shown as danger.
        setTextTone(totalValues_["profit"], *t.profit >= 0 ? Tone::success : Tone::danger, true);
    }
    const bool payment = state_->paymentApplies();
    totalRows_["paid"]->setVisible(payment);
    totalRows_["remaining"]->setVisible(payment);
    secondRow_->setVisible(state_->offersSecondPayment());
}

// Redraws every part of the screen from the state. refreshing_ is set meanwhile so that the tax
// box, whose signal also fires for changes made in code, does not write back.
void DocumentEditorScreen::refresh() {
    refreshing_ = true;
    const bool edit = state_->canEdit();
    const TradeDocument& d = state_->document();
    for (const auto& a : state_->actions()) {
        auto it = buttons_.find(a.action);
        // The state may list an action for which no button was built, for example when its hook is
        // missing; it is passed over.
        if (it == buttons_.end()) continue;
        // Saving and saving with a print live in the totals bar, always in view: one save button per screen.
        const bool inTotalsBar = a.action == EditorAction::save || a.action == EditorAction::saveAndPrint;
        it->second->setVisible(a.shown && !inTotalsBar);
        it->second->setEnabled(a.enabled);
        it->second->setText(ui(a.label));
    }
    if (search_) search_->setEnabled(edit);
    const auto lock = state_->editorLockReason();
    lockBanner_->setVisible(lock.has_value());
    if (lock) lockBanner_->setText(ui(*lock));

    number_->setText(ui(state_->documentNumberText()));
    if (journal_) {
        const auto j = state_->journalNumberText();
        // A number is put between the Unicode marks for a left-to-right isolate and its end, so
        // its digits and separators keep their order inside a right-to-left interface. Any other
        // text is a message and is translated instead.
        journal_->setText(j.isNumber || j.isPreview ? raw("\u2066" + j.text + "\u2069") : ui(j.text));
        setTextTone(journal_, j.isNumber ? Tone::success : Tone::muted, true);
    }
    // The text is written only when it differs, because setText() moves the cursor to the end even
    // for the same text.
    if (date_->text().toStdString() != state_->dateText()) date_->setText(raw(state_->dateText()));
    date_->setEnabled(state_->dateEnabled());
    if (party_) {
        // A registered partner's name opens its card, for users who may edit partners.
        const QString name = ui(state_->partyNameText()).toHtmlEscaped();
        // The label shows rich text, so the name was escaped above; a partner named A<B would
        // otherwise be read as the start of a tag.
        party_->setText(state_->canOpenPartnerCard() ? QString("<a href=\"card\" style=\"color:%1\">%2</a>").arg(accent_.name(), name)
                                                     : name);
        std::string extra = state_->taxKindText();
        const std::string balance = state_->partnerBalanceText();
        // The separator goes in only when a tax kind stands before it, so a balance alone starts
        // the line. With neither of them the label is hidden.
        if (!balance.empty()) extra += (extra.empty() ? "" : "  ·  ") + balance;
        partyExtra_->setText(ui(extra));
        partyExtra_->setVisible(!extra.empty());
        choosePartner_->setEnabled(edit);
        if (newPartner_) newPartner_->setEnabled(edit);
        if (partnerCard_) partnerCard_->setVisible(state_->canOpenPartnerCard());
        if (statement_) {
            // A missing account counts as 0 and so as unknown; the button is then off and its
            // tooltip says what to choose first.
            const bool known = state_->partnerAccountId().value_or(0) >= 1;
            statement_->setEnabled(known);
            statement_->setToolTip(known ? ui("كشف حساب ") + ui(state_->partyNameText())
                                         : ui("اختر جهةً مسجَّلة ليُفتح كشف حسابها"));
        }
    }
    // Selects the entry that carries the value. A value not in the list falls back to entry 0,
    // which is the blank one in the warehouse and cost centre boxes.
    auto select = [](QComboBox* box, const QVariant& v) {
        const int at = box->findData(v);
        box->setCurrentIndex(at < 0 ? 0 : at);
    };
    select(warehouse_, d.warehouse_id ? QVariant::fromValue<qlonglong>(*d.warehouse_id) : QVariant());
    if (warehouseTo_) select(warehouseTo_, d.warehouse_to_id ? QVariant::fromValue<qlonglong>(*d.warehouse_to_id) : QVariant());
    if (reason_) {
        // Here -1 is passed on as it is, unlike in select(), so a note without a reason shows the
        // placeholder and not the first reason.
        const int at = reason_->findData(raw(d.reason.value_or("")));
        reason_->setCurrentIndex(at);
    }
    if (payment_) {
        // The choices are rebuilt because they may change with the document. Clearing and filling
        // do not fire activated, so the chosen method is not overwritten on the way.
        payment_->clear();
        for (const auto& m : state_->paymentMethodChoices()) payment_->addItem(ui(m.label), raw(m.key));
        select(payment_, raw(d.payment_method));
    }
    if (tax_) {
        tax_->setChecked(state_->taxOn());
        tax_->setVisible(true);
    }
    // With a split over several centres no single one describes the document, so the box goes
    // blank even if the document holds a centre.
    if (costCenter_)
        select(costCenter_, state_->costSplit().empty() && d.cost_center_id ? QVariant::fromValue<qlonglong>(*d.cost_center_id)
                                                                           : QVariant());
    if (currency_) select(currency_, d.currency_id ? QVariant::fromValue<qlonglong>(*d.currency_id) : QVariant());
    if (split_) split_->setText(ui(state_->costSplitButtonText()));
    if (rate_ && !rate_->hasFocus()) rate_->setText(raw(state_->exchangeRateText()));
    if (priceLevel_) select(priceLevel_, d.price_level);

    refreshLines();
    if (notes_->text().toStdString() != state_->notesText()) notes_->setText(raw(state_->notesText()));
    notes_->setEnabled(edit);
    discountMode_->setCurrentIndex(state_->discountAsAmount() ? 1 : 0);
    discountRate_->setVisible(!state_->discountAsAmount());
    discountAmount_->setVisible(state_->discountAsAmount());
    // A field with the focus keeps the text and cursor the user has in it, and the rest take the
    // state's text. Enabling applies to both, so a document that becomes locked also locks the
    // field being typed in.
    auto setField = [edit](QLineEdit* e, const std::string& value) {
        if (!e->hasFocus() || e->text().toStdString() != value) {
            if (!e->hasFocus()) e->setText(QString::fromStdString(value));
        }
        e->setEnabled(edit);
    };
    setField(discountRate_, state_->discountRateText());
    setField(discountAmount_, state_->discountAmountText());
    setField(extras_, state_->extrasText());
    setField(paid_, state_->paidText());
    setField(secondPaid_, state_->secondPaidText());
    select(secondMethod_, raw(state_->secondPaymentMethod()));
    discountMode_->setEnabled(edit);
    refreshFigures();
    refreshing_ = false;
}

void DocumentEditorScreen::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

std::optional<std::int64_t> DocumentEditorScreen::save(bool asDraft) {
    // What is still typed in the notes goes with the save. The paid boxes are not read here: what the clerk
    // typed reached the state at every key, and what they show otherwise is the state's own figure, which a
    // change of the lines may have moved since they were drawn (a return's refund follows its net).
    state_->setNotesText(text(notes_));
    // The payment method is taken before the save, because a successful save may empty the form
    // and the hook below needs the method of the saved document.
    const std::string method = state_->document().payment_method;
    const auto id = state_->saveDocumentFromEditor(asDraft);
    refresh();
    // An empty line list after the save means the form is ready for the next document, so the
    // focus goes back to the item entry.
    if (itemEntry() && state_->document().lines.empty()) itemEntry()->setFocus();
    // The hook runs for a real save only: a draft or a save that gave no id is left out.
    if (id && !asDraft && hooks_.afterSaleSend) hooks_.afterSaleSend(this, *id, method);
    return id;
}

void DocumentEditorScreen::saveAndPrint() {
    // save() runs a hook that may show its own windows, during which this screen can be closed.
    // The pointer is tested before hooks_ is read, since hooks_ belongs to the screen.
    QPointer<DocumentEditorScreen> self(this);
    const auto id = save();
    if (id && self && hooks_.printDocument) hooks_.printDocument(this, *id);
}

void DocumentEditorScreen::pickPartner() {
    SearchPickerOptions<Partner> o;
    const std::string side = state_->partnerSearchKind();
    DocumentEditor* editor = state_.get();
    PartnerService* service = nullptr;
    try {
        // The service is fetched before the picker opens, so a failure shows as a toast and no
        // picker appears. The callbacks below copy the pointer and use it while the picker is
        // open.
        service = &editor->partners();
    } catch (...) {
        showToast(this, currentErrorText(), true);
        return;
    }
    o.title = state_->partnerPickerTitle();
    o.newLabel = state_->partnerNewCaption();
    o.accent = accent_;
    o.load = [service, side](const std::string& typed) { return service->searchPartners(side, typed, 9, 50); };
    o.labelOf = [](const Partner& p) { return p.code + " - " + p.name; };
    o.subtitleOf = [](const Partner& p) { return p.mobile.value_or(""); };
    // A partner can be made from the text typed in the search. When the document's kind does not
    // restrict the side, the new partner is made for both.
    o.onNew = [this, service, side](const std::string& typed) {
        return addQuickVendor(this, [service]() -> PartnerService& { return *service; }, typed,
                              side.empty() ? "both" : side, accent_);
    };
    if (auto chosen = showSearchPicker<Partner>(this, o)) {
        state_->applyPartner(*chosen, true);
        refresh();
    }
}

void DocumentEditorScreen::newPartner() {
    PartnerService* service = &state_->partners();
    auto provider = [service]() -> PartnerService& { return *service; };
    // Sales kinds open the customer dialog and every other kind makes a vendor. Both can come back
    // empty, and the document then keeps its party.
    std::optional<Partner> made = isSalesSideKind(state_->kind()) ? showQuickAddCustomerDialog(this, accent_, provider)
                                                                  : addQuickVendor(this, provider, {}, "vendor", accent_);
    if (made) {
        state_->applyPartner(*made, false);
        refresh();
    }
}

void DocumentEditorScreen::openPartnerCard() {
    // A party that is not a registered partner has no id and so no card to open. The link in the
    // name and the card button both come through here.
    if (!state_->document().partner_id) return;
    if (auto partner = editPartnerFromDocument(this, state_->partners(), *state_->document().partner_id, accent_)) {
        state_->applyPartner(*partner, false);
        refresh();
    }
}

void DocumentEditorScreen::importFromDocument() {
    Rows rows;
    try {
        rows = state_->importableDocuments();
    } catch (...) {
        showToast(this, currentErrorText(), true);
        return;
    }
    if (rows.empty()) {
        showToast(this, std::string(kNoImportableDocuments), true);
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(ui("استيراد من مستند"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget;
    list->setMinimumSize(520, 380);
    for (const Row& r : rows) {
        // Inside this class a plain tr would mean QObject's own, so the program's translation
        // function is named with its namespace.
        const std::string partner = r["partner_name"].isNull() ? tesvar::tr("بدون جهة") : r.text("partner_name");
        list->addItem(ui(documentKindTitle(r.text("kind"))) + " " + raw(r.text("doc_no")) + " — " + raw(partner) + "\n" +
                      raw(r.text("doc_date")) + " · " + raw(formatAmount(r["net_total"])));
    }
    layout->addWidget(list);
    // The dialog has no buttons: activating an entry accepts it, and closing the dialog any other
    // way imports nothing.
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return;
    // The list was filled from rows in the same order, so its current row is also the index there.
    const Row& chosen = rows[static_cast<std::size_t>(list->currentRow())];
    // A document without a party passes an empty name, not the caption shown for it in the list.
    state_->importLinesFromDocument(chosen.integer("id"), chosen["partner_name"].isNull() ? "" : chosen.text("partner_name"),
                                    chosen.text("doc_no"));
    refresh();
}

void DocumentEditorScreen::pickReturnSource(std::optional<std::int64_t> preselected) {
    const auto choice = showReturnSourcePicker(this, state_->partners().gateway(), state_->kind(),
                                               state_->document().partner_id, preselected, accent_);
    if (!choice) return;
    state_->copyLinesFromSelection(*choice);
    // The selection replaces the lines as a whole, so the grid is told to start afresh before
    // refresh() asks it to adopt changes; adopting would try to carry the selection over from
    // lines that are gone.
    grid_->hostLinesReplaced();
    refresh();
}

void DocumentEditorScreen::openReturnOfThis() {
    const TradeDocument& d = state_->document();
    if (!d.id || !hooks_.openReturn) return;
    // A purchase leads to a purchase return and any other kind to a sale return. The source must
    // already be saved, because the new return refers to it by id.
    const std::string kind = d.kind == "purchase" ? "purchase_return" : "sale_return";
    hooks_.openReturn(this, kind, *d.id, documentKindTitle(kind) + " — " + d.doc_no);
}

void DocumentEditorScreen::editCostSplit() {
    // The dialog gets the net total as it is now. A result replaces the former split as a whole,
    // and the redraw then updates the button text and blanks the single cost centre box if the
    // split is not empty.
    if (auto split = showCostCenterSplitDialog(this, state_->costCenters(), state_->costSplit(), state_->totals().net)) {
        state_->setCostSplit(*split);
        refresh();
    }
}

}  // namespace tesvar
