/*
 * Draws one reservation's page from state_ and turns the user's clicks into work that state_ hands
 * out and runWithFeedback or runActionWithToast runs. The answer comes back in a callback, and
 * where a reload() follows, its answer makes redraw() build a whole new page. pending_ goes up
 * before such work starts and down first thing in its callback, so it counts what is still out.
 * Dialogs open without blocking and delete themselves, so what follows a choice lives in their
 * callbacks.
 */
#include "hotel/screens/reservation_folio_screen.h"

#include <QShowEvent>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>

#include "access/modules/module_catalogue.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hotel/screens/booking_dialogs.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// One mutex guards both slots below, the invoice printer's as well as the CRM button's. The slots
// and the mutex are local statics, built at their first use, so the setters work however early
// they are called. The two slot functions return a bare reference, so a caller must hold the lock
// for as long as it uses it.
std::mutex& crmSlotMutex() {
    static std::mutex m;
    return m;
}
CrmFileButtonMaker& crmSlot() {
    static CrmFileButtonMaker maker;
    return maker;
}
FolioInvoicePrinter& invoicePrinterSlot() {
    static FolioInvoicePrinter printer;
    return printer;
}
// Hands out a copy, so the lock is gone before the printer runs. Called with the lock held, a
// printer that touched the slot itself would lock the same std::mutex twice, which is not allowed.
// An empty function means no printer is set, so callers test the result first.
FolioInvoicePrinter invoicePrinter() {
    std::lock_guard lock(crmSlotMutex());
    return invoicePrinterSlot();
}

QColor folioColour() { return QColor(qs(moduleColorText(AppModule::hotel))); }
// A colour the state names; none is the kit's own.
std::optional<QColor> folioTone(const std::string& colour) {
    if (colour.empty()) return std::nullopt;
    return QColor(qs(colour));
}

// Object names are made from the Arabic source text, not the translation, so a widget is found
// under the same name whatever language the page is shown in.
QString folioName(const std::string& arabic) { return QString::fromUtf8(arabic.c_str()); }

// A titled card in the hotel colour.
QFrame* folioCard(const std::string& title, QVBoxLayout*& body, QWidget* headerExtra = nullptr) {
    // The caller's `body` is overwritten with the new card's column, so rows are added after the
    // call and land in the card made last. The frame comes back without a parent and belongs to
    // nobody until the caller puts it in a layout.
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setObjectName(folioName(title));
    body = new QVBoxLayout(frame);
    body->setContentsMargins(12, 8, 12, 12);
    body->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* label = new QLabel(trq(title));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(folioColour().name()));
    head->addWidget(label);
    head->addStretch(1);
    if (headerExtra) head->addWidget(headerExtra);
    body->addLayout(head);
    return frame;
}

QWidget* detailLine(const FolioDetailRow& row) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(trq(row.label));
    setTextTone(label, Tone::muted);
    auto* value = new QLabel(qs(row.value));
    value->setObjectName(folioName(row.label));
    value->setWordWrap(true);
    QFont f = value->font();
    f.setWeight(QFont::DemiBold);
    value->setFont(f);
    h->addWidget(label);
    h->addWidget(value, 1);
    return w;
}

// The small modal frame every dialog of the page shares: a title, a form column and a button row.
struct FolioDialogFrame {
    // The dialog owns both layouts and deletes itself when it closes, so these pointers are good
    // only while it is open; nothing here is deleted by hand.
    QDialog* dialog;
    QVBoxLayout* form;
    QHBoxLayout* buttons;
};

FolioDialogFrame folioDialog(QWidget* parent, const std::string& title) {
    auto* dialog = new QDialog(parent);
    // The callers use open(), which returns at once, so no stack frame is left to own the dialog:
    // accept(), reject() and the window's close button all end in its deletion. A callback that
    // may answer later must hold a QPointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(qs(tesvar::tr(title)));
    dialog->setObjectName(folioName(title));
    dialog->setLayoutDirection(parent ? parent->layoutDirection() : Qt::RightToLeft);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    auto* heading = new QLabel(qs(tesvar::tr(title)));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    col->addWidget(heading);
    auto* form = new QVBoxLayout;
    col->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    col->addLayout(buttons);
    return {dialog, form, buttons};
}

QPushButton* folioButton(QHBoxLayout* row, const std::string& label, ButtonRole role) {
    auto* button = new QPushButton(trq(label));
    button->setObjectName(folioName(label));
    button->setAutoDefault(false);
    setButtonRole(button, role);
    row->addWidget(button);
    return button;
}

AppTextField* folioField(QVBoxLayout* form, const std::string& label, const std::string& objectName, bool numeric,
                        const std::string& text = {}) {
    auto* field = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    field->setObjectName(QString::fromLatin1(objectName.c_str()));
    field->setText(qs(text));
    // The LabeledField becomes the field's parent, and callers reach the whole row through
    // parentWidget(): the note dialog hides the department row that way, and the post dialog
    // changes the price's label.
    form->addWidget(new LabeledField(label, field, 120));
    return field;
}

// A drop-down that shows the user's choice: the kit's field reports a choice and shows what it is given back.
// Each item carries its value as item data, so currentData() is the choice; `changed` runs after each one.
using ChoiceChanged = std::shared_ptr<std::function<void()>>;
DropdownField* choiceField(const std::vector<DropdownField::Item>& items, std::optional<QVariant> value,
                           ChoiceChanged changed = {}, const std::string& hint = {}) {
    // The callback needs the field, which does not exist until the constructor returns, so it gets
    // a shared QPointer that is filled at the end. Until then a report is not shown back, and
    // after the field is destroyed the pointer is null. setValue() runs before `changed`, so a
    // handler that reads currentData() sees the new choice.
    auto holder = std::make_shared<QPointer<DropdownField>>();
    auto* field = new DropdownField(items, value, [holder, changed](std::optional<QVariant> chosen) {
        if (*holder) (*holder)->setValue(chosen);
        if (changed && *changed) (*changed)();
    }, hint);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) field->setItemData(i, items[static_cast<std::size_t>(i)].value);
    // As wide as its widest entry: a code, a room or a payer is read whole once chosen, not only the first.
    // Never narrower either: a row shown after its dialog opened (the receiving room) grows the dialog to
    // that width instead of being squeezed to the drop-down's few-letter minimum.
    field->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    field->setMinimumWidth(field->sizeHint().width());
    *holder = field;
    return field;
}
// An empty callback in a shared box. The box goes to choiceField() first and is filled afterwards,
// once the widgets the handler touches exist; until then a choice is shown but starts nothing
// else.
ChoiceChanged onChoice() { return std::make_shared<std::function<void()>>(); }
std::vector<DropdownField::Item> choiceItems(const std::vector<FolioChoice>& choices) {
    std::vector<DropdownField::Item> items;
    for (const FolioChoice& c : choices) items.push_back({qs(c.value), trq(c.label)});
    return items;
}
// The id a drop-down holds as its value; none for an entry without one.
std::optional<std::int64_t> chosenId(const DropdownField* field) {
    // An invalid variant stands for no id, which differs from id 0. An entry made with an empty
    // QVariant, such as the one for all codes, gives none, while an entry holding 7 gives 7.
    return field->currentData().isValid() ? std::optional(field->currentData().toLongLong()) : std::nullopt;
}
std::string chosenText(const DropdownField* field) { return field->currentData().toString().toStdString(); }

std::string fieldText(const QLineEdit* field) { return field->text().toStdString(); }
std::string trimmedText(const std::string& value) { return std::string(utf8::trim(value)); }

}  // namespace

// Takes effect at the next redraw, since buildDetails() reads the slot whenever it draws the guest
// card. A page already drawn keeps the button it has, and an empty maker leaves the button out
// from then on.
void setHotelCrmFileButton(CrmFileButtonMaker maker) {
    std::lock_guard lock(crmSlotMutex());
    crmSlot() = std::move(maker);
}

void setFolioInvoicePrinter(FolioInvoicePrinter printer) {
    std::lock_guard lock(crmSlotMutex());
    invoicePrinterSlot() = std::move(printer);
}

// Asks for one line of text and calls `then` from the dialog's finished signal, so it runs for the
// confirm button, the cancel button and Escape alike. The text is trimmed: " late flight " answers
// "late flight". Cancelling, or confirming with only blanks, closes the dialog and answers none,
// so callers must take none as a wish to do nothing.
QDialog* promptReason(QWidget* parent, const std::string& title, std::function<void(std::optional<std::string>)> then) {
    FolioDialogFrame d = folioDialog(parent, title);
    AppTextField* box = folioField(d.form, title, "reason", false);
    QPushButton* cancel = folioButton(d.buttons, "إلغاء", ButtonRole::secondary);
    QPushButton* ok = folioButton(d.buttons, "موافق", ButtonRole::primary);
    auto answer = std::make_shared<std::optional<std::string>>();
    QObject::connect(ok, &QPushButton::clicked, d.dialog, [dialog = d.dialog, box, answer] {
        const std::string typed(trimmedText(box->text().toStdString()));
        // Written before accept(), which emits finished at once and so reads the answer on the
        // spot.
        if (!typed.empty()) *answer = typed;
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    new DialogKeys(d.dialog, [ok] { ok->click(); }, [dialog = d.dialog] { dialog->reject(); }, box);
    QObject::connect(d.dialog, &QDialog::finished, d.dialog,
                     [answer, then = std::move(then)](int) { if (then) then(*answer); });
    d.dialog->open();
    return d.dialog;
}

// state_ is built from the members, because the parameters have been moved into them by then;
// contextFor_ and reporting_ must therefore stay declared before state_ in the class. Nothing is
// read here: the page is drawn once without data, and the first load starts in showEvent().
ReservationFolioScreen::ReservationFolioScreen(HotelContextSource contextFor, std::int64_t reservationId,
                                               QWidget* parent, std::shared_ptr<HotelGuestReporting> reporting)
    : QWidget(parent), contextFor_(std::move(contextFor)), reporting_(std::move(reporting)),
      state_(contextFor_, reservationId, reporting_),
      confirm_([](QWidget* screen, const std::string& message, const std::string& title) {
          return confirmDialog(screen, message, title);
      }) {
    setObjectName(QStringLiteral("ReservationFolioScreen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    redraw();
}

void ReservationFolioScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    shownOnce_ = true;
    reload();
}

// The base handler may refuse the close, so its verdict is read afterwards and closed() goes out
// only for a real close. With WA_DeleteOnClose the page is deleted after this event, so a listener
// still finds it alive.
void ReservationFolioScreen::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

// Runs a read and passes its result to `then` only if there is one; after a failed read no dialog
// opens. T may be an optional itself, as for the charge forms: then the outer one tells whether
// the read succeeded and the inner one whether there is a form to open. pending_ is lowered before
// `then` runs, because `then` may start work of its own and raise it again.
template <class T>
void ReservationFolioScreen::readThen(std::function<T()> read, std::function<void(T)> then) {
    ++pending_;
    runWithFeedback(this, std::move(read), {}, std::function<void(std::optional<T>)>([this, then](std::optional<T> value) {
                        --pending_;
                        if (value) then(std::move(*value));
                    }));
}

// The old page stays on screen until the answer is in, as nothing is redrawn at the start. Several
// reloads can be out at once, and only the one with the latest ticket is shown: with A started
// before B, A's answer lowers pending_ and is dropped, whichever comes first.
void ReservationFolioScreen::reload() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    ++pending_;
    runWithFeedback(this, state_.loadWork(), {},
                    std::function<void(std::optional<ReservationFolioLoad>)>([this, ticket](std::optional<ReservationFolioLoad> load) {
                        // Comes before the ticket test, or a dropped answer would leave pending_
                        // raised for good.
                        --pending_;
                        if (!state_.isLatestLoad(ticket)) return;  // a later load answers
                        state_.finishLoad(ticket, std::move(load));
                        ++loadsShown_;
                        redraw();
                    }));
}

// The callback ignores whether the action succeeded and reloads in both cases, so after a refusal
// too the page is drawn from a fresh read and not from what it showed before the click.
void ReservationFolioScreen::runFolioAction(std::function<void()> action, const std::string& successText) {
    ++pending_;
    runActionWithToast(this, std::move(action), successText, [this](bool) {
        --pending_;
        reload();
    });
}

// Remembers the dialog last opened. With reloadOnClose the page is read again on finished, which
// covers cancelling as well as saving. Callers whose own callback ends in a reload, such as the
// reason prompts, pass false; otherwise the page would be read twice.
void ReservationFolioScreen::keepDialog(QDialog* dialog, bool reloadOnClose) {
    dialog_ = dialog;
    if (reloadOnClose) connect(dialog, &QDialog::finished, this, [this](int) { reload(); });
}

// ---- drawing

void ReservationFolioScreen::redraw() {
    // Hidden at once, so the old page takes no room beside the new one, and deleted only when
    // control is back in the event loop, so that a widget whose handler is still running is not
    // destroyed beneath it.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = new QWidget(this);
    auto* col = new QVBoxLayout(page_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    column_->addWidget(page_, 1);
    // Shows the page when the function is left, by the early return for a page not loaded as well
    // as at the end, so it appears only once its children are in place.
    struct ShowAtEnd {
        QWidget* page;
        ~ShowAtEnd() { page->show(); }
    } showAtEnd{page_};

    col->addWidget(buildTitleBar());
    if (!state_.loaded()) {
        auto* busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("loading"));
        busy->setRange(0, 0);
        busy->setFixedSize(160, 8);
        busy->setTextVisible(false);
        col->addStretch(1);
        col->addWidget(busy, 0, Qt::AlignCenter);
        col->addStretch(1);
        return;
    }
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(12, 0, 12, 12);
    inner->setSpacing(8);
    inner->addWidget(buildActionBar());
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(buildDetails());
    row->addWidget(buildPanel(), 1);
    inner->addLayout(row, 1);
    col->addLayout(inner, 1);
}

QWidget* ReservationFolioScreen::buildTitleBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, folioColour());
    bar->setPalette(p);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 10, 16, 10);
    auto* title = new QLabel(qs(tesvar::tr(state_.title())));
    title->setObjectName(QStringLiteral("title"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: white;"));
    h->addWidget(title);
    if (const std::optional<std::string> status = state_.statusLabel()) {
        auto* chip = new StatusChip(*status, QColor(Qt::white));
        chip->setObjectName(QStringLiteral("status"));
        h->addWidget(chip);
    }
    h->addStretch(1);
    // Inside a tab the page is no window, and the bar then has no close button.
    if (isWindow()) {
        // Opened as a page of its own: it closes here, and its opener hears of it.
        auto* close = new QPushButton(kitIcon("x", QColor(Qt::white)), trq("إغلاق"));
        close->setObjectName(QStringLiteral("إغلاق"));
        close->setFlat(true);
        close->setStyleSheet(QStringLiteral("color: white;"));
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        h->addWidget(close);
    }
    return bar;
}

QWidget* ReservationFolioScreen::buildActionBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("actionBar"));
    auto* flow = new FlowLayout(bar, 8, 8);
    // Read once and passed on, so all buttons of this bar are judged by the same rights. state_
    // decides which buttons appear; this function gives them only their look and their click.
    const FolioRights rights = state_.rights();
    for (const FolioActionButton& b : state_.actionButtons(rights)) {
        auto* button = new QPushButton(trq(b.label));
        button->setObjectName(folioName(b.label));
        if (b.style == FolioButtonStyle::filled) setButtonRole(button, ButtonRole::primary);
        else if (b.style == FolioButtonStyle::outlined) setButtonRole(button, ButtonRole::secondary);
        else button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { trigger(action); });
        flow->addWidget(button);
    }
    return bar;
}

QWidget* ReservationFolioScreen::buildDetails() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("details"));
    scroll->setFixedWidth(330);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Points to the column of the card made last: the folioCard() calls below replace it before
    // their rows are added.
    QVBoxLayout* body = nullptr;
    col->addWidget(folioCard("الإقامة", body));
    for (const FolioDetailRow& row : state_.stayRows()) body->addWidget(detailLine(row));

    if (state_.guest && state_.guest->id) {
        auto* extra = new QWidget;
        auto* h = new QHBoxLayout(extra);
        h->setContentsMargins(0, 0, 0, 0);
        // Copied under the lock and called after it is released, since the maker is code from
        // outside and might use the slot itself. A null from it is accepted, and then the row
        // holds only the edit button.
        CrmFileButtonMaker maker;
        {
            std::lock_guard lock(crmSlotMutex());
            maker = crmSlot();
        }
        if (maker)
            if (QWidget* crm = maker(extra, "guest", *state_.guest->id)) h->addWidget(crm);
        auto* edit = new QPushButton(trq("تعديل البطاقة"));
        edit->setObjectName(QStringLiteral("تعديل البطاقة"));
        setButtonRole(edit, ButtonRole::secondary);
        // Passes state_.guest as it stands at the click, not as it was when the page was drawn.
        // The id the card answers is not looked at; the page reloads with or without one.
        connect(edit, &QPushButton::clicked, this, [this] {
            openGuestCard(this, contextFor_, state_.guest, {}, [this](std::optional<std::int64_t>) { reload(); });
        });
        h->addWidget(edit);
        col->addWidget(folioCard("النزيل", body, extra));
        for (const FolioDetailRow& row : state_.guestRows()) body->addWidget(detailLine(row));
    }

    const std::vector<FolioNoteRow> notes = state_.noteRows();
    if (!notes.empty()) {
        col->addWidget(folioCard("التنبيهات والتتبّع", body));
        for (const FolioNoteRow& note : notes) {
            auto* line = new QHBoxLayout;
            auto* icon = new QLabel;
            icon->setPixmap(kitIcon(note.icon, folioTone(note.iconColour)).pixmap(16, 16));
            auto* label = new QLabel(qs(note.text));
            label->setWordWrap(true);
            if (note.done) {
                QFont f = label->font();
                f.setStrikeOut(true);
                label->setFont(f);
                setTextTone(label, Tone::muted);
            }
            line->addWidget(icon);
            line->addWidget(label, 1);
            // A done note keeps its line, struck through and muted, but has no button, so it
            // cannot be marked a second time from here.
            if (!note.done) {
                auto* done = new QPushButton(trq("تم"));
                done->setObjectName(QStringLiteral("note-%1").arg(note.id));
                done->setFlat(true);
                connect(done, &QPushButton::clicked, this, [this, id = note.id] { runFolioAction(state_.noteDoneWork(id), {}); });
                line->addWidget(done);
            }
            body->addLayout(line);
        }
    }
    col->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* ReservationFolioScreen::buildPanel() {
    QVBoxLayout* body = nullptr;
    QFrame* panel = folioCard(kFolioAccountTitle, body);
    panel->setObjectName(QStringLiteral("FolioWindowsPanel"));
    const FolioRights rights = state_.rights();

    auto* chipsRow = new QWidget;
    auto* chips = new FlowLayout(chipsRow, 6, 6);
    for (const FolioWindowChip& chip : state_.chips()) {
        auto* button = new QPushButton(literalButtonText(qs(tesvar::tr(chip.label))));  // the payer's name as typed
        button->setObjectName(QStringLiteral("window-%1").arg(chip.win));
        button->setCheckable(true);
        button->setChecked(chip.selected);
        connect(button, &QPushButton::clicked, this, [this, win = chip.win] { selectWindow(win); });
        chips->addWidget(button);
    }
    if (state_.showNewWindow(rights)) {
        auto* add = new QPushButton(kitIcon("plus"), trq("نافذة جديدة"));
        add->setObjectName(QStringLiteral("نافذة جديدة"));
        setButtonRole(add, ButtonRole::secondary);
        connect(add, &QPushButton::clicked, this, [this] { addWindow(); });
        chips->addWidget(add);
    }
    body->addWidget(chipsRow);

    // At most one of the three rows is drawn, and the order of the tests decides which. The money
    // buttons win; a stay that is checked out gets the print button, but only with a printer set;
    // without one it falls through to the deposit refund test.
    if (state_.showMoneyButtons(rights)) {
        auto* row = new QHBoxLayout;
        struct Money {
            const char* label;
            const char* icon;
            ButtonRole role;
            std::function<void()> run;
        } buttons[] = {
            {"ترحيل", "plus", ButtonRole::primary, [this] { openPostChargeDialog(); }},
            {"قبض", "cash", ButtonRole::primary, [this] { openPaymentDialog(false); }},
            {"ردّ مبلغ", "receipt-refund", ButtonRole::secondary, [this] { openPaymentDialog(true); }},
            {"فاتورة مرحلية", "file-invoice", ButtonRole::secondary, [this] { issueInterimInvoice(); }},
            {"الدافع", "user", ButtonRole::secondary, [this] { openWindowPayerDialog(); }},
        };
        for (const Money& m : buttons) {
            auto* button = new QPushButton(kitIcon(m.icon), trq(m.label));
            button->setObjectName(folioName(m.label));
            setButtonRole(button, m.role);
            connect(button, &QPushButton::clicked, this, m.run);
            row->addWidget(button);
        }
        row->addStretch(1);
        body->addLayout(row);
    } else if (state_.checkedOut() && invoicePrinter()) {
        // After the check-out the stay's invoice is printed from its page, as at the desk's counter.
        auto* row = new QHBoxLayout;
        auto* print = new QPushButton(kitIcon("printer"), trq("طباعة الفاتورة"));
        print->setObjectName(folioName("طباعة الفاتورة"));
        setButtonRole(print, ButtonRole::primary);
        connect(print, &QPushButton::clicked, this, [this] { printStayInvoice(); });
        row->addWidget(print);
        row->addStretch(1);
        body->addLayout(row);
    } else if (state_.showDepositRefund(rights)) {
        auto* row = new QHBoxLayout;
        auto* refund = new QPushButton(kitIcon("receipt-refund"), trq("ردّ العربون"));
        refund->setObjectName(folioName("ردّ العربون"));
        setButtonRole(refund, ButtonRole::primary);
        connect(refund, &QPushButton::clicked, this, [this] { openPaymentDialog(true); });
        row->addWidget(refund);
        row->addStretch(1);
        body->addLayout(row);
    }

    // Table row r is rows[r], and both handlers below keep a copy of the list. A click thus finds
    // the lineId of the row that was drawn, even if state_ has loaded other lines since.
    const std::vector<FolioLineRow> rows = state_.lineRows();
    if (rows.empty()) {
        body->addWidget(new EmptyStateView(kFolioNoLines, "receipt"), 1);
    } else {
        // The titles, the cells array below and the tests on c share one order: 1 is the
        // description that may be struck through, 2 to 6 are the centred figures, 6 is the bold
        // total and 7 the marks, whose title is empty. A column added or moved has to change in
        // all three places, and in the count of 8.
        const char* titles[] = {"التاريخ", "البيان", "الكمية", "الصافي", "الضريبة", "البلدية", "الإجمالي", ""};
        auto* table = new QTableWidget(static_cast<int>(rows.size()), 8);
        table->setObjectName(QStringLiteral("lines"));
        QStringList headers;
        for (const char* t : titles) headers << (*t ? trq(t) : QString());
        table->setHorizontalHeaderLabels(headers);
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const FolioLineRow& line = rows[r];
            const std::string cells[] = {line.date, line.description, line.qty, line.net, line.vat, line.muni,
                                         line.total, line.marks};
            for (int c = 0; c < 8; ++c) {
                auto* item = new QTableWidgetItem(qs(cells[c]));
                if (c >= 2 && c <= 6) item->setTextAlignment(Qt::AlignCenter);
                if (c == 1 && line.struck) {
                    QFont f = item->font();
                    f.setStrikeOut(true);
                    item->setFont(f);
                }
                if (c == 6) {
                    QFont f = item->font();
                    f.setWeight(QFont::DemiBold);
                    item->setFont(f);
                    if (const std::optional<QColor> tone = folioTone(line.totalColour)) item->setForeground(*tone);
                }
                if (c == 7 && !line.markIcon.empty()) item->setIcon(kitIcon(line.markIcon, folioTone(line.markIconColour)));
                table->setItem(r, c, item);
            }
        }
        // Fits the columns to their text first; column 1 then stretches, so the description takes
        // whatever width the figures leave.
        table->resizeColumnsToContents();
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        // A tap, or Enter on the row the arrows reached, opens the line's sheet.
        connect(table, &QTableWidget::cellClicked, this, [this, rows](int r, int) { openLineActions(rows[r].lineId); });
        connect(table, &QTableWidget::activated, this,
                [this, rows](const QModelIndex& index) { openLineActions(rows[index.row()].lineId); });
        body->addWidget(table, 1);
    }

    if (const std::optional<FolioTotals> totals = state_.totals()) {
        auto* row = new QHBoxLayout;
        auto* charges = new QLabel(qs(tesvar::tr(totals->charges)));
        auto* payments = new QLabel(qs(tesvar::tr(totals->payments)));
        payments->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(qs(totals->paymentsColour)).name()));
        auto* balance = new QLabel(qs(tesvar::tr(totals->balance)));
        balance->setObjectName(QStringLiteral("balance"));
        QFont f = balance->font();
        f.setBold(true);
        balance->setFont(f);
        if (const std::optional<QColor> tone = folioTone(totals->balanceColour()))
            balance->setStyleSheet(QStringLiteral("color: %1;").arg(tone->name()));
        row->addWidget(charges);
        row->addSpacing(16);
        row->addWidget(payments);
        row->addSpacing(16);
        row->addWidget(balance);
        row->addStretch(1);
        body->addLayout(row);
    }
    return panel;
}

// ---- the action bar

void ReservationFolioScreen::trigger(FolioAction action) {
    // Without a reservation in state_ a click does nothing. Check-in, undoing it and reinstating
    // start their work straight away, without a question; the other actions open something or ask
    // first.
    if (!state_.reservation) return;
    switch (action) {
        case FolioAction::checkIn: return checkIn();
        case FolioAction::edit: return editReservation();
        case FolioAction::cancel: return cancelReservation();
        case FolioAction::departure: return departure();
        case FolioAction::moveRoom: return moveRoom();
        case FolioAction::changeDeparture: return changeDeparture();
        case FolioAction::undoCheckIn: return runFolioAction(state_.undoCheckInWork(), "أُلغي التسكين");
        case FolioAction::reinstate: return runFolioAction(state_.reinstateWork(), "أُعيد الحجز");
        case FolioAction::companion: return addCompanion();
        case FolioAction::note: return openNoteDialog();
        case FolioAction::routing: return openRoutingDialog();
        case FolioAction::fixedCharges: return openFixedChargesDialog();
        case FolioAction::record: return openRecord();
    }
}

void ReservationFolioScreen::checkIn() {
    ++pending_;
    runWithFeedback(this, state_.checkInWork(), {},
                    std::function<void(std::optional<std::vector<std::string>>)>([this](std::optional<std::vector<std::string>> alerts) {
        --pending_;
        // No value means the check-in failed, and then no toast comes from here. An empty list is
        // still a success, so the alerts' toast is optional while the confirming one is not.
        if (alerts) {
            if (const std::optional<std::string> joined = ReservationFolioState::checkInAlertsText(*alerts)) showToast(this, *joined);
            showToast(this, tesvar::tr("تم التسكين"));
        }
        reload();
    }));
}

void ReservationFolioScreen::editReservation() {
    showReservationEditor(this, contextFor_, false, state_.reservation, std::nullopt,
                          [this](std::optional<std::int64_t>) { reload(); });
}

void ReservationFolioScreen::cancelReservation() {
    // Two steps: the reason first, then the cancellation. A prompt that was cancelled or left
    // blank answers none, and the booking stays as it is, with no reload. The work answers a
    // balance, from which cancelBalanceWarning() makes the warning, if it finds one to give. The
    // prompt is kept without a reload on close, because the inner callback does it once the
    // cancellation has answered.
    keepDialog(promptReason(this, "سبب الإلغاء", [this](std::optional<std::string> reason) {
                   if (!reason) return;
                   ++pending_;
                   runWithFeedback(this, state_.cancelWork(*reason), {}, std::function<void(std::optional<double>)>([this](std::optional<double> balance) {
                       --pending_;
                       if (balance) {
                           showToast(this, tesvar::tr("أُلغي الحجز"));
                           // Money still held for the guest is not lost from sight with the booking.
                           if (const std::optional<std::string> warning = cancelBalanceWarning(*balance))
                               showToast(this, tesvar::tr(*warning), true);
                       }
                       reload();
                   }));
               }),
               false);
}

void ReservationFolioScreen::departure() {
    // Fixed before the read: the question and the check-out then speak of the same kind of
    // departure, even if a reload changes state_ while the read is out or the question is open.
    const bool early = state_.earlyDeparture();
    // Read, ask, write, in that order, because the question is worded from what was read just now.
    // Answering no ends it here without a reload.
    readThen<FolioDepartureRead>(state_.departureReadWork(), [this, early](FolioDepartureRead read) {
        if (!confirm_(this, state_.departureQuestion(early, read), tesvar::tr(state_.departureTitle()))) return;
        ++pending_;
        runWithFeedback(this, state_.checkOutWork(early), {}, std::function<void(std::optional<CheckOutResult>)>([this](std::optional<CheckOutResult> result) {
            --pending_;
            // A result means the check-out went through. The e-invoice warnings come with that
            // success and do not undo it, so each is shown as a toast of its own after the
            // confirming one.
            if (result) {
                showToast(this, tesvar::tr(checkOutToast(*result)));
                for (const std::string& warning : result->einvoiceWarnings) showToast(this, warning, true);
            }
            reload();
        }));
    });
}

void ReservationFolioScreen::moveRoom() {
    // The candidates are read afresh for each opening of the dialog. With no candidates it still
    // opens, but the move button stays disabled.
    readThen<std::vector<MoveCandidate>>(state_.moveCandidatesWork(), [this](std::vector<MoveCandidate> candidates) {
        FolioDialogFrame d = folioDialog(this, state_.moveTitle());
        auto chosen = std::make_shared<std::optional<std::int64_t>>();
        std::vector<DropdownField::Item> items;
        for (const MoveCandidate& c : candidates) items.push_back({QVariant::fromValue(c.roomId), qs(tesvar::tr(c.label))});
        QPushButton* move = nullptr;
        ChoiceChanged roomChosen = onChoice();
        auto* rooms = choiceField(items, std::nullopt, roomChosen, "إلى غرفة");
        rooms->setObjectName(QStringLiteral("room"));
        d.form->addWidget(new LabeledField("إلى غرفة", rooms, 120));
        AppTextField* reason = folioField(d.form, "السبب", "reason", false);
        auto* rateNote = kitLabel(LabelRole::mutedText, qs(tesvar::tr(state_.moveRateNote())));
        rateNote->setObjectName(QStringLiteral("rateNote"));
        d.form->addWidget(rateNote);
        QPushButton* cancel = folioButton(d.buttons, "إلغاء", ButtonRole::secondary);
        move = folioButton(d.buttons, "نقل", ButtonRole::primary);
        move->setEnabled(false);
        *roomChosen = [rooms, move, chosen] {
            *chosen = chosenId(rooms);
            move->setEnabled(chosen->has_value());
        };
        connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
        connect(move, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, chosen, reason] {
            if (!*chosen) return;
            ++pending_;
            // Run over the dialog, which stays open after a refusal so that another room can be
            // tried. The user may close it while the work is out, so the callback tests a
            // QPointer; pending_ is lowered whether the dialog still exists or not.
            runActionWithToast(dialog, state_.moveRoomWork(**chosen, fieldText(reason)), "تم النقل", [this, dialog = QPointer<QDialog>(dialog)](bool ok) {
                --pending_;
                if (ok && dialog) dialog->accept();
            });
        });
        new DialogKeys(d.dialog, [move] { if (move->isEnabled()) move->click(); }, [dialog = d.dialog] { dialog->reject(); }, rooms);
        keepDialog(d.dialog, true);
        d.dialog->open();
    });
}

void ReservationFolioScreen::changeDeparture() {
    const std::optional<QString> day = pickDateTextFrom(this, qs(state_.departurePickerDay()), qs(state_.businessDate));
    if (!day) return;
    runFolioAction(state_.changeDepartureWork(day->toStdString()), "عُدّلت المغادرة");
}

void ReservationFolioScreen::addCompanion() {
    // Two steps: the guest card answers with a guest's id, and only then is that guest added to
    // the stay. Without an id nothing is added.
    openGuestCard(this, contextFor_, std::nullopt, {}, [this](std::optional<std::int64_t> guestId) {
        if (!guestId) return;
        runFolioAction(state_.companionWork(*guestId), {});
    });
}

void ReservationFolioScreen::printStayInvoice() {
    readThen<Rows>(state_.stayInvoicesWork(), [this](Rows invoices) {
        // Fetched again, since the slot may have changed after the button was drawn; calling an
        // empty std::function would throw.
        const FolioInvoicePrinter print = invoicePrinter();
        if (!print) return;
        if (invoices.empty()) {
            showToast(this, tesvar::tr("لا فاتورة لهذا الحجز"), true);
            return;
        }
        if (invoices.size() == 1) {
            print(this, invoices.front().integer("id"));
            return;
        }
        // A stay billed to several windows has an invoice for each: the user picks the one to print.
        FolioDialogFrame d = folioDialog(this, "طباعة الفاتورة");
        for (const Row& invoice : invoices) {
            auto* button = new QPushButton(kitIcon("printer"), qs(ReservationFolioState::invoiceChoiceLabel(invoice)));
            button->setObjectName(qs("invoice-" + invoice.text("id")));
            const std::int64_t id = invoice.integer("id");
            connect(button, &QPushButton::clicked, d.dialog, [dialog = d.dialog, print, id, this] {
                // Closes the choice before printing, so the modal dialog is not left over the
                // screen that the printer gets as its parent. Its deletion waits for the event
                // loop, so this handler and the values it copied last until it returns.
                dialog->accept();
                print(this, id);
            });
            d.form->addWidget(button);
        }
        QPushButton* close = folioButton(d.buttons, "إغلاق", ButtonRole::secondary);
        connect(close, &QPushButton::clicked, d.dialog, &QDialog::reject);
        dialog_ = d.dialog;
        d.dialog->open();
    });
}

void ReservationFolioScreen::openRecord() {
    readThen<FolioRecord>(state_.recordWork(), [this](FolioRecord record) {
        FolioDialogFrame d = folioDialog(this, record.title);
        d.dialog->setObjectName(QStringLiteral("record"));
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        for (const std::string& line : record.invoiceLines) col->addWidget(new QLabel(qs(tesvar::tr(line))));
        if (!record.invoiceLines.empty()) {
            auto* rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            col->addWidget(rule);
        }
        for (const std::string& line : record.changeLines) {
            auto* label = new QLabel(qs(tesvar::tr(line)));
            label->setWordWrap(true);
            col->addWidget(label);
        }
        col->addStretch(1);
        scroll->setWidget(content);
        scroll->setMinimumSize(460, 280);
        d.form->addWidget(scroll);
        QPushButton* close = folioButton(d.buttons, "إغلاق", ButtonRole::secondary);
        connect(close, &QPushButton::clicked, d.dialog, &QDialog::accept);
        new DialogKeys(d.dialog, [dialog = d.dialog] { dialog->accept(); }, [dialog = d.dialog] { dialog->reject(); });
        keepDialog(d.dialog, false);
        d.dialog->open();
    });
}

void ReservationFolioScreen::openNoteDialog() {
    FolioDialogFrame d = folioDialog(this, "تنبيه أو تتبّع");
    const NoteForm fresh;
    ChoiceChanged kindChosen = onChoice();
    auto* kind = choiceField(choiceItems(NoteForm::kinds()), QVariant(qs(fresh.kind)), kindChosen);
    kind->setObjectName(QStringLiteral("kind"));
    d.form->addWidget(new LabeledField("النوع", kind, 120));
    auto* showOn = choiceField(choiceItems(NoteForm::showOnChoices()), QVariant(qs(fresh.showOn)));
    showOn->setObjectName(QStringLiteral("showOn"));
    auto* showOnRow = new LabeledField("يظهر", showOn, 120);
    d.form->addWidget(showOnRow);
    AppTextField* dept = folioField(d.form, "القسم", "department", false);
    QWidget* deptRow = dept->parentWidget();
    // Set by hand, as the handler below runs only after a choice and the starting kind must have
    // its row right too.
    deptRow->setVisible(NoteForm::asksDepartment(fresh.kind));
    AppTextField* body = folioField(d.form, "النص", "body", false);
    *kindChosen = [kind, showOnRow, deptRow] {
        const std::string k = chosenText(kind);
        showOnRow->setVisible(NoteForm::asksShowOn(k));
        deptRow->setVisible(NoteForm::asksDepartment(k));
    };
    QPushButton* cancel = folioButton(d.buttons, "إلغاء", ButtonRole::secondary);
    QPushButton* save = folioButton(d.buttons, "حفظ", ButtonRole::primary);
    connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, kind, showOn, dept, body] {
        // Built from the fields at each click, so a second try after a refusal takes the corrected
        // text. All four fields are read, hidden rows included, so noteWork() gets what those hold
        // as well.
        NoteForm note;
        note.kind = chosenText(kind);
        note.showOn = chosenText(showOn);
        note.department = fieldText(dept);
        note.body = fieldText(body);
        ++pending_;
        runActionWithToast(dialog, state_.noteWork(note), {},
                           [this, dialog = QPointer<QDialog>(dialog)](bool ok) {
                               --pending_;
                               if (ok && dialog) dialog->accept();
                           });
    });
    new DialogKeys(d.dialog, [save] { save->click(); }, [dialog = d.dialog] { dialog->reject(); }, body);
    keepDialog(d.dialog, true);
    d.dialog->open();
}

void ReservationFolioScreen::openRoutingDialog() {
    readThen<RoutingForm>(state_.routingWork(), [this](RoutingForm opened) {
        // Shared, because the delete and add handlers outlive this callback and all work on the
        // same list of rules.
        auto form = std::make_shared<RoutingForm>(std::move(opened));
        FolioDialogFrame d = folioDialog(this, "التوجيه");
        auto* rulesBox = new QWidget;
        auto* rulesCol = new QVBoxLayout(rulesBox);
        rulesCol->setContentsMargins(0, 0, 0, 0);
        d.form->addWidget(rulesBox);
        auto drawRules = std::make_shared<std::function<void()>>();
        *drawRules = [this, form, rulesBox, rulesCol, drawRules] {
            // takeAt() only takes the item out of the layout; the widget and the item are removed
            // separately. The widget goes through deleteLater(), because this may run from the
            // click of a delete button that sits in one of these very rows.
            while (QLayoutItem* item = rulesCol->takeAt(0)) {
                if (item->widget()) item->widget()->deleteLater();
                delete item;
            }
            const std::vector<std::string> lines = form->ruleLines();
            for (std::size_t i = 0; i < lines.size(); ++i) {
                auto* row = new QWidget;
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(new QLabel(qs(tesvar::tr(lines[i]))), 1);
                auto* del = new QPushButton(kitIcon("trash"), QString());
                del->setObjectName(QStringLiteral("delete-%1").arg(i));
                del->setToolTip(trq("حذف"));
                // The rule's id is fixed now, not its position. Positions shift: with three rules,
                // deleting number 0 turns number 1 into number 0. rules[i] must belong to
                // lines[i], so ruleLines() has to give one line for each rule in the same order.
                const std::int64_t ruleId = form->rules[i].integer("id");
                connect(del, &QPushButton::clicked, rulesBox, [this, rulesBox, form, ruleId, drawRules] {
                    // At once, without a question; a failure is shown, never thrown through the event loop.
                    try {
                        // Runs in the click itself, not through the runner, so pending_ is not
                        // touched. The list it returns replaces the old one; after an exception
                        // the old list stays as drawn.
                        form->rules = state_.deleteRoutingRule(ruleId);
                    } catch (const std::exception& e) {
                        showToast(rulesBox, e.what(), true);
                        return;
                    }
                    (*drawRules)();
                });
                h->addWidget(del);
                rulesCol->addWidget(row);
            }
        };
        (*drawRules)();
        auto* rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        d.form->addWidget(rule);

        // The first entry holds an invalid variant: chosenId() reads it as none, and the rule is
        // then requested without a code, which the entry calls all codes.
        std::vector<DropdownField::Item> codeItems{{QVariant(), trq("كل الأكواد")}};
        for (const TransactionCode& c : form->codes) codeItems.push_back({QVariant::fromValue(c.id.value_or(0)), qs(c.name)});
        // The optional is filled with an empty variant, so the entry for all codes is the starting
        // choice; the receiver below gets std::nullopt, which means that nothing is chosen yet.
        auto* code = choiceField(codeItems, QVariant());
        code->setObjectName(QStringLiteral("code"));
        d.form->addWidget(new LabeledField("الكود", code, 120));
        ChoiceChanged targetChosen = onChoice();
        auto* target = choiceField(choiceItems(RoutingForm::targets()), QVariant(qs(RoutingForm::targets().front().value)),
                                   targetChosen);
        target->setObjectName(QStringLiteral("target"));
        d.form->addWidget(new LabeledField("الوجهة", target, 120));
        std::vector<DropdownField::Item> windowItems;
        for (int w = 1; w <= 4; ++w) windowItems.push_back({QVariant(w), QString::number(w)});
        auto* window = choiceField(windowItems, QVariant(static_cast<int>(form->window)));
        window->setObjectName(QStringLiteral("window"));
        auto* windowRow = new LabeledField("النافذة", window, 120);
        d.form->addWidget(windowRow);
        std::vector<DropdownField::Item> stayItems;
        for (const Reservation& s : form->candidates)
            stayItems.push_back({QVariant::fromValue(s.id.value_or(0)), qs(RoutingForm::candidateLabel(s))});
        auto* receiver = choiceField(stayItems, std::nullopt, {}, "الغرفة المستقبلة");
        receiver->setObjectName(QStringLiteral("receiver"));
        auto* receiverRow = new LabeledField("الغرفة المستقبلة", receiver, 120);
        // The window row and this one take turns, but only from the first choice of a target on,
        // so the start is set by hand: window shown, receiver hidden.
        receiverRow->setVisible(false);
        d.form->addWidget(receiverRow);
        *targetChosen = [target, windowRow, receiverRow] {
            const bool room = RoutingForm::isRoomTarget(chosenText(target));
            windowRow->setVisible(!room);
            receiverRow->setVisible(room);
        };

        QPushButton* close = folioButton(d.buttons, "إغلاق", ButtonRole::secondary);
        QPushButton* add = folioButton(d.buttons, "إضافة قاعدة", ButtonRole::primary);
        connect(close, &QPushButton::clicked, d.dialog, &QDialog::accept);
        connect(add, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, form, code, target, window, receiver, drawRules] {
            // Takes all four choices, whichever row is hidden, and leaves it to request() to
            // combine them with the form. A receiver not yet picked goes in as none.
            const RoutingForm request = form->request(chosenId(code), chosenText(target), chosenId(window), chosenId(receiver));
            ++pending_;
            // Carries the result from the work to the callback: the work writes the new list here,
            // and only after a success is it copied to form->rules. A refused rule thus leaves the
            // list as drawn.
            auto rules = std::make_shared<Rows>();
            runActionWithToast(dialog, [work = state_.addRoutingRuleWork(request), rules] { *rules = work(); }, "أُضيفت القاعدة", [this, form, rules, drawRules, dialog = QPointer<QDialog>(dialog)](bool ok) {
                --pending_;
                // drawRules works on a layout inside the dialog, so it must not run once the
                // dialog is gone. The dialog stays open after a success, ready for the next rule.
                if (!ok || !dialog) return;
                form->rules = *rules;
                (*drawRules)();
            });
        });
        new DialogKeys(d.dialog, [add] { add->click(); }, [dialog = d.dialog] { dialog->reject(); }, code);
        keepDialog(d.dialog, true);
        d.dialog->open();
    });
}

void ReservationFolioScreen::openFixedChargesDialog() {
    readThen<std::optional<FixedChargeForm>>(state_.fixedChargesWork(), [this](std::optional<FixedChargeForm> opened) {
        if (!opened) return;
        auto form = std::make_shared<FixedChargeForm>(std::move(*opened));
        FolioDialogFrame d = folioDialog(this, "الرسوم الثابتة");
        auto* listBox = new QWidget;
        auto* listCol = new QVBoxLayout(listBox);
        listCol->setContentsMargins(0, 0, 0, 0);
        d.form->addWidget(listBox);
        // Works as drawRules does in the routing dialog: clears the column, draws one row for each
        // charge, and is called again after a change.
        auto drawList = std::make_shared<std::function<void()>>();
        *drawList = [this, form, listBox, listCol, drawList] {
            while (QLayoutItem* item = listCol->takeAt(0)) {
                if (item->widget()) item->widget()->deleteLater();
                delete item;
            }
            const std::vector<std::string> lines = form->chargeLines();
            for (std::size_t i = 0; i < lines.size(); ++i) {
                auto* row = new QWidget;
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(new QLabel(qs(tesvar::tr(lines[i]))), 1);
                auto* del = new QPushButton(kitIcon("trash"), QString());
                del->setObjectName(QStringLiteral("delete-%1").arg(i));
                del->setToolTip(trq("حذف"));
                const std::int64_t chargeId = form->charges[i].integer("id");
                connect(del, &QPushButton::clicked, listBox, [this, listBox, form, chargeId, drawList] {
                    try {
                        form->charges = state_.deleteFixedCharge(chargeId);
                    } catch (const std::exception& e) {
                        showToast(listBox, e.what(), true);
                        return;
                    }
                    (*drawList)();
                });
                h->addWidget(del);
                listCol->addWidget(row);
            }
        };
        (*drawList)();
        auto* rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        d.form->addWidget(rule);
        std::vector<DropdownField::Item> codeItems;
        // The entries hold positions in form->codes, not ids as in the routing dialog, and
        // request() gets the position back. The list must therefore not change while the dialog is
        // open: the third code is entry 2 and must stay codes[2].
        for (std::size_t i = 0; i < form->codes.size(); ++i)
            codeItems.push_back({QVariant(static_cast<int>(i)), qs(form->codes[i].name)});
        auto* code = choiceField(codeItems, QVariant(0));
        code->setObjectName(QStringLiteral("code"));
        d.form->addWidget(new LabeledField("الكود", code, 120));
        AppTextField* amount = folioField(d.form, "المبلغ", "amount", true);
        auto* frequency = choiceField(choiceItems(FixedChargeForm::frequencies()), QVariant(qs(form->frequency)));
        frequency->setObjectName(QStringLiteral("frequency"));
        d.form->addWidget(new LabeledField("الدورية", frequency, 120));
        // The two dates go into the shared form as they are picked, while the code, amount and
        // frequency are read from the widgets only at the click. request() is called on that form,
        // so it finds the latest dates there.
        auto* from = new DatePickButton("من", qs(form->from), [form](QString day) { form->from = day.toStdString(); });
        auto* to = new DatePickButton("إلى", qs(form->to), [form](QString day) { form->to = day.toStdString(); });
        d.form->addWidget(from);
        d.form->addWidget(to);
        QPushButton* close = folioButton(d.buttons, "إغلاق", ButtonRole::secondary);
        QPushButton* add = folioButton(d.buttons, "إضافة", ButtonRole::primary);
        connect(close, &QPushButton::clicked, d.dialog, &QDialog::accept);
        connect(add, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, form, code, amount, frequency, drawList] {
            const FixedChargeForm request = form->request(code->currentData().toInt(), fieldText(amount), chosenText(frequency));
            ++pending_;
            auto charges = std::make_shared<Rows>();
            runActionWithToast(dialog, [work = state_.addFixedChargeWork(request), charges] { *charges = work(); }, {}, [this, form, charges, amount, drawList, dialog = QPointer<QDialog>(dialog)](bool ok) {
                --pending_;
                if (!ok || !dialog) return;
                form->charges = *charges;
                // Emptied only after a success, so a refused amount stays there to be corrected;
                // code, frequency and dates keep their values for the next charge.
                amount->clear();
                (*drawList)();
            });
        });
        new DialogKeys(d.dialog, [add] { add->click(); }, [dialog = d.dialog] { dialog->reject(); }, amount);
        keepDialog(d.dialog, false);
        d.dialog->open();
    });
}

// ---- the windows panel

void ReservationFolioScreen::selectWindow(std::int64_t win) {
    // Set before reload(), so the load is prepared, and the new page drawn, with this window.
    state_.selectedWindow = win;
    reload();
}

void ReservationFolioScreen::addWindow() {
    // The number is given by the save: another desk may add a window to the stay meanwhile, and a desk cut
    // off numbers its windows apart. The window made is the one selected.
    auto made = std::make_shared<std::int64_t>(state_.newWindowNumber());
    ++pending_;
    // `made` starts as the number expected and is overwritten by the one the save gives. If 3 was
    // expected but another desk took it and the save gives 4, window 4 is selected.
    runActionWithToast(
        this, [work = state_.addWindowWork(), made] { *made = work(); }, {},
        [this, made](bool) {
            --pending_;
            state_.selectedWindow = *made;
            reload();
        });
}

void ReservationFolioScreen::openPostChargeDialog() {
    readThen<std::optional<PostChargeForm>>(state_.postChargeFormWork(), [this](std::optional<PostChargeForm> opened) {
        if (!opened) return;
        auto form = std::make_shared<PostChargeForm>(std::move(*opened));
        FolioDialogFrame d = folioDialog(this, "ترحيل على الحساب");
        std::vector<DropdownField::Item> items;
        for (std::size_t i = 0; i < form->codes.size(); ++i)
            items.push_back({QVariant(static_cast<int>(i)), qs(form->codeLabel(i))});
        ChoiceChanged codeChosen = onChoice();
        auto* code = choiceField(items, QVariant(static_cast<int>(form->chosen)), codeChosen);
        code->setObjectName(QStringLiteral("code"));
        d.form->addWidget(new LabeledField("كود العملية", code, 140));
        AppTextField* price = folioField(d.form, form->priceLabel(), "price", true, form->priceText);
        // Null if the field's parent is not a LabeledField; the handler below then leaves the
        // label as it is.
        auto* priceRow = qobject_cast<LabeledField*>(price->parentWidget());
        AppTextField* qty = folioField(d.form, "الكمية", "qty", true, form->qtyText);
        AppTextField* description = folioField(d.form, "البيان (اختياري)", "description", false);
        // The kit's check box reports the flip; the box is given it back to show.
        auto holder = std::make_shared<QPointer<LabeledCheckbox>>();
        auto* onWindow = new LabeledCheckbox(true, form->checkboxLabel(), [holder](bool value) {
            if (*holder) (*holder)->setValue(value);
        });
        *holder = onWindow;
        onWindow->setObjectName(QStringLiteral("onWindow"));
        d.form->addWidget(onWindow);
        *codeChosen = [form, code, price, priceRow] {
            // A code with a price replaces what was typed; one without keeps it.
            form->priceText = fieldText(price);
            // Data that is not a number counts as 0, and std::max keeps a negative one from
            // turning into a huge index in the cast to size_t: -1 becomes 0, the first code.
            form->choose(static_cast<std::size_t>(std::max(0, code->currentData().toInt())));
            // Comes after choose(), which may have replaced the text; with the two steps the other
            // way round the field would still show the old price.
            price->setText(qs(form->priceText));
            if (priceRow) priceRow->label()->setText(trq(form->priceLabel()));
        };
        QPushButton* cancel = folioButton(d.buttons, "إلغاء", ButtonRole::secondary);
        QPushButton* post = folioButton(d.buttons, "ترحيل", ButtonRole::primary);
        connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
        connect(post, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, form, price, qty, description, onWindow] {
            const PostChargeForm request = form->request(fieldText(price), fieldText(qty), fieldText(description), onWindow->value());
            ++pending_;
            runActionWithToast(dialog, state_.postChargeWork(request), "تم الترحيل", [this, dialog = QPointer<QDialog>(dialog)](bool ok) {
                                   --pending_;
                                   if (ok && dialog) dialog->accept();
                               });
        });
        new DialogKeys(d.dialog, [post] { post->click(); }, [dialog = d.dialog] { dialog->reject(); }, price);
        keepDialog(d.dialog, true);
        d.dialog->open();
    });
}

void ReservationFolioScreen::openPaymentDialog(bool refund) {
    // Serves payments and refunds alike: the form taken from state_ carries the difference into
    // the title, the button, the amount and the toast. Without a form no dialog opens.
    const std::optional<PaymentForm> opened = state_.paymentForm(refund);
    if (!opened) return;
    const PaymentForm form = *opened;
    FolioDialogFrame d = folioDialog(this, form.title());
    AppTextField* amount = folioField(d.form, "المبلغ", "amount", true, form.amountText);
    const ChoiceChanged methodChanged = onChoice();
    auto* method = choiceField(choiceItems(PaymentForm::methods()), QVariant(qs(form.method)), methodChanged);
    method->setObjectName(QStringLiteral("method"));
    d.form->addWidget(new LabeledField("الطريقة", method, 120));
    // What the guest hands over, for cash taken only: the change shows as it is typed.
    auto* tendered = new AppTextField(AppTextFieldOptions{.numeric = true});
    tendered->setObjectName(QStringLiteral("tendered"));
    auto* tenderedRow = new LabeledField("المستلم من النزيل", tendered, 120);
    d.form->addWidget(tenderedRow);
    QLabel* change = kitLabel(LabelRole::mutedText, QString());
    change->setObjectName(QStringLiteral("change"));
    d.form->addWidget(change);
    AppTextField* reference = folioField(d.form, "المرجع", "reference", false);
    // Works out the change line from scratch out of the fields. It runs after a new method, after
    // typing in either amount, and once by hand so that the dialog opens in the right state. The
    // reference is left empty here; the request made at the click reads it.
    const auto showTender = [form, amount, method, tendered, tenderedRow, change] {
        const PaymentForm typed = form.request(fieldText(amount), chosenText(method), "", fieldText(tendered));
        tenderedRow->setVisible(typed.takesTender());
        const std::optional<std::string> refusal = typed.tenderRefusal();
        // A refusal goes before the change, so the line never shows both. A refusal is red, the
        // change has the normal colour, and with neither the line is emptied and hidden.
        const std::optional<std::string> due = refusal ? refusal : typed.changeText();
        change->setText(due ? qs(tesvar::tr(*due)) : QString());
        change->setVisible(due.has_value());
        change->setStyleSheet(refusal ? QStringLiteral("color: #D32F2F;") : QString());
    };
    *methodChanged = showTender;
    connect(amount, &QLineEdit::textChanged, d.dialog, showTender);
    connect(tendered, &QLineEdit::textChanged, d.dialog, showTender);
    showTender();
    QPushButton* cancel = folioButton(d.buttons, "إلغاء", ButtonRole::secondary);
    QPushButton* ok = folioButton(d.buttons, form.buttonLabel(), ButtonRole::primary);
    connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, form, amount, method, reference, tendered] {
        const PaymentForm request =
            form.request(fieldText(amount), chosenText(method), fieldText(reference), fieldText(tendered));
        ++pending_;
        runActionWithToast(dialog, state_.paymentWork(request), request.successText(), [this, dialog = QPointer<QDialog>(dialog)](bool ok) {
                               --pending_;
                               if (ok && dialog) dialog->accept();
                           });
    });
    new DialogKeys(d.dialog, [ok] { ok->click(); }, [dialog = d.dialog] { dialog->reject(); }, amount);
    keepDialog(d.dialog, true);
    d.dialog->open();
}

void ReservationFolioScreen::issueInterimInvoice() {
    // Needs a selected window. The invoice is issued without a question, so the click itself is
    // the decision.
    if (!state_.selected()) return;
    runFolioAction(state_.interimInvoiceWork(), "صدرت الفاتورة");
}

void ReservationFolioScreen::openWindowPayerDialog() {
    std::optional<PayerForm> opened = state_.payerForm();
    if (!opened) return;
    // The form comes from state_ and the companies from this read; the dialog needs both. The form
    // is moved into the callback, which is mutable because it fills in the companies.
    readThen<Rows>(state_.payerCompaniesWork(), [this, form = std::move(*opened)](Rows companies) mutable {
        form.companies = std::move(companies);
        FolioDialogFrame d = folioDialog(this, form.title());
        std::vector<DropdownField::Item> items;
        // A choice without a partner id gets an empty variant, which chosenId() reads as none at
        // the save. Labels marked for it are translated; the others are shown as they are.
        for (const PayerForm::Choice& c : form.choices())
            items.push_back({c.partnerId ? QVariant::fromValue(*c.partnerId) : QVariant(), c.translate ? trq(c.label) : qs(c.label)});
        auto* payer = choiceField(items, form.chosen ? QVariant::fromValue(*form.chosen) : QVariant());
        payer->setObjectName(QStringLiteral("payer"));
        payer->setMaximumWidth(320);
        d.form->addWidget(new LabeledField("الدافع", payer, 120));
        QPushButton* cancel = folioButton(d.buttons, "إلغاء", ButtonRole::secondary);
        QPushButton* save = folioButton(d.buttons, "حفظ", ButtonRole::primary);
        connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
        connect(save, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, form, payer] {
            ++pending_;
            // The window's id comes from the form, so the payer goes to the window the dialog was
            // opened for, whatever is selected by then.
            runActionWithToast(dialog, state_.setPayerWork(form.windowId, chosenId(payer)), {}, [this, dialog = QPointer<QDialog>(dialog)](bool ok) {
                --pending_;
                if (ok && dialog) dialog->accept();
            });
        });
        new DialogKeys(d.dialog, [save] { save->click(); }, [dialog = d.dialog] { dialog->reject(); }, payer);
        keepDialog(d.dialog, true);
        d.dialog->open();
    });
}

void ReservationFolioScreen::openLineActions(std::int64_t lineId) {
    // Points into state_, whose lines a reload can replace, so it is used only until this function
    // returns; the handlers keep the lineId and a copy of their entry. An unknown id, or a line
    // whose sheet does not open, ends here.
    const FolioLine* line = state_.line(lineId);
    if (!line || !ReservationFolioState::lineSheetOpens(*line)) return;
    const std::vector<FolioSheetEntry> entries = state_.lineSheet(*line, state_.rights());
    FolioDialogFrame d = folioDialog(this, line->description);
    d.dialog->setObjectName(QStringLiteral("lineSheet"));
    auto* heading = new QLabel(qs(state_.lineSheetHeading(*line)));
    setTextTone(heading, Tone::muted);
    d.form->addWidget(heading);
    QPushButton* first = nullptr;
    for (const FolioSheetEntry& entry : entries) {
        auto* button = new QPushButton(qs(tesvar::tr(entry.label)));
        button->setObjectName(folioName(entry.label));
        button->setAutoDefault(false);
        setButtonRole(button, ButtonRole::secondary);
        connect(button, &QPushButton::clicked, d.dialog, [this, dialog = d.dialog, entry, lineId] {
            // The sheet closes first, as correctLine() opens a prompt of its own. An entry either
            // corrects the line or moves it to entry.window.
            dialog->accept();
            if (entry.correct) correctLine(lineId);
            else runFolioAction(state_.moveLineWork(lineId, entry.window), {});
        });
        d.form->addWidget(button);
        if (!first) first = button;
    }
    QPushButton* close = folioButton(d.buttons, "إغلاق", ButtonRole::secondary);
    connect(close, &QPushButton::clicked, d.dialog, &QDialog::reject);
    // Enter presses the entry the focus is on; the first entry has it when the sheet opens.
    new DialogKeys(d.dialog, [dialog = d.dialog] {
        if (auto* button = qobject_cast<QPushButton*>(dialog->focusWidget())) button->click();
    }, [dialog = d.dialog] { dialog->reject(); }, first ? static_cast<QWidget*>(first) : close);
    keepDialog(d.dialog, false);
    const QRect area = window()->geometry();
    // The size must be settled before it is used for the position: centred on the window and
    // standing on its lower edge. For a window at 0,0 of 1280 by 720 and a sheet of 400 by 200,
    // center().x() is 639 and bottom() is 719, so the sheet goes to 439,519.
    d.dialog->adjustSize();
    d.dialog->move(area.center().x() - d.dialog->width() / 2, area.bottom() - d.dialog->height());
    d.dialog->open();
}

void ReservationFolioScreen::correctLine(std::int64_t lineId) {
    // Without a reason nothing is corrected. With one, runFolioAction() reloads the page, so the
    // prompt is kept without a reload of its own.
    keepDialog(promptReason(this, "سبب التصحيح", [this, lineId](std::optional<std::string> reason) {
                   if (!reason) return;
                   runFolioAction(state_.correctLineWork(lineId, *reason), "صُحِّح السطر");
               }),
               false);
}

// ---- the opener

ReservationFolioScreen* openReservationFolio(QWidget* from, HotelContextSource contextFor, std::int64_t reservationId,
                                             std::function<void()> onClosed) {
    // The page becomes a child of the caller's window, or stands alone without a caller. It
    // deletes itself on close, or goes earlier with its parent, so the returned pointer must not
    // be used beyond that.
    QWidget* host = from ? from->window() : nullptr;
    auto* page = new ReservationFolioScreen(std::move(contextFor), reservationId, host);
    // Makes a child widget a window of its own. isWindow() is true from here on, so the redraw
    // after the first load gives the title bar its close button.
    page->setWindowFlag(Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setWindowModality(Qt::WindowModal);
    page->setWindowTitle(trq("ملف الإقامة والحساب"));
    // Over the desk's window, frame on frame; the whole window on its screen, title bar and frame included,
    // so that what is said at its foot (a refused check-out) is read in full and not below the screen's edge.
    QSize frame(kDialogFrameAllowance, kDialogFrameAllowance);
    QPoint at;
    if (host) {
        page->setLayoutDirection(host->layoutDirection());
        page->resize(host->size());
        at = host->frameGeometry().topLeft();
        // The frame is measured only on a visible host; otherwise the allowance set above stays. A
        // host of 1280 by 720 with a frame geometry of 1282 by 758 gives 2 by 38.
        if (host->isVisible()) frame = host->frameGeometry().size() - host->size();
    } else {
        page->resize(1280, 720);
    }
    if (QScreen* screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // The page's size excludes its frame, so the frame is taken off the free area first. A
        // free area of 1366 by 728 and a frame of 2 by 38 allow 1364 by 690 at most.
        page->resize(page->size().boundedTo(free.size() - frame));
        if (!host) at = free.topLeft() + QPoint((free.width() - page->width() - frame.width()) / 2, (free.height() - page->height() - frame.height()) / 2);
        // right() is the last pixel inside, hence the + 1. With a free area from 0 to 1365, a page
        // 1280 wide and a frame of 2, the largest x is 84, so a page meant for 200 is moved back
        // to 84. std::max keeps the upper bound from falling under the lower, which std::clamp
        // does not allow.
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - page->width() - frame.width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - page->height() - frame.height())));
    }
    page->move(at);
    if (onClosed) QObject::connect(page, &ReservationFolioScreen::closed, page, [onClosed] { onClosed(); });
    // Showing the page triggers showEvent(), and with it the first load.
    page->show();
    return page;
}

}  // namespace tesvar
