/*
 * Builds the insurance page with its four tabs, and draws the prior authorisations as cards with a
 * print button and, where allowed, a reply button. Loading and saving run through runWithFeedback
 * on copies of the context and the values, and widgets are touched only in the callbacks that
 * receive the result. A reply goes from the dialog's form to PriorAuthorizationsState::saveReply,
 * after which the tab reloads, redraws its cards and emits reloaded.
 */
#include "health/insurance/nphies/screens/insurance_workspace.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "health/insurance/claim_forms.h"
#include "health/insurance/screens/claim_form_view.h"
#include "health/insurance/screens/claims_tabs.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

struct Segment {
    const char* status;
    const char* label;
};
// The position here is also the button's id in the dialog's group: a click on id 1 selects
// "partial". Reordering is harmless as long as the buttons are created by walking this same array.
constexpr Segment kSegments[] = {{"approved", "موافقة"}, {"partial", "جزئية"}, {"rejected", "رفض"}, {"pending", "معلّقة"}};

// Remote and typed texts are shown as they are, never as markup.
// The second line in the interface language: the fixed words translated, amounts and remote texts kept.
std::string entryLine(const PriorAuthEntry& e) {
    // Holds the same parts as the entry's subtitle except the payer's question, which redraw puts
    // on a line of its own.
    std::string line = tesvar::tr("مطلوب ") + formatAmount(e.totalRequested);
    if (e.totalApproved > 0) line += " · " + tesvar::tr("موافَق ") + formatAmount(e.totalApproved);
    if (!e.payerRef.empty()) line += " · " + tesvar::tr("رقم ") + e.payerRef;
    if (!e.justification.empty()) line += " · " + e.justification;
    return line;
}

}  // namespace

PriorAuthReplyDialog::PriorAuthReplyDialog(const std::string& title, PriorAuthReplyForm form, QWidget* parent)
    : QDialog(parent), form_(std::move(form)) {
    setWindowTitle(qs(title));
    auto* layout = new QVBoxLayout(this);
    auto* heading = kitLabel(LabelRole::strongText, qs(title));
    layout->addWidget(heading);

    auto* segmentRow = new QHBoxLayout;
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    int index = 0;
    for (const Segment& s : kSegments) {
        auto* button = new QPushButton(trq(s.label));
        button->setCheckable(true);
        // A form from startReply keeps the default status "approved", so the first button starts
        // checked.
        button->setChecked(form_.status == s.status);
        button->setProperty("status", QString::fromUtf8(s.status));
        segments_->addButton(button, index++);
        segmentRow->addWidget(button);
    }
    layout->addLayout(segmentRow);
    // idClicked comes from clicks and not from setChecked, so the setChecked calls in chooseStatus
    // do not lead back here.
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { chooseStatus(kSegments[static_cast<std::size_t>(id)].status); });

    number_ = new FormTextField("رقم الموافقة *");
    number_->setText(qs(form_.approvalNumber));
    amount_ = new FormTextField("المبلغ الموافَق عليه", true);
    amount_->setText(qs(form_.approvedAmount));
    // The chosen day is written straight into form_, unlike the text fields, which are read only
    // in form(). Until a day is picked, validUntil keeps the value the form came with, possibly
    // none.
    until_ = new DatePickButton("صالحة حتى", form_.validUntil ? std::optional<QString>(qs(*form_.validUntil)) : std::nullopt,
                                [this](QString day) {
                                    form_.validUntil = day.toStdString();
                                    until_->setDate(day);
                                });
    note_ = new FormTextField("ملاحظة");
    layout->addWidget(number_);
    layout->addWidget(amount_);
    layout->addWidget(until_);
    layout->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    save_ = new QPushButton(trq("حفظ"));
    save_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    // Sets the first visibility from the starting status; later changes go through chooseStatus.
    showFields();
}

void PriorAuthReplyDialog::chooseStatus(const std::string& status) {
    form_.status = status;
    // The status may be set from code as well as by a click, so the buttons are brought into line
    // here. The group is exclusive: going from "approved" to "partial", unchecking the first has
    // no effect by itself, and checking the second releases it.
    for (QAbstractButton* b : segments_->buttons()) b->setChecked(b->property("status").toString().toStdString() == status);
    showFields();
}

void PriorAuthReplyDialog::showFields() {
    // Hiding a field does not clear it, so an amount typed under "partial" is back when the user
    // returns to that status.
    number_->setVisible(form_.showsApprovalNumber());
    amount_->setVisible(form_.showsAmount());
}

PriorAuthReplyForm PriorAuthReplyDialog::form() const {
    // The copy brings the status and the date, which form_ keeps current; the three texts are then
    // taken from their fields.
    PriorAuthReplyForm out = form_;
    out.approvalNumber = number_->text().toStdString();
    out.approvedAmount = amount_->text().toStdString();
    out.note = note_->text().toStdString();
    return out;
}

// The context is copied into context_ and only then moved into state_. The order follows the
// declaration of the members in the class, so state_ must stay declared after context_.
PriorAuthorizationsTab::PriorAuthorizationsTab(HealthContext context, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)) {
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(8, 8, 8, 8);
    empty_ = new EmptyStateView(PriorAuthorizationsState::kEmptyText);
    // Stays hidden until the first load has ended, so the empty text does not appear while rows
    // are still being read.
    empty_->hide();
    outer->addWidget(empty_);
    outer->addWidget(new ScrollArea(content));
    // Comes last because redraw needs both list_ and empty_.
    reload();
}

void PriorAuthorizationsTab::reload() {
    // The work builds a state of its own from this copy and never touches the tab's members.
    // state_ is therefore not filled by a reload; it only serves startReply.
    HealthContext context = context_;
    runWithFeedback(this,
                    [context] {
                        PriorAuthorizationsState fresh(context);
                        fresh.reload();
                        return fresh.entries();
                    },
                    {},
                    std::function<void(std::optional<std::vector<PriorAuthEntry>>)>(
                        [this](std::optional<std::vector<PriorAuthEntry>> rows) {
                            // Without a result the previous rows stay and are drawn again. The
                            // signal is emitted in both cases, so it tells that the load ended,
                            // not that it succeeded.
                            if (rows) entries_ = std::move(*rows);
                            redraw();
                            emit reloaded();
                        }));
}

// Null has two meanings: the row is out of range, or its entry offers no reply.
QPushButton* PriorAuthorizationsTab::replyButton(std::size_t row) const {
    return row < replyButtons_.size() ? replyButtons_[row] : nullptr;
}

void PriorAuthorizationsTab::redraw() {
    clearLayout(list_);
    // Both button lists are rebuilt together with the cards, so that no pointer to a button of an
    // earlier drawing is kept.
    replyButtons_.clear();
    printButtons_.clear();
    empty_->setVisible(entries_.empty());
    for (const PriorAuthEntry& e : entries_) {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::strongText, qs(e.title)));
        texts->addWidget(kitLabel(LabelRole::text, qs(entryLine(e))));
        // The payer's question waits for the user: shown on its own line until it is answered.
        if (!e.question.empty()) {
            auto* question = kitLabel(LabelRole::text, qs(shownText(e.question)));
            question->setObjectName(QStringLiteral("prior-auth-question"));
            question->setWordWrap(true);
            setTextTone(question, Tone::warning, true);
            texts->addWidget(question);
        }
        row->addLayout(texts, 1);
        row->addWidget(new StatusChip(e.status, statusQColor(e.status), false));
        auto* print = new QToolButton;
        print->setIcon(kitIcon("printer"));
        print->setToolTip(trq("طباعة نموذج UCAF/DCAF"));
        // Copied because e refers into entries_, which a later reload replaces while the button's
        // handler still exists.
        const std::int64_t id = e.id;
        connect(print, &QToolButton::clicked, this, [this, id] { printForm(id); });
        row->addWidget(print);
        printButtons_.push_back(print);
        QPushButton* reply = nullptr;
        if (e.canReply) {
            reply = new QPushButton(trq("تسجيل الرد"));
            reply->setFlat(true);
            const PriorAuthEntry copy = e;
            connect(reply, &QPushButton::clicked, this, [this, copy] { enterReply(copy); });
            row->addWidget(reply);
        }
        // The null is stored too, so the index stays equal to the entry's row: with "pending",
        // "approved" and "sent" and the right to reply, the list holds a button, null and a
        // button.
        replyButtons_.push_back(reply);
        list_->addWidget(card);
    }
    list_->addStretch();
}

void PriorAuthorizationsTab::enterReply(const PriorAuthEntry& entry) {
    const std::string title = tesvar::tr("ردّ الموافقة ") + entry.authNo + " — " + entry.patientName;
    PriorAuthReplyDialog dialog(title, state_.startReply(entry), this);
    const bool saved = answerDialog ? answerDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!saved) return;
    // Read here, before the work starts, so that the work gets plain values and no widget.
    const PriorAuthReplyForm form = dialog.form();
    HealthContext context = context_;
    // The outcome is ignored on purpose of the reload: a refused reply can mean that the request
    // was answered meanwhile, and the list should then show its new status. The reload inside
    // saveReply fills only the temporary state, so the tab needs its own.
    runWithFeedback(this, [context, entry, form] { PriorAuthorizationsState(context).saveReply(entry, form); }, {},
                    std::function<void(bool)>([this](bool) { reload(); }));
}

void PriorAuthorizationsTab::printForm(std::int64_t priorAuthId) {
    HealthContext context = context_;
    runWithFeedback(this, [context, priorAuthId] { return ClaimFormLoader(context).loadPriorAuthFormData(priorAuthId); }, {},
                    std::function<void(std::optional<ClaimFormData>)>([this](std::optional<ClaimFormData> data) {
                        // When loading gave nothing, no form opens, lastForm_ keeps its earlier
                        // value and formShown is not emitted.
                        if (!data) return;
                        lastForm_ = showClaimForm(this, *data);
                        emit formShown();
                    }));
}

InsuranceWorkspace::InsuranceWorkspace(HealthContext context, QWidget* parent)
    : InsuranceWorkspace(std::move(context), NphiesExchangeOptions{}, parent) {}

InsuranceWorkspace::InsuranceWorkspace(HealthContext context, NphiesExchangeOptions options, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget;
    claims_ = new ClaimsTab(context, options);
    priorAuths_ = new PriorAuthorizationsTab(context);
    payments_ = new PayerAgingTab(context);
    // This tab takes the context and the options by move, so it must be created after the three
    // that copy them.
    queue_ = new NphiesQueueTab(std::move(context), std::move(options));
    tabs_->addTab(claims_, trq("المطالبات"));
    tabs_->addTab(priorAuths_, trq("الموافقات المسبقة"));
    tabs_->addTab(payments_, trq("الدفعات وأعمار الذمم"));
    tabs_->addTab(queue_, trq("نفيس والطابور"));
    layout->addWidget(tabs_);
    // The claims a payment settled read «مدفوعة» in the claims list at once, not after its filter is changed.
    connect(payments_, &PayerAgingTab::paymentPosted, claims_, &ClaimsTab::loadClaims);
}

}  // namespace tesvar
