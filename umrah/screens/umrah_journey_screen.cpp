/*
 * Draws the journey of the chosen departure and passes marks, undos and bulk marks to
 * UmrahJourneyScreenState. A change follows one path: selectDeparture, a later show or a finished
 * mark calls reload, which loads the pilgrims and then lets redraw build the grid again from
 * pilgrims_. Taps never alter pilgrims_ themselves, so what the grid shows comes from the last
 * load. Buttons refer to pilgrims by their position in pilgrims_, which is why that list and the
 * grid have to change together.
 */
#include "umrah/screens/umrah_journey_screen.h"

#include "umrah/journey/journey_screen_state.h"

#include <QShowEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"
#include "umrah/screens/umrah_requests_screen.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

const QColor kWaiting(0xBD, 0xBD, 0xBD);

std::string stageTitle(const JourneyStage& s) { return tesvar::tr(std::string(s.title)); }

}  // namespace

UmrahJourneyScreen::UmrahJourneyScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahJourneyScreen"));
    // Read once here, so the buttons and taps keep this answer for the life of the screen, while
    // each load or mark asks contextFor_ for a context again.
    mayMark_ = contextFor_().allowed("umrah.ops");
    auto* col = new QVBoxLayout(this);
    picker_ = new DeparturePicker(contextFor_, departure_, [this](std::optional<std::int64_t> id) { selectDeparture(id); }, false, 320);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    header_ = new PageHeaderBar("رحلة المعتمر", {picker_, refresh}, umrahColor());
    col->addWidget(header_);
    col->addWidget(new QLabel(qs("01 " + tesvar::tr("قبل العمرة") + "  ←  02 " + tesvar::tr("أثناء العمرة") + "  ←  03 " +
                                 tesvar::tr("خلال الإقامة"))));
    auto* page = new QWidget;
    body_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
    // Gives the body its "choose a departure" text before the first show starts a load.
    redraw();
}

QLabel* UmrahJourneyScreen::titleLabel() const { return header_->titleLabel(); }

void UmrahJourneyScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // Until this is set, even a show that comes from the window system loads; afterwards only
    // shows made by the application do.
    shownOnce_ = true;
    reload();
}

// Also the picker's own callback. Calling setSelected from it does not loop, because the picker
// reports only choices the user makes in the dropdown, not selections set by code.
void UmrahJourneyScreen::selectDeparture(std::optional<std::int64_t> departureId) {
    departure_ = departureId;
    picker_->setSelected(departureId);
    reload();
}

void UmrahJourneyScreen::reload() {
    // The ticket is taken before the check for a departure, so clearing the choice also outdates a
    // load still under way; otherwise its late answer would fill a grid that has no departure.
    const LatestLoad::Ticket ticket = loads_.begin();
    if (!departure_) {
        pilgrims_.clear();
        ++loadsShown_;
        redraw();
        return;
    }
    // The work holds its own context and departure id, so a new choice made meanwhile does not
    // change what this load reads.
    runWithFeedback(this, [context = contextFor_(), id = *departure_] { return UmrahJourneyScreenState::load(context, id); },
                    {}, std::function<void(std::optional<std::vector<PilgrimJourney>>)>([this, ticket](auto got) {
                        // When departure A is chosen and then B, an answer for A that arrives last
                        // is dropped here: it is neither shown nor counted in loadsShown_.
                        if (!loads_.isLatest(ticket)) return;
                        if (got) pilgrims_ = std::move(*got);
                        ++loadsShown_;
                        redraw();
                    }));
}

// Looks the button up by the object name redraw gives it, made of the position counted from 0 and
// the stage key. After a reload the same position may belong to another pilgrim.
QToolButton* UmrahJourneyScreen::cell(std::size_t pilgrim, std::string_view stage) const {
    const auto found = findChildren<QToolButton*>(qs("cell-" + std::to_string(pilgrim) + "-" + std::string(stage)));
    return found.isEmpty() ? nullptr : found.last();
}

// Rebuilds the whole body, the requests board included, so a pointer to a cell or board should not
// be kept across calls.
void UmrahJourneyScreen::redraw() {
    std::string title = tesvar::tr("رحلة المعتمر");
    if (departure_)
        title += " — " + countText(static_cast<std::int64_t>(pilgrims_.size()), kPilgrimsNoun) + tesvar::tr(" · الإنجاز ") +
                 std::to_string(departureProgress(pilgrims_)) + "%";
    header_->titleLabel()->setText(qs(title));
    clearLayout(body_);
    if (!departure_) {
        body_->addWidget(new QLabel(trq("اختر الرحلة")));
        body_->addStretch();
        return;
    }
    auto* gridBox = new QWidget;
    auto* grid = new QGridLayout(gridBox);
    grid->setColumnMinimumWidth(0, 220);
    const auto& stages = journeyStages();
    // Column 0 holds the pilgrims and stage s sits in column s + 1. The first heading spans
    // columns 1 to 5 (stages 0 to 4), the second columns 6 to 11 (stages 5 to 10). A change in the
    // number or order of stages needs these spans changed too.
    grid->addWidget(new QLabel(qs("01  " + tesvar::tr("قبل العمرة"))), 0, 1, 1, 5);
    grid->addWidget(new QLabel(qs("02  " + tesvar::tr("أثناء العمرة"))), 0, 6, 1, 6);
    for (std::size_t s = 0; s < stages.size(); ++s) {
        auto* head = new QWidget;
        auto* headCol = new QVBoxLayout(head);
        headCol->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(qs(stageTitle(stages[s])));
        label->setWordWrap(true);
        headCol->addWidget(label);
        // Without pilgrims there is nothing to mark, so the button is left out even for users who
        // may mark.
        if (mayMark_ && !pilgrims_.empty()) {
            auto* all = new QPushButton(trq("✓ للكل"));
            all->setObjectName(qs("all-" + std::string(stages[s].key)));
            connect(all, &QPushButton::clicked, this, [this, key = std::string(stages[s].key)] { completeForAll(key); });
            headCol->addWidget(all);
        }
        head->setFixedWidth(92);
        grid->addWidget(head, 1, static_cast<int>(s) + 1);
    }
    // Twelve columns: the pilgrim column and the eleven stages.
    if (pilgrims_.empty()) grid->addWidget(new QLabel(trq("لا معتمرين مؤكدين في هذه الرحلة")), 2, 0, 1, 12);
    for (std::size_t p = 0; p < pilgrims_.size(); ++p) {
        const PilgrimJourney& j = pilgrims_[p];
        // Rows 0 and 1 are the part headings and the stage heads, so pilgrim 0 is drawn in row 2.
        const int row = static_cast<int>(p) + 2;
        grid->addWidget(new QLabel(qs(j.row.text("name") + "\n" + j.row.text("booking_no") + " · " + std::to_string(j.progress()) + "%")),
                        row, 0);
        for (std::size_t s = 0; s < stages.size(); ++s) {
            const std::string key(stages[s].key);
            auto* button = new QToolButton;
            button->setObjectName(qs("cell-" + std::to_string(p) + "-" + key));
            button->setAutoRaise(true);
            const JourneyCell cell = UmrahJourneyScreenState::cell(j, key);
            switch (cell.kind) {
            case JourneyCellKind::doneByItself:
                button->setIcon(kitIcon("shield-check", kPaidMarkColor));
                button->setToolTip(qs(tesvar::tr("تمّت: ") + tesvar::tr(std::string(stages[s].autoLabel))));
                break;
            case JourneyCellKind::done:
                button->setIcon(kitIcon("check", kPaidMarkColor));
                button->setToolTip(qs(tesvar::tr("تمّت ") + cell.doneAt));
                break;
            case JourneyCellKind::next:
                button->setIcon(kitIcon("info-circle", umrahAccent()));
                button->setToolTip(trq("التالية — انقر لإتمامها"));
                break;
            case JourneyCellKind::waiting:
                button->setIcon(kitIcon("clock-check", kWaiting));
                button->setToolTip(trq("تنتظر ما قبلها"));
                break;
            }
            // The handler keeps the position, not the pilgrim. It stays right because reload
            // replaces pilgrims_ and redraws in the same step.
            connect(button, &QToolButton::clicked, this, [this, p, key] { tapCell(p, key); });
            grid->addWidget(button, row, static_cast<int>(s) + 1, Qt::AlignCenter);
        }
    }
    body_->addWidget(gridBox);
    body_->addWidget(new QLabel(qs("03  " + tesvar::tr("خلال الإقامة"))));
    auto* board = new UmrahRequestsPanel(contextFor_, departure_, false);
    board->setMinimumHeight(420);
    body_->addWidget(board);
    body_->addStretch();
}

// Decides from the loaded journey what a tap means: a notice, an undo after a question, or a
// completion without one. A position past the end or an unknown stage key is ignored.
void UmrahJourneyScreen::tapCell(std::size_t index, std::string_view stage) {
    if (!mayMark_ || index >= pilgrims_.size()) return;
    const JourneyStage* s = findJourneyStage(stage);
    if (!s) return;
    const PilgrimJourney& j = pilgrims_[index];
    // Copied out before any dialog opens, so the mark goes to the pilgrim that was tapped whatever
    // happens to the list meanwhile.
    const std::int64_t bp = j.row.integer("id");
    const JourneyTap tap = UmrahJourneyScreenState::tap(j, stage);
    // A stage that was completed by other work has no mark to take back here, so the user is only
    // told where it comes from.
    if (tap == JourneyTap::changedAtItsSource) {
        showToast(this, tesvar::tr("تمّت «") + stageTitle(*s) + tesvar::tr("» من ") + tesvar::tr(std::string(s->autoLabel)) +
                            tesvar::tr(" — تُعدَّل من مصدرها"));
        return;
    }
    // Reloads whatever flag it receives, so the grid shows the stored state after a refused change
    // too. The guard covers a screen closed before the answer arrives.
    auto done = std::function<void(bool)>([guard = QPointer<UmrahJourneyScreen>(this)](bool) {
        if (guard) guard->reload();
    });
    if (tap == JourneyTap::undo) {
        if (!confirmDialog(this, tesvar::tr("التراجع عن «") + stageTitle(*s) + tesvar::tr("» لـ ") + j.row.text("name") + "؟"))
            return;
        runWithFeedback(this, [context = contextFor_(), bp, key = std::string(stage)] { UmrahJourneyScreenState::undo(context, bp, key); },
                        {}, done);
        return;
    }
    // Every other tap ends here. This method does not check whether the earlier stages are done;
    // it leaves that to the state functions.
    runWithFeedback(this, [context = contextFor_(), bp, key = std::string(stage)] { UmrahJourneyScreenState::complete(context, bp, key); },
                    {}, done);
}

// Passing false for ask skips the question, and the permission and departure checks still apply.
void UmrahJourneyScreen::completeForAll(std::string_view stage, bool ask) {
    if (!mayMark_ || !departure_) return;
    const JourneyStage* s = findJourneyStage(stage);
    if (!s) return;
    if (ask && !confirmDialog(this, tesvar::tr("إتمام «") + stageTitle(*s) + tesvar::tr("» لكل معتمري الرحلة الذين أتمّوا ما قبلها؟")))
        return;
    runWithFeedback(this, [context = contextFor_(), id = *departure_, key = std::string(stage)] {
        return UmrahJourneyScreenState::completeForDeparture(context, id, key);
    }, {}, std::function<void(std::optional<std::pair<int, int>>)>([guard = QPointer<UmrahJourneyScreen>(this)](auto counts) {
        if (!guard) return;
        // Counts of 12 and 3 tell the user that 12 were marked and 3 left because their earlier
        // stages are open; with 12 and 0 the second part is dropped. Without counts no message is
        // shown here, but the grid is still reloaded.
        if (counts) {
            std::string text = tesvar::tr("أُتمّت لـ ") + std::to_string(counts->first);
            if (counts->second > 0) text += tesvar::tr(" — وتُرك ") + std::to_string(counts->second) + tesvar::tr(" لم يُتمّوا ما قبلها");
            showToast(guard, text);
        }
        guard->reload();
    }));
}

}  // namespace tesvar
