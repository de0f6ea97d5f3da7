/*
 * Draws the agency's work list: a strip of counter cards, then one titled section per list. Both
 * are driven by the table umrahWorkListSections, whose names are the keys into lists_, so cards
 * and sections keep the same order. A load runs through runWithFeedback, replaces lists_ as a
 * whole and calls redraw, which rebuilds everything. Rows of sections that open a booking lead to
 * its dialog, which is given a callback to reload this screen.
 */
#include "ui/widgets/state/colors.h"
#include "umrah/screens/umrah_work_list_screen.h"

#include "umrah/journey/journey_screen_state.h"

#include <QShowEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

// Caps the rows drawn, not the count in the title: a list of 45 shows "(45)" above 30 rows.
constexpr std::size_t kShownRows = 30;

QColor markColour(UmrahWorkMark mark) {
    switch (mark) {
    case UmrahWorkMark::urgent: return kRemoveMarkColor;
    case UmrahWorkMark::ordinary: return kSettledMarkColor;
    // Accent leaves the switch to share the final return, which also covers a value outside the
    // enum.
    case UmrahWorkMark::accent: break;
    }
    return umrahColor();
}

}  // namespace

UmrahWorkListScreen::UmrahWorkListScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahWorkListScreen"));
    auto* outer = new QVBoxLayout(this);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    outer->addWidget(new PageHeaderBar("العمرة والحج — قائمة العمل", {refresh}, umrahColor()));
    auto* page = new QWidget;
    col_ = new QVBoxLayout(page);
    outer->addWidget(new ScrollArea(page), 1);
    // Draws the cards and empty sections at once, so the page has its shape before the first load
    // answers.
    redraw();
}

void UmrahWorkListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    shownOnce_ = true;
    reload();
}

// A missing name gives a reference to a shared empty list, so callers need no test before the
// first load. A reference to a found list must not be kept across a reload, which replaces lists_.
const Rows& UmrahWorkListScreen::listOf(const std::string& name) const {
    static const Rows none;
    const auto it = lists_.find(name);
    return it == lists_.end() ? none : it->second;
}

// Finds the section by name, as the card's wording depends on it; an unknown name gives an empty
// text.
std::string UmrahWorkListScreen::cardText(const std::string& list) const {
    for (const UmrahWorkListSection& s : umrahWorkListSections())
        if (list == s.name) return UmrahWorkListScreenState::cardText(s, listOf(list));
    return {};
}

// Of overlapping loads only the one with the latest ticket may touch the screen; an earlier one
// that answers late is dropped.
void UmrahWorkListScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_()] { return UmrahWorkListScreenState::load(context); }, {},
                    std::function<void(std::optional<UmrahWorkList>)>([this, ticket](std::optional<UmrahWorkList> lists) {
                        if (!loads_.isLatest(ticket)) return;
                        // A load that brings nothing keeps the former lists, but is still counted
                        // and redrawn.
                        if (lists) lists_ = std::move(*lists);
                        ++loadsShown_;
                        redraw();
                    }));
}

void UmrahWorkListScreen::redraw() {
    clearLayout(col_);
    auto* cards = new QWidget;
    auto* flow = new FlowLayout(cards);
    for (const UmrahWorkListSection& s : umrahWorkListSections()) {
        auto* card = new QLabel(qs(cardText(s.name)));
        card->setObjectName(qs(std::string("card-") + s.name));
        card->setFrameShape(QFrame::StyledPanel);
        card->setMinimumWidth(170);
        card->setMargin(8);
        flow->addWidget(card);
    }
    col_->addWidget(cards);
    for (const UmrahWorkListSection& s : umrahWorkListSections()) {
        const std::string name = s.name;
        const Rows& rows = listOf(name);
        auto* title = new QLabel(qs(tesvar::tr(s.section) + " (" + std::to_string(rows.size()) + ")"));
        title->setObjectName(qs("section-" + name));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        col_->addWidget(title);
        if (rows.empty()) {
            auto* nothing = new QLabel(trq("لا شيء"));
            setTextTone(nothing, Tone::muted);
            col_->addWidget(nothing);
            continue;
        }
        for (std::size_t i = 0; i < rows.size() && i < kShownRows; ++i) {
            const Row& r = rows[i];
            const UmrahWorkEntry entry = umrahWorkEntry(name, r);
            std::vector<QWidget*> trailing;
            if (!entry.trailing.empty()) {
                // The trailing text becomes a coloured chip when the row has a status for it, and
                // plain bold text otherwise. An entry with no trailing text gets neither.
                if (const auto code = UmrahWorkListScreenState::chipStatus(s, r)) {
                    trailing.push_back(new StatusChip(entry.trailing, QColor::fromRgb(statusColor(*code)), false));
                } else {
                    auto* amount = new QLabel(qs(entry.trailing));
                    setTextTone(amount, Tone::normal, true);
                    trailing.push_back(amount);
                }
            }
            // Left empty for sections that do not open a booking.
            std::function<void()> tap;
            if (s.opensBooking)
                tap = [this, id = r.integer("id")] {
                    // The guarded pointer turns null if the screen is destroyed before the
                    // callback runs, and the reload is then skipped.
                    showUmrahBookingDialog(this, contextFor_, id, [guard = QPointer<UmrahWorkListScreen>(this)] {
                        if (guard) guard->reload();
                    });
                };
            const QColor color = markColour(UmrahWorkListScreenState::mark(s, r));
            col_->addWidget(tapListRow(s.icon, color, entry.title, entry.subtitle, trailing, tap));
        }
    }
    col_->addStretch();
}

}  // namespace tesvar
