/*
 * Shows the laboratory's worklist and the set-up of each test's components, with the dialogs both
 * need. The tabs do no database work themselves: they ask their state object for a piece of work,
 * run it in the background, and reload or redraw when it completes. Work that comes back empty
 * means the action does not apply, and the method stops there. Dialogs only gather input; the tab
 * that opened one saves it when the dialog is accepted. running_ counts the work under way, so
 * each start must be matched by one decrement. LabScreen joins the tabs by passing a wanted
 * service from the worklist to the components.
 */
#include "health/lab/screens/lab_screens.h"

#include <utility>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "health/lab/screens/lab_printouts.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Computed during static initialisation, so orderWorklistConfig must be usable before main starts.
const QColor kLabAccent = QColor::fromRgba(orderWorklistConfig(OrderWorklistKind::lab).accent);

// The text is bold with or without a flag; a plain result merely gets no colour and keeps the
// theme's.
QString labFlagStyle(const std::optional<std::string>& flag) {
    if (const std::optional<QColor> colour = labFlagMarkColour(labFlagMark(flag)))
        return QStringLiteral("color: %1; font-weight: bold;").arg(colour->name());
    return QStringLiteral("font-weight: bold;");
}

// The button has no text, so the tip also serves as the accessible name; without it a screen
// reader would have nothing to say.
QToolButton* labIconButton(std::string_view icon, const std::string& tip, std::optional<QColor> colour = std::nullopt) {
    auto* button = new QToolButton;
    button->setIcon(kitIcon(icon, colour));
    button->setToolTip(trq(tip));
    button->setAccessibleName(trq(tip));
    return button;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

LabResultsDialog::LabResultsDialog(const LabSample& sample, const std::vector<LabResultLine>& lines,
                                   std::optional<std::string> gender, const std::vector<LabResultChange>& history,
                                   QWidget* parent)
    : QDialog(parent), sampleId_(sample.id), readOnly_(labSampleIsVerified(sample)) {
    setWindowTitle(qs(tesvar::tr("نتائج العينة ") + sample.barcode));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LabResultLine& line = lines[i];
        const int r = static_cast<int>(i);
        grid->addWidget(kitLabel(LabelRole::value, QString::fromStdString(line.component.name)), r, 0);
        auto* field = new QLineEdit(QString::fromStdString(line.value.value_or(std::string())));
        field->setAlignment(Qt::AlignCenter);
        field->setReadOnly(readOnly_);
        field->setAccessibleName(QString::fromStdString(line.component.name));
        grid->addWidget(field, r, 1);
        // Each field is kept with its component's id, since entries() has only this list to tell
        // which result a text belongs to. A line whose component has no id is kept under 0.
        fields_.emplace_back(line.component.id.value_or(0), field);
        auto* unit = kitLabel(LabelRole::caption, QString::fromStdString(line.component.unit.value_or(std::string())));
        unit->setFixedWidth(60);
        grid->addWidget(unit, r, 2);
        // The range is worked out from the component's definition and the patient's gender. The
        // printed report differs here: it shows the unit and range stored with the result.
        auto* range = kitLabel(LabelRole::caption, QString::fromStdString(labReferenceRangeText(line.component, gender)));
        range->setFixedWidth(110);
        grid->addWidget(range, r, 3);
        // The flag is the one that came with the line. Typing a new value does not move it; a new
        // flag is seen when the results are opened again after saving.
        auto* flag = new QLabel(QString::fromStdString(labFlagArrow(line.flag)));
        flag->setStyleSheet(labFlagStyle(line.flag));
        flag->setFixedWidth(20);
        grid->addWidget(flag, r, 4);
    }
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    if (!history.empty()) {
        // The history goes under the results in the same grid. With three results in rows 0 to 2,
        // the caption takes row 3 and the changes start at row 4, each across all five columns.
        const int r = static_cast<int>(lines.size());
        auto* caption = new QLabel(trq("سجل التعديلات"));
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        grid->addWidget(caption, r, 0, 1, 5);
        int row = r + 1;
        for (const LabResultChange& change : history)
            grid->addWidget(kitLabel(LabelRole::caption, QString::fromStdString(labResultChangeText(change))), row++, 0, 1, 5);
    }
    scroll->setWidget(body);
    scroll->setMinimumWidth(560);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    // A verified sample gets no save button, so no button in the dialog leads to accept, and the
    // tab's saving handler runs only on accept.
    if (!readOnly_) {
        save_ = new QPushButton(trq("حفظ"));
        save_->setDefault(true);
        save_->setStyleSheet(filledButtonStyle(kLabAccent));
        connect(save_, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(save_);
    }
    layout->addLayout(buttons);
}

// Returns a pair for every line, the unchanged and the empty ones included, with the text exactly
// as typed. Deciding what counts as a change is left to the receiver.
std::vector<std::pair<std::int64_t, std::string>> LabResultsDialog::entries() const {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& [id, field] : fields_) out.emplace_back(id, field->text().toStdString());
    return out;
}

// ---------------------------------------------------------------------------------------------------------

RejectSampleDialog::RejectSampleDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("رفض العينة"));
    auto* layout = new QVBoxLayout(this);
    reason_ = new FormTextField("سبب الرفض *", false, {}, 360);
    layout->addWidget(reason_);
    const DialogButtonRow row = dialogButtonRow(this, "إلغاء", "رفض");
    row.accept->setStyleSheet(filledButtonStyle(kRemoveMarkColor));
    layout->addLayout(row.layout);
}

// Hands on the text as typed, empty or blank included; this dialog applies no rule of its own to
// the reason.
std::string RejectSampleDialog::reason() const { return reason_->text().toStdString(); }
QLineEdit* RejectSampleDialog::reasonField() const { return reason_->lineEdit(); }

// ---------------------------------------------------------------------------------------------------------

namespace {
struct LabFieldLayout {
    const char* label;
    int width;
    bool numeric;
};
// The order matters: the constructor pairs these entries by position with the component's texts
// and also derives the grid cell from the position. The labels double as the keys under which
// typed() finds the fields, so a label changed here must be changed there too.
const LabFieldLayout kLabComponentFieldLayouts[] = {
    {"الاسم *", 300, false},      {"الرمز", 150, false},        {"رمز LOINC", 150, false},
    {"الوحدة", 120, false},       {"الحد الأدنى", 110, true},   {"الحد الأعلى", 110, true},
    {"الأدنى للأنثى", 110, true}, {"الأعلى للأنثى", 110, true}, {"القيمة الطبيعية النصية (مثل «سلبي»)", 300, false},
};
}  // namespace

LabComponentDialog::LabComponentDialog(LabComponent component, bool isNew, QWidget* parent)
    : QDialog(parent), original_(std::move(component)), shown_(labComponentFields(original_)) {
    setWindowTitle(trq(isNew ? "مكوّن جديد" : "تعديل المكوّن"));
    auto* layout = new QVBoxLayout(this);
    auto* block = new QWidget;
    block->setFixedWidth(480);
    auto* flow = new QGridLayout(block);
    flow->setVerticalSpacing(10);
    // Nine texts in the same order as kLabComponentFieldLayouts. A field added to one list must be
    // added at the same place in the other, or the texts land under the wrong labels.
    const std::string shownTexts[] = {shown_.name,    shown_.code,    shown_.loinc,    shown_.unit,   shown_.refLow,
                                      shown_.refHigh, shown_.refLowF, shown_.refHighF, shown_.refText};
    int i = 0;
    for (const LabFieldLayout& layoutOf : kLabComponentFieldLayouts) {
        // Limits take any text: the laboratory's number rule reads them on save and names a field it refuses.
        auto* field = new FormTextField(layoutOf.label, false, {}, layoutOf.width);
        field->setText(QString::fromStdString(shownTexts[i]));
        fields_[layoutOf.label] = field;
        // Two fields to a row, with row 2 left free for the sample type added after the loop.
        // Positions 0 to 3 fill rows 0 and 1, 4 to 7 fill rows 3 and 4, and position 8 takes the
        // whole of row 5. Position 6, for example, gives row 3 + 2 / 2 = 4 and column 0.
        const int r = i < 4 ? i / 2 : (i < 8 ? 3 + (i - 4) / 2 : 5);
        const int c = i < 4 ? i % 2 : (i < 8 ? (i - 4) % 2 : 0);
        flow->addWidget(field, r, c, 1, i == 8 ? 2 : 1);
        ++i;
    }
    auto* typeBox = new QWidget;
    auto* typeColumn = new QVBoxLayout(typeBox);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->addWidget(new QLabel(trq("نوع العينة")));
    sampleType_ = new QComboBox;
    sampleType_->setFixedWidth(170);
    for (const auto& [code, label] : labSampleTypes()) {
        // The item shows the translated label and carries the code as its data. typed() reads the
        // data, so the stored type does not depend on the interface's language.
        sampleType_->addItem(trq(std::string(label)), QString::fromUtf8(code.data(), static_cast<int>(code.size())));
        if (code == shown_.sampleType) sampleType_->setCurrentIndex(sampleType_->count() - 1);
    }
    typeColumn->addWidget(sampleType_);
    flow->addWidget(typeBox, 2, 0);
    layout->addWidget(block);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    setTextTone(error_, Tone::danger);
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* save = new QPushButton(trq("حفظ"));
    save->setDefault(true);
    save->setStyleSheet(filledButtonStyle(kLabAccent));
    // Save goes to trySave and not directly to accept, so the dialog closes only after the typed
    // texts have been read successfully.
    connect(save, &QPushButton::clicked, this, &LabComponentDialog::trySave);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
}

// Gives null for a label that is not in the table, unlike typed(), whose look-up throws.
FormTextField* LabComponentDialog::field(const std::string& label) const {
    const auto it = fields_.find(label);
    return it == fields_.end() ? nullptr : it->second;
}

LabComponentFields LabComponentDialog::typed() const {
    // at() throws when a label here does not match the table's exactly, down to the asterisk of
    // the required name. trySave calls typed() inside its try block, so such a mismatch would
    // appear as an error in the dialog.
    const auto text = [this](const char* label) { return fields_.at(label)->text().toStdString(); };
    LabComponentFields f;
    f.name = text("الاسم *");
    f.code = text("الرمز");
    f.loinc = text("رمز LOINC");
    f.unit = text("الوحدة");
    f.refLow = text("الحد الأدنى");
    f.refHigh = text("الحد الأعلى");
    f.refLowF = text("الأدنى للأنثى");
    f.refHighF = text("الأعلى للأنثى");
    f.refText = text("القيمة الطبيعية النصية (مثل «سلبي»)");
    f.sampleType = sampleType_->currentData().toString().toStdString();
    return f;
}

// Turns the texts into a component before closing. If that throws, the message is shown under the
// fields, the dialog stays open with everything typed, and accepted is not emitted, so the tab
// saves nothing. On success result_ is set before accept(), because the tab reads the component
// from its accepted handler.
void LabComponentDialog::trySave() {
    try {
        result_ = LabComponentsState::readTyped(original_, shown_, typed());
    } catch (const std::exception& e) {
        error_->setText(qs(tesvar::tr(e.what())));
        error_->show();
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------------------------------------

LabWorklistTab::LabWorklistTab(HealthContext context, QWidget* parent)
    : OrderWorklistScreen(std::move(context), OrderWorklistKind::lab, {}, parent) {
    // The question is held in a replaceable function, and openResults treats an unset one as a
    // refusal.
    askSetUpComponents = [this](const std::string& question) {
        return confirmDialog(this, question, "تأكيد", "تعريف المكوّنات");
    };
    scan_ = new QLineEdit;
    scan_->setFixedWidth(260);
    scan_->setPlaceholderText(trq("امسح باركود العينة"));
    scan_->addAction(kitIcon("qrcode"), QLineEdit::LeadingPosition);
    connect(scan_, &QLineEdit::returnPressed, this, [this] { scan(scan_->text().toStdString()); });
    // After the status filter, before the stretch that keeps the refresh button at the end.
    filterRow()->insertWidget(2, scan_);
}

void LabWorklistTab::collect(std::size_t index) {
    OrderWork<std::int64_t> work = state_.collect(index);
    if (!work) return;
    // The label's row is copied before the work starts. The completion reloads the list before
    // printing, and by then the index may stand for another order or none.
    const OrderWorkRow label = OrderWorklistState::labelled(rows()[index]);
    // Raised only after the check for empty work, since without work no completion would lower it.
    // Completions lower it before anything else, so their early returns cannot leave the count too
    // high.
    ++running_;
    runWithFeedback(this, std::move(work), {},
                    std::function<void(std::optional<std::int64_t>)>([this, label](std::optional<std::int64_t> sample) {
                        --running_;
                        if (!sample) return;
                        reload();
                        print_ = printSampleLabel(this, label);
                    }));
}

// Runs in two steps: the dialog asks for the reason, and only its acceptance starts the work. The
// sample's id is taken before the dialog opens, so the rejection stays with that sample even if
// the list is reloaded meanwhile.
void LabWorklistTab::reject(std::size_t index) {
    const std::optional<std::int64_t> sample = state_.sampleOf(index);
    if (!sample) return;
    reject_ = new RejectSampleDialog(this);
    reject_->setAttribute(Qt::WA_DeleteOnClose);
    connect(reject_, &QDialog::accepted, this, [this, sample = *sample, dialog = reject_.data()] {
        ++running_;
        // The reason is read while the accepted signal is being handled, when the dialog still
        // exists; it deletes itself after closing and must not be used in the completion.
        runWithFeedback(this, state_.reject(sample, dialog->reason()), {}, std::function<void(bool)>([this](bool) {
                            --running_;
                            reload();
                        }));
    });
    reject_->open();
}

void LabWorklistTab::recollect(std::size_t index) {
    OrderWork<void> work = state_.recollect(index);
    if (!work) return;
    ++running_;
    // The completion ignores its flag and always reloads, so a refused action also brings the list
    // up to date. reject, verify and the saving of results do the same.
    runWithFeedback(this, std::move(work), {}, std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// Takes a sample's id and not a row index, because a scanned barcode may lead to a sample that is
// not in the list shown. The results are loaded first, and labResultsOpening then decides between
// the dialog, an offer to set up components, a message and nothing.
void LabWorklistTab::openResults(std::int64_t sampleId) {
    ++running_;
    runInBackground<LabResultsView>(this, state_.results(sampleId), [this](ActionOutcome<LabResultsView> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        const LabResultsView& view = *outcome.value;
        switch (labResultsOpening(view)) {
        case LabResultsOpening::nothing: return;
        case LabResultsOpening::offerSetUp:
            // Accepting leaves this tab: the signal takes the service to the components tab, and
            // no dialog opens. Refusing falls through to the plain message that components must be
            // defined first. The service id is read without a test, so labResultsOpening must
            // offer the set-up only when the view has one.
            if (askSetUpComponents && askSetUpComponents(std::string(kNoComponentsSetUpNow))) {
                emit componentsWanted(*view.serviceId);
                return;
            }
            [[fallthrough]];
        case LabResultsOpening::defineFirst:
            showToast(this, tesvar::tr(std::string(kDefineComponentsFirst)), true);
            return;
        case LabResultsOpening::dialog: break;
        }
        results_ = new LabResultsDialog(*view.sample, view.lines, view.gender, view.history, this);
        results_->setAttribute(Qt::WA_DeleteOnClose);
        // The handler keeps the pointer to the dialog it belongs to and does not read results_,
        // which a later call may have pointed at another dialog.
        connect(results_, &QDialog::accepted, this, [this, dialog = results_.data()] {
            ++running_;
            runWithFeedback(this, state_.saveResults(dialog->sampleId(), dialog->entries()), tesvar::tr("حُفظت النتائج"),
                            std::function<void(bool)>([this](bool) {
                                --running_;
                                reload();
                            }));
        });
        results_->open();
    });
}

void LabWorklistTab::verify(std::size_t index) {
    OrderWork<void> work = state_.verify(index);
    if (!work) return;
    ++running_;
    runWithFeedback(this, std::move(work), tesvar::tr("اعتُمدت النتيجة"), std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// The report's content is gathered in the background, and the page is built in the completion,
// because widgets may be created only on the interface's thread.
void LabWorklistTab::printReport(std::size_t index) {
    OrderWork<LabReportContent> work = state_.report(index);
    if (!work) return;
    ++running_;
    runInBackground<LabReportContent>(this, std::move(work), [this](ActionOutcome<LabReportContent> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        print_ = printLabReport(this, *outcome.value);
    });
}

void LabWorklistTab::printLabel(std::size_t index) {
    // This action goes straight to the rows without asking the state object, so it tests the index
    // itself.
    if (index >= rows().size()) return;
    print_ = printSampleLabel(this, rows()[index]);
}

void LabWorklistTab::scan(const std::string& text) {
    // Cleared at once so that the next scan starts in an empty field. The text is a separate copy
    // and is not affected.
    scan_->clear();
    ++running_;
    runWithFeedback(
        this, state_.findByBarcode(text), {},
        std::function<void(std::optional<std::optional<std::int64_t>>)>([this](std::optional<std::optional<std::int64_t>> found) {
            --running_;
            // Two levels of optional: the outer one is empty when the search gave no outcome, and
            // nothing more is said here. The inner one is empty when the search ran and found no
            // sample, which gets its own message.
            if (!found) return;
            if (!*found) {
                showToast(this, tesvar::tr(std::string(kNoSampleWithBarcode)), true);
                return;
            }
            openResults(**found);
        }));
}

// Draws the buttons that state_.rowActions allows for the row, in the order it lists them. Most
// handlers keep the row's index and therefore refer to the list as drawn, so the buttons have to
// be rebuilt whenever the rows change.
void LabWorklistTab::addRowButtons(QHBoxLayout* line, std::size_t i) {
    const OrderWorkRow& row = rows()[i];
    const QColor labAccent = accent();
    for (const LabRowAction action : state_.rowActions(i, mayVerify())) {
        QAbstractButton* button = nullptr;
        switch (action) {
        case LabRowAction::collect: {
            auto* b = new QPushButton(kitIcon("tag"), trq("سحب العينة"));
            b->setStyleSheet(filledButtonStyle(labAccent));
            connect(b, &QPushButton::clicked, this, [this, i] { collect(i); });
            button = b;
            break;
        }
        case LabRowAction::recollect: {
            auto* b = new QPushButton(trq("إعادة السحب"));
            connect(b, &QPushButton::clicked, this, [this, i] { recollect(i); });
            button = b;
            break;
        }
        case LabRowAction::results: {
            auto* b = new QPushButton(trq("النتائج"));
            // Keeps the sample's id instead of the index, as openResults expects. The id is read
            // without a test, so rowActions must offer results only for a row that has a docId.
            connect(b, &QPushButton::clicked, this, [this, id = *row.docId] { openResults(id); });
            button = b;
            break;
        }
        case LabRowAction::reject: {
            auto* b = labIconButton("x", "رفض العينة", kRemoveMarkColor);
            connect(b, &QToolButton::clicked, this, [this, i] { reject(i); });
            button = b;
            break;
        }
        case LabRowAction::verify: {
            auto* b = new QPushButton(trq("اعتماد"));
            b->setStyleSheet(filledButtonStyle(labAccent));
            connect(b, &QPushButton::clicked, this, [this, i] { verify(i); });
            button = b;
            break;
        }
        case LabRowAction::printReport: {
            auto* b = labIconButton("printer", "طباعة التقرير");
            connect(b, &QToolButton::clicked, this, [this, i] { printReport(i); });
            button = b;
            break;
        }
        case LabRowAction::label: {
            auto* b = labIconButton("qrcode", "ملصق العينة");
            connect(b, &QToolButton::clicked, this, [this, i] { printLabel(i); });
            button = b;
            break;
        }
        }
        // Every action needs a case above, because the pointer is used here without a test. The
        // name carries the action's number in the enum, so reordering LabRowAction changes the
        // buttons' names.
        button->setObjectName(QStringLiteral("labAction%1").arg(static_cast<int>(action)));
        line->addWidget(button);
    }
}

// ---------------------------------------------------------------------------------------------------------

LabComponentsTab::LabComponentsTab(HealthContext context, QWidget* parent) : QWidget(parent), state_(std::move(context)) {
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    body_ = new QVBoxLayout(list_);
    scroll->setWidget(list_);
    layout->addWidget(scroll, 1);
    // Draws the empty state first, so the tab has content while the services are loading; load()
    // draws again when they arrive.
    draw();
    load();
}

void LabComponentsTab::load() {
    ++running_;
    LabComponentsState::SetupLoad load = state_.beginLoad();
    runInBackground<LabComponentsState::Setup>(
        this, std::move(load.work), [this, ticket = load.ticket](ActionOutcome<LabComponentsState::Setup> outcome) {
            --running_;
            if (outcome.failure) {
                showToast(this, outcome.failure->text, true);
                return;
            }
            // The ticket tells the state which load this answer belongs to. When the state
            // declines it, nothing is redrawn and the wanted service is left untouched.
            if (!state_.finishLoad(ticket, std::move(*outcome.value))) return;
            draw();
            // A service asked for before the load finished is chosen now. The count was already
            // lowered above; otherwise showService would see this load as still running and
            // return.
            if (const std::optional<std::int64_t> wanted = state_.takeWanted()) showService(*wanted);
        });
}

void LabComponentsTab::showService(std::int64_t serviceId) {
    // The wish is recorded before the test, so that it is not lost when the services are not there
    // yet: load() takes it up when it completes.
    state_.want(serviceId);
    if (running_ > 0 || state_.services().empty()) return;  // the load under way takes it
    if (const std::optional<std::size_t> index = state_.takeWantedIndex()) chooseService(*index);
}

void LabComponentsTab::chooseService(std::size_t index) {
    // Components are read again only when the state accepts the choice.
    if (state_.chooseService(index)) reloadComponents();
}

void LabComponentsTab::reloadComponents() {
    LabComponentsState::ComponentsLoad load = state_.beginComponentsLoad();
    // Returns before the count is raised, as there is then nothing to load. After a failed load
    // the components already shown stay in place, because draw() runs only for an accepted result.
    if (!load.work) return;
    ++running_;
    runInBackground<std::vector<LabComponent>>(
        this, std::move(load.work), [this, ticket = load.ticket](ActionOutcome<std::vector<LabComponent>> outcome) {
            --running_;
            if (outcome.failure) {
                showToast(this, outcome.failure->text, true);
                return;
            }
            if (state_.finishComponentsLoad(ticket, std::move(*outcome.value))) draw();
        });
}

// Without an index the dialog starts from the component the state supplies for a new entry, and
// its title says so. An index the state has no component for opens nothing.
void LabComponentsTab::edit(std::optional<std::size_t> index) {
    const std::optional<LabComponent> component = state_.componentToEdit(index);
    if (!component) return;
    dialog_ = new LabComponentDialog(*component, !index, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this, [this, dialog = dialog_.data()] {
        ++running_;
        // The dialog has already turned its texts into a component, so only the state's own
        // refusals can appear here. The list is read again whatever the outcome, and the returned
        // id is not used.
        runWithFeedback(this, state_.save(dialog->component()), tesvar::tr("حُفظ المكوّن"),
                        std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
                            --running_;
                            reloadComponents();
                        }));
    });
    dialog_->open();
}

void LabComponentsTab::remove(std::size_t index) {
    OrderWork<void> work = state_.deactivate(index);
    if (!work) return;
    ++running_;
    // Through the runner: a refused deactivation is shown, and the list is read again either way.
    runWithFeedback(this, std::move(work), {}, std::function<void(bool)>([this](bool) {
                        --running_;
                        reloadComponents();
                    }));
}

// Rebuilds the whole tab from the state, so it must run after every change to the services or
// components. It stops early in two cases: without services only a hint is shown, and without
// components the service box and the add button stay so that the first one can be added.
void LabComponentsTab::draw() {
    clearLayout(body_);
    const auto& listed = state_.services();
    const std::vector<LabComponent>& components = state_.components();
    const std::optional<std::int64_t> chosen = state_.selectedService();
    if (listed.empty()) {
        body_->addWidget(new EmptyStateView("عرّف خدمات المختبر أولاً من «إعداد العيادات» — فئة «مختبر»", "microscope"), 1);
        return;
    }
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(trq("التحليل")));
    auto* services = new QComboBox;
    services->setFixedWidth(320);
    for (const auto& [id, label] : listed) {
        services->addItem(QString::fromStdString(label));
        if (chosen && *chosen == id) services->setCurrentIndex(services->count() - 1);
    }
    // activated is emitted only for the user's own choice. Selecting the current service while the
    // box is being filled therefore starts no load. The index given is the position in the state's
    // list of services, as the items are added in that order.
    connect(services, &QComboBox::activated, this, [this](int index) { chooseService(static_cast<std::size_t>(index)); });
    top->addWidget(services);
    top->addStretch();
    // Without the right to edit, the add, edit and remove buttons are not created at all; the
    // components can still be read.
    if (mayEdit()) {
        auto* add = new QPushButton(kitIcon("plus"), trq("مكوّن"));
        add->setObjectName(QStringLiteral("addComponent"));
        connect(add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
        top->addWidget(add);
    }
    body_->addLayout(top);
    if (components.empty()) {
        body_->addWidget(new EmptyStateView("لا مكوّنات — أضف مكوّنات التحليل ومعدلاتها الطبيعية", "list-details"), 1);
        return;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        const LabComponent& c = components[i];
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(row);
        auto* badge = new QLabel(QString::number(c.seq));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(26, 26);
        badge->setStyleSheet(QStringLiteral("border-radius: 13px; background: %1; color: white;").arg(kLabAccent.name()));
        line->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, QString::fromStdString(c.name)));
        texts->addWidget(kitLabel(LabelRole::caption, QString::fromStdString(state_.subtitle(i))));
        line->addLayout(texts, 1);
        if (mayEdit()) {
            auto* editButton = labIconButton("pencil", "تعديل");
            // The index is the component's place in the list as drawn now, which holds because
            // draw() replaces all rows and buttons together when the list changes.
            connect(editButton, &QToolButton::clicked, this, [this, i] { edit(i); });
            auto* removeButton = labIconButton("trash", "حذف", kRemoveMarkColor);
            connect(removeButton, &QToolButton::clicked, this, [this, i] { remove(i); });
            line->addWidget(editButton);
            line->addWidget(removeButton);
        }
        body_->addWidget(row);
    }
    body_->addStretch();
}

// ---------------------------------------------------------------------------------------------------------

LabScreen::LabScreen(HealthContext context, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeaderBar("المختبر", {}, kLabAccent));
    tabs_ = new QTabWidget;
    worklist_ = new LabWorklistTab(context);
    components_ = new LabComponentsTab(context);
    tabs_->addTab(worklist_, kitIcon("clipboard-list"), trq("قائمة العمل"));
    tabs_->addTab(components_, kitIcon("list-details"), trq("مكوّنات التحاليل"));
    layout->addWidget(tabs_, 1);
    // Completes the path from the worklist's offer to set up components. The tab is switched
    // first, so the user sees it even while its services are still loading; the chosen service
    // then appears when the load ends.
    connect(worklist_, &LabWorklistTab::componentsWanted, this, [this](std::int64_t serviceId) {
        tabs_->setCurrentWidget(components_);
        components_->showService(serviceId);
    });
}

}  // namespace tesvar
