/*
 * Builds a scrollable list of order cards under a status filter and keeps it in step with state_,
 * which holds the rows, the chosen status and the paging. Each read follows one path: state_ hands
 * out the work with a ticket, runInBackground runs it, and the callback gives ticket and rows back
 * to state_. Cards are drawn only when state_ accepts the answer. A reload redraws the whole list,
 * while a next page only appends. Derived screens supply the card buttons through addRowButtons.
 */
#include "health/lab/screens/order_worklist_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/table_rules.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

OrderWorklistScreen::OrderWorklistScreen(HealthContext context, OrderWorklistKind kind, DatabaseLocation location,
                                         QWidget* parent)
    : QWidget(parent), state_(std::move(context), kind, std::move(location)) {
    const OrderWorklistConfig& config = state_.config();
    auto* layout = new QVBoxLayout(this);
    filter_ = new QComboBox;
    filter_->setFixedWidth(config.filterWidth);
    for (const auto& [code, label] : config.statusChoices) filter_->addItem(trq(label), QString::fromStdString(code));
    // activated fires only when the user picks an entry, so the setCurrentIndex call in setFilter
    // does not come back here and start a second reload.
    connect(filter_, &QComboBox::activated, this, [this](int index) {
        const QString code = filter_->itemData(index).toString();
        // An entry with an empty code means no status filter and is passed on as nullopt.
        setFilter(code.isEmpty() ? std::nullopt : std::optional<std::string>(code.toStdString()));
    });
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    refresh->setAccessibleName(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    auto* statusCaption = new QLabel(trq("الحالة"));
    if (config.title.empty()) {
        // filters_ is set only in this branch; with a configured title it stays null, and so does
        // what filterRow() returns.
        filters_ = new QHBoxLayout;
        filters_->addWidget(statusCaption);
        filters_->addWidget(filter_);
        filters_->addStretch();
        filters_->addWidget(refresh);
        layout->addLayout(filters_);
    } else {
        // A page of its own: the heading bar carries the filter, edge to edge.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PageHeaderBar(config.title, {statusCaption, filter_, refresh}, accent()));
    }
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    cards_ = new QVBoxLayout(list_);
    scroll_->setWidget(list_);
    layout->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkNearEnd(); });
    // New cards or a resize can move the end of the list without the scroll value changing, so the
    // range is watched too.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkNearEnd(); });
    draw();
    // The answer comes through the event loop, once the screen that builds on this one is whole, so the
    // cards it draws carry that screen's buttons.
    reload();
}

// fromRgba keeps the alpha byte, so a configured colour with alpha 0 would be fully transparent.
QColor OrderWorklistScreen::accent() const { return QColor::fromRgba(state_.config().accent); }

// The state changes first because the box's index is then read back from it; this keeps the box
// right when the call comes from code and not from the box.
void OrderWorklistScreen::setFilter(const std::optional<std::string>& status) {
    state_.setStatus(status);
    filter_->setCurrentIndex(state_.statusChoiceIndex());
    reload();
}

// running_ is a count, not a flag: two overlapping reloads bring it to 2, and each callback takes
// one off before looking at the outcome. On failure the cards already shown stay and a toast gives
// the reason.
void OrderWorklistScreen::reload() {
    ++running_;
    OrderWorklistState::Load load = state_.beginLoad();
    runInBackground<std::vector<OrderWorkRow>>(
        this, std::move(load.work), [this, ticket = load.ticket](ActionOutcome<std::vector<OrderWorkRow>> outcome) {
            --running_;
            if (outcome.failure) {
                state_.dropRead(ticket);
                showToast(this, outcome.failure->text, true);
                return;
            }
            if (state_.finishLoad(ticket, std::move(*outcome.value))) draw();
        });
}

void OrderWorklistScreen::loadNextPage() {
    std::optional<OrderWorklistState::Load> load = state_.beginNextPage();
    // Leaving before running_ is raised keeps the count balanced, as no callback will follow.
    if (!load) return;
    ++running_;
    runInBackground<std::vector<OrderWorkRow>>(
        this, std::move(load->work), [this, ticket = load->ticket](ActionOutcome<std::vector<OrderWorkRow>> outcome) {
            --running_;
            if (outcome.failure) {
                state_.dropRead(ticket);
                showToast(this, outcome.failure->text, true);
                return;
            }
            // Taken before finishNextPage adds the new rows: with 30 rows shown and 20 arriving,
            // drawCards(30) draws rows 30 to 49.
            const std::size_t from = state_.rows().size();
            if (state_.finishNextPage(ticket, std::move(*outcome.value))) drawCards(from);
        });
}

void OrderWorklistScreen::checkNearEnd() {
    // About a card's height; the extents are known only once the list is laid out.
    constexpr int kCardHeight = 56;
    if (!isVisible() || !state_.hasMore()) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    if (tableNearEnd(bar->value(), bar->maximum(), kCardHeight, false, true)) loadNextPage();
}

void OrderWorklistScreen::draw() {
    clearLayout(cards_);
    const OrderWorklistConfig& config = state_.config();
    if (state_.rows().empty()) {
        cards_->addWidget(new EmptyStateView(config.emptyText, config.icon), 1);
        return;
    }
    drawCards(0);
}

void OrderWorklistScreen::drawCards(std::size_t from) {
    const OrderWorklistConfig& config = state_.config();
    const std::vector<OrderWorkRow>& rows = state_.rows();
    // An empty page ends here, leaving the existing cards and their stretch untouched.
    if (from >= rows.size()) return;
    // The stretch under the cards drawn so far goes; it comes back under the new ones.
    if (from > 0 && cards_->count() > 0)
        if (QLayoutItem* last = cards_->itemAt(cards_->count() - 1); last->spacerItem()) delete cards_->takeAt(cards_->count() - 1);
    for (std::size_t i = from; i < rows.size(); ++i) {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        card->setObjectName(QString::fromStdString(config.cardName));
        auto* line = new QHBoxLayout(card);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(config.icon, QColor::fromRgba(state_.iconColour(i))).pixmap(20, 20));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, QString::fromStdString(state_.rowTitle(i))));
        texts->addWidget(kitLabel(LabelRole::caption, QString::fromStdString(state_.rowSubtitle(i))));
        line->addLayout(texts, 1);
        line->addWidget(new StatusChip(state_.statusLabel(i), QColor::fromRgba(state_.statusColour(i))));
        // The buttons get the row's position, not an order id, so it holds only while the rows
        // keep their order; a reload rebuilds the cards with fresh positions.
        addRowButtons(line, i);
        cards_->addWidget(card);
    }
    cards_->addStretch();
}

}  // namespace tesvar
