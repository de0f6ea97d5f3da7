/*
 * Shows pilgrims in sections by visa status and moves one visa at a time through modal dialogs.
 * Loads, log reads and status changes go through runWithFeedback, each with a context taken as the
 * call is made. A load fills rows_, and redraw rebuilds the whole list from it. Tapping a row
 * opens changeVisaStatusInteractive, whose done callback reloads the screen, so the row moves to
 * its new section from freshly read data and not by a local edit.
 */
#include "umrah/screens/umrah_visas_screen.h"

#include "umrah/journey/journey_screen_state.h"

#include <QShowEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_rows.h"
#include "umrah/screens/umrah_widgets.h"
#include "umrah/visas/umrah_visa_service.h"

namespace tesvar {

namespace {

// The heading colour of a status; the fallback blue-grey of statusColor becomes the Umrah accent.
QColor sectionColor(std::string_view status) {
    // The test compares colours, not codes, so a status whose colour equals the one given for a
    // blank code takes the accent as well.
    const std::uint32_t rgb = statusColor(status);
    if (rgb == statusColor("")) return umrahAccent();
    return QColor::fromRgb(rgb);
}

// Shows the entries in the order given. The labels and the button are owned by the dialog on the
// stack, so they go when exec returns.
void showVisaLog(QWidget* view, const std::string& name, const Rows& log) {
    QDialog dialog(view ? view->window() : nullptr);
    dialog.setWindowTitle(qs(tesvar::tr("سجل تأشيرة ") + name));
    dialog.setFixedWidth(460);
    auto* col = new QVBoxLayout(&dialog);
    if (log.empty()) col->addWidget(new EmptyStateView("لا حركة بعد"));
    for (const Row& r : log) {
        auto* first = new QLabel(qs(visaLogTitle(r)));
        setTextTone(first, Tone::normal, true);
        col->addWidget(first);
        auto* second = new QLabel(qs(visaLogSubtitle(r)));
        setTextTone(second, Tone::muted);
        col->addWidget(second);
    }
    auto* close = new QPushButton(trq("إغلاق"));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    col->addWidget(close);
    dialog.exec();
}

}  // namespace

std::optional<std::string> promptUmrahText(QWidget* context, const std::string& title, const std::string& fieldLabel) {
    QDialog dialog(context ? context->window() : nullptr);
    dialog.setWindowTitle(qs(title));
    auto* col = new QVBoxLayout(&dialog);
    auto* field = new FormTextField(fieldLabel, false, {}, 420, 3);
    col->addWidget(field);
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء", "موافق");
    col->addLayout(buttons.layout);
    // A cancelled prompt returns none while an accepted blank field returns an empty string.
    // Callers rely on the difference: none abandons their action, an empty text lets it go on.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return std::string(utf8::trim(field->text().toStdString()));
}

// The dialog's buttons only record what was picked; the work starts after exec returns, so the log
// and the number prompt open once this dialog has closed. done also runs when nothing was changed:
// no next status, dialog closed, or number cancelled.
void changeVisaStatusInteractive(QWidget* view, UmrahContextSource contextFor, const Row& row, std::function<void()> done) {
    const std::string current = row.text("visa_status");
    const std::string currentLabel = umrahLabel(umrahVisaStatuses(), current);
    const std::string name = row.text("name");
    const auto& next = visaNextStatuses(current);
    if (next.empty()) {
        showToast(view, tesvar::tr("لا حالة بعد «") + tesvar::tr(currentLabel) + "»");
        if (done) done();
        return;
    }
    QDialog dialog(view ? view->window() : nullptr);
    dialog.setObjectName(QStringLiteral("visaStatusDialog"));
    dialog.setWindowTitle(qs(tesvar::tr("تأشيرة ") + name + " — " + tesvar::tr(currentLabel)));
    auto* col = new QVBoxLayout(&dialog);
    // The button handlers write to these two locals by reference, which works because exec blocks
    // until the dialog closes. At most one is set, since either kind of button closes the dialog.
    std::optional<std::string> chosen;
    bool showLog = false;
    for (std::string_view status : next) {
        auto* button = new QPushButton(qs("← " + tesvar::tr(umrahLabel(umrahVisaStatuses(), status))));
        button->setObjectName(qs(std::string(status)));
        // The code is copied into a string of the handler's own, because the loop variable is gone
        // by the time the button is clicked.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, code = std::string(status)] {
            chosen = code;
            dialog.accept();
        });
        col->addWidget(button);
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    col->addWidget(line);
    auto* log = new QPushButton(trq("سجل التأشيرة"));
    log->setObjectName(QStringLiteral("log"));
    QObject::connect(log, &QPushButton::clicked, &dialog, [&dialog, &showLog] {
        showLog = true;
        dialog.accept();
    });
    col->addWidget(log);
    // The result of exec is not read: closing the window leaves chosen empty and showLog false,
    // and that is how a cancel is recognised below.
    dialog.exec();
    const std::int64_t bpId = row.integer("id");
    if (showLog) {
        runWithFeedback(view, [context = contextFor(), bpId] { return UmrahVisasScreenState::log(context, bpId); }, {},
                        std::function<void(std::optional<Rows>)>([view, name, done](std::optional<Rows> rows) {
                            // The log is modal, so done runs after the user closes it. With no
                            // rows delivered the log is skipped and done still runs.
                            if (rows) showVisaLog(view, name, *rows);
                            if (done) done();
                        }));
        return;
    }
    if (!chosen) {
        if (done) done();
        return;
    }
    // Stays none for a status that asks for no number. For one that does, it holds the trimmed
    // text, possibly empty, and cancelling the prompt drops the status change too.
    std::optional<std::string> number;
    if (UmrahVisasScreenState::asksNumber(*chosen)) {
        number = promptUmrahText(view, tesvar::tr("رقم التأشيرة — ") + name, "رقم التأشيرة");
        if (!number) {
            if (done) done();
            return;
        }
    }
    // The worker gets copies of the context, status and number, so it does not depend on locals
    // that end with this function.
    runWithFeedback(view, [context = contextFor(), bpId, status = *chosen, number] {
        UmrahVisasScreenState::setStatus(context, bpId, status, number);
    }, {}, std::function<void(bool)>([done](bool) {
        if (done) done();
    }));
}

// Only builds the widgets; the first load waits for showEvent.
UmrahVisasScreen::UmrahVisasScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahVisasScreen"));
    // The right is read once here, so a later change of rights does not reach an open screen. The
    // member is called because the parameter has already been moved from.
    mayChange_ = contextFor_().allowed("umrah.visa");
    auto* col = new QVBoxLayout(this);
    picker_ = new DeparturePicker(contextFor_, departure_, [this](std::optional<std::int64_t> id) { selectDeparture(id); });
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    header_ = new PageHeaderBar("التأشيرات", {picker_, refresh}, umrahColor());
    col->addWidget(header_);
    auto* page = new QWidget;
    list_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
}

QLabel* UmrahVisasScreen::titleLabel() const { return header_->titleLabel(); }

void UmrahVisasScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // The first show loads whatever its origin, since the test above skips window-system shows
    // only once this flag is set.
    shownOnce_ = true;
    reload();
}

void UmrahVisasScreen::selectDeparture(std::optional<std::int64_t> departureId) {
    // Set before reload, which copies the departure into its load.
    departure_ = departureId;
    picker_->setSelected(departureId);
    reload();
}

// The ticket is taken before the work starts, so answers arriving out of order are sorted out.
// Example: departure 5 is picked, then 8; if the rows of 5 come back last, their ticket is no
// longer the latest and they are dropped.
void UmrahVisasScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_(), departure = departure_] {
        return UmrahVisasScreenState::load(context, departure);
    }, {}, std::function<void(std::optional<Rows>)>([this, ticket](std::optional<Rows> rows) {
        if (!loads_.isLatest(ticket)) return;
        // Without an answer the previous rows stay on screen, yet the load still counts as shown
        // and the list is redrawn.
        if (rows) rows_ = std::move(*rows);
        ++loadsShown_;
        redraw();
    }));
}

void UmrahVisasScreen::redraw() {
    header_->titleLabel()->setText(
        qs(tesvar::tr("التأشيرات — ") + countText(static_cast<std::int64_t>(rows_.size()), kPilgrimsNoun)));
    // The old widgets go first, as the sections below are appended to the same layout.
    clearLayout(list_);
    for (const VisaSection& section : visaSections(rows_)) {
        auto* title = new QLabel(qs(tesvar::tr(umrahLabel(umrahVisaStatuses(), section.status)) + " (" +
                                    std::to_string(section.rows.size()) + ")"));
        title->setObjectName(qs(std::string(section.status)));
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, sectionColor(section.status));
        title->setPalette(palette);
        list_->addWidget(title);
        // A section holds positions in rows_, not rows, so it is valid only while rows_ is
        // unchanged.
        for (std::size_t index : section.rows) {
            const Row& r = rows_[index];
            std::vector<QWidget*> trailing;
            std::function<void()> tap;
            // Without the right to change visas the row gets neither a chevron nor a tap action.
            if (mayChange_) {
                auto* chevron = new QLabel;
                chevron->setPixmap(kitIcon("chevron-left").pixmap(16, 16));
                trailing.push_back(chevron);
                // The row is captured by value, because the tap can come long after this loop and
                // a reload replaces rows_.
                tap = [this, r] { changeVisaStatusInteractive(this, contextFor_, r, [this] { reload(); }); };
            }
            list_->addWidget(tapListRow("e-passport", sectionColor(section.status), visaRowTitle(r), visaRowSubtitle(r),
                                          trailing, tap));
        }
    }
    list_->addStretch();
}

}  // namespace tesvar
