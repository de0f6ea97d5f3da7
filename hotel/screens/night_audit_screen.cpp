/*
 * Shows the state of the hotel's night audit, runs the audit on request and lists past runs. Data
 * takes one path: reload() starts a load, its answer goes into state_, and redraw() builds a new
 * page from state_. runAudit() sets the running flag around the work, then redraws and reloads, so
 * the checks and history reflect the run. Widgets on the page hold nothing that must last; what
 * has to survive a redraw sits in state_ and lastNotes_.
 */
#include "hotel/screens/night_audit_screen.h"

#include "hotel/housekeeping/desk_screen_state.h"

#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/loads/screen_loads.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QColor nightAuditAccent() { return QColor(qs(moduleColorText(AppModule::hotel))); }

// The icon and the tone of a check line: a green tick, an orange warning, a red error mark.
struct CheckLook {
    const char* icon;
    Tone tone;
};
// A fine line leaves the switch and takes the return at the end. Without a default case, the
// compiler can warn when a new level has no look here. The icon names are string literals, so the
// returned pointer stays valid.
CheckLook checkLook(AuditCheckLevel level) {
    switch (level) {
        case AuditCheckLevel::blocking: return {"alert-circle", Tone::danger};
        case AuditCheckLevel::attention: return {"alert-triangle", Tone::warning};
        case AuditCheckLevel::fine: break;
    }
    return {"check", Tone::success};
}

}  // namespace

// Builds only the header; the page below it is made by redraw(), which first runs when the load
// started by the first show answers. column_ is kept because redraw() adds each new page to it.
NightAuditScreen::NightAuditScreen(std::function<HotelContext()> contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)),
      confirm_([](QWidget* screen, const std::string& text) { return confirmDialog(screen, text); }) {
    setObjectName(QStringLiteral("NightAuditScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    header_ = new QLabel(this);
    QFont big = header_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    header_->setFont(big);
    header_->setStyleSheet(QStringLiteral("color: %1;").arg(nightAuditAccent().name()));
    col->addWidget(header_);
    column_ = col;
}

void NightAuditScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // The first show passes the test above whatever its origin, because the flag is still false
    // then.
    shownOnce_ = true;
    reload();
}

void NightAuditScreen::reload() {
    // Each load takes a ticket before it starts. If two reloads overlap, the answer to the first
    // fails isLatest and is dropped without a redraw, so an older reading can't overwrite a newer
    // one.
    const LatestLoad::Ticket ticket = loads_.begin();
    auto work = [context = contextFor_()] { return loadNightAudit(context); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<NightAuditLoad>)>([this, ticket](std::optional<NightAuditLoad> load) {
                        if (!loads_.isLatest(ticket)) return;  // a later load answers
                        // An empty answer leaves the earlier state in place, and the page is still
                        // redrawn from it.
                        if (load) state_.apply(std::move(*load));
                        ++loadsShown_;
                        redraw();
                    }));
}

void NightAuditScreen::runAudit() {
    // Checked again here because the button shows the state as of the last redraw.
    if (!state_.buttonEnabled()) return;
    if (!confirm_(this, tesvar::tr(state_.confirmText()))) return;
    // Set before redraw(), which reads it to show the progress bar and leave out the moon.
    state_.running = true;
    redraw();
    // The context and the business date are copied into the work, so a reload that changes state_
    // meanwhile can't change the day being audited.
    auto work = [context = contextFor_(), day = state_.businessDate] { return DeskScreenActions::runNightAudit(context, day); };
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<NightAuditResult>)>([this](std::optional<NightAuditResult> result) {
                        ++runsAnswered_;
                        // Notes belong to the latest run only, so the old ones go even when no
                        // result came. Two notes "A" and "B" end up as "A", a line break, then
                        // "B".
                        lastNotes_.clear();
                        if (result) {
                            showToast(this, tesvar::tr(NightAuditState::resultToast(*result)));
                            for (const std::string& note : NightAuditState::resultNotes(*result))
                                lastNotes_ += (lastNotes_.empty() ? "" : "\n") + tesvar::tr(note);
                        }
                        // Cleared with or without a result, so the progress bar doesn't stay after
                        // a run that gave none. The redraw shows the notes at once, and the reload
                        // then brings in the new checks and history.
                        state_.running = false;
                        redraw();
                        reload();
                    }));
}

void NightAuditScreen::redraw() {
    // A fresh page each time: the old one is hidden at once and deleted once the event that led here (its
    // own button's click among them) has finished.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    page_ = new QWidget(this);
    body_ = new QVBoxLayout(page_);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    column_->addWidget(page_, 1);
    // Both pointed into the old page, which is about to be deleted. They stay null unless this
    // pass creates them again.
    runButton_ = nullptr;
    notes_ = nullptr;
    header_->setText(qs(tesvar::tr(kNightAuditTitle) + " " + isolateLeftToRight(state_.businessDate)));
    // A page added to a shown screen shows only when told, with everything put on it by then.
    struct ShowAtEnd {
        QWidget* page;
        ~ShowAtEnd() { page->show(); }
    } showAtEnd{page_};
    if (!state_.pending) return;  // nothing below the header until the checks are read

    for (const AuditCheckLine& line : state_.checkLines()) {
        const CheckLook look = checkLook(line.level);
        // The row and its labels start without a parent; adding the row to body_ hands them to the
        // page, which deletes them with itself.
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(look.icon, toneColor(look.tone, isDarkTheme(this))).pixmap(18, 18));
        icon->setObjectName(QString::fromLatin1(look.icon));
        auto* text = new QLabel(trq(line.text));
        text->setWordWrap(true);
        setTextTone(text, look.tone, line.level == AuditCheckLevel::blocking);
        row->addWidget(icon);
        row->addWidget(text, 1);
        body_->addLayout(row);
    }
    auto* plan = new QLabel(trq(state_.planLine()));
    plan->setWordWrap(true);
    setTextTone(plan, Tone::muted);
    body_->addWidget(plan);

    // Asked for afresh on each redraw, so a changed permission shows at the next one.
    const HotelContext context = contextFor_();
    if (NightAuditState::buttonVisible(context.allowed("hotel.night_audit"))) {
        auto* actions = new QHBoxLayout;
        if (state_.running) {
            auto* busy = new QProgressBar;
            busy->setObjectName(QStringLiteral("running"));
            // An equal minimum and maximum makes Qt show a moving busy bar instead of a
            // percentage.
            busy->setRange(0, 0);
            busy->setFixedSize(120, 10);
            busy->setTextVisible(false);
            actions->addWidget(busy);
        }
        runButton_ = new QPushButton(trq(kNightAuditRunButton));
        setButtonRole(runButton_, ButtonRole::primary);
        // The moon, replaced by the small progress bar beside it while the run goes on.
        if (!state_.running) runButton_->setIcon(kitIcon("moon"));
        runButton_->setObjectName(QString::fromUtf8(kNightAuditRunButton));
        runButton_->setEnabled(state_.buttonEnabled());
        connect(runButton_, &QPushButton::clicked, this, [this] { runAudit(); });
        actions->addWidget(runButton_);
        actions->addStretch(1);
        body_->addLayout(actions);
    }
    if (!lastNotes_.empty()) {
        notes_ = new QLabel(qs(lastNotes_));
        notes_->setObjectName(QStringLiteral("notes"));
        notes_->setWordWrap(true);
        setTextTone(notes_, Tone::warning);
        body_->addWidget(notes_);
    }

    const std::vector<std::vector<std::string>> rows = state_.historyRows();
    if (rows.empty()) {
        auto* empty = new QLabel(trq(kNightAuditNoHistory));
        empty->setObjectName(QStringLiteral("empty"));
        setTextTone(empty, Tone::muted);
        body_->addWidget(empty);
    } else {
        auto* table = new DataTableView(DataTableOptions{.columns = NightAuditState::historyTitles(),
                                                         .columnFlex = {1, 1, 1, 1, 1, 1, 1, 1, 1},
                                                         .accent = nightAuditAccent(),
                                                         .wholeTitles = true});
        table->setObjectName(QStringLiteral("history"));
        // The rows are captured by value because the table asks for cells after this function has
        // returned. Only column 0 is text; columns from 1 on are marked numeric.
        table->setData(static_cast<int>(rows.size()), false, false, [rows](int i) {
            TableCells cells;
            for (std::size_t c = 0; c < rows[i].size(); ++c)
                cells.push_back(TableCell{.text = qs(rows[i][c]), .numeric = c > 0});
            return cells;
        });
        body_->addWidget(table, 1);
    }
    // With no table to take the spare height, the stretch keeps the lines together at the top.
    if (rows.empty()) body_->addStretch(1);
}

}  // namespace tesvar
