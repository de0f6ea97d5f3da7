/*
 * Draws a bar, a note and a body from one shared state object, and redraws all three after each
 * step instead of patching single widgets. The constructor fills in the period and loads the
 * cards; the show button then runs two calls in a row, the facility lookup in showReport() and the
 * request in fetch(). Their callbacks write into the state and end in finish(), which rebuilds and
 * counts down the running work. Each of these calls needs one ++pending_ before it and one
 * finish() after it, or working() and settled() stop telling the truth.
 */
#include "tourism/screens/ministry_reports_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "tourism/screens/upload_colours.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

MinistryReportsScreen::MinistryReportsScreen(std::shared_ptr<MinistryReportsState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("MinistryReportsScreen"));
    // The end date is settled first because the start is cut from it: with to = 2026-10-17,
    // substr(0, 8) gives "2026-10-" and from becomes 2026-10-01. Dates already in the state are
    // kept.
    if (state_->to.empty()) state_->to = todayIsoDate();
    if (state_->from.empty()) state_->from = state_->to.substr(0, 8) + "01";
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);
    // Drawn before the cards arrive: buildBody() shows the progress line for as long as the state
    // is not loaded.
    rebuild();
    ++pending_;
    // The work captures the shared state and not the screen, so the state stays alive even if the
    // screen is closed during the load.
    auto shared = state_;
    runWithFeedback(this, [shared] { return shared->loadCards(); }, {},
                    std::function<void(std::optional<std::vector<MinistryReportCard>>)>(
                        [this](std::optional<std::vector<MinistryReportCard>> cards) {
                            // A load that brought nothing back is applied as an empty list, so the
                            // state gets its answer on both paths.
                            state_->applyCards(cards ? std::move(*cards) : std::vector<MinistryReportCard>{});
                            finish();
                        }));
}

MinistryReportsScreen::~MinistryReportsScreen() = default;

// Ends one piece of asynchronous work. The rebuild comes before settled(), so whoever waits for
// the signal finds the widgets already showing the final state.
void MinistryReportsScreen::finish() {
    --pending_;
    rebuild();
    if (pending_ == 0) emit settled();
}

// First half of a request: it finds out what the chosen facility needs, and only then goes on to
// fetch(), with a typed secret or without one. It returns at once while a report is being fetched
// or when there is no card to ask about.
void MinistryReportsScreen::showReport() {
    if (state_->busy || state_->cards.empty()) return;
    state_->from = fromField_->text().toStdString();
    state_->to = toField_->text().toStdString();
    const std::int64_t branch = state_->selectedBranch;
    ++pending_;
    auto shared = state_;
    runWithFeedback(this, [shared, branch] { return shared->facilityFor(branch); }, {},
                    std::function<void(std::optional<ReportFacility>)>([this](std::optional<ReportFacility> f) {
                        // Without an answer the state is left as it was, so a report shown earlier
                        // stays on the screen.
                        if (!f) {
                            finish();
                            return;
                        }
                        if (f->need == ReportFacilityNeed::failed) {
                            // A failed lookup is stored as a result like any other, so buildBody()
                            // has one place that draws failures.
                            state_->result = failedReport(f->message);
                        } else if (f->need == ReportFacilityNeed::askSecret) {
                            // The need for a secret can come without a card; the question is then
                            // asked with an empty device name.
                            const std::string device = f->card ? f->card->deviceId : std::string();
                            std::optional<std::string> secret;
                            if (askSecret) {
                                secret = askSecret(device);
                            } else {
                                bool ok = false;
                                const QString typed = QInputDialog::getText(
                                    this, trq("سرّ المنشأة"),
                                    trq("بطاقة المنشأة مربوطة بجهاز الرفع " + device +
                                        " — أدخل سرّ المنشأة لهذا الطلب وحده، ولا يُحفظ"),
                                    QLineEdit::Password, {}, &ok);
                                // trimmed() only tests for blank input; the secret itself is
                                // passed on exactly as typed, outer spaces included. Cancel and
                                // blank input both leave it unset, and then no request is sent.
                                if (ok && !typed.trimmed().isEmpty()) secret = typed.toStdString();
                            }
                            if (secret) fetch(std::move(secret));
                        } else {
                            fetch(std::nullopt);
                        }
                        // Closes the lookup, not the request. When fetch() has just started,
                        // pending_ goes from 1 to 2 there and back to 1 here, so settled() waits
                        // for the fetch's own finish().
                        finish();
                    }));
}

// Second half of a request. The busy flag is set and the old result dropped before the rebuild, so
// the body turns to the progress line and the show button is disabled while the request runs. The
// secret is moved into the work and never put into the state.
void MinistryReportsScreen::fetch(std::optional<std::string> typedSecret) {
    state_->busy = true;
    state_->result.reset();
    rebuild();
    ++pending_;
    auto shared = state_;
    const std::int64_t branch = state_->selectedBranch;
    const NtmpReport report = state_->report;
    // Copied after the rebuild above, which has just read the fields again, so dates edited during
    // the facility lookup count. The work uses these copies because the state can change under the
    // user's hands while it runs.
    const std::string from = state_->from, to = state_->to;
    runWithFeedback(this,
                    [shared, branch, report, from, to, secret = std::move(typedSecret)] {
                        return shared->fetch(branch, report, from, to, secret);
                    },
                    {}, std::function<void(std::optional<NtmpCallResult>)>([this](std::optional<NtmpCallResult> r) {
                        // Any other failure has shown its toast; the busy state ends either way.
                        state_->busy = false;
                        // With no answer the result stays empty from the reset in fetch(), and the
                        // body goes back to asking for a period and a report.
                        if (r) state_->result = std::move(*r);
                        finish();
                    }));
}

QWidget* MinistryReportsScreen::buildBar() {
    auto* bar = new ActionBar;
    auto* title = new QLabel(trq("تقارير وزارة السياحة"));
    title->setStyleSheet(QStringLiteral("font-weight:700;font-size:14pt;padding:0 6px;"));
    bar->addWidget(title);
    // With a single card there is nothing to choose, so the list is left out and selectedBranch
    // stays as the state has it.
    if (state_->cards.size() > 1) {
        std::vector<DropdownField::Item> items;
        for (const MinistryReportCard& card : state_->cards)
            items.push_back({QVariant::fromValue<qlonglong>(card.branchId), qs(card.label)});
        auto* cards = new DropdownField(std::move(items), QVariant::fromValue<qlonglong>(state_->selectedBranch),
                                        [this](std::optional<QVariant> value) {
                                            if (value) state_->selectedBranch = value->toLongLong();
                                        });
        cards->setObjectName(QStringLiteral("facility"));
        cards->setFixedWidth(200);
        bar->addWidget(cards);
    }
    // Builds a label and its field and returns the field, because rebuild() and showReport() read
    // the text back from it later.
    const auto dateField = [bar](const char* label, const std::string& value, const char* name) {
        bar->addWidget(new TrText(label));
        auto* field = new AppTextField(AppTextFieldOptions{});
        field->setObjectName(QString::fromLatin1(name));
        field->setFixedWidth(120);
        field->setText(qs(value));
        bar->addWidget(field);
        return field;
    };
    fromField_ = dateField("من", state_->from, "from");
    toField_ = dateField("إلى", state_->to, "to");
    auto* group = new QButtonGroup(bar);
    group->setExclusive(true);
    auto* segments = new QWidget;
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    for (const NtmpReport report : kNtmpReports) {
        auto* button = new QPushButton(trq(ntmpReportTitle(report)));
        button->setObjectName(qs("report-" + ntmpReportSegment(report)));
        button->setCheckable(true);
        button->setChecked(report == state_->report);
        group->addButton(button);
        // A click only records the choice; nothing is requested or redrawn until the show button
        // is pressed. The exclusive group moves the checked mark by itself.
        connect(button, &QPushButton::clicked, this, [this, report] { state_->report = report; });
        segmentRow->addWidget(button);
    }
    bar->addWidget(segments);
    bar->addStretch();
    // Enabled under the same condition that showReport() tests on entry; keep the two in step.
    auto* show = new ActionBarButton(kitIcon("report-analytics"), "عرض", [this] { showReport(); }, kUploadAccent,
                                     !state_->busy && !state_->cards.empty());
    show->setObjectName(QStringLiteral("show"));
    bar->addWidget(show);
    return bar;
}

QWidget* MinistryReportsScreen::buildBody() {
    auto* body = new QWidget(this);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    // The order of the cases matters: running work hides everything else, then come missing cards,
    // no result yet, a failed result, an empty report and at last the rows.
    if (state_->busy || !state_->loaded) {
        auto* progress = new QProgressBar(body);
        progress->setObjectName(QStringLiteral("progress"));
        // A range of 0 to 0 makes Qt draw a moving bar without a percentage, as the length of the
        // work is unknown.
        progress->setRange(0, 0);
        progress->setFixedHeight(3);
        progress->setTextVisible(false);
        inner->addWidget(progress);
        inner->addStretch(1);
        return body;
    }
    // Returns the body itself, so that each empty case below can fill it and leave in one
    // statement.
    const auto empty = [&](const char* text) {
        auto* view = new EmptyStateView(text, "report-analytics", body);
        view->setObjectName(QStringLiteral("emptyView"));
        inner->addWidget(view, 1);
        return body;
    };
    if (state_->cards.empty()) return empty("لا منشأةَ مربوطة — أدخل بطاقتها في «الرفع المالي لوزارة السياحة»");
    if (!state_->result) return empty("اختر الفترة والتقرير ثم «عرض»");
    const NtmpCallResult& result = *state_->result;
    if (!result.ok) {
        QLabel* message = kitLabel(LabelRole::text, trq(result.message));
        message->setStyleSheet(QStringLiteral("color:%1;font-weight:600;font-size:13pt;").arg(kToastErrorColor.name()));
        message->setObjectName(QStringLiteral("failure"));
        inner->addWidget(message);
        // The request number is shown only when the failure carries one, and can be selected for
        // copying.
        if (!result.requestId.empty()) {
            QLabel* id = kitLabel(LabelRole::text, trq("رقم الطلب عند الوزارة") + QStringLiteral(": ") + qs(result.requestId));
            id->setStyleSheet(QStringLiteral("color:%1;font-size:12pt;").arg(kUploadGrey.name()));
            id->setObjectName(QStringLiteral("requestId"));
            id->setTextInteractionFlags(Qt::TextSelectableByMouse);
            inner->addWidget(id);
        }
        inner->addStretch(1);
        return body;
    }
    const std::vector<ReportRow> rows = flattenReportJson(result.body);
    // A successful answer can still flatten to no rows; it gets its own text rather than a blank
    // list.
    if (rows.empty()) return empty(kReportEmpty);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("rows"));
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(12, 12, 12, 12);
    listColumn->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:rgba(0,0,0,0.08);border:none;"));
            listColumn->addWidget(divider);
        }
        const ReportRow& row = rows[i];
        auto* line = new QWidget;
        auto* lineRow = new QHBoxLayout(line);
        // Depth becomes indentation at 18 pixels a level, so a row at depth 2 starts at 36.
        lineRow->setContentsMargins(18 * row.depth, 6, 0, 6);
        auto* label = new QLabel(qs(row.label));
        // A row without a value acts as a heading for what follows: it is bolder and gets no value
        // label.
        label->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:%1;").arg(row.value.empty() ? 700 : 500));
        lineRow->addWidget(label, 1);
        if (!row.value.empty()) {
            auto* value = new QLabel(trq(row.value));
            value->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:600;"));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lineRow->addWidget(value);
        }
        listColumn->addWidget(line);
    }
    listColumn->addStretch(1);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    inner->addWidget(scroll, 1);
    return body;
}

// Throws the whole content away and builds it again from the state. The typed dates are saved
// first, since the fields holding them are about to go; on the first call both pointers are still
// null and the state's own dates stand.
void MinistryReportsScreen::rebuild() {
    if (fromField_) state_->from = fromField_->text().toStdString();
    if (toField_) state_->to = toField_->text().toStdString();
    while (column_->count() > 0) {
        QLayoutItem* item = column_->takeAt(0);
        if (QWidget* old = item->widget()) {
            // Out of the tree at once, so no lookup finds the old fields before they are deleted.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting the item does not delete
        // its widget, so both are released separately.
        delete item;
    }
    // buildBar() also points fromField_ and toField_ at the new fields, so neither is left on a
    // widget that is due for deletion.
    bar_ = buildBar();
    column_->addWidget(bar_);
    auto* note = new HintNote("تحسبها الوزارةُ ممّا رُفع إليها من قيود المنشأة — فما لم يُرفع لا يدخلها. والتاريخان بصيغة 2026-10-01.",
                              kUploadGrey, QStringLiteral("ⓘ"));
    note->setObjectName(QStringLiteral("note"));
    column_->addWidget(note);
    body_ = buildBody();
    column_->addWidget(body_, 1);
}

}  // namespace tesvar
