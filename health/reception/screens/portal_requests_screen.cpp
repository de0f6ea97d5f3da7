/*
 * Lists the patient portal's requests by status and lets the reception confirm or reject them. The
 * filter buttons and the refresh button lead to one background read, whose answer replaces the
 * requests in the state and redraws the rows. Confirming looks for a matching patient and asks the
 * user before it writes; rejecting writes at once. Both then read the list again, so a handled
 * request is shown according to the fresh data.
 */
#include "health/reception/screens/portal_requests_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kPortalAccent(0x00, 0x83, 0x8F);

}  // namespace

// The context is copied into context_ and then moved into state_. Members are initialised in the
// order of their declaration, so context_ has to be declared first.
PortalRequestsScreen::PortalRequestsScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)) {
    // A replaceable question: confirm() goes on only when it returns true.
    ask = [this](const std::string& title, const std::string& text) { return confirmDialog(this, text, title, "تأكيد"); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> actions;
    auto* group = new QButtonGroup(this);
    // Keeps one status checked at a time. The first check mark comes from the state's filter, and
    // setting it sends no clicked signal, so it starts no read.
    group->setExclusive(true);
    for (const auto& [code, label] : portalStatusLabels()) {
        auto* button = new QPushButton(trq(std::string(label)));
        button->setCheckable(true);
        button->setChecked(code == state_.filter());
        group->addButton(button);
        // The status code is copied into a string of its own, since the handler outlives this
        // loop.
        connect(button, &QPushButton::clicked, this, [this, c = std::string(code)] { setFilter(c); });
        actions.push_back(button);
    }
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    actions.push_back(refresh);
    layout->addWidget(new PageHeaderBar("طلبات بوابة المرضى", actions, kPortalAccent));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    scroll->setWidget(list_);
    layout->addWidget(scroll, 1);
    draw();
    reload();
}

void PortalRequestsScreen::setFilter(const std::string& status) {
    // The filter must change before the reload, which copies it for the background job.
    state_.setFilter(status);
    reload();
}

// Reads the requests for the current filter. On failure the rows already shown stay in place and
// only the error is added.
void PortalRequestsScreen::reload() {
    ++running_;
    std::function<std::vector<PortalRequest>()> work = [context = context_, f = state_.filter()] {
        return PortalRequestsState::read(context, f);
    };
    runInBackground<std::vector<PortalRequest>>(this, std::move(work), [this](ActionOutcome<std::vector<PortalRequest>> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        state_.apply(std::move(*outcome.value));
        draw();
    });
}

// Confirms one request, with the matching patient's file if there is one. The match is made first
// because the question's text depends on it.
void PortalRequestsScreen::confirm(std::size_t index) {
    // The index comes from a drawn row and is tested against the present list. The right is tested
    // here as well, whatever the row offered.
    if (index >= state_.requests().size() || !mayHandle()) return;
    // A copy, because a finished reload can replace the list while the question is open.
    const PortalRequest request = state_.requests()[index];
    std::optional<Patient> match;
    // The match runs directly and not through the background runner, so its exceptions have to be
    // turned into a message here.
    try {
        match = PortalRequestsState::match(context_, request);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    const std::string text = PortalRequestsState::confirmText(match);
    if (!ask(tesvar::tr("تأكيد موعد " + request.patientName), tesvar::tr(text))) return;
    // Counted only after the user agreed; the early returns above leave the counter untouched. The
    // job gets the patient's id, or none when no file matched.
    ++running_;
    runWithFeedback(
        this,
        [context = context_, id = request.id, patient = match ? match->id : std::nullopt] {
            return PortalRequestsState::confirm(context, id, patient);
        },
        tesvar::tr("أُكّد الموعد"), std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
            --running_;
            reload();
        }));
}

// Rejects without asking first. The request's id is taken before the job starts, so later changes
// to the list do not affect it.
void PortalRequestsScreen::reject(std::size_t index) {
    if (index >= state_.requests().size() || !mayHandle()) return;
    ++running_;
    std::function<std::int64_t()> work = [context = context_, id = state_.requests()[index].id] {
        return PortalRequestsState::reject(context, id);
    };
    runInBackground<std::int64_t>(this, std::move(work), [this](ActionOutcome<std::int64_t> outcome) {
        --running_;
        // A refusal is shown; a request another desk handled first just leaves the list on reload.
        if (outcome.failure) showToast(this, outcome.failure->text, true);
        reload();
    });
}

// Rebuilds the rows from the state; an empty list gets a placeholder that fills the space.
void PortalRequestsScreen::draw() {
    clearLayout(rows_);
    const std::vector<PortalRequest>& requests = state_.requests();
    if (requests.empty()) {
        rows_->addWidget(new EmptyStateView("لا طلبات", "world"), 1);
        return;
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const PortalRequest& r = requests[i];
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("world", kPortalAccent).pixmap(20, 20));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->addWidget(inertLabel(kitLabel(LabelRole::value, QString::fromStdString(portalRequestTitle(r)))));
        texts->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(portalRequestSubtitle(r)))));
        line->addLayout(texts, 1);
        // A row has either the two buttons or a chip with its status, as the state decides for
        // that request.
        if (state_.offersActions(r)) {
            auto* confirmButton = new QPushButton(trq("تأكيد"));
            confirmButton->setObjectName(QStringLiteral("confirmRequest"));
            confirmButton->setStyleSheet(filledButtonStyle(kPortalAccent));
            // The handler keeps the row's position, which fits the list as drawn: a successful
            // reload replaces the list and redraws the rows in the same callback.
            connect(confirmButton, &QPushButton::clicked, this, [this, i] { confirm(i); });
            auto* rejectButton = new QPushButton(trq("رفض"));
            rejectButton->setObjectName(QStringLiteral("rejectRequest"));
            connect(rejectButton, &QPushButton::clicked, this, [this, i] { reject(i); });
            line->addWidget(confirmButton);
            line->addWidget(rejectButton);
        } else {
            line->addWidget(new StatusChip(portalStatusLabel(r.status), QColor::fromRgba(statusColor(r.status))));
        }
        rows_->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the full height.
    rows_->addStretch();
}

}  // namespace tesvar
