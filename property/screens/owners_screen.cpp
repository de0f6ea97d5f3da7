/*
 * Draws a screen of three tabs, for an owner's statement, association charges and utility bills,
 * and opens the form dialogs that add to them. Data takes one path: reload() runs a load prepared
 * by state_, the answer is applied to state_, and redraw() rebuilds the three pages from it. A
 * changed owner or date range is written to state_ first and then reloaded, so the pages follow
 * the state and not the controls. The dialogs take a context source instead of a context and ask
 * it again at each save. Callbacks that can arrive after a widget is gone hold it through a
 * QPointer and test it first.
 */
#include "property/screens/owners_screen.h"

#include "property/boards/owners_screen_state.h"
#include "property/boards/property_dialogs_state.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QShowEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/boards/property_forms.h"
#include "property/records/rent_schedule.h"
#include "property/repository/property_repository.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A table of text cells with an optional last column of row actions, in the property module's colour.
QWidget* ownersTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& cells,
                     const std::function<QWidget*(std::size_t row)>& actions = {}) {
    // The action column comes after the text columns, so its index equals headers.size(): six
    // headers with actions give seven columns, and the buttons sit in column 6.
    const int extra = actions ? 1 : 0;
    auto* table = new QTableWidget(static_cast<int>(cells.size()), static_cast<int>(headers.size()) + extra);
    table->setObjectName(QStringLiteral("rows"));
    QStringList captions;
    for (const std::string& h : headers) captions << qs(tesvar::tr("property", h));
    if (actions) captions << QString();
    table->setHorizontalHeaderLabels(captions);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { color: %1; font-weight: 600; }").arg(qs(moduleColorText(AppModule::property))));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    int actionsWidth = 0;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < cells[r].size(); ++c)
            table->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(qs(cells[r][c])));
        // An empty std::function throws when called, so a table without actions leaves the row
        // here, before the call.
        if (!actions) continue;
        // The callback must return a widget for every row, because its size hint is read at once;
        // a row without buttons returns a blank widget, not null. setCellWidget then hands
        // ownership to the table.
        QWidget* buttons = actions(r);
        actionsWidth = std::max(actionsWidth, buttons->sizeHint().width());
        table->setCellWidget(static_cast<int>(r), static_cast<int>(headers.size()), buttons);
    }
    table->horizontalHeader()->setMinimumSectionSize(48);
    table->resizeColumnsToContents();
    // Set after resizeColumnsToContents, which would otherwise overwrite this width. The column is
    // as wide as the widest button row plus 8 pixels: a hint of 90 gives 98.
    if (actions) table->setColumnWidth(static_cast<int>(headers.size()), actionsWidth + 8);
    table->horizontalHeader()->setStretchLastSection(false);
    // The first column takes the spare width. Stretching of the last section is turned off above,
    // so that the action column keeps the width just given to it.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(40);
    return table;
}

// One figure of the statement: the amount above its label, in its colour.
QWidget* statementTile(const std::string& label, double value, const QString& colour) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    tile->setAccessibleName(qs(label));
    // The rule names the frame by its object name because QLabel is itself a QFrame: a plain
    // "QFrame" selector would draw the border round the amount and the caption too.
    tile->setStyleSheet(QStringLiteral("QFrame#tile { border: 1px solid %1; border-radius: 8px; }").arg(colour));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 8, 12, 8);
    auto* amount = new QLabel(qs(formatAmount(value)));
    amount->setObjectName(QStringLiteral("value"));
    amount->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700;").arg(colour));
    auto* caption = new QLabel(qs(label));
    setTextTone(caption, Tone::muted);
    col->addWidget(amount);
    col->addWidget(caption);
    tile->setMinimumWidth(130);
    return tile;
}

// The colour a figure of the statement is drawn in.
QString toneColour(StatementTone tone) {
    // The accent tone leaves the switch and takes the module colour below, which is also the
    // result for a value that no case handles, so every path returns a colour.
    switch (tone) {
    case StatementTone::cost: return kSoonMarkColor.name();
    case StatementTone::due: return kPaidMarkColor.name();
    case StatementTone::paid: return QStringLiteral("#546E7A");
    case StatementTone::accent: break;
    }
    return qs(moduleColorText(AppModule::property));
}

// Puts the buttons in one cell widget, which becomes their parent through the layout and deletes
// them with itself. The stretch at the end keeps them together at the leading edge.
QWidget* ownersActionRow(std::vector<QPushButton*> buttons) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return box;
}

}  // namespace

// ---- dialogs ----

EditFormDialog* showOwnerDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> owner, IdResult then) {
    // One form object is shared by the field builder and the save step: the fields write into its
    // strings and save reads them, so both lambdas hold it and it lives as long as either does.
    // Without an owner row the form is for a new owner.
    auto input = std::make_shared<OwnerForm>(OwnerForm::of(owner));
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, owner ? "تعديل المالك" : "مالك جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("الاسم", input->name), boundTextField("رقم الهوية / السجل", input->idNo),
                                         boundTextField("الجوال", input->mobile), boundTextField("الآيبان", input->iban),
                                         boundTextField("عمولة الإدارة %", input->rate, true), boundTextField("ملاحظات", input->notes)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
        480, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

// Works in two steps: the units are read first, and the dialog is built in the callback once they
// are there. That is why nothing is returned here, unlike the owner dialog, which needs no read
// beforehand.
void showUtilityBillDialog(QWidget* from, PropertyContextSource contextFor, IdResult then) {
    QPointer<QWidget> caller(from);
    // The context is taken now and copied into the job, so the job itself touches no widget.
    runWithFeedback(from, [context = contextFor()] { return PropertyDialogActions::units(context); }, {},
                    std::function<void(std::optional<Rows>)>([caller, contextFor, then](std::optional<Rows> units) {
                        // If the calling widget has gone or the read gave no units, no dialog
                        // opens and "then" is not called.
                        if (!caller || !units) return;
                        auto input = std::make_shared<UtilityBillForm>(UtilityBillForm::open(*units, contextFor().clock.todayDate()));
                        auto* dialog = showEditFormDialog<std::int64_t>(
                            caller, "فاتورة مرفق",
                            [input](std::function<void()>) {
                                return std::vector<QWidget*>{
                                    labelledAbove("الوحدة", boundChoices(input->units, input->unit, false)),
                                    labelledAbove("المرفق", boundChoices(utilityKindLabels(), input->entry.kind)),
                                    boundTextField("رقم العداد", input->entry.meterNo),
                                    boundTextField("الفترة", input->period),
                                    boundTextField("المبلغ", input->amount, true),
                                    labelledAbove("على", boundChoices(chargeToLabels(), input->entry.chargeTo))};
                            },
                            [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
                            520, then);
                        finishFormDialog(dialog);
                    }));
}

// Follows the same two steps as the utility bill, with buildings as the list read first. The
// period and the two rates belong to the form, which opens on the date of the context's clock.
void showAssociationChargesDialog(QWidget* from, PropertyContextSource contextFor, IdResult then) {
    QPointer<QWidget> caller(from);
    runWithFeedback(from, [context = contextFor()] { return PropertyDialogActions::buildings(context); }, {},
                    std::function<void(std::optional<Rows>)>([caller, contextFor, then](std::optional<Rows> buildings) {
                        if (!caller || !buildings) return;
                        auto input = std::make_shared<AssociationFeesForm>(
                            AssociationFeesForm::open(*buildings, contextFor().clock.todayDate()));
                        // The dialog's result is a single number, too little for the message shown
                        // afterwards. This object is handed to save and read again by the
                        // completion callback, so both must hold the same instance.
                        auto counts = std::make_shared<AssociationBillingResult>();
                        auto* dialog = showEditFormDialog<std::int64_t>(
                            caller, "رسوم جمعية الملاك",
                            [input](std::function<void()>) {
                                auto* rule = new QLabel(trq("تُفوتر على المالك الأكبر حصة في كل وحدة، ومرة واحدة للفترة."));
                                rule->setWordWrap(true);
                                setTextTone(rule, Tone::muted);
                                return std::vector<QWidget*>{labelledAbove("المبنى", boundChoices(input->buildings, input->building, false)),
                                                             boundTextField("الفترة", input->period),
                                                             boundTextField("للوحدة", input->perUnit, true),
                                                             boundTextField("أو للمتر المربع", input->perMetre, true), rule};
                            },
                            [input, contextFor, counts]() -> std::function<std::int64_t()> { return input->save(contextFor(), counts); },
                            460, [caller, counts, then](std::optional<std::int64_t> invoiced) {
                                // The message needs both a result and a living caller, while
                                // "then" is told in either case, even when the result is empty. It
                                // may have been left unset, hence its own test.
                                if (invoiced && caller) showToast(caller, AssociationFeesForm::billedMessage(*counts));
                                if (then) then(invoiced);
                            });
                        finishFormDialog(dialog);
                    }));
}

EditFormDialog* showOwnerPayoutDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t ownerId, double proposed,
                                      IdResult then) {
    // The proposed amount only opens the form. The amount field is bound to the form object, so a
    // figure changed by the user is the one that save finds there.
    auto input = std::make_shared<OwnerPayoutForm>(OwnerPayoutForm::of(ownerId, proposed));
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "تحويل للمالك",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{labelledAbove("طريقة الدفع", boundChoices(OwnerPayoutForm::methods(), input->method)),
                                         boundTextField("المبلغ", input->amount, true), boundTextField("المرجع", input->reference)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
        480, std::move(then));
    finishFormDialog(dialog, "تحويل");
    return dialog;
}

// ---- the screen ----

OwnersAssociationScreen::OwnersAssociationScreen(PropertyContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), state_(contextFor_().clock.todayDate()) {
    // Members are initialised in the order the class declares them, and state_ is built by calling
    // contextFor_, so contextFor_ has to be declared before state_. The constructor makes empty
    // pages only; the first showEvent starts the first load.
    setObjectName(QStringLiteral("OwnersAssociationScreen"));
    auto* col = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    const char* titles[3] = {"كشف المالك", "جمعية الملاك", "المرافق"};
    // The order of the titles fixes the meaning of the pages_ indexes: redraw() fills 0 with the
    // statement, 1 with the association charges and 2 with the utility bills. Reorder both
    // together.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        pages_[i] = new QVBoxLayout(page);
        tabs_->addTab(page, qs(tesvar::tr("property", titles[i])));
    }
    col->addWidget(tabs_);
}

void OwnersAssociationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // The flag is still false on the first show, so that one loads even if the event came from the
    // window system.
    shownOnce_ = true;
    reload();
}

void OwnersAssociationScreen::reload() {
    // Each load takes a ticket, and only the latest one may draw. If owner 12 is chosen and then
    // owner 15 before the first answer is back, the answer for 12 is dropped, so it can't replace
    // the statement of 15.
    const LatestLoad::Ticket ticket = loads_.begin();
    QPointer<OwnersAssociationScreen> self(this);
    runWithFeedback(
        this, state_.load(contextFor_()),
        {}, std::function<void(std::optional<OwnersScreenData>)>([self, ticket](std::optional<OwnersScreenData> data) {
            if (!self || !self->loads_.isLatest(ticket)) return;
            // Without data the state keeps what it had, yet the pages are redrawn and the counter
            // still goes up. The counter therefore counts finished loads that were not overtaken,
            // not successful ones.
            if (data) self->state_.apply(std::move(*data));
            ++self->loadsShown_;
            self->redraw();
        }));
}

void OwnersAssociationScreen::selectOwner(std::int64_t ownerId) {
    // The selection has to be stored before reload(), which prepares its load from state_ at that
    // moment.
    state_.selectOwner(ownerId);
    reload();
}

void OwnersAssociationScreen::chooseRange(const std::string& from, const std::string& to) {
    // A refused range ends here with an error message and starts no load, so the pages stay as
    // they are.
    if (!state_.chooseRange(from, to)) {
        showToast(this, tesvar::tr("تاريخ غير صالح"), true);
        return;
    }
    reload();
}

void OwnersAssociationScreen::collect(std::int64_t chargeId) {
    QPointer<OwnersAssociationScreen> self(this);
    // The job gets copies of the context and the charge's id and calls a static method, so it
    // needs nothing from the screen while it runs.
    runAndReload(this, [context = contextFor_(), chargeId] { OwnersScreenState::collect(context, chargeId); },
                 "قُبض", [self] { self->reload(); });
}

void OwnersAssociationScreen::redraw() {
    const int tab = tabs_->currentIndex();
    // The fill methods only append to a page, so each page is emptied first; otherwise every
    // reload would add a second copy below the first. The tab pages themselves stay in place.
    for (QVBoxLayout* page : pages_) clearLayout(page);
    fillStatement(pages_[0]);
    fillAssociation(pages_[1]);
    fillUtilities(pages_[2]);
    tabs_->setCurrentIndex(tab);
}

void OwnersAssociationScreen::fillStatement(QVBoxLayout* page) {
    QPointer<OwnersAssociationScreen> self(this);
    const PropertyContext context = contextFor_();
    auto* bar = new QHBoxLayout;
    const std::optional<std::int64_t>& selected = state_.selected();
    // The drop-down works on text, so the id travels as a string: selected owner 12 opens it on
    // "12", and choosing another writes "15", which is parsed back to 15. With no owner selected
    // the text is empty.
    auto ownerText = std::make_shared<std::string>(selected ? std::to_string(*selected) : "");
    // The choice's callback holds the text it writes into, so the text lives as long as the drop-down.
    DropdownField* ownerChoice = boundChoices(state_.ownerChoices(), *ownerText, false, [self, ownerText] {
        // Text that is not a whole number gives no id and is ignored.
        if (const std::optional<std::int64_t> id = parseIntOrNull(*ownerText); id && self) self->selectOwner(*id);
    });
    bar->addWidget(labelledAbove("المالك", ownerChoice, 260));
    // Each date button passes its own new day together with the other end of the range, read from
    // the state when the day is picked, not when the button was drawn.
    bar->addWidget(new DatePickButton("من", qs(state_.from()), [self](QString day) {
        if (self) self->chooseRange(day.toStdString(), self->state_.to());
    }));
    bar->addWidget(new DatePickButton("إلى", qs(state_.to()), [self](QString day) {
        if (self) self->chooseRange(self->state_.from(), day.toStdString());
    }));
    bar->addStretch();
    if (context.allowed("property.owners")) {
        // The click may use "this", since the button is part of the screen and can't outlive it.
        // The dialog's callback can come later and so goes through self. A newly saved owner is
        // selected at once, which also loads its statement.
        bar->addWidget(kitButton("مالك جديد", [this, self] {
            showOwnerDialog(this, contextFor_, std::nullopt, [self](std::optional<std::int64_t> id) {
                if (id && self) self->selectOwner(*id);
            });
        }));
        if (const std::optional<double> proposal = state_.payoutProposal()) {
            // Relies on a proposal being present only while an owner is selected. Both values are
            // copied because "selected" refers into state_, which may change before the click; the
            // button must pay the owner its amount was worked out for.
            const std::int64_t owner = *selected;
            const double proposed = *proposal;
            bar->addWidget(kitButton("تحويل للمالك", [this, self, owner, proposed] {
                showOwnerPayoutDialog(this, contextFor_, owner, proposed, [self](std::optional<std::int64_t> id) {
                    // An empty result shows no message and reloads nothing.
                    if (!id || !self) return;
                    showToast(self, tesvar::tr("سُجّل التحويل"));
                    self->reload();
                });
            }, true));
        }
    }
    page->addLayout(bar);
    // Tested after the bar has been added, so that an owner can still be created or chosen when
    // there is no statement to show.
    if (!state_.data().statement) {
        page->addWidget(new EmptyStateView("لا ملاك — أضف مالكاً واربطه بوحداته", "inbox"), 1);
        return;
    }
    auto* tiles = new QHBoxLayout;
    for (const StatementFigure& figure : state_.figures()) tiles->addWidget(statementTile(figure.label, figure.value, toneColour(figure.tone)));
    page->addLayout(tiles);
    // The captions stand in the same order as the cells of each row in statementCells(); a column
    // added or moved in one must be changed in the other.
    page->addWidget(ownersTable({"الوحدة", "الحصة", "المفوتر", "المحصل", "إيراد الفندق", "صيانة المنشأة (للعلم)"}, state_.statementCells()), 1);
}

void OwnersAssociationScreen::fillAssociation(QVBoxLayout* page) {
    QPointer<OwnersAssociationScreen> self(this);
    const PropertyContext context = contextFor_();
    if (context.allowed("property.owners")) {
        auto* bar = new QHBoxLayout;
        QPushButton* add = kitButton("رسوم فترة", [this, self] {
            // The id is ignored here: the page is read afresh whatever the result, unlike the
            // payout, which reloads only after a saved transfer.
            showAssociationChargesDialog(this, contextFor_, [self](std::optional<std::int64_t>) {
                if (self) self->reload();
            });
        }, true);
        add->setIcon(kitIcon("plus"));
        bar->addWidget(add);
        bar->addStretch();
        page->addLayout(bar);
    }
    if (state_.data().charges.empty()) {
        page->addWidget(new EmptyStateView("لا رسوم", "inbox"), 1);
        return;
    }
    // Asked once for the whole table and copied into the row callback. It is a separate right from
    // the one that shows the bar above, so a user may have either without the other.
    const bool mayCollect = context.allowed("property.collect");
    page->addWidget(ownersTable({"الفترة", "المبنى", "الوحدة", "المالك", "الرسم", "المسدد"}, state_.chargeCells(),
                                [this, mayCollect](std::size_t r) -> QWidget* {
                                    // The row number of the table is passed on as the index of the
                                    // charge, so chargeCells() has to keep the order that
                                    // collectable() uses. No id means that this row gets a blank
                                    // cell.
                                    const std::optional<std::int64_t> id = state_.collectable(r, mayCollect);
                                    if (!id) return new QWidget;
                                    // The button keeps a copy of the charge's id, not the row
                                    // number, so it stays tied to the charge it was drawn for.
                                    return ownersActionRow({kitButton("تحصيل", [this, id = *id] { collect(id); })});
                                }),
                    1);
}

void OwnersAssociationScreen::fillUtilities(QVBoxLayout* page) {
    QPointer<OwnersAssociationScreen> self(this);
    // Adding a bill needs the collecting right, not the owners' right that the other two pages ask
    // for. Without it the list is still shown, only the button is left out.
    if (contextFor_().allowed("property.collect")) {
        auto* bar = new QHBoxLayout;
        QPushButton* add = kitButton("فاتورة مرفق", [this, self] {
            showUtilityBillDialog(this, contextFor_, [self](std::optional<std::int64_t>) {
                if (self) self->reload();
            });
        }, true);
        add->setIcon(kitIcon("plus"));
        bar->addWidget(add);
        bar->addStretch();
        page->addLayout(bar);
    }
    if (state_.data().bills.empty()) {
        page->addWidget(new EmptyStateView("لا فواتير", "inbox"), 1);
        return;
    }
    // No row callback is passed, so this table has just its six text columns.
    page->addWidget(ownersTable({"الفترة", "المبنى", "الوحدة", "المرفق", "العداد", "المبلغ", "على"}, state_.billCells()), 1);
}

}  // namespace tesvar
