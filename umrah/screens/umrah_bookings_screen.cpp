/*
 * Builds the quote dialog and the bookings list, passes their clicks to a state object and redraws
 * the widgets from it. Loads and saves run through runWithFeedback: the job gets copies of the
 * context and the input, and its callback hands the answer to the state before touching the
 * widgets. Package and list loads carry a ticket, by which the state can turn down an outdated
 * answer. Line and booking rows call back by index, so changed rows need a rebuild. Saving a new
 * quote from the list opens the booking's detail, and closing that reloads the list.
 */
#include "ui/widgets/state/colors.h"
#include "umrah/screens/umrah_bookings_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <variant>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/toolbars.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

// One pilgrim's line of the quote: the number, the name and the room's drop-down under its caption; at the
// least this high, taller where the desktop's font makes the caption and the drop-down taller.
constexpr int kQuoteLineHeight = 58;

// The caption is translated here, so callers pass the source text. The width is fixed on the box
// and not on the input, so caption and input share it. The box has no parent until the caller adds
// it to a layout.
QWidget* captioned(const std::string& caption, QWidget* input, int width) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* label = new QLabel(trq(caption));
    setTextTone(label, Tone::muted);
    col->addWidget(label);
    col->addWidget(input);
    box->setFixedWidth(width);
    return box;
}

AppTextField* plainField(const std::string& name, bool numeric = false) {
    auto* field = new AppTextField(AppTextFieldOptions{.numeric = numeric});
    field->setObjectName(qs(name));
    return field;
}

// The captions go in as they are, untranslated: they come from the state and may be data such as
// an agent's name.
std::vector<DropdownField::Item> dropdownItems(const std::vector<std::pair<std::string, std::string>>& choices) {
    std::vector<DropdownField::Item> items;
    for (const auto& [code, caption] : choices) items.push_back({QVariant(qs(code)), qs(caption)});
    return items;
}

}  // namespace

UmrahBookingForm::UmrahBookingForm(UmrahContextSource contextFor, std::optional<std::int64_t> bookingId, QWidget* parent)
    : QDialog(parent), state_(std::move(contextFor), bookingId) {
    setObjectName(QStringLiteral("UmrahBookingForm"));
    setWindowTitle(trq(state_.windowTitle()));
    // Wide enough for the fields in three rows, tall enough for four pilgrims' lines at once, within the screen.
    QSize size(1000, 680);
    // The parent's screen comes first, so the form is measured for the monitor it opens on; the
    // primary screen serves when there is no parent. boundedTo cuts width and height separately:
    // with 1200 × 600 left after the allowance, the form becomes 1000 × 600.
    if (QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(kDialogFrameAllowance, kDialogFrameAllowance));
    resize(size);
    auto* col = new QVBoxLayout(this);
    auto* fieldsBox = new QWidget;
    auto* flow = new FlowLayout(fieldsBox);
    picker_ = new DeparturePicker(state_.contextSource(), state_.departureId(),
                                  [this](std::optional<std::int64_t> id) { selectDeparture(id); }, false, 420);
    flow->addWidget(picker_);
    customer_ = new QPushButton(kitIcon("user"), QString());
    customer_->setObjectName(QStringLiteral("customer"));
    customer_->setFixedWidth(280);
    connect(customer_, &QPushButton::clicked, this, [this] {
        const PickResult<Row> pick = pickUmrahPartner(this, state_.contextSource(), false);
        // Closing the customer picker without a choice clears the customer, as the form has always done.
        setPartner(pick.kind == PickKind::chosen ? pick.value : std::nullopt);
    });
    flow->addWidget(customer_);
    // The list is filled again when the load answers, so what it holds now is just a start. A
    // cleared choice reaches the state as an empty code, the same value the drop-down starts with.
    agentDropdown_ = new DropdownField(dropdownItems(state_.agentItems()), QVariant(QString()), [this](std::optional<QVariant> v) {
        state_.chooseAgent(v ? v->toString().toStdString() : std::string());
    });
    agentDropdown_->setObjectName(QStringLiteral("agent"));
    agentBox_ = captioned("الوكيل", agentDropdown_, 220);
    flow->addWidget(agentBox_);
    contactName_ = plainField("contactName");
    flow->addWidget(captioned("اسم المتواصل", contactName_, 240));
    contactMobile_ = plainField("contactMobile");
    flow->addWidget(captioned("جواله", contactMobile_, 170));
    validUntil_ = plainField("validUntil");
    // A proposal for the time before the load answers; load() overwrites it when it brings stored
    // fields.
    validUntil_->setText(qs(state_.defaultValidUntil()));
    flow->addWidget(captioned("صالح حتى", validUntil_, 170));
    discount_ = plainField("discount", true);
    // The slot writes to summary_, which is still null at this point. Nothing may set the
    // discount's text before that label has been made further down; the load does so later, and
    // the summary then follows by itself.
    connect(discount_, &QLineEdit::textChanged, this, [this] { refreshSummary(); });
    flow->addWidget(captioned("الحسم", discount_, 140));
    notes_ = plainField("notes");
    flow->addWidget(captioned("ملاحظات", notes_, 420));
    col->addWidget(fieldsBox);

    auto* linesHead = new QHBoxLayout;
    linesTitle_ = new QLabel;
    QFont bold = linesTitle_->font();
    bold.setBold(true);
    linesTitle_->setFont(bold);
    linesHead->addWidget(linesTitle_, 1);
    auto* addExisting = iconTextButton("إضافة معتمر", "user-check", [this] {
        const PickResult<Row> pick = pickUmrahPilgrim(this, state_.contextSource(), "— إلغاء —");
        if (pick.kind == PickKind::chosen && pick.value) addPilgrim(*pick.value);
    });
    addExisting->setObjectName(QStringLiteral("addPilgrim"));
    linesHead->addWidget(addExisting);
    auto* addNew = iconTextButton("معتمر جديد", "user-plus", [this] {
        // The editor hands back just an id, so the pilgrim's row is read afresh before it becomes
        // a line. The guard is checked first because the form may be gone by the time the editor
        // ends; an editor closed without saving gives no id and adds nothing.
        showPilgrimEditor(this, state_.contextSource(), std::nullopt,
                          [this, guard = QPointer<UmrahBookingForm>(this)](std::optional<std::int64_t> id) {
                              if (!guard || !id) return;
                              // The answer is doubly optional: the outer one is empty when the job
                              // gave no result, the inner one when it found no such pilgrim. A
                              // line is added when both are filled.
                              runWithFeedback(this, [context = state_.context(), id = *id] { return UmrahQuoteFormState::loadPilgrim(context, id); },
                                              {}, std::function<void(std::optional<std::optional<Row>>)>([this](std::optional<std::optional<Row>> row) {
                                                  if (row && *row) addPilgrim(**row);
                                              }));
                          });
    });
    addNew->setObjectName(QStringLiteral("newPilgrim"));
    linesHead->addWidget(addNew);
    col->addLayout(linesHead);
    auto* linesPage = new QWidget;
    linesBox_ = new QVBoxLayout(linesPage);
    linesScroll_ = new ScrollArea(linesPage);
    linesScroll_->setObjectName(QStringLiteral("pilgrimLines"));
    // A family of four read at once: the lines' room never shrinks under four of them.
    linesScroll_->setMinimumHeight(4 * kQuoteLineHeight + 12);
    col->addWidget(linesScroll_, 1);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setFont(bold);
    col->addWidget(summary_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ عرض السعر");
    save_ = buttons.accept;
    save_->setObjectName(QStringLiteral("save"));
    // The save button saves first; the dialog closes only with the saved id.
    disconnect(save_, nullptr, this, nullptr);
    connect(save_, &QPushButton::clicked, this, [this] { saveQuote(); });
    col->addLayout(buttons.layout);
    // First drawing, from a state that has loaded nothing yet, so the form has its captions while
    // the load runs. These calls come last because they write to the customer button, the lines'
    // title, box and scroll area, the discount field and the summary, all of which must exist by
    // then.
    refreshCustomer();
    rebuildLines();
    load();
}

// Reads what the form needs, for a new quote as well as for an existing booking. The job captures
// the context and the booking id by value and leaves the form alone; the widgets are touched in
// the callback.
void UmrahBookingForm::load() {
    runWithFeedback(this, [context = state_.context(), id = state_.bookingId()] { return UmrahQuoteFormState::load(context, id); }, {},
                    std::function<void(std::optional<QuoteFormLoad>)>([this](std::optional<QuoteFormLoad> got) {
                        const std::optional<QuoteFormFields> fields = state_.applyLoad(std::move(got));
                        // The agents are set whether or not there are fields to fill in, and
                        // before the value, so that the stored agent is chosen from the loaded
                        // list.
                        agentDropdown_->setItems(dropdownItems(state_.agentItems()));
                        if (fields) {
                            agentDropdown_->setValue(QVariant(qs(state_.agentValue())));
                            contactName_->setText(qs(fields->contactName));
                            contactMobile_->setText(qs(fields->contactMobile));
                            discount_->setText(qs(fields->discount));
                            validUntil_->setText(qs(fields->validUntil));
                            notes_->setText(qs(fields->notes));
                            refreshCustomer();
                            // Sends the state's own departure through the same path as a user's
                            // choice, which moves the picker to it and starts the load of its
                            // package. Without this the picker would keep the departure it was
                            // built with.
                            selectDeparture(state_.departureId());
                        }
                        rebuildLines();
                    }));
}

// Reached from the picker and from load(). The state decides whether a package has to be read:
// without a ticket the lines are rebuilt at once, with one they wait for the package. The id is
// dereferenced after that check, so a ticket must imply that a departure is given.
void UmrahBookingForm::selectDeparture(std::optional<std::int64_t> departureId) {
    picker_->setSelected(departureId);
    const std::optional<LatestLoad::Ticket> ticket = state_.selectDeparture(departureId);
    if (!ticket) {
        rebuildLines();
        return;
    }
    runWithFeedback(this, [context = state_.context(), id = *departureId] { return UmrahQuoteFormState::loadPackage(context, id); }, {},
                    std::function<void(std::optional<std::optional<UmrahPackage>>)>(
                        [this, ticket = *ticket](std::optional<std::optional<UmrahPackage>> got) {
                            // If departure 7 is chosen and then 9 before the first answer is in,
                            // the answer for 7 still carries the older ticket. The state judges it
                            // by that ticket, and the lines stay as they are when it refuses.
                            if (state_.applyPackage(ticket, std::move(got))) rebuildLines();
                        }));
}

// The texts now in the contact fields go along so that the state can decide what to fill. A field
// it returns nothing for keeps what the user typed. No partner at all is a valid call and stands
// for a cleared customer.
void UmrahBookingForm::setPartner(std::optional<Row> partner) {
    const auto fill = state_.setPartner(partner, contactName_->text().toStdString(), contactMobile_->text().toStdString());
    if (fill.name) contactName_->setText(qs(*fill.name));
    if (fill.mobile) contactMobile_->setText(qs(*fill.mobile));
    refreshCustomer();
}

void UmrahBookingForm::refreshCustomer() { customer_->setText(qs(state_.customerText())); }

// The state may refuse the pilgrim; the lines are then left as drawn. Removing a line and changing
// its room follow the same pattern.
void UmrahBookingForm::addPilgrim(const Row& pilgrim) {
    if (state_.addPilgrim(pilgrim)) rebuildLines();
}

void UmrahBookingForm::removeLine(std::size_t index) {
    if (state_.removeLine(index)) rebuildLines();
}

void UmrahBookingForm::setLineRoom(std::size_t index, const std::string& room) {
    if (state_.setLineRoom(index, room)) rebuildLines();
}

void UmrahBookingForm::rebuildLines() {
    linesTitle_->setText(qs(state_.linesTitle()));
    clearLayout(linesBox_);
    const std::vector<QuoteLine>& lines = state_.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QuoteLine& line = lines[i];
        auto* row = new QWidget;
        row->setObjectName(qs("line" + std::to_string(i)));
        auto* h = new QHBoxLayout(row);
        h->addWidget(new QLabel(qs(std::to_string(i + 1))));
        h->addWidget(new QLabel(qs(line.name)), 1);
        // The room options are asked for per line, as they may differ from one line to the next. A
        // drop-down reporting no value leaves the room unchanged.
        auto* room = new DropdownField(dropdownItems(state_.roomOptions(i)), QVariant(qs(line.room)), [this, i](std::optional<QVariant> v) {
            if (v) setLineRoom(i, v->toString().toStdString());
        });
        room->setObjectName(QStringLiteral("room"));
        room->setFixedWidth(280);
        h->addWidget(captioned(std::string(UmrahQuoteFormState::kRoomCaption), room, 280));
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("remove"));
        remove->setIcon(kitIcon("trash", kRemoveMarkColor));
        remove->setToolTip(trq("حذف"));
        connect(remove, &QToolButton::clicked, this, [this, i] { removeLine(i); });
        h->addWidget(remove);
        // The size hint is read after the children are in, or it would not count them. A hint of
        // 50 gives a row of 58, a hint of 66 a row of 66.
        row->setFixedHeight(std::max(kQuoteLineHeight, row->sizeHint().height()));
        // A family of four still read at once with lines taller than the least.
        linesScroll_->setMinimumHeight(std::max(linesScroll_->minimumHeight(), 4 * row->height() + 12));
        linesBox_->addWidget(row);
    }
    // Takes up the spare room below, so that a few lines stay at the top instead of spreading over
    // the page.
    linesBox_->addStretch();
    refreshSummary();
}

// Hands over the discount as typed, so reading it as a number is left to the state. It runs at
// each keystroke in that field and leaves the lines alone, which keeps typing from rebuilding
// them.
void UmrahBookingForm::refreshSummary() { summary_->setText(qs(state_.summaryText(discount_->text().toStdString()))); }

void UmrahBookingForm::saveQuote() {
    // The result is either a refusal text or the input ready to save. A refusal is shown as an
    // error and nothing is sent, so the form stays open with what was typed.
    const auto quote = state_.quote({contactName_->text().toStdString(), contactMobile_->text().toStdString(),
                                     validUntil_->text().toStdString(), discount_->text().toStdString(), notes_->text().toStdString()});
    if (const auto* refusal = std::get_if<std::string>(&quote)) {
        showToast(this, *refusal, true);
        return;
    }
    runWithFeedback(this, [context = state_.context(), in = std::get<UmrahQuoteInput>(quote)] { return UmrahQuoteFormState::save(context, in); },
                    std::string(UmrahQuoteFormState::kSaved), std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                        if (!id) return;  // the message is shown; the form stays with its input
                        // The id must be stored before accept(): closing emits finished, and the
                        // handler set in showUmrahBookingForm reads savedId() at that moment. The
                        // other way round, the caller would take a saved quote for a cancelled
                        // one.
                        state_.saved(*id);
                        accept();
                    }));
}

// Returns at once with the form open; the outcome comes through `then`. The form deletes itself on
// closing, so a caller must not keep the pointer beyond that.
UmrahBookingForm* showUmrahBookingForm(QWidget* view, UmrahContextSource contextFor, std::optional<std::int64_t> bookingId,
                                       std::function<void(std::optional<std::int64_t>)> then) {
    auto* form = new UmrahBookingForm(std::move(contextFor), bookingId, view ? view->window() : nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(true);
    // finished comes for saving and for cancelling alike, and savedId() tells them apart: it is
    // empty unless a save went through.
    QObject::connect(form, &QDialog::finished, form, [form, then = std::move(then)](int) {
        if (then) then(form->savedId());
    });
    form->open();
    return form;
}

UmrahBookingsScreen::UmrahBookingsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), state_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahBookingsScreen"));
    auto* col = new QVBoxLayout(this);
    std::vector<QWidget*> actions;
    // Asked once, when the screen is built. Without the right to book, new_ stays null, and so
    // does what newButton() returns.
    if (state_.mayBook()) {
        new_ = iconTextButton("عرض سعر جديد", "plus", [this] { startQuote(); });
        new_->setObjectName(QStringLiteral("newQuote"));
        actions.push_back(new_);
    }
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    actions.push_back(refresh);
    header_ = new PageHeaderBar(std::string(UmrahBookingsScreenState::kTitle), actions, umrahColor());
    col->addWidget(header_);

    auto* filters = new QWidget;
    auto* flow = new FlowLayout(filters);
    picker_ = new DeparturePicker(state_.contextSource(), state_.departure(),
                                  [this](std::optional<std::int64_t> id) { selectDeparture(id); }, true, 320);
    flow->addWidget(picker_);
    search_ = new AppTextField(AppTextFieldOptions{.hint = "بحث"});
    search_->setObjectName(QStringLiteral("search"));
    search_->setFixedWidth(220);
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::returnPressed, this, [this] { reload(); });
    flow->addWidget(search_);
    for (const UmrahStatusChip& c : state_.chips()) {
        auto* chip = new QPushButton(trq(c.label));
        // The chip without a status filter has an empty code. "all" is just its object name:
        // chips_ keeps the empty code, so chip("") finds it, and a click on it selects no status.
        chip->setObjectName(qs(c.code.empty() ? std::string("all") : c.code));
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, code = c.code] {
            selectStatus(code.empty() ? std::nullopt : std::optional<std::string>(code));
        });
        flow->addWidget(chip);
        chips_.emplace_back(c.code, chip);
    }
    col->addWidget(filters);
    auto* page = new QWidget;
    list_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
    // Draws the empty frame; the first rows are read by showEvent when the screen appears.
    redraw();
}

QLabel* UmrahBookingsScreen::titleLabel() const { return header_->titleLabel(); }

QPushButton* UmrahBookingsScreen::chip(const std::string& status) const {
    for (const auto& [code, button] : chips_)
        if (code == status) return button;
    return nullptr;
}

void UmrahBookingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // Set after the check, so the very first showing loads even when the window system caused it.
    shownOnce_ = true;
    reload();
}

void UmrahBookingsScreen::selectStatus(std::optional<std::string> status) {
    state_.selectStatus(std::move(status));
    reload();
}

void UmrahBookingsScreen::selectDeparture(std::optional<std::int64_t> departureId) {
    state_.selectDeparture(departureId);
    picker_->setSelected(departureId);
    reload();
}

// The ticket is taken before the job starts, so a load begun later outdates this one. The query is
// put together now: it holds the filters of the state and the search text as it stands, which
// means that choosing a chip also applies a search typed without pressing Enter. Typing on while
// the load runs does not change it.
void UmrahBookingsScreen::reload() {
    const LatestLoad::Ticket ticket = state_.beginLoad();
    runWithFeedback(this, [context = state_.context(), query = state_.query(search_->text().toStdString())] {
        return UmrahBookingsScreenState::load(context, query);
    }, {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
        if (state_.applyLoad(ticket, std::move(rows))) redraw();
    }));
}

// An index without a booking opens nothing. The list is reloaded after the dialog closes, whether
// or not something was changed there, provided the screen still exists.
void UmrahBookingsScreen::openRow(std::size_t index) {
    const std::optional<std::int64_t> id = state_.bookingIdAt(index);
    if (!id) return;
    showUmrahBookingDialog(this, state_.contextSource(), *id, [guard = QPointer<UmrahBookingsScreen>(this)] {
        if (guard) guard->reload();
    });
}

// Two dialogs in a row: the form, then the detail of the booking just saved. The list is reloaded
// once at the end of either way, after the form when it was cancelled, otherwise after the detail.
// Both callbacks check the guard, as the screen may be gone before they run.
void UmrahBookingsScreen::startQuote() {
    showUmrahBookingForm(this, state_.contextSource(), std::nullopt,
                         [guard = QPointer<UmrahBookingsScreen>(this)](std::optional<std::int64_t> id) {
                             if (!guard) return;
                             if (!id) {
                                 guard->reload();
                                 return;
                             }
                             showUmrahBookingDialog(guard, guard->state_.contextSource(), *id, [guard] {
                                 if (guard) guard->reload();
                             });
                         });
}

void UmrahBookingsScreen::redraw() {
    header_->titleLabel()->setText(qs(state_.titleText()));
    // Clicking a checkable button switches it by itself, even the chip that was already chosen.
    // Setting the marks from the state puts them back in line with the filter in force.
    for (const UmrahStatusChip& c : state_.chips())
        if (QPushButton* button = chip(c.code)) button->setChecked(c.checked);
    clearLayout(list_);
    const std::vector<UmrahBookingRowView> rows = state_.rowViews();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UmrahBookingRowView& b = rows[i];
        auto* money = new QWidget;
        auto* moneyCol = new QVBoxLayout(money);
        moneyCol->setContentsMargins(0, 0, 0, 0);
        auto* total = new QLabel(qs(b.total));
        setTextTone(total, Tone::normal, true);
        moneyCol->addWidget(total);
        // With nothing to show as paid, the label is left out, so the total stands alone without
        // an empty line under it.
        if (!b.paid.empty()) {
            auto* paidLabel = new QLabel(qs(b.paid));
            setTextTone(paidLabel, Tone::muted);
            moneyCol->addWidget(paidLabel);
        }
        auto* chip = new StatusChip(b.status, QColor::fromRgb(b.colour), false);
        // The row keeps its index and not the booking's id; openRow looks the id up in the state.
        // That holds as long as the list is redrawn whenever the state takes new rows, as reload()
        // does.
        list_->addWidget(tapListRow("ticket", umrahColor(), b.title, b.subtitle, {money, chip}, [this, i] { openRow(i); }));
    }
    if (rows.empty()) list_->addWidget(new EmptyStateView(std::string(UmrahBookingsScreenState::kEmpty)));
    list_->addStretch();
}

}  // namespace tesvar
