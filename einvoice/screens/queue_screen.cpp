/*
 * Shows the invoices pending for a period, lets the user select and send them, and keeps a banner
 * about the waiting ones up to date. The data lives in state_; the widgets are drawn from it by
 * refresh, which rebuilds the banner, the log and the list each time. Loads and sends follow one
 * path: set the busy flag, refresh, run a const call of the state in the background, then apply
 * the outcome and refresh again. Outside phase two, or without the send right, the constructor
 * stops at a notice and builds none of the working widgets.
 */
#include "einvoice/screens/queue_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "access/modules/module_catalogue.h"
#include "einvoice/screens/banner_waiting.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An icon over a translated sentence, for a page or a list with nothing to show.
QWidget* emptyPanel(const std::string& text, QLabel** label, QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* col = new QVBoxLayout(panel);
    col->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(kitIcon("file-invoice").pixmap(48, 48));
    col->addWidget(icon);
    auto* sentence = new QLabel(trq(text), panel);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    setTextTone(sentence, Tone::muted);
    col->addWidget(sentence);
    // One part of stretch above and two below put the content in the upper part of the panel. The
    // constructor relies on this stretch being the column's last item.
    col->addStretch(2);
    if (label) *label = sentence;
    return panel;
}

}  // namespace

EinvoiceQueueScreen::EinvoiceQueueScreen(std::shared_ptr<DataGateway> gateway, SettingsMap settings,
                                         ZatcaQueue::Options options, RightCheck may, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(settings), std::move(options), std::move(may), todayIsoDate()) {
    setObjectName(QStringLiteral("einvoice-queue-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(space(4), space(4), space(4), space(4));
    layout_->setSpacing(space(3));
    // Both checks come before build() and return early, which leaves send_, from_, to_ and
    // linkTimer_ null. Methods that can run on such a screen have to test for that.
    if (!state_.phase2()) {
        QWidget* panel = emptyPanel(kPhaseTwoOnly, &empty_, this);
        // The notice names the settings page that switches phase two on: a button opens it as a tab.
        if (state_.mayOpenEinvoiceSettings() && screenRegistry().has("SettingsScreen")) {
            auto* open = new QPushButton(kitIcon("settings"), trq(kOpenEinvoiceSettings), panel);
            open->setObjectName(QStringLiteral("einvoice-open-settings"));
            setButtonRole(open, ButtonRole::primary);
            connect(open, &QPushButton::clicked, this, [this] {
                openScreenTab(this, kEinvoiceSettingsTabKey, kEinvoiceSettingsTabTitle,
                              moduleColorText(AppModule::accounting),
                              ScreenRef{"SettingsScreen", {{"section", kEinvoiceSettingsSection}}});
            });
            auto* row = new QHBoxLayout();
            row->addStretch(1);
            row->addWidget(open);
            row->addStretch(1);
            // Under the sentence, above the lower stretch.
            auto* column = static_cast<QVBoxLayout*>(panel->layout());
            // The column holds four items (stretch, icon, sentence, stretch), so the row goes in
            // at index 3 and the lower stretch moves to 4.
            column->insertLayout(column->count() - 1, row);
        }
        layout_->addWidget(panel, 1);
        return;
    }
    // The menu offers the screen only with the send right; any other way in is refused here too.
    if (!state_.maySend()) {
        layout_->addWidget(emptyPanel(kNoSendRight, &empty_, this), 1);
        return;
    }
    // The widgets must exist before the loads: loadEinvoiceQueue reads the period from the date
    // fields, and refresh draws nothing while send_ is null.
    build();
    loadEinvoiceQueue();
    loadEinvoiceLinkState();
    // The banner's facts stay fresh while the screen is open.
    linkTimer_ = new QTimer(this);
    // One minute in milliseconds. The timer first fires after a full interval, which is why the
    // link state is also read once directly above.
    linkTimer_->setInterval(60000);
    connect(linkTimer_, &QTimer::timeout, this, [this] { loadEinvoiceLinkState(); });
    linkTimer_->start();
}

EinvoiceQueueScreen::~EinvoiceQueueScreen() {
    // The timer is null when the constructor stopped at a notice.
    if (linkTimer_) linkTimer_->stop();
}

void EinvoiceQueueScreen::build() {
    bannerHost_ = new QWidget(this);
    auto* bannerLayout = new QVBoxLayout(bannerHost_);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(bannerHost_);

    auto* strip = new QHBoxLayout();
    strip->setSpacing(space(2));
    auto field = [this](const std::string& text) {
        auto* edit = new QLineEdit(q(text), this);
        edit->setFixedWidth(130);
        edit->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    strip->addWidget(new QLabel(trq("من"), this));
    from_ = field(state_.periodStart);
    strip->addWidget(from_);
    strip->addWidget(new QLabel(trq("إلى"), this));
    to_ = field(state_.periodEnd);
    strip->addWidget(to_);
    filter_ = new QPushButton(kitIcon("search"), trq("تصفية"), this);
    setButtonRole(filter_, ButtonRole::secondary);
    connect(filter_, &QPushButton::clicked, this, [this] { loadEinvoiceQueue(); });
    strip->addWidget(filter_);
    // This button and send_ are made without text: their labels depend on the selection, and the
    // refresh at the end of build() sets them.
    selectAll_ = new QPushButton(kitIcon("list-check"), QString(), this);
    setButtonRole(selectAll_, ButtonRole::secondary);
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        state_.toggleAll();
        refresh();
    });
    strip->addWidget(selectAll_);
    strip->addStretch(1);
    progress_ = new QProgressBar(this);
    // An equal minimum and maximum of 0 make Qt show a moving busy indicator instead of a
    // percentage.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(80);
    progress_->setTextVisible(false);
    strip->addWidget(progress_);
    send_ = new QPushButton(kitIcon("cloud-upload"), QString(), this);
    setButtonRole(send_, ButtonRole::primary);
    connect(send_, &QPushButton::clicked, this, [this] { sendSelectedEinvoices(); });
    strip->addWidget(send_);
    layout_->addLayout(strip);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listHost_ = new QWidget(scroll);
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(listHost_);
    layout_->addWidget(scroll, 1);

    auto* box = new QGroupBox(trq("سجل الإرسال"), this);
    box->setFixedHeight(110);
    auto* boxScroll = new QScrollArea(box);
    boxScroll->setWidgetResizable(true);
    boxScroll->setFrameShape(QFrame::NoFrame);
    auto* lines = new QWidget(boxScroll);
    logLines_ = new QVBoxLayout(lines);
    logLines_->setContentsMargins(0, 0, 0, 0);
    boxScroll->setWidget(lines);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(space(2), space(1), space(2), space(1));
    boxLayout->addWidget(boxScroll);
    logBox_ = box;
    layout_->addWidget(box);
    refresh();
}

void EinvoiceQueueScreen::refresh() {
    // The loads are public and can be called on a screen that shows just a notice; there send_ is
    // null and there is nothing to draw.
    if (!send_) return;
    if (from_->text().toStdString() != state_.periodStart) from_->setText(q(state_.periodStart));
    if (to_->text().toStdString() != state_.periodEnd) to_->setText(q(state_.periodEnd));
    selectAll_->setText(trq(state_.selectAllLabel()));
    progress_->setVisible(state_.busy);
    send_->setText(q(tesvar::tr(state_.sendButtonLabel())));
    send_->setEnabled(state_.sendEnabled());
    filter_->setEnabled(!state_.busy);

    clearLayout(bannerHost_->layout());
    // Cleared together with the layout, so that banner() does not hand out the removed widget and
    // the setVisible below can tell whether a new one was made.
    banner_ = nullptr;
    if (state_.bannerShown()) {
        banner_ = new EinvoiceQueueBanner(state_.link.waitingCount, state_.link.reachable, state_.bannerBusy,
                                          [this] { sendWaitingFromScreen(); }, bannerHost_);
        bannerHost_->layout()->addWidget(banner_);
    }
    // A hidden widget takes no room in a Qt layout, so without a banner the strip moves up to the
    // top.
    bannerHost_->setVisible(banner_ != nullptr);

    clearLayout(logLines_);
    const bool english = uiLanguage() == "en";
    for (const std::string& line : state_.sendLog) {
        auto* label = new QLabel(q(english ? translateToEnglish(line) : line));
        label->setWordWrap(true);
        setTextTone(label, Tone::danger);
        logLines_->addWidget(label);
    }
    // The stretch is added again on each refresh, after the lines, and keeps a short log at the
    // top of its box.
    logLines_->addStretch(1);
    logBox_->setVisible(!state_.sendLog.empty());
    rebuildList();
}

// Draws the whole list anew from state_.rows and state_.selection. No row widget outlives a
// rebuild, so anything that must last, such as a tick, has to be in the state.
void EinvoiceQueueScreen::rebuildList() {
    clearLayout(list_);
    empty_ = nullptr;
    if (state_.rows.empty()) {
        // While a load is running, an empty list stays blank: saying that nothing is pending would
        // be premature before the rows arrive.
        if (!state_.busy) list_->addWidget(emptyPanel(kNothingPending, &empty_, listHost_), 1);
        else list_->addStretch(1);
        return;
    }
    for (const PendingEinvoiceRow& row : state_.rows) {
        auto* line = new QWidget(listHost_);
        auto* grid = new QHBoxLayout(line);
        grid->setContentsMargins(space(2), space(2), space(2), space(2));
        auto* check = new QCheckBox(line);
        // Set before the signal is connected, so that restoring a tick does not run the handler
        // and change the selection.
        check->setChecked(state_.selection.count(row.invoiceId) > 0);
        // The handler outlives this loop, so it keeps a copy of the id and not the row reference,
        // which a later load can leave dangling.
        const std::int64_t id = row.invoiceId;
        // Updates the two buttons directly and does not call refresh(), because that would rebuild
        // the list and remove the check box that is still emitting this signal.
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            state_.setSelected(id, on);
            selectAll_->setText(trq(state_.selectAllLabel()));
            send_->setText(q(tesvar::tr(state_.sendButtonLabel())));
            send_->setEnabled(state_.sendEnabled());
        });
        grid->addWidget(check);
        auto* text = new QVBoxLayout();
        auto* top = new QHBoxLayout();
        auto* number = new QLabel(q(row.docNo), line);
        number->setStyleSheet(QStringLiteral("font-weight: 700;"));
        top->addWidget(number);
        auto* partner = new QLabel(q(row.partnerName), line);
        setTextTone(partner, Tone::muted);
        top->addWidget(partner, 1);
        auto* amount = new QLabel(q(formatAmount(row.netTotal)), line);
        amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
        top->addWidget(amount);
        text->addLayout(top);
        auto* under = new QLabel(q(row.docDate + " · " + tesvar::tr(pendingStatusText(row.status))), line);
        setTextTone(under, row.status == "rejected" ? Tone::danger : Tone::muted);
        text->addWidget(under);
        grid->addLayout(text, 1);
        list_->addWidget(line);
        auto* divider = new QFrame(listHost_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        list_->addWidget(divider);
    }
    list_->addStretch(1);
}

// Reads the pending rows of the period in the fields. The busy flag is set before the first
// refresh, so the progress bar shows and the filter button is disabled while the read runs.
void EinvoiceQueueScreen::loadEinvoiceQueue() {
    state_.busy = true;
    // The typed dates go into the state before refresh(), which writes the state's period back
    // into the fields; in the other order they would be lost. Without fields the state keeps its
    // own period.
    state_.periodStart = from_ ? from_->text().toStdString() : state_.periodStart;
    state_.periodEnd = to_ ? to_->text().toStdString() : state_.periodEnd;
    refresh();
    const EinvoiceQueueState* state = &state_;
    runInBackground<std::vector<PendingEinvoiceRow>>(
        this, [state] { return state->fetchRows(); },
        [this](ActionOutcome<std::vector<PendingEinvoiceRow>> outcome) {
            // A read without a value leaves the rows as they were, but busy still has to be
            // cleared, or the filter button would stay disabled and the progress bar visible.
            if (outcome.value) state_.applyRows(std::move(*outcome.value));
            else state_.busy = false;
            if (outcome.failure) showToast(this, outcome.failure->text, true);
            refresh();
        });
}

// Reads the facts behind the banner, at opening, on each timer tick and after a bulk send. A
// failed read shows no toast and keeps the link state already held.
void EinvoiceQueueScreen::loadEinvoiceLinkState() {
    const EinvoiceQueueState* state = &state_;
    runInBackground<EinvoiceLinkState>(this, [state] { return state->fetchLinkState(); },
                                       [this](ActionOutcome<EinvoiceLinkState> outcome) {
                                           if (outcome.value) state_.applyLinkState(*outcome.value);
                                           refresh();
                                       });
}

void EinvoiceQueueScreen::sendSelectedEinvoices() {
    try {
        // A ValidationError here means the send does not start: its message is shown and no
        // document goes out.
        state_.beginSendSelected();
    } catch (const ValidationError& e) {
        showToast(this, e.message(), true);
        return;
    }
    refresh();
    // The selected rows are handed over as a copy, so ticking or clearing a row afterwards does
    // not change which documents this run sends.
    sendNext(state_.selectedInListOrder());
}

// Sends the first document and calls itself with the remainder once the outcome has arrived, so
// the documents go one after another. With A, B and C selected, A is sent holding [B, C], B
// holding [C] and C holding an empty list; the next call finds the list empty, shows the summary
// and reloads the queue.
void EinvoiceQueueScreen::sendNext(std::vector<PendingEinvoiceRow> rest) {
    if (rest.empty()) {
        // The summary is taken from the state before the reload below starts to change it.
        const auto [text, error] = state_.sendSelectedToast();
        showToast(this, text, error);
        loadEinvoiceQueue();
        return;
    }
    // Copied, because the erase on the next line removes the element that front() refers to.
    const PendingEinvoiceRow row = rest.front();
    rest.erase(rest.begin());
    const EinvoiceQueueState* state = &state_;
    // A closed screen gets no delivery: the loop ends after the document being sent.
    runInBackground<QueueSendStep>(this, [state, row] { return state->sendOne(row); },
                                   [this, rest = std::move(rest)](ActionOutcome<QueueSendStep> outcome) mutable {
                                       // An outcome without a value does not end the run: nothing
                                       // is applied for that document and the next one is still
                                       // sent.
                                       if (outcome.value) state_.applySendStep(*outcome.value);
                                       refresh();
                                       sendNext(std::move(rest));
                                   });
}

void EinvoiceQueueScreen::sendWaitingFromScreen() {
    // A second request is ignored until the callback below clears the flag, so two bulk sends from
    // this screen do not overlap.
    if (state_.bannerBusy) return;
    state_.bannerBusy = true;
    refresh();
    const EinvoiceQueueState* state = &state_;
    runInBackground<BulkSendResult>(this, [state] { return state->sendWaiting(); },
                                    [this](ActionOutcome<BulkSendResult> outcome) {
                                        // Cleared before looking at the outcome, so the banner
                                        // becomes usable again after a failure as well.
                                        state_.bannerBusy = false;
                                        if (outcome.value) {
                                            const auto [text, error] = EinvoiceQueueState::sendWaitingToast(*outcome.value);
                                            showToast(this, text, error);
                                        } else if (outcome.failure) {
                                            showToast(this, outcome.failure->text, true);
                                        }
                                        refresh();
                                        // A bulk send can change both the waiting count and the
                                        // rows of the list, so both are read again, even after a
                                        // failure.
                                        loadEinvoiceLinkState();
                                        loadEinvoiceQueue();
                                    });
}

}  // namespace tesvar
