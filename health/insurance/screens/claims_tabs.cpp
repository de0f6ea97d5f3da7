/*
 * Builds the tabs for claims, the exchange queue and payer ageing, with the dialogs they open.
 * Reads and writes go through runWithFeedback: a lambda works on a copy of the tab's state, and a
 * callback then updates the tab and redraws its list from nothing. An empty optional in a callback
 * means there is no result to show, and what was on screen before is kept or read again. The reply
 * and correction dialogs only gather input while the tab saves it; a refused reply or payment is
 * asked again with what was typed. Hooks such as answerReply, answerCorrection and answerPayment
 * take the place of a modal dialog when set.
 */
#include "health/insurance/screens/claims_tabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_forms.h"
#include "health/insurance/nphies/fhir_message_builder.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/screens/claim_form_view.h"
#include "health/insurance/screens/json_message_dialog.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The order is that of the filter's entries. The "all" entry comes before them, so "draft" is item
// 1, the one the claims tab selects when it is built; moving "draft" means changing that index as
// well.
constexpr const char* kStatuses[] = {"draft", "ready", "queued", "submitted", "accepted", "partial", "rejected", "paid", "cancelled"};

// Remote and typed texts are shown as they are, never as markup.
std::string replyAmountText(double value) {
    // Written for an editable field, so without a currency or grouping: 1234.5 becomes "1234.50".
    // The text is read back later through payerReplyFrom.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

QFrame* claimCard() {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

}  // namespace

// ---- Payer reply dialog ------------------------------------------------------------------------------

PayerReplyDialog::PayerReplyDialog(const ClaimListRow& claim, QWidget* parent, std::vector<ClaimLineCorrection> lines)
    : QDialog(parent), lines_(std::move(lines)) {
    // All the fields are created whatever the status is, and showFields then hides those the
    // status does not use. Switching status therefore keeps the amount and the reference as they
    // were typed.
    const std::string title = tesvar::tr("ردّ الشركة — ") + claim.claimNo + " (" + formatAmount(claim.claimed()) + ")";
    setWindowTitle(qs(title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::strongText, qs(title)));
    auto* segmentRow = new QHBoxLayout;
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    const std::pair<const char*, const char*> segments[] = {{"accepted", "مقبولة"}, {"partial", "جزئية"}, {"rejected", "مرفوضة"}};
    int index = 0;
    for (const auto& [status, label] : segments) {
        auto* button = new QPushButton(trq(label));
        button->setCheckable(true);
        // status_ has its starting value before the buttons exist, so the matching one is checked
        // here and the row agrees with the fields from the start.
        button->setChecked(status_ == status);
        // The status code travels on the button itself; the caption is translated and the id is
        // only a position, so neither could serve as the status.
        button->setProperty("status", QString::fromUtf8(status));
        segments_->addButton(button, index++);
        segmentRow->addWidget(button);
    }
    layout->addLayout(segmentRow);
    // idClicked comes from a click and not from setChecked, so chooseStatus can tick the buttons
    // without calling itself again.
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { chooseStatus(segments_->button(id)->property("status").toString().toStdString()); });
    amount_ = new FormTextField("المقبول شامل الضريبة", true);
    // Starts at the whole claimed amount, so a claim accepted in full needs no typing.
    amount_->setText(qs(replyAmountText(claim.claimed())));
    reference_ = new FormTextField("رقم المرجع/الدفعة لدى الشركة");
    reference_->setText(qs(claim.payerRef.value_or("")));
    note_ = new FormTextField("ملاحظة");
    reason_ = new FormTextField("سبب الرفض *");
    layout->addWidget(amount_);
    // The lines the payer refused, so that «تصحيح» can claim them again; the accepted amount follows them
    // until it is typed.
    if (!lines_.empty()) {
        // Created only when there are lines to refuse; otherwise the pointer stays unset and
        // showFields has to test it.
        refusedPanel_ = new QWidget;
        auto* panel = new QVBoxLayout(refusedPanel_);
        panel->setContentsMargins(0, 0, 0, 0);
        panel->addWidget(kitLabel(LabelRole::mutedText, trq("البنود المرفوضة")));
        const Halalas claimed = claim.claimedHalalas();
        for (const ClaimLineCorrection& line : lines_) {
            // What one line asks of the payer is its share plus the VAT: 100.00 and 15.00 make
            // 11500 halalas, shown as 115.00.
            const Halalas asked = toHalalas(line.payerShare) + toHalalas(line.vat);
            auto* box = new QCheckBox(qs(line.display.empty() ? line.stdCode : line.display) + QStringLiteral(" — ") +
                                      qs(formatAmount(fromHalalas(asked))));
            panel->addWidget(box);
            // Box i stands for lines_[i]. The sums here and the line numbers in reply() rely on
            // that, so a line must not be skipped in this loop.
            refusedBoxes_.push_back(box);
            // Starts again from the full claim at each tick instead of adjusting the field, so the
            // order of ticks does not matter and clearing them all brings the claimed amount back.
            // For a claim of 345.00 with lines of 115.00 and 230.00, ticking the first writes
            // 230.00 and ticking both writes 0.00. An amount typed earlier is overwritten.
            connect(box, &QCheckBox::toggled, this, [this, claimed] {
                Halalas left = claimed;
                for (std::size_t i = 0; i < refusedBoxes_.size(); ++i)
                    if (refusedBoxes_[i]->isChecked()) left -= toHalalas(lines_[i].payerShare) + toHalalas(lines_[i].vat);
                amount_->setText(qs(replyAmountText(fromHalalas(left))));
            });
        }
        layout->addWidget(refusedPanel_);
    }
    layout->addWidget(reference_);
    layout->addWidget(note_);
    layout->addWidget(reason_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ");
    layout->addLayout(buttons.layout);
    // Has to come last: it shows and hides fields that must all exist by now.
    showFields();
}

// Used for a click and by restore(), so it sets the buttons as well as the fields.
void PayerReplyDialog::chooseStatus(const std::string& status) {
    // One note whichever label it wears.
    const QString typed = payerReplyFields(status_).reason ? reason_->text() : note_->text();
    // The note was read before this line because status_ decides which of the two fields holds it;
    // changed first, the text could be taken from the hidden field.
    status_ = status;
    // Needed for restore(), where nobody clicked. In an exclusive group Qt ignores unchecking the
    // checked button and drops the old one when another is checked, so the order of the loop does
    // not matter.
    for (QAbstractButton* b : segments_->buttons()) b->setChecked(b->property("status").toString().toStdString() == status);
    note_->setText(typed);
    reason_->setText(typed);
    showFields();
}

// payerReplyFields decides what a status needs. The refused lines go with the amount, since their
// ticks exist to work it out.
void PayerReplyDialog::showFields() {
    const PayerReplyFields fields = payerReplyFields(status_);
    amount_->setVisible(fields.amount);
    if (refusedPanel_) refusedPanel_->setVisible(fields.amount);
    note_->setVisible(fields.note);
    reason_->setVisible(fields.reason);
}

// Takes the raw texts, not a parsed reply, so that input refused on saving can be put back exactly
// as typed. The ticks are listed in the order of the lines.
PayerReplyDialog::Typed PayerReplyDialog::typed() const {
    Typed out{status_, amount_->text(), reference_->text(), payerReplyFields(status_).reason ? reason_->text() : note_->text(), {}};
    for (const QCheckBox* box : refusedBoxes_) out.refused.push_back(box->isChecked());
    return out;
}

// Expects a dialog built from the same lines as the one typed() was called on, since the ticks are
// matched by position; the loop stops at the shorter list.
void PayerReplyDialog::restore(const Typed& typed) {
    chooseStatus(typed.status);
    // The ticks first: each moves the accepted amount, which is then set as it was typed.
    for (std::size_t i = 0; i < refusedBoxes_.size() && i < typed.refused.size(); ++i) refusedBoxes_[i]->setChecked(typed.refused[i]);
    amount_->setText(typed.amount);
    reference_->setText(typed.reference);
    note_->setText(typed.note);
    reason_->setText(typed.note);
}

// Refused lines are reported by their seq, not by their position: with lines numbered 1, 2 and 3
// and the second ticked, the list is {2}. Note and reason are both handed over with the status,
// and payerReplyFrom makes the reply from them.
PayerReply PayerReplyDialog::reply() const {
    std::vector<std::int64_t> refused;
    for (std::size_t i = 0; i < refusedBoxes_.size(); ++i)
        if (refusedBoxes_[i]->isChecked()) refused.push_back(lines_[i].seq);
    return payerReplyFrom(status_, amount_->text().toStdString(), reference_->text().toStdString(), note_->text().toStdString(),
                          reason_->text().toStdString(), refused);
}

// ---- Claim correction dialog -------------------------------------------------------------------------

ClaimCorrectionDialog::ClaimCorrectionDialog(ClaimCorrection correction, QWidget* parent)
    : QDialog(parent), base_(std::move(correction)) {
    // base_ keeps the claim as it was loaded. The widgets cover just the codes, names, tooth
    // numbers and diagnoses, and correction() writes those over a copy of base_, so the amounts
    // and quantities come back unchanged.
    const std::string title = tesvar::tr("تصحيح المطالبة — ") + base_.claimNo;
    setWindowTitle(qs(title));
    setMinimumWidth(640);  // a service's name and a diagnosis's description read whole beside their codes
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kitLabel(LabelRole::strongText, qs(title)));
    layout->addWidget(kitLabel(LabelRole::mutedText, trq("المبالغ كما فُوترت؛ يُصحَّح الرمز والاسم والتشخيص ثم تُفحص المطالبة وتُرسل.")));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->addWidget(kitLabel(LabelRole::strongText, trq("الخدمات")));
    // A claim of type "oral" gets a tooth field on each line. On other claims fields.tooth is left
    // unset, and correction() then keeps the tooth number as loaded.
    const bool dental = base_.claimType == "oral";
    for (const ClaimLineCorrection& line : base_.lines) {
        auto* row = new QHBoxLayout;
        LineFields fields;
        fields.code = new FormTextField("الرمز الموحّد *", false, {}, 160);
        fields.code->setText(qs(line.stdCode));
        fields.display = new FormTextField("الاسم");
        fields.display->setText(qs(line.display));
        row->addWidget(fields.code);
        row->addWidget(fields.display, 1);
        if (dental) {
            fields.tooth = new FormTextField("رقم السن *", false, {}, 90);
            fields.tooth->setText(qs(line.toothNo));
            row->addWidget(fields.tooth);
        }
        // The quantity and the payer's share are a plain label, so they can be read next to the
        // code but not edited.
        const std::string claimed = tesvar::tr("الكمية ") + formatNumberTrimmed(line.qty) + " · " + tesvar::tr("حصة الشركة: ") +
                                    formatAmount(line.payerShare);
        row->addWidget(kitLabel(LabelRole::line, qs(claimed)));
        rows->addLayout(row);
        // Added once per claim line and in the same order, because correction() pairs lines_[i]
        // with the claim's line i.
        lines_.push_back(fields);
    }
    rows->addWidget(kitLabel(LabelRole::strongText, trq("التشخيصات (الرئيسي أولاً)")));
    diagnosisList_ = new QVBoxLayout;
    rows->addLayout(diagnosisList_);
    // Two passes put the primary diagnosis on top whatever the loaded order, because correction()
    // makes the first row the primary one. Loaded as I10 (secondary) then E11.9 (primary), the
    // rows show E11.9 and then I10.
    for (const ClaimDiagnosisCorrection& d : base_.diagnoses)
        if (d.primary) addDiagnosisRow(d);
    for (const ClaimDiagnosisCorrection& d : base_.diagnoses)
        if (!d.primary) addDiagnosisRow(d);
    // A claim without diagnoses still opens with one blank row to type in.
    if (diagnoses_.empty()) addDiagnosisRow();
    addDiagnosis_ = new QPushButton(kitIcon("plus"), trq("إضافة تشخيص"));
    addDiagnosis_->setFlat(true);
    // The lambda drops the flag that clicked carries, so the row is added with the default, blank
    // diagnosis.
    connect(addDiagnosis_, &QPushButton::clicked, this, [this] { addDiagnosisRow(); });
    // The button sits below diagnosisList_, a layout of its own, so rows added later appear above
    // it.
    rows->addWidget(addDiagnosis_, 0, Qt::AlignLeading);
    rows->addStretch();
    layout->addWidget(new ScrollArea(content), 1);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ");
    layout->addLayout(buttons.layout);
}

// The row on screen and its entry in diagnoses_ are appended together; correction() reads
// diagnoses_ from front to back, so the order seen is the order saved.
void ClaimCorrectionDialog::addDiagnosisRow(const ClaimDiagnosisCorrection& diagnosis) {
    auto* row = new QHBoxLayout;
    DiagnosisFields fields;
    fields.code = new FormTextField("رمز ICD-10", false, {}, 160);
    fields.code->setText(qs(diagnosis.code));
    fields.display = new FormTextField("الوصف");
    fields.display->setText(qs(diagnosis.display));
    row->addWidget(fields.code);
    row->addWidget(fields.display, 1);
    diagnosisList_->addLayout(row);
    diagnoses_.push_back(fields);
}

// Starts from the loaded claim and replaces only what can be typed. The diagnoses are rebuilt from
// the rows, a row left blank included.
ClaimCorrection ClaimCorrectionDialog::correction() const {
    ClaimCorrection out = base_;
    for (std::size_t i = 0; i < out.lines.size() && i < lines_.size(); ++i) {
        out.lines[i].stdCode = lines_[i].code->text().toStdString();
        out.lines[i].display = lines_[i].display->text().toStdString();
        if (lines_[i].tooth) out.lines[i].toothNo = lines_[i].tooth->text().toStdString();
    }
    out.diagnoses.clear();
    for (const DiagnosisFields& fields : diagnoses_) {
        // A code the claim did not have keeps the default code system. The comparison trims both
        // sides, so spaces typed round a known code do not lose its system.
        ClaimDiagnosisCorrection d{.code = fields.code->text().toStdString(), .display = fields.display->text().toStdString()};
        // A diagnosis kept keeps its code system.
        for (const ClaimDiagnosisCorrection& before : base_.diagnoses)
            if (utf8::trim(before.code) == utf8::trim(d.code)) d.codeSystem = before.codeSystem;
        // Asked before the push, so it is true for the first row only: rows E11.9 and I10 make
        // E11.9 primary, whatever was primary when the claim was loaded.
        d.primary = out.diagnoses.empty();
        out.diagnoses.push_back(std::move(d));
    }
    return out;
}

// ---- Claims tab --------------------------------------------------------------------------------------

ClaimsTab::ClaimsTab(HealthContext context, NphiesExchangeOptions options, QWidget* parent)
    : QWidget(parent), context_(context), options_(options), state_(std::move(context), std::move(options)) {
    // context_ and options_ are copied from the arguments that state_ then takes by move. C++
    // initialises members in the order they are declared, so state_ has to stay declared after the
    // other two.
    auto* outer = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    tools->addWidget(kitLabel(LabelRole::text, trq("الحالة")));
    filter_ = new QComboBox;
    filter_->setFixedWidth(220);
    // "All" carries an empty string as its data; the handler below turns that into nullopt,
    // meaning no filter.
    filter_->addItem(trq("الكل"), QString());
    for (const char* status : kStatuses) filter_->addItem(trq(claimStatusLabel(status)), QString::fromUtf8(status));
    // Changing the index from code does not emit activated, so nothing is loaded here. The first
    // read is the loadClaims call at the end.
    filter_->setCurrentIndex(1);
    tools->addWidget(filter_);
    connect(filter_, &QComboBox::activated, this, [this](int index) {
        const QString code = filter_->itemData(index).toString();
        chooseFilter(code.isEmpty() ? std::nullopt : std::optional<std::string>(code.toStdString()));
    });
    check_ = new QPushButton(kitIcon("check"), trq("فحص قبل الإرسال"));
    // A user without the right gets a hidden button, not a missing one, so check_ and send_ can be
    // used without a null test.
    check_->setVisible(state_.canCheck());
    connect(check_, &QPushButton::clicked, this, &ClaimsTab::checkClaimsBeforeSending);
    send_ = new QPushButton(kitIcon("send"), trq("تصدير وإرسال الجاهزة"));
    send_->setVisible(state_.canSubmit());
    connect(send_, &QPushButton::clicked, this, &ClaimsTab::exportAndSendReadyClaims);
    tools->addWidget(check_);
    tools->addWidget(send_);
    tools->addStretch();
    outer->addLayout(tools);
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(8, 8, 8, 8);
    // Placed outside the scrolled list, which redraw empties, so the one widget is kept and merely
    // shown or hidden.
    empty_ = new EmptyStateView("لا مطالبات بهذه الحالة", "inbox");
    empty_->hide();
    outer->addWidget(empty_);
    outer->addWidget(new ScrollArea(content), 1);
    loadClaims();
}

// Serves the combo box and the check that moves the user on to the ready claims. The state changes
// first and the combo is then set to match, which matters when the change did not come from the
// combo.
void ClaimsTab::chooseFilter(std::optional<std::string> status) {
    state_.setFilter(std::move(status));
    for (int i = 0; i < filter_->count(); ++i)
        if (filter_->itemData(i).toString().toStdString() == state_.filter().value_or("")) filter_->setCurrentIndex(i);
    loadClaims();
}

void ClaimsTab::loadClaims() {
    // The work gets its own copy, so it reads with the filter in force at this moment, while
    // state_ itself is touched only in the callback.
    const ClaimsState reader = state_;
    runWithFeedback(this, [reader] { return reader.readClaims(); }, {},
                    std::function<void(std::optional<std::vector<ClaimListRow>>)>([this](auto rows) {
                        // Without a result the earlier rows stay in the state and are drawn again.
                        // reloaded is emitted in both cases, so a listener must not take it as
                        // proof of fresh rows.
                        if (rows) state_.setClaims(std::move(*rows));
                        redraw();
                        emit reloaded();
                    }));
}

// Rebuilds the list from state_.claims(). ticks_, replies_ and corrects_ point at widgets of the
// rows being cleared, so they have to be emptied along with the layout.
void ClaimsTab::redraw() {
    clearLayout(list_);
    ticks_.clear();
    replies_.clear();
    corrects_.clear();
    empty_->setVisible(state_.claims().empty());
    for (const ClaimListRow& row : state_.claims()) {
        QFrame* frame = claimCard();
        auto* line = new QHBoxLayout(frame);
        auto* tick = new QCheckBox;
        // Set before toggled is connected, so restoring the tick does not report a selection back
        // to the state.
        tick->setChecked(state_.isSelected(row.id));
        // Copied because `row` refers into state_.claims(), which the next load replaces while the
        // buttons' lambdas may still be in use.
        const std::int64_t id = row.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { state_.setSelected(id, on); });
        line->addWidget(tick);
        ticks_.push_back(tick);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::strongText, qs(ClaimsState::rowTitle(row))));
        texts->addWidget(kitLabel(LabelRole::text, qs(ClaimsState::rowSubtitle(row))));
        line->addLayout(texts, 1);
        line->addWidget(new StatusChip(claimStatusLabel(row.status), statusQColor(row.status)));
        // Stays null when this claim cannot be answered and is stored all the same, so replies_[i]
        // keeps matching claim i; corrects_ below works alike.
        QPushButton* reply = nullptr;
        if (state_.canReply(row)) {
            reply = new QPushButton(trq("ردّ الشركة"));
            reply->setFlat(true);
            // The reply dialog needs the number, the amounts and the payer's reference, so the
            // lambda keeps the whole row and not just its id.
            const ClaimListRow copy = row;
            connect(reply, &QPushButton::clicked, this, [this, copy] { openPayerReplyDialog(copy); });
            line->addWidget(reply);
        }
        replies_.push_back(reply);
        QPushButton* correct = nullptr;
        if (state_.canCorrect(row)) {
            correct = new QPushButton(kitIcon("edit"), trq("تصحيح"));
            correct->setFlat(true);
            correct->setToolTip(trq("تصحيح الرموز والتشخيص قبل الإرسال"));
            connect(correct, &QPushButton::clicked, this, [this, id] { openClaimCorrection(id); });
            line->addWidget(correct);
        }
        corrects_.push_back(correct);
        auto* print = new QToolButton;
        print->setIcon(kitIcon("printer"));
        print->setToolTip(trq("طباعة نموذج UCAF/DCAF"));
        connect(print, &QToolButton::clicked, this, [this, id] { printClaimForm(id); });
        line->addWidget(print);
        auto* message = new QToolButton;
        message->setIcon(kitIcon("file-text"));
        message->setToolTip(trq("رسالة FHIR (نفيس)"));
        connect(message, &QToolButton::clicked, this, [this, id] { showClaimMessage(id); });
        line->addWidget(message);
        list_->addWidget(frame);
    }
    list_->addStretch();
}

void ClaimsTab::checkClaimsBeforeSending() {
    const ClaimsState checker = state_;
    // Settled before the work starts, so ticks changed while the check runs do not alter what is
    // checked.
    const std::vector<std::int64_t> ids = state_.idsToCheck();
    runWithFeedback(this, [checker, ids] { return checker.checkClaims(ids); }, {},
                    std::function<void(std::optional<ClaimCheckResult>)>([this](std::optional<ClaimCheckResult> result) {
                        if (!result) return loadClaims();
                        // True means the state has moved its own filter. chooseFilter is then
                        // called with that same filter to bring the combo box along; loadClaims
                        // alone would leave it on the old status.
                        const bool moved = state_.showReadyAfterCheck(*result);
                        // With the hook set, the result goes to it and no modal dialog opens; the
                        // list is refreshed in the same way as after the dialog.
                        if (showCheckResult) {
                            showCheckResult(*result);
                            return moved ? chooseFilter(state_.filter()) : loadClaims();
                        }
                        // Lives on the stack and blocks in exec(), so the list is read again only
                        // once the user has closed the findings.
                        QDialog dialog(this);
                        dialog.setWindowTitle(qs(ClaimsState::checkResultTitle(*result)));
                        auto* layout = new QVBoxLayout(&dialog);
                        auto* body = new QWidget;
                        auto* lines = new QVBoxLayout(body);
                        if (result->issues.empty()) lines->addWidget(kitLabel(LabelRole::text, trq("كل المطالبات سليمة")));
                        for (const auto& [number, issues] : result->issues) {
                            lines->addWidget(kitLabel(LabelRole::strongText, qs(number)));
                            for (const std::string& issue : issues) {
                                QLabel* l = kitLabel(LabelRole::text, qs("  • " + tesvar::tr(issue)));
                                l->setStyleSheet(QStringLiteral("color: %1;").arg(kRemoveMarkColor.name()));
                                lines->addWidget(l);
                            }
                        }
                        lines->addStretch();
                        auto* scroll = new ScrollArea(body);
                        scroll->setMinimumWidth(560);
                        layout->addWidget(scroll);
                        auto* ok = new QPushButton(trq("موافق"));
                        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
                        layout->addWidget(ok);
                        dialog.exec();
                        if (moved) return chooseFilter(state_.filter());
                        loadClaims();
                    }));
}

// Two steps in a fixed order: the workbook is written and saved first, and the claims are sent
// only after that. Giving up at the save dialog therefore sends nothing.
void ClaimsTab::exportAndSendReadyClaims() {
    // Taken once and used for both the file and the sending, so the saved workbook lists the same
    // claims that go out.
    const std::vector<std::int64_t> ids = state_.readyIdsToSend();
    if (ids.empty()) {
        showToast(this, tesvar::tr("لا مطالبات جاهزة — افحصها أولاً"), true);
        return;
    }
    const ClaimsState worker = state_;
    // A workbook that cannot be encoded becomes an empty string, which the callback treats like no
    // result: nothing is saved and nothing sent.
    runWithFeedback(this, [worker, ids] { return encodeWorkbookRtl(worker.exportWorkbook(ids)).value_or(std::string()); }, {},
                    std::function<void(std::optional<std::string>)>([this, worker, ids](std::optional<std::string> bytes) {
                        if (!bytes || bytes->empty()) return;
                        std::optional<std::string> path;
                        // Saving can throw, for example when the file cannot be written. It is
                        // caught here so that the user is told and the claims are not sent without
                        // their file.
                        try {
                            path = saveBytesWithDialog(this, suggestedExcelFileName("مطالبات", context_.today()), *bytes,
                                                       askSavePath);
                        } catch (const std::exception& error) {
                            showToast(this, errorText(error), true);
                            return;
                        }
                        // No path means that no file was saved, so the sending below is not
                        // started.
                        if (!path) return;
                        const std::string saved = *path;
                        runWithFeedback(this, [worker, ids] { return worker.sendClaims(ids); }, {},
                                        std::function<void(std::optional<ClaimSendSummary>)>(
                                            [this, saved](std::optional<ClaimSendSummary> summary) {
                                                if (summary) {
                                                    const std::string message =
                                                        summary->message() + "\n" + tesvar::tr("الملف: ") +
                                                        isolateInSentence(saved, uiLanguage() == "ar");
                                                    // Shown as an error only if nothing went out and
                                                    // something failed: 0 sent with 2 failures is an
                                                    // error, while 3 sent with 1 failure is not, nor is
                                                    // 0 sent with no failures.
                                                    showToast(this, message, summary->sent == 0 && !summary->failures.empty());
                                                    emit sendFinished(qs(message));
                                                }
                                                // Read again even without a summary, since some
                                                // claims may have changed status before the work
                                                // stopped.
                                                loadClaims();
                                            }));
                    }));
}

// The form is loaded by claim id at the time of printing and not taken from the list's row, which
// carries just a part of what the form shows.
void ClaimsTab::printClaimForm(std::int64_t claimId) {
    HealthContext context = context_;
    runWithFeedback(this, [context, claimId] { return ClaimFormLoader(context).loadClaimFormDataForClaim(claimId); }, {},
                    std::function<void(std::optional<ClaimFormData>)>([this](std::optional<ClaimFormData> data) {
                        if (!data) return;
                        lastForm_ = showClaimForm(this, *data);
                        emit formShown();
                    }));
}

// The pair holds the message and the text that completes the dialog's title.
void ClaimsTab::showClaimMessage(std::int64_t claimId) {
    const ClaimsState reader = state_;
    runWithFeedback(this, [reader, claimId] { return reader.claimMessage(claimId); },
                    {},
                    std::function<void(std::optional<std::pair<FhirJson, std::string>>)>([this](auto built) {
                        if (built) showJsonMessageDialog(this, tesvar::tr("رسالة المطالبة ") + built->second, built->first,
                                                        fhirMessageSummary(built->first));
                    }));
}

// First step of answering by hand: read the lines, ask with askPayerReply, save, then reload. The
// callback captures the claim by value, since the list may have been redrawn by the time the lines
// arrive.
void ClaimsTab::openPayerReplyDialog(const ClaimListRow& claim) {
    const ClaimsState reader = state_;
    const std::int64_t id = claim.id;
    // The claim's lines are read first, so that a partial answer can name those refused.
    runWithFeedback(this, [reader, id] { return reader.loadCorrection(id).lines; }, {},
                    std::function<void(std::optional<std::vector<ClaimLineCorrection>>)>(
                        [this, claim](std::optional<std::vector<ClaimLineCorrection>> lines) {
                            if (!lines) return loadClaims();
                            askPayerReply(claim, *lines, std::nullopt);
                        }));
}

// Asks once and saves; if the save is refused it calls itself with what was typed, until the reply
// is applied or the dialog is left. `typed` is empty the first time and filled on each later
// round.
void ClaimsTab::askPayerReply(const ClaimListRow& claim, const std::vector<ClaimLineCorrection>& lines,
                              const std::optional<PayerReplyDialog::Typed>& typed) {
    PayerReplyDialog dialog(claim, this, lines);
    if (typed) dialog.restore(*typed);
    // The hook receives the same dialog, already restored, and its answer counts as the user's
    // choice between saving and leaving.
    const bool saved = answerReply ? answerReply(dialog) : dialog.exec() == QDialog::Accepted;
    if (!saved) {
        if (typed) loadClaims();  // left after a refusal: the claim may have been answered meanwhile
        return;
    }
    // Both are read while the dialog still exists: the reply is what gets saved, and the raw texts
    // are kept in case it has to be asked again.
    const PayerReply reply = dialog.reply();
    const PayerReplyDialog::Typed again = dialog.typed();
    const ClaimsState writer = state_;
    const std::int64_t id = claim.id;
    runWithFeedback(this, [writer, id, reply] { writer.applyPayerReply(id, reply); }, {},
                    std::function<void(bool)>([this, claim, lines, again](bool applied) {
                        if (applied) loadClaims();
                        else askPayerReply(claim, lines, again);
                    }));
}

// Two rounds of work with the dialog between them: load the claim, let the user edit, then save.
// Leaving the dialog changes nothing, so the list is not read again.
void ClaimsTab::openClaimCorrection(std::int64_t claimId) {
    const ClaimsState reader = state_;
    runWithFeedback(this, [reader, claimId] { return reader.loadCorrection(claimId); }, {},
                    std::function<void(std::optional<ClaimCorrection>)>([this, claimId](std::optional<ClaimCorrection> loaded) {
                        if (!loaded) return loadClaims();
                        ClaimCorrectionDialog dialog(std::move(*loaded), this);
                        const bool saved = answerCorrection ? answerCorrection(dialog) : dialog.exec() == QDialog::Accepted;
                        if (!saved) return;
                        // Taken by value, because the dialog is gone by the time the save runs.
                        const ClaimCorrection typed = dialog.correction();
                        const ClaimsState writer = state_;
                        // A partly accepted claim's refused items become a claim of their own: its number is told.
                        runWithFeedback(this,
                                        [writer, claimId, typed] {
                                            const std::optional<std::int64_t> followUp = writer.saveCorrection(claimId, typed);
                                            return followUp ? followUpClaimText(claimNumberFor(*followUp))
                                                            : std::string("حُفظ التصحيح — افحص المطالبة ثم أرسلها");
                                        },
                                        {}, std::function<void(std::optional<std::string>)>([this](std::optional<std::string> told) {
                                            if (told) showToast(this, tesvar::tr(*told));
                                            loadClaims();
                                        }));
                    }));
}

// ---- NPHIES queue tab --------------------------------------------------------------------------------

NphiesQueueTab::NphiesQueueTab(HealthContext context, NphiesExchangeOptions options, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context), std::move(options)) {
    auto* outer = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    // Without the right to act these two buttons are not created at all, so poll_ and retry_ must
    // not be assumed to exist. Refreshing stays open to whoever can see the tab.
    if (state_.canAct()) {
        poll_ = new QPushButton(kitIcon("cloud-upload"), trq("استعلام نفيس عن الردود"));
        retry_ = new QPushButton(kitIcon("refresh-dot"), trq("إعادة إرسال المتعثّر"));
        connect(poll_, &QPushButton::clicked, this, &NphiesQueueTab::runPollFromQueue);
        connect(retry_, &QPushButton::clicked, this, &NphiesQueueTab::runRetryFromQueue);
        tools->addWidget(poll_);
        tools->addWidget(retry_);
    }
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, &NphiesQueueTab::listNphiesMessages);
    tools->addWidget(refresh);
    tools->addStretch();
    outer->addLayout(tools);
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    outer->addWidget(new ScrollArea(content), 1);
    listNphiesMessages();
}

// The one way the lists are filled: used on opening, by the refresh button, and after a poll or a
// resend.
void NphiesQueueTab::listNphiesMessages() {
    const NphiesQueueState reader = state_;
    runWithFeedback(this, [reader] { return reader.read(); }, {},
                    std::function<void(std::optional<NphiesQueueLists>)>([this](std::optional<NphiesQueueLists> lists) {
                        // A read without a result leaves the lists shown before, and they are
                        // simply drawn again.
                        if (lists) lists_ = std::move(*lists);
                        redraw();
                        emit reloaded();
                    }));
}

// Shows the summary first, then one message for each refused reply, unmatched reply and note, so
// none is hidden behind a count. The first two kinds are shown as errors.
void NphiesQueueTab::runPollFromQueue() {
    const NphiesQueueState worker = state_;
    runWithFeedback(this, [worker] { return worker.pollChecked(); }, {},
                    std::function<void(std::optional<NphiesPollResult>)>([this](std::optional<NphiesPollResult> r) {
                        if (r) {
                            showToast(this, nphiesPollText(*r));
                            // Refused and unmatched replies are told plainly; they stay in the poll's log row.
                            for (const std::string& refused : r->refused) showToast(this, tesvar::tr(refused), true);
                            for (const std::string& unmatched : r->unmatched) showToast(this, tesvar::tr(unmatched), true);
                            for (const std::string& note : r->notes) showToast(this, tesvar::tr(note));
                        }
                        // Outside the test above, so the queue and the log are read again even
                        // when the poll gave no result.
                        listNphiesMessages();
                    }));
}

void NphiesQueueTab::runRetryFromQueue() {
    const NphiesQueueState worker = state_;
    runWithFeedback(this, [worker] { return worker.resend(); }, {}, std::function<void(std::optional<int>)>([this](std::optional<int> n) {
                        // A count of 0 is told as well, so the user sees that the retry ran and
                        // found nothing to send; only a missing result stays silent.
                        if (n) showToast(this, tesvar::tr("أُعيد إرسال ") + std::to_string(*n));
                        listNphiesMessages();
                    }));
}

void NphiesQueueTab::showLoggedMessage(std::int64_t messageId) {
    const NphiesQueueState reader = state_;
    runWithFeedback(this,
                    [reader, messageId] {
                        // payload() fills the title through the pointer, so the call has to finish
                        // before the pair is made; building both in one expression would leave it
                        // open whether the title is copied too early.
                        std::string title;
                        auto payload = reader.payload(messageId, &title);
                        return std::make_pair(std::move(payload), title);
                    },
                    {},
                    std::function<void(std::optional<std::pair<std::optional<nlohmann::ordered_json>, std::string>>)>(
                        [this](auto shown) {
                            // Two optionals are nested here: the outer is empty when the read gave
                            // no result, the inner when payload() gave no message. No dialog opens
                            // in either case.
                            if (shown && shown->first) showJsonMessageDialog(this, shown->second, *shown->first);
                        }));
}

// The entries waiting to be sent come first and the message log below the divider. Both come from
// lists_, so this can run again without a read.
void NphiesQueueTab::redraw() {
    clearLayout(list_);
    list_->addWidget(kitLabel(LabelRole::strongText, qs(tesvar::tr("طابور الإرسال (") + std::to_string(lists_.outbox.size()) + ")")));
    if (lists_.outbox.empty()) list_->addWidget(kitLabel(LabelRole::text, trq("لا شيء عالق")));
    for (const OutboxEntry& e : lists_.outbox) {
        QFrame* frame = claimCard();
        auto* line = new QHBoxLayout(frame);
        auto* icon = new QToolButton;
        icon->setAutoRaise(true);
        // A dead entry gets the alert sign in the removal colour, and one that still has a next
        // try gets the clock.
        icon->setIcon(e.dead() ? kitIcon("alert-circle", kRemoveMarkColor) : kitIcon("clock-hour-4", kSoonMarkColor));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::strongText, qs(e.cardTitle())));
        QLabel* error = kitLabel(LabelRole::text, qs(e.error));
        // Holds the error to about two lines, so a long reply cannot fill the screen: with a line
        // spacing of 16 pixels the limit is 34.
        error->setMaximumHeight(error->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(error);
        line->addLayout(texts, 1);
        line->addWidget(kitLabel(LabelRole::text, qs(e.nextTry)));
        list_->addWidget(frame);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    list_->addWidget(divider);
    list_->addWidget(kitLabel(LabelRole::strongText, trq("سجل الرسائل")));
    for (const MessageEntry& m : lists_.messages) {
        auto* button = new QPushButton;
        button->setFlat(true);
        button->setIcon(kitIcon(m.outgoing ? "arrow-forward-up" : "arrow-back-up"));
        button->setIconSize(QSize(18, 18));
        button->setText(qs(m.title + "\n" + m.subtitle));
        // Log entries run from left to right even in the Arabic interface, so the icon stays on
        // the left and the text starts next to it.
        button->setLayoutDirection(Qt::LeftToRight);
        button->setStyleSheet("text-align: left;");
        // Copied since `m` refers into lists_, which the next read replaces.
        const std::int64_t id = m.id;
        connect(button, &QPushButton::clicked, this, [this, id] { showLoggedMessage(id); });
        list_->addWidget(button);
    }
    list_->addStretch();
}

// ---- Ageing tab and payment dialog -------------------------------------------------------------------

PayerPaymentDialog::PayerPaymentDialog(PayerPaymentState& state, QWidget* parent) : QDialog(parent), state_(state) {
    // The dialog has no result of its own: each field writes into the caller's state as it is
    // edited. That state has to outlive the dialog, and cancelling does not undo the edits, so the
    // caller must drop it then.
    setWindowTitle(trq("تسوية دفعة شركة تأمين"));
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* payer = new QComboBox;
    payer->setFixedWidth(240);
    for (const Payer& p : state_.payers()) payer->addItem(qs(p.name), QVariant::fromValue<qlonglong>(p.id.value_or(0)));
    // The payer has to be changed in the state before the redraw, because redrawClaims draws
    // whatever state_.claims() holds.
    connect(payer, &QComboBox::activated, this, [this, payer](int index) {
        state_.choosePayer(payer->itemData(index).toLongLong());
        redrawClaims();
    });
    top->addWidget(kitLabel(LabelRole::text, trq("الشركة")));
    top->addWidget(payer);
    // The picker's callback updates both places: the state, which is posted, and the button, which
    // shows the day.
    date_ = new DatePickButton("التاريخ", qs(state_.date), [this](QString day) {
        state_.date = day.toStdString();
        date_->setDate(day);
    });
    top->addWidget(date_);
    auto* reference = new FormTextField("مرجع الدفعة", false, {}, 160);
    reference->setObjectName(QStringLiteral("paymentReference"));
    // Asked again after a refusal, the dialog shows the reference as typed, like the bank and the amounts.
    reference->setText(qs(state_.reference));
    connect(reference->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { state_.reference = t.toStdString(); });
    top->addWidget(reference);
    // Shows the account's name, or a dash while none is chosen.
    const auto caption = [](const char* label, const std::optional<PayerPaymentState::Account>& account) {
        return trq(label) + qs(account ? account->name : std::string("—"));
    };
    bank_ = new QPushButton(caption("البنك: ", state_.bank));
    discounts_ = new QPushButton(caption("الخصومات: ", state_.discounts));
    // Shared by both account buttons. `target` refers to the account inside state_, so a pick
    // takes effect at once; a picker closed without a choice keeps the earlier account.
    const auto choose = [this, caption](const char* title, ClaimStore::PaymentAccountKind kind,
                                        std::optional<PayerPaymentState::Account>& target, QPushButton* button,
                                        const char* label) {
        std::optional<PayerPaymentState::Account> picked;
        // Looked up at the click, because the owner sets pickAccount only after the dialog is
        // built. While it is unset, the button changes nothing.
        if (pickAccount) picked = pickAccount(title, kind);
        if (picked) target = picked;
        button->setText(caption(label, target));
        // A refusal on show names what is still missing once an account is chosen.
        if (!refusal_->isHidden()) {
            const std::optional<std::string> why = state_.refusal();
            refusal_->setText(why ? trq(*why) : QString());
            refusal_->setVisible(why.has_value());
        }
    };
    connect(bank_, &QPushButton::clicked, this, [this, choose] {
        choose("حساب البنك المستلم", ClaimStore::PaymentAccountKind::bank, state_.bank, bank_, "البنك: ");
    });
    connect(discounts_, &QPushButton::clicked, this, [this, choose] {
        choose("حساب الخصومات والرفض", ClaimStore::PaymentAccountKind::deductions, state_.discounts, discounts_, "الخصومات: ");
    });
    // The accounts on a row of their own, so a long account name is never cut by the row above.
    auto* accounts = new QHBoxLayout;
    accounts->addWidget(bank_);
    accounts->addWidget(discounts_);
    accounts->addStretch(1);
    layout->addLayout(top);
    layout->addLayout(accounts);
    auto* content = new QWidget;
    claims_ = new QVBoxLayout(content);
    layout->addWidget(new ScrollArea(content), 1);
    refusal_ = kitLabel(LabelRole::semiBoldText, {});
    refusal_->setObjectName(QStringLiteral("paymentRefusal"));
    setTextTone(refusal_, Tone::danger);
    refusal_->hide();
    layout->addWidget(refusal_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "ترحيل التسوية");
    post_ = buttons.accept;
    layout->addLayout(buttons.layout);
    redrawClaims();
}

// Keeps the dialog open for as long as the state names a reason against posting. The base accept,
// which closes it, is reached only when there is none, so an accepted dialog passed this check.
void PayerPaymentDialog::accept() {
    if (const std::optional<std::string> why = state_.refusal()) {
        refusal_->setText(trq(*why));
        refusal_->show();
        return;
    }
    refusal_->hide();
    QDialog::accept();
}

// isHidden looks at the label's own flag. isVisible would also be false while the dialog itself is
// not on screen, and the refusal could then not be read.
QString PayerPaymentDialog::refusalText() const { return refusal_->isHidden() ? QString() : refusal_->text(); }

// Runs when the dialog opens and after a change of payer. The amounts are read from the state by
// claim id, so the fields can be thrown away and rebuilt without losing what the state holds.
void PayerPaymentDialog::redrawClaims() {
    clearLayout(claims_);
    if (state_.claims().empty()) claims_->addWidget(kitLabel(LabelRole::text, trq("لا مطالبات مفتوحة لهذه الشركة")));
    for (const ClaimListRow& c : state_.claims()) {
        QFrame* frame = claimCard();
        auto* line = new QHBoxLayout(frame);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::strongText, qs(c.claimNo + " — " + c.patientName)));
        texts->addWidget(kitLabel(LabelRole::text, qs(tesvar::tr("مطالَب ") + formatAmount(c.claimed()) + " · " + tesvar::tr(claimStatusLabel(c.status)))));
        line->addLayout(texts, 1);
        auto* paid = new FormTextField("مدفوع", true, {}, 110);
        // Filled before textChanged is connected, so putting the text in does not write it back to
        // the state.
        paid->setText(qs(state_.paidText(c.id)));
        auto* deduction = new FormTextField("خصم/رفض", true, {}, 110);
        deduction->setText(qs(state_.deductionText(c.id)));
        const std::int64_t id = c.id;
        // Each keystroke stores the raw text under the claim's id. The id is captured and not the
        // row, because `c` belongs to a list that a change of payer replaces.
        connect(paid->lineEdit(), &QLineEdit::textChanged, this, [this, id](const QString& t) { state_.paidText(id) = t.toStdString(); });
        connect(deduction->lineEdit(), &QLineEdit::textChanged, this,
                [this, id](const QString& t) { state_.deductionText(id) = t.toStdString(); });
        line->addWidget(paid);
        line->addWidget(deduction);
        claims_->addWidget(frame);
    }
    claims_->addStretch();
}

// The argument is moved into context_, so the body has to use the member; `context` must not be
// read after that.
PayerAgingTab::PayerAgingTab(HealthContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QHBoxLayout;
    heading->addWidget(kitLabel(LabelRole::strongText, trq("أعمار ذمم شركات التأمين")), 1);
    // The button exists only for a holder of the payments right, so pay_ must not be used without
    // allowing for its absence.
    if (context_.allowed(kPaymentsRight)) {
        pay_ = new QPushButton(kitIcon("cash"), trq("تسوية دفعة"));
        connect(pay_, &QPushButton::clicked, this, &PayerAgingTab::openPayerPaymentDialog);
        heading->addWidget(pay_);
    }
    outer->addLayout(heading);
    auto* content = new QWidget;
    table_ = new QVBoxLayout(content);
    table_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content, 1);
    loadAgingRows();
}

void PayerAgingTab::loadAgingRows() {
    HealthContext context = context_;
    runWithFeedback(this, [context] { return payerAgingLines(context); }, {},
                    std::function<void(std::optional<std::vector<AgingLine>>)>([this](auto lines) {
                        // Without a result the earlier lines are kept and drawn again, and
                        // reloaded is still emitted.
                        if (lines) lines_ = std::move(*lines);
                        redraw();
                        emit reloaded();
                    }));
}

void PayerAgingTab::redraw() {
    clearLayout(table_);
    std::vector<std::vector<QWidget*>> rows;
    for (const AgingLine& l : lines_) {
        std::vector<QWidget*> cells{kitLabel(LabelRole::text, qs(l.name))};
        // The order has to follow the table's headings: up to 30 days, 31 to 60, 61 to 90, older,
        // then the balance.
        for (const double v : {l.d30, l.d60, l.d90, l.older, l.balance}) {
            QLabel* cell = kitLabel(LabelRole::text, qs(formatAmount(v)));
            cell->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            cells.push_back(cell);
        }
        rows.push_back(std::move(cells));
    }
    // Each row brings six cells, the name and five amounts, to match the six headings and the six
    // weights. A new column needs an entry in all three, and the larger first weight leaves room
    // for long payer names.
    table_->addWidget(new WeightedTable({"الشركة", "٠–٣٠", "٣١–٦٠", "٦١–٩٠", "أكثر من ٩٠", "الرصيد"}, std::move(rows),
                                        QColor(0x15, 0x65, 0xc0), {}, {3, 2, 2, 2, 2, 2}),
                      1);
}

// The state is opened inside the work and handed back by value, so the dialog starts with its
// payers already loaded.
void PayerAgingTab::openPayerPaymentDialog() {
    HealthContext context = context_;
    runWithFeedback(this,
                    [context] {
                        PayerPaymentState state(context);
                        state.open();
                        return state;
                    },
                    {},
                    std::function<void(std::optional<PayerPaymentState>)>([this](std::optional<PayerPaymentState> state) {
                        // With no payer there is nothing to settle, so no dialog opens.
                        if (!state || state->payers().empty()) return;
                        askAndPost(std::move(*state));
                    }));
}

// Works on its own copy of the payment: asks, checks, posts, and calls itself again if the posting
// is refused. Cancelling simply drops the copy.
void PayerAgingTab::askAndPost(PayerPaymentState state) {
    bool post = false;
    if (answerPayment) {
        post = answerPayment(state);
    } else {
        // Edits `state` in place. The dialog ends with this block, while the state it refers to
        // lives on for the check and the posting below.
        PayerPaymentDialog dialog(state, this);
        const QColor accent(0x15, 0x65, 0xc0);
        HealthContext context = context_;
        // Holds the dialog by reference, which is valid because the function is stored in that
        // same dialog and goes with it. The context is copied into the search.
        dialog.pickAccount = [&dialog, context, accent](const std::string& title,
                                                        ClaimStore::PaymentAccountKind kind) -> std::optional<PayerPaymentState::Account> {
            SearchPickerOptions<PayerPaymentState::Account> o;
            o.title = title;
            o.accent = accent;
            // `kind` goes into each search, so the bank button and the deductions button look up
            // their own kind of account.
            o.load = [context, kind](const std::string& text) { return PayerPaymentState::findAccounts(context, kind, text); };
            o.labelOf = [](const PayerPaymentState::Account& a) { return a.code + " — " + a.name; };
            return showSearchPicker(&dialog, o);
        };
        post = dialog.exec() == QDialog::Accepted;
    }
    if (!post) return;
    // The dialog refuses what is missing while it is open; a test's answer is checked here.
    if (const std::optional<std::string> why = state.refusal()) {
        showToast(this, tesvar::tr(*why), true);
        return;
    }
    // A fixed copy of what is posted; the callback asks again from it, since `state` is gone once
    // this method returns.
    const PayerPaymentState posting = state;
    // A refusal of the posting itself (an amount above what a claim still owes, an account closed meanwhile) is
    // said, and the payment is asked again with everything the clerk typed.
    runWithFeedback(this, [posting] { return posting.post(); }, "رُحّلت التسوية وقيدها",
                    std::function<void(std::optional<std::int64_t>)>([this, posting](std::optional<std::int64_t> posted) {
                        if (!posted) return askAndPost(posting);
                        // A posted payment changes what the payer owes, so the ageing rows are
                        // read again.
                        loadAgingRows();
                        emit paymentPosted();
                    }));
}

}  // namespace tesvar
