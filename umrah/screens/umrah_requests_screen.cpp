/*
 * Draws the service request board and runs the actions on its cards. UmrahRequestsScreen holds the
 * two filters and builds a new UmrahRequestsPanel whenever one is set, so a panel keeps the
 * departure and the "mine" choice it was created with. The panel loads rows_ through
 * runWithFeedback and redraw rebuilds the columns from them; a card refers to its request by index
 * in rows_. Creating a request or acting on a card ends in a reload, so the board shows what the
 * service returns instead of a local edit of rows_.
 */
#include "umrah/screens/umrah_requests_screen.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"
#include "umrah/requests/request_codes.h"
#include "umrah/requests/requests_screen_state.h"
#include "umrah/requests/umrah_request_service.h"
#include "umrah/screens/umrah_visas_screen.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

std::string kindLabel(const Row& r) { return umrahShownLabel(umrahRequestKinds(), r.text("kind")); }

// The assignee chooser: "— بلا إسناد —" then the active users; none when nothing was chosen.
std::optional<std::int64_t> chooseAssignee(QWidget* view, const Rows& users, std::optional<std::int64_t> current) {
    // The dialog is a local and exec blocks until it closes, so the handlers below can hold
    // references to it and to chosen.
    QDialog dialog(view ? view->window() : nullptr);
    dialog.setWindowTitle(trq("إسناد إلى"));
    auto* col = new QVBoxLayout(&dialog);
    std::optional<std::int64_t> chosen;
    auto* none = new QPushButton(trq("— بلا إسناد —"));
    QObject::connect(none, &QPushButton::clicked, &dialog, &QDialog::reject);
    col->addWidget(none);
    for (const Row& u : users) {
        const std::int64_t id = u.integer("id");
        // The tick marks the present assignee: with current 7, user 7 is shown with "✓ " before
        // the name. An empty current equals no id, so an unassigned request shows no tick.
        auto* button = new QPushButton(literalButtonText(qs((current == id ? "✓ " : "") + u.text("name"))));
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, id] {
            chosen = id;
            dialog.accept();
        });
        col->addWidget(button);
    }
    dialog.exec();
    return chosen;
}

}  // namespace

// The filters are fixed for the panel's life; the screen replaces the panel to change them. The
// first load starts here, once columns_ exists for redraw to fill.
UmrahRequestsPanel::UmrahRequestsPanel(UmrahContextSource contextFor, std::optional<std::int64_t> departureId, bool onlyMine,
                                       QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), departure_(departureId), onlyMine_(onlyMine) {
    setObjectName(QStringLiteral("UmrahRequestsPanel"));
    // The right is read once, at construction, and decides whether the new button, the open
    // buttons and openCard work at all. A right granted or withdrawn later shows in the next panel
    // built.
    mayChange_ = contextFor_().allowed("umrah.requests");
    auto* col = new QVBoxLayout(this);
    if (mayChange_) {
        new_ = iconTextButton("طلب خدمة جديد", "plus", [this] { showNewRequestForm(); });
        new_->setObjectName(QStringLiteral("newRequest"));
        auto* row = new QHBoxLayout;
        row->addWidget(new_);
        row->addStretch();
        col->addLayout(row);
    }
    auto* page = new QWidget;
    columns_ = new QHBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
    reload();
}

// Loads may overlap, for instance when an action finishes while an earlier load still runs. Each
// one takes a ticket, and only the answer to the newest is shown.
void UmrahRequestsPanel::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    // The context, the departure and the user filter are taken here and copied into the work, so
    // the load touches no member of the panel.
    const UmrahContext context = contextFor_();
    const std::optional<std::int64_t> mine = UmrahRequestsScreenState::mine(context, onlyMine_);
    runWithFeedback(this, [context, departure = departure_, mine] { return UmrahRequestsScreenState::load(context, departure, mine); }, {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
        // With loads 1 and 2 under way, answer 1 is dropped even if it arrives last; otherwise it
        // would put older rows over newer ones.
        if (!loads_.isLatest(ticket)) return;
        // A load that brings no rows leaves the previous ones on the board. The counter still goes
        // up, so it counts answers shown, not successful loads.
        if (rows) rows_ = std::move(*rows);
        ++loadsShown_;
        redraw();
    }));
}

// Rebuilds the whole board from rows_. It must run after every change of rows_, because the open
// buttons carry positions in it and would otherwise point at other requests.
void UmrahRequestsPanel::redraw() {
    clearLayout(columns_);
    // The board gets the current time along with the rows and returns columns holding indexes into
    // rows_, not copies of the rows.
    for (const UmrahBoardColumn& column : umrahRequestBoard(rows_, contextFor_().clock.nowSeconds())) {
        const bool urgent = UmrahRequestsScreenState::urgentColumn(column);
        auto* box = new QFrame;
        box->setObjectName(QString::fromLatin1(column.key));
        box->setFrameShape(QFrame::StyledPanel);
        box->setMinimumWidth(200);
        auto* col = new QVBoxLayout(box);
        col->addWidget(kitLabel(LabelRole::boldColouredText, qs(tesvar::tr(column.title) + " (" + std::to_string(column.rows.size()) + ")"),
                                urgent ? kRemoveMarkColor : umrahAccent()));
        for (std::size_t index : column.rows) {
            const Row& r = rows_[index];
            auto* card = new QFrame;
            card->setFrameShape(QFrame::Box);
            auto* c = new QVBoxLayout(card);
            // The card's colour follows its own request, while the heading above follows the
            // column, so an urgent card can stand out in a column that is not urgent.
            c->addWidget(kitLabel(LabelRole::boldColouredText, qs(r.text("request_no") + " · " + kindLabel(r)),
                                  UmrahRequestsScreenState::urgent(r) ? std::optional<QColor>(kRemoveMarkColor) : std::nullopt));
            if (!r.text("pilgrim_name").empty()) c->addWidget(kitLabel(LabelRole::colouredText, qs(r.text("pilgrim_name"))));
            c->addWidget(kitLabel(LabelRole::colouredText, qs(r.text("details"))));
            if (!r.text("location").empty())
                c->addWidget(kitLabel(LabelRole::colouredText, qs(r.text("location")), QColor(0x75, 0x75, 0x75)));
            if (!r.text("staff_name").empty())
                c->addWidget(kitLabel(LabelRole::colouredText, qs(tesvar::tr("الموظف: ") + r.text("staff_name"))));
            c->addWidget(kitLabel(LabelRole::colouredText, qs(UmrahRequestsScreenState::openedLine(r))));
            if (mayChange_) {
                auto* open = new QPushButton(trq("فتح"));
                // The button is named by the request's id, which stays the same across reloads,
                // while its click passes the index, which does not.
                open->setObjectName(qs("card-" + r.text("id")));
                connect(open, &QPushButton::clicked, this, [this, index] { openCard(index); });
                c->addWidget(open);
            }
            col->addWidget(card);
        }
        col->addStretch();
        columns_->addWidget(box);
    }
}

// The returned dialog is already shown; its result arrives later through the last callback, which
// reloads the board.
EditFormDialog* UmrahRequestsPanel::showNewRequestForm() {
    struct Input {
        std::string kind = "other", priority = "2", details, location;
    };
    // Shared by the fields, which write into it as the user types, and by the save step, which
    // reads it. Both outlive this method, so it cannot be a local value.
    auto input = std::make_shared<Input>();
    std::vector<std::pair<std::string, std::string>> priorities;
    for (const UmrahCode& p : umrahRequestPriorities()) priorities.emplace_back(std::string(p.code), std::string(p.label));
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, "طلب خدمة جديد",
        [input, priorities](std::function<void()>) {
            return std::vector<QWidget*>{boundChoiceField("النوع", umrahChoices(umrahRequestKinds()), input->kind, 200),
                                         boundChoiceField("الأولوية", priorities, input->priority, 160),
                                         boundTextField("التفاصيل", input->details, false, 480),
                                         boundTextField("الموقع", input->location, false, 300)};
        },
        [this, input]() -> std::function<std::int64_t()> {
            UmrahRequestInput in;
            // The new request takes the panel's departure filter. On a board of all departures
            // that is empty, and the form offers no field to choose one.
            in.departureId = departure_;
            in.kind = input->kind;
            in.priority = toIntOrZero(input->priority);
            in.details = input->details;
            in.location = input->location;
            // The returned work holds its own copies of the context and the input, so later typing
            // in the form does not reach a save already started.
            return [context = contextFor_(), in] { return UmrahRequestsScreenState::create(context, in); };
        },
        560, std::function<void(std::optional<std::int64_t>)>([guard = QPointer<UmrahRequestsPanel>(this)](auto) {
            if (guard) guard->reload();
        }));
    dialog->setObjectName(QStringLiteral("newRequestDialog"));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    return dialog;
}

// Opens the action sheet of one card, asks for whatever the chosen action still needs, then runs
// it. Leaving the sheet or a later prompt ends the method with nothing changed.
void UmrahRequestsPanel::openCard(std::size_t index) {
    if (!mayChange_ || index >= rows_.size()) return;
    // A copy, not a reference: exec below runs an event loop in which a reload may answer and
    // replace rows_ while the sheet is open.
    const Row r = rows_[index];
    const std::int64_t id = r.integer("id");
    const std::vector<UmrahRequestOffer> offered = UmrahRequestsScreenState::offers(r);
    QDialog sheet(window());
    sheet.setWindowTitle(qs(r.text("request_no") + " — " + kindLabel(r)));
    auto* col = new QVBoxLayout(&sheet);
    col->addWidget(kitLabel(LabelRole::colouredText, qs(r.text("details"))));
    if (!r.text("resolution").empty())
        col->addWidget(kitLabel(LabelRole::colouredText, qs(tesvar::tr("ما تمّ: ") + r.text("resolution"))));
    // The buttons only record the choice; the follow-up prompts open after the sheet has closed,
    // so two dialogs never stack.
    std::optional<UmrahRequestAct> chosen;
    for (const UmrahRequestOffer& offer : offered) {
        auto* button = new QPushButton(trq(offer.label));
        QObject::connect(button, &QPushButton::clicked, &sheet, [&sheet, &chosen, act = offer.act] {
            chosen = act;
            sheet.accept();
        });
        col->addWidget(button);
    }
    sheet.exec();
    if (!chosen) return;
    // Read after the sheet has closed, so the action uses the session as it is now and not as it
    // was when the card was opened.
    const UmrahContext context = contextFor_();
    std::function<void()> work;
    switch (*chosen) {
    case UmrahRequestAct::assign: {
        const auto user = chooseAssignee(this, UmrahRequestsScreenState::assignees(context), r.optionalInteger("assigned_to"));
        if (!user) return;
        work = [context, id, user = *user] { UmrahRequestsScreenState::assign(context, id, user); };
        break;
    }
    case UmrahRequestAct::start:
        work = [context, id] { UmrahRequestsScreenState::start(context, id); };
        break;
    case UmrahRequestAct::complete:
    case UmrahRequestAct::cancel: {
        // Completing and cancelling share one path: both need a text, what was done or the reason,
        // and finish receives the flag that tells them apart.
        const bool complete = *chosen == UmrahRequestAct::complete;
        const auto text = promptUmrahText(this, tesvar::tr(complete ? "إتمام " : "إلغاء ") + r.text("request_no"),
                                          complete ? "ما تمّ" : "السبب");
        if (!text) return;
        work = [context, id, complete, text = *text] { UmrahRequestsScreenState::finish(context, id, complete, text); };
        break;
    }
    }
    // The result flag is ignored: the board reloads either way. The pointer is guarded because a
    // filter change can delete this panel before the work ends.
    runWithFeedback(this, std::move(work), {}, std::function<void(bool)>([guard = QPointer<UmrahRequestsPanel>(this)](bool) {
        if (guard) guard->reload();
    }));
}

// The order matters: setFilters uses mine_, picker_ and body_, so its first call comes last, and
// that call creates the first panel.
UmrahRequestsScreen::UmrahRequestsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahRequestsScreen"));
    auto* col = new QVBoxLayout(this);
    mine_ = new QPushButton(trq("المسندة إليّ"));
    mine_->setObjectName(QStringLiteral("onlyMine"));
    mine_->setCheckable(true);
    // Listens to clicked, not toggled, because setFilters calls setChecked, which would otherwise
    // trigger this handler again.
    connect(mine_, &QPushButton::clicked, this, [this] { setFilters(departure_, !onlyMine_); });
    picker_ = new DeparturePicker(contextFor_, departure_, [this](std::optional<std::int64_t> id) { setFilters(id, onlyMine_); },
                                  true, 320);
    col->addWidget(new PageHeaderBar("طلبات الخدمة خلال الإقامة", {mine_, picker_}, umrahColor()));
    body_ = new QVBoxLayout;
    col->addLayout(body_, 1);
    setFilters(std::nullopt, false);
}

// The single way both filters change. It writes them back to the controls as well, so a call from
// code leaves the picker and the button in step with the board.
void UmrahRequestsScreen::setFilters(std::optional<std::int64_t> departureId, bool onlyMine) {
    departure_ = departureId;
    onlyMine_ = onlyMine;
    picker_->setSelected(departureId);
    mine_->setChecked(onlyMine);
    // Deletion waits for the event loop, so the old panel may still exist for a moment beside the
    // new one; panel_ already points to the new one by then.
    if (panel_) panel_->deleteLater();
    panel_ = new UmrahRequestsPanel(contextFor_, departure_, onlyMine_);
    body_->addWidget(panel_);
}

}  // namespace tesvar
