/*
 * Each widget here keeps a state object for the data and rules and draws from it; the two dialogs
 * also hold the typed text outside their input fields. A change that alters what is shown goes
 * into that state first, then rebuild() throws the page away and draws a new one, so field and
 * button pointers are good just until the next drawing. Loads and saves are handed over as
 * functions that capture copies of the context and the data, and their callbacks put the answer
 * into the state and redraw. Tickets from the state turn down a load or search answer that a newer
 * request has overtaken. The open... functions run a dialog modally and return the saved record or
 * nothing, which tells the caller whether to load again.
 */
#include "health/clinic/screens/patient_screens.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/clinic/patient_store.h"
#include "health/insurance/insurance_store.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

const QColor kClinicAccent(0x00, 0x83, 0x8F);

// A card's texts in the interface's language.
std::string patientSaid(std::string_view text) { return tesvar::tr(text); }

QString patientQ(const std::string& text) { return QString::fromStdString(text); }
std::string patientS(const QString& text) { return text.toStdString(); }

// The switch has no default, so a compiler with switch warnings on reports a tone added to
// ClinicTone later. Plain leaves the switch by break and ends at Tone::normal, as would a value
// outside the enumeration.
Tone patientToneOf(ClinicTone tone) {
    switch (tone) {
    case ClinicTone::muted: return Tone::muted;
    case ClinicTone::success: return Tone::success;
    case ClinicTone::warning: return Tone::warning;
    case ClinicTone::danger: return Tone::danger;
    case ClinicTone::plain: break;
    }
    return Tone::normal;
}

// Builds dropdown entries as code and label pairs in the table's order. Both are copied into owned
// strings, so the result does not depend on the table staying alive. The labels go out as the
// table holds them; the identity types need a translation context and are therefore built
// separately in PatientFormDialog::rebuild().
std::vector<std::pair<QVariant, std::string>> patientOptionsOf(const std::vector<ClinicCodeLabel>& table) {
    std::vector<std::pair<QVariant, std::string>> out;
    for (const auto& e : table) out.emplace_back(QVariant(patientQ(std::string(e.code))), std::string(e.label));
    return out;
}

// A row that reacts to a click.
class PatientClickRow : public QFrame {
public:
    explicit PatientClickRow(std::function<void()> onClick) : onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The handler runs from the event loop, after this event has been dealt with. It may open
        // a modal dialog and then redraw the list, which removes this very row; called directly,
        // it would do so while the row's own event method is still on the stack. Passing this as
        // the context drops the call if the row is destroyed first.
        if (event->button() == Qt::LeftButton && onClick_) QTimer::singleShot(0, this, onClick_);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// ----- PaymentMethodChoice

PaymentMethodChoice::PaymentMethodChoice(const std::vector<PatientCoverage>& cards, std::optional<std::int64_t> selected,
                                         std::function<void(std::optional<std::int64_t>)> onChanged, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this)), entries_(paymentChoiceEntries(cards)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(trq("طريقة الدفع")));
    layout->addWidget(combo_);
    // Entry 0 is the fallback when the selected card is not among the entries. With entries none,
    // 3, 7 and 7 selected, the loop sets current to 2; with 9 selected it stays 0.
    int current = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        combo_->addItem(patientQ(tesvar::tr(entries_[i].caption)));
        if (entries_[i].cardId == selected) current = static_cast<int>(i);
    }
    combo_->setCurrentIndex(current);
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // building the widget reports no change. It also comes when the entry already shown is picked
    // again, so onChanged must accept a repeated value. The index fits entries_ because the items
    // were added in that order and neither list changes afterwards.
    connect(combo_, qOverload<int>(&QComboBox::activated), this, [this, onChanged = std::move(onChanged)](int index) {
        if (index >= 0 && onChanged) onChanged(entries_[static_cast<std::size_t>(index)].cardId);
    });
}

// ----- InsuranceCardDialog

InsuranceCardDialog::InsuranceCardDialog(HealthContext context, PatientCoverage card, bool isNew, std::vector<Payer> payers,
                                         QWidget* parent)
    : QDialog(parent), state_(std::move(context), std::move(card), std::move(payers)) {
    setWindowTitle(trq(isNew ? "بطاقة تأمين جديدة" : "بطاقة التأمين"));
    setFixedWidth(520);
    // The three texts live in the dialog and not just in their fields, because rebuild() destroys
    // the fields on each redraw. They are read from the card once, here; from then on the text
    // handlers keep them current and save() reads them.
    memberText_ = patientQ(state_.card().memberNo);
    subscriberNameText_ = patientQ(state_.card().subscriberName.value_or(""));
    subscriberIdText_ = patientQ(state_.card().subscriberIdNo.value_or(""));
    // Must come before the first rebuild(), which fills the policy and class dropdowns from what
    // the state holds.
    state_.load();
    auto* outer = new QVBoxLayout(this);
    // Only body_ is emptied by rebuild(). The button row is added to the outer layout, so save_
    // stays the same button for the dialog's whole life and save() can hold on to it.
    body_ = new QVBoxLayout;
    outer->addLayout(body_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    save_ = new QPushButton(trq("حفظ"));
    setButtonRole(save_, ButtonRole::primary);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    save_->setVisible(state_.canSave());
    rebuild();
}

// Gives the field of the current drawing. Each rebuild() makes a new one, so ask again after a
// choice that redraws instead of keeping the pointer.
QLineEdit* InsuranceCardDialog::memberField() const { return member_ ? member_->lineEdit() : nullptr; }

// The state takes the payer first and the redraw then reads the lists again, so the policy and
// class dropdowns match what the state now holds. choosePolicy() works in the same order.
void InsuranceCardDialog::choosePayer(std::int64_t payerId) {
    state_.choosePayer(payerId);
    rebuild();
}

void InsuranceCardDialog::choosePolicy(std::optional<std::int64_t> policyId) {
    state_.choosePolicy(policyId);
    rebuild();
}

void InsuranceCardDialog::rebuild() {
    // One page per drawing, so nothing of the last one stays behind.
    clearLayout(body_);
    // Despite its trailing underscore this is a local reference, not a member. The callbacks below
    // outlive this function, so they capture this and ask state_.card() anew.
    PatientCoverage& card_ = state_.card();
    auto* page = new QWidget;
    body_->addWidget(page);
    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    std::vector<std::pair<QVariant, std::string>> payers;
    for (const Payer& p : state_.payers()) payers.emplace_back(QVariant(static_cast<qlonglong>(p.id.value_or(0))), p.name);
    form->addWidget(new MapDropdownField("الشركة", payers, QVariant(static_cast<qlonglong>(card_.payerId)),
                                          [this](QVariant v) { choosePayer(v.toLongLong()); }, false));
    std::vector<std::pair<QVariant, std::string>> policies;
    for (const InsurancePolicy& p : state_.policies())
        policies.emplace_back(QVariant(static_cast<qlonglong>(p.id.value_or(0))), p.policyNo + " " + p.name);
    // A card without a policy passes no value rather than 0, so nothing is preselected. The class
    // below is treated alike.
    std::optional<QVariant> policy;
    if (card_.policyId) policy = QVariant(static_cast<qlonglong>(*card_.policyId));
    form->addWidget(new MapDropdownField("الوثيقة", policies, policy,
                                          [this](QVariant v) { choosePolicy(v.toLongLong()); }, false));
    std::vector<std::pair<QVariant, std::string>> classes;
    for (const PolicyClass& c : state_.classes())
        classes.emplace_back(QVariant(static_cast<qlonglong>(c.id.value_or(0))),
                             c.name + tesvar::tr(" — تحمّل ") + formatNumberTrimmed(c.copayPct) + "%");
    std::optional<QVariant> cls;
    if (card_.classId) cls = QVariant(static_cast<qlonglong>(*card_.classId));
    // The class is stored without a redraw, as nothing else drawn on this page depends on it.
    form->addWidget(new MapDropdownField("الفئة", classes, cls,
                                          [this](QVariant v) { state_.card().classId = v.toLongLong(); }, false));
    member_ = new FormTextField("رقم العضوية *");
    // The text is set before the handler is connected, so filling the field does not count as
    // typing.
    member_->setText(memberText_);
    connect(member_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { memberText_ = t; });
    form->addWidget(member_);
    form->addWidget(new MapDropdownField("صلة القرابة بالمؤمَّن", patientOptionsOf(coverageRelationLabels()),
                                          QVariant(patientQ(card_.relation)), [this](QVariant v) {
                                              state_.card().relation = patientS(v.toString());
                                              // The relation is stored first and the page drawn
                                              // again, so that asksSubscriber() below is asked
                                              // anew and the two subscriber fields appear or go.
                                              rebuild();
                                          }));
    // The fields of the previous page are gone, so the pointers are cleared before it is known
    // whether new ones are needed. The texts themselves stay in subscriberNameText_ and
    // subscriberIdText_ and come back if the fields are shown again.
    subscriberName_ = subscriberId_ = nullptr;
    if (state_.asksSubscriber()) {
        subscriberName_ = new FormTextField("اسم المؤمَّن الرئيسي");
        subscriberName_->setText(subscriberNameText_);
        connect(subscriberName_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { subscriberNameText_ = t; });
        subscriberId_ = new FormTextField("هوية المؤمَّن الرئيسي");
        subscriberId_->setText(subscriberIdText_);
        connect(subscriberId_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { subscriberIdText_ = t; });
        form->addWidget(subscriberName_);
        form->addWidget(subscriberId_);
    }
    auto* dates = new QHBoxLayout;
    dates->setSpacing(8);
    auto optionalQ = [](const std::optional<std::string>& d) -> std::optional<QString> {
        if (!d) return std::nullopt;
        return patientQ(*d);
    };
    dates->addWidget(new DatePickButton("من", optionalQ(card_.startDate), [this](QString d) {
        state_.card().startDate = patientS(d);
        rebuild();
    }));
    dates->addWidget(new DatePickButton("حتى", optionalQ(card_.expiryDate), [this](QString d) {
        state_.card().expiryDate = patientS(d);
        rebuild();
    }));
    dates->addStretch();
    form->addLayout(dates);
    form->addWidget(new LabeledCheckbox(card_.isPrimary, "البطاقة الأساسية", [this](bool v) {
        state_.card().isPrimary = v;
        rebuild();
    }));
    form->addWidget(new LabeledCheckbox(card_.isActive, "فعّالة", [this](bool v) {
        state_.card().isActive = v;
        rebuild();
    }));
}

// Builds the card to store from the state and the three kept texts, the subscriber's included even
// when their fields are not on the page. The work captures copies of the context and the card, so
// it does not reach into the dialog while it runs.
void InsuranceCardDialog::save() {
    const PatientCoverage card = state_.toSave(patientS(memberText_), patientS(subscriberNameText_), patientS(subscriberIdText_));
    // Blocks a second click from starting another save before the first has answered. The callback
    // enables the button again before it looks at the result, so after a failed save the dialog
    // stays open, with its texts, for another try.
    save_->setEnabled(false);
    runWithFeedback(
        this, [context = state_.context(), card] { return InsuranceCardState::save(context, card); },
        {}, std::function<void(std::optional<PatientCoverage>)>([this](std::optional<PatientCoverage> saved) {
            save_->setEnabled(true);
            if (!saved) return;
            // The saved card goes into the state before accept(), because
            // openInsuranceCardDialog() reads it through card() once exec() has returned.
            state_.setCard(*saved);
            accept();
        }));
}

std::optional<PatientCoverage> openInsuranceCardDialog(QWidget* parent, const HealthContext& context, std::int64_t patientId,
                                                       std::optional<PatientCoverage> card) {
    // Payers are fetched before a dialog exists, so a failed fetch ends in an error message
    // instead of an empty form. An empty return thus stands for a failed fetch, no payers or a
    // cancelled dialog, and for the callers here all three mean that there is nothing to reload.
    std::vector<Payer> payers;
    try {
        payers = InsuranceCardState::activePayers(context);
    } catch (const std::exception& e) {
        showToast(parent, e.what(), true);
        return std::nullopt;
    }
    if (payers.empty()) {
        showToast(parent, std::string(kNoPayerDefined), true);
        return std::nullopt;
    }
    const bool isNew = !card;
    // newCard() needs the payers, so it has to run before the list is moved into the dialog on the
    // next line.
    const PatientCoverage edited = isNew ? InsuranceCardState::newCard(patientId, payers) : *card;
    InsuranceCardDialog dialog(context, edited, isNew, std::move(payers), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.card();
}

// ----- PatientFormDialog

PatientFormDialog::PatientFormDialog(HealthContext context, Patient patient, QWidget* parent)
    : QDialog(parent), state_(std::move(context), patient), typed_(std::move(patient)) {
    // The patient has by now been copied into state_ and then moved into typed_. That order comes
    // from the declaration of the two members in the class, so swapping them there would hand
    // state_ an emptied patient. The lambda reads the id when it is called, not now, so a card
    // added right after a first save gets the new file's id.
    openCard = [this](std::optional<PatientCoverage> card) {
        return openInsuranceCardDialog(this, state_.context(), state_.patient().id.value_or(0), std::move(card));
    };
    auto* outer = new QVBoxLayout(this);
    host_ = new QVBoxLayout;
    outer->addLayout(host_, 1);
    resize(800, 720);
    // On the desk's 1280 × 720 screen the file is no taller than the screen: its body scrolls, «حفظ» and
    // «إغلاق» stay in view however many cards it lists.
    fitDialogToScreen(this);
    // The first drawing shows the patient as handed in, without waiting. reload() then fetches the
    // rest of the file and draws again when it arrives; for a new file it returns at once.
    rebuild();
    reload();
}

// Finds a text field by the exact label it was added with, for example "الجوال". Returns null when
// the current page has no such field, as with the spouse's identity number while the basis does
// not ask for it. The pointer is good until the next rebuild().
QLineEdit* PatientFormDialog::field(const std::string& label) const {
    for (const auto& [name, edit] : fields_)
        if (name == label) return edit;
    return nullptr;
}

// A full redraw is needed here, not just a new note, because the basis decides whether the
// spouse's identity field is on the page.
void PatientFormDialog::setBasis(const std::string& basis) {
    typed_.vatBasis = basis;
    rebuild();
}

void PatientFormDialog::reload() {
    // Also guards the id read below, which is dereferenced without a check of its own.
    if (state_.isNew()) return;
    // The ticket ties the answer to this request. If reload() is called again before the answer
    // comes, applyLoad() can tell the older one by its ticket, and a refusal ends the callback
    // without a redraw.
    const LatestLoad::Ticket ticket = state_.beginLoad();
    ++running_;
    const std::int64_t id = *state_.patient().id;
    std::function<PatientFileData()> work = [context = state_.context(), id] { return PatientFileState::load(context, id); };
    runInBackground<PatientFileData>(this, std::move(work), [this, ticket](ActionOutcome<PatientFileData> outcome) {
        // Counted down before the early return, so that running_ goes back to its old value on
        // failed and overtaken loads too. An accepted answer changes state_ and leaves typed_
        // alone, so text typed in the meantime survives the redraw.
        --running_;
        // A failed load keeps what is shown, without a message.
        if (!outcome.value || !state_.applyLoad(ticket, std::move(*outcome.value))) return;
        rebuild();
    });
}

// Updates the two notes in place from typed_. The text fields call this rather than rebuild(),
// which would replace the very field being typed in and take its cursor away.
void PatientFormDialog::refreshVatNote() {
    if (!vatNote_) return;
    // The nationality is trimmed in a copy, so that a space at its end does not affect the note
    // while the text in typed_ stays as the user entered it.
    Patient now = typed_;
    now.nationality = patientFieldTrimmed(typed_.nationality);
    const ClinicLine note = state_.vatNote(now);
    vatNote_->setText(patientQ(tesvar::tr(note.text)));
    setTextTone(vatNote_, patientToneOf(note.tone));
    if (!claimNote_) return;
    // The fields a claim checks, named before the claim check refuses them.
    const std::vector<std::string> missing = missingClaimFields(typed_);
    std::string text = tesvar::tr(kClaimFieldsNote);
    if (!missing.empty()) {
        std::string names;
        // The separator goes in front of each name but the first: missing fields A and B give "A،
        // B", and a single one gives just "A".
        for (const std::string& m : missing) names += (names.empty() ? "" : "، ") + tesvar::tr(m);
        text += " — " + tesvar::tr("ينقص: ") + names;
    }
    claimNote_->setText(patientQ(text));
    setTextTone(claimNote_, missing.empty() ? Tone::muted : Tone::warning);
}

void PatientFormDialog::rebuild() {
    // One page per drawing, so nothing of the last one stays behind.
    clearLayout(host_);
    auto* page = new QWidget;
    host_->addWidget(page, 1);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The listed fields belonged to the page just removed, so they must go before addText()
    // registers the new ones; otherwise field() would find the old entry first.
    fields_.clear();
    const bool editable = state_.canEdit();
    setWindowTitle(patientQ(tesvar::tr(state_.title())));

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(patientQ(tesvar::tr(state_.title())));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    title->setFont(tf);
    header->addWidget(title);
    // Cleared first, so that dueChip() gives null when the state offers no chip for this drawing.
    due_ = nullptr;
    if (const auto chip = state_.dueChip()) {
        due_ = new QPushButton(kitIcon("cash", toneColorFor(this, Tone::danger)), patientQ(tesvar::tr(*chip)));
        due_->setFlat(true);
        setTextTone(due_, Tone::danger);
        connect(due_, &QPushButton::clicked, this, [this] { showToast(this, std::string(kCollectDueHint)); });
        header->addWidget(due_);
    }
    header->addStretch();
    pageLayout->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setFixedWidth(760);
    auto* column = new QVBoxLayout(body);
    auto* flowHost = new QWidget;
    auto* flow = new FlowLayout(flowHost, 12, 8);
    // Adds one text field that shows get() once and passes each later change to set(). The lambda
    // itself captures locals by reference and must not leave rebuild(), whereas set is moved into
    // the connection and therefore must hold nothing that ends with this function; the setters
    // used here capture this and a member pointer at most.
    auto addText = [&](const std::string& label, int width, std::function<std::string()> get,
                       std::function<void(const std::string&)> set, bool numeric = false) {
        auto* f = new FormTextField(label, numeric, {}, width);
        f->setText(patientQ(get()));
        f->setEnabled(editable);
        connect(f->lineEdit(), &QLineEdit::textChanged, this, [set = std::move(set)](const QString& t) { set(patientS(t)); });
        flow->addWidget(f);
        fields_.emplace_back(label, f->lineEdit());
        return f;
    };
    // Makes the reader and writer for an optional text member of typed_. A missing value shows as
    // an empty field and stays missing while the field is untouched. Once edited it holds a value
    // for good: typing "x" and deleting it leaves an empty string, not an absent one.
    auto optional = [this](std::optional<std::string> Patient::*member) {
        return std::make_pair(std::function<std::string()>([this, member] { return (typed_.*member).value_or(""); }),
                              std::function<void(const std::string&)>([this, member](const std::string& t) { typed_.*member = t; }));
    };
    auto addOptional = [&](const std::string& label, int width, std::optional<std::string> Patient::*member,
                           bool redrawNote = false, bool numeric = false) {
        auto [get, set] = optional(member);
        auto* f = addText(label, width, get, set, numeric);
        // Connected after the writer in addText(). Qt calls slots in the order they were
        // connected, so typed_ already has the new text when the note is worked out.
        if (redrawNote) connect(f->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshVatNote(); });
    };
    addText("الاسم بالعربية *", 360, [this] { return typed_.name; }, [this](const std::string& t) { typed_.name = t; });
    addOptional("الاسم بالإنجليزية (يُقترح تلقائياً)", 360, &Patient::englishName, true);
    // "إقامة" is a hotel stay elsewhere: the identity types read in their own context.
    std::vector<std::pair<QVariant, std::string>> idTypes;
    for (const auto& e : identityTypeLabels())
        idTypes.emplace_back(QVariant(patientQ(std::string(e.code))), tesvar::tr("identity", e.label));
    auto* idType = new MapDropdownField(tesvar::tr("نوع الهوية"), idTypes, QVariant(patientQ(typed_.idType)),
                                        [this](QVariant v) {
                                            typed_.idType = patientS(v.toString());
                                            refreshVatNote();
                                        },
                                        false);
    idType->setFixedWidth(170);
    idType->setEnabled(editable);
    flow->addWidget(idType);
    addOptional("رقم الهوية", 180, &Patient::idNo, true);
    addOptional("الجنسية", 140, &Patient::nationality, true);
    std::optional<QVariant> gender;
    if (typed_.gender) gender = QVariant(patientQ(*typed_.gender));
    auto* genderField = new MapDropdownField("الجنس", patientOptionsOf(genderLabels()), gender, [this](QVariant v) {
        typed_.gender = patientS(v.toString());
        refreshVatNote();
    });
    genderField->setFixedWidth(140);
    genderField->setEnabled(editable);
    flow->addWidget(genderField);
    std::optional<QString> birth;
    if (typed_.birthDate) birth = patientQ(*typed_.birthDate);
    auto* birthButton = new DatePickButton("الميلاد", birth, [this](QString d) {
        typed_.birthDate = patientS(d);
        // The new date is shown by drawing a new button, and the redraw also refreshes both notes.
        rebuild();
    });
    birthButton->setEnabled(editable);
    flow->addWidget(birthButton);
    addOptional("الجوال", 180, &Patient::mobile);
    addOptional("البريد", 220, &Patient::email);
    addOptional("المدينة", 160, &Patient::city);
    addOptional("العنوان", 360, &Patient::address);
    addOptional("فصيلة الدم", 110, &Patient::bloodType);
    addOptional("الحساسية", 300, &Patient::allergies);
    addOptional("أمراض مزمنة", 300, &Patient::chronic);
    addOptional("ملاحظة تظهر عند فتح الملف", 736, &Patient::alertNote);
    auto* basis = new MapDropdownField("الإعفاء من ضريبة الخدمات الصحية", patientOptionsOf(vatBasisLabels()),
                                       QVariant(patientQ(typed_.vatBasis)), [this](QVariant v) { setBasis(patientS(v.toString())); });
    basis->setFixedWidth(260);
    basis->setEnabled(editable);
    flow->addWidget(basis);
    // The field exists just for a basis that needs it. A number typed earlier stays in typed_ when
    // the basis changes, so it shows again if the user switches back.
    if (vatBasisNeedsSpouseId(typed_.vatBasis)) addOptional("هوية الزوج المواطن", 220, &Patient::citizenSpouseId, true, true);
    vatNote_ = new QLabel;
    vatNote_->setWordWrap(true);
    claimNote_ = new QLabel;
    claimNote_->setObjectName(QStringLiteral("patient-claim-fields"));
    claimNote_->setWordWrap(true);
    column->addWidget(flowHost);
    column->addWidget(vatNote_);
    column->addWidget(claimNote_);
    // Both labels must exist by now, since the call writes into them. It gives them their first
    // text; later calls come from the edits.
    refreshVatNote();

    // A new file has no id for a card to belong to, so the whole cards section waits until the
    // patient is saved. The pointer stays null then, and also when the file may not be edited.
    addCard_ = nullptr;
    if (!state_.isNew()) {
        auto* cardsTitle = new QHBoxLayout;
        cardsTitle->addWidget(kitLabel(LabelRole::heading, trq("بطاقات التأمين")));
        cardsTitle->addStretch();
        if (editable) {
            addCard_ = new QPushButton(kitIcon("credit-card"), trq("إضافة بطاقة"));
            connect(addCard_, &QPushButton::clicked, this, [this] {
                if (openCard && openCard(std::nullopt)) reload();
            });
            cardsTitle->addWidget(addCard_);
        }
        column->addLayout(cardsTitle);
        if (state_.data().cards.empty()) {
            auto* none = new QLabel(trq("نقدي — لا بطاقات"));
            setTextTone(none, Tone::muted);
            column->addWidget(none);
        }
        for (const PatientCoverage& card : state_.data().cards) {
            const bool valid = state_.cardValidToday(card);
            // The row keeps its own copy of the card, because a reload replaces the list this loop
            // walks through. The page is loaded again only if the card dialog returned a saved
            // card.
            auto* row = new PatientClickRow([this, card] {
                if (openCard && openCard(card)) reload();
            });
            auto* line = new QHBoxLayout(row);
            auto* icon = new QLabel;
            icon->setPixmap(kitIcon("credit-card", valid ? toneColorFor(this, Tone::info) : toneColorFor(this, Tone::muted)).pixmap(20, 20));
            line->addWidget(icon);
            auto* texts = new QVBoxLayout;
            auto* cardTitle = new QLabel(patientQ(state_.cardTitle(card, patientSaid)));
            alignByInterface(cardTitle);
            texts->addWidget(cardTitle);
            auto* sub = new QLabel(patientQ(shownText(state_.cardSubtitle(card, patientSaid))));
            alignByInterface(sub);
            setTextTone(sub, Tone::muted);
            texts->addWidget(sub);
            line->addLayout(texts, 1);
            if (!valid) line->addWidget(new StatusChip("منتهية", toneColorFor(this, Tone::danger)));
            column->addWidget(row);
        }
    }
    // The state decides whether visits and laboratory results may be shown. Each of the two
    // headings is drawn only when it has lines under it.
    if (state_.showsMedicalRecord()) {
        const auto visits = state_.visitLines();
        if (!visits.empty()) {
            column->addWidget(kitLabel(LabelRole::heading, trq("الزيارات السابقة")));
            for (const ClinicLine& l : visits) column->addWidget(new QLabel(patientQ(l.text)));
        }
        const auto results = state_.resultLines();
        if (!results.empty()) {
            column->addWidget(kitLabel(LabelRole::heading, trq("نتائج المختبر")));
            for (const ClinicLine& l : results) {
                auto* label = new QLabel(patientQ(l.text));
                setTextTone(label, patientToneOf(l.tone));
                column->addWidget(label);
            }
        }
    }
    column->addStretch();
    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    // Cleared because the buttons of the last page are gone and this page may have neither.
    // savePatientForm() tests both pointers before using them.
    saveAndCard_ = save_ = nullptr;
    // Without the right to edit the file opens read-only: no save button at all.
    if (editable) {
        if (state_.isNew()) {
            saveAndCard_ = new QPushButton(trq("حفظ ثم إضافة بطاقة تأمين"));
            connect(saveAndCard_, &QPushButton::clicked, this, [this] { savePatientForm(false); });
            buttons->addWidget(saveAndCard_);
        }
        save_ = new QPushButton(trq("حفظ"));
        setButtonRole(save_, ButtonRole::primary);
        connect(save_, &QPushButton::clicked, this, [this] { savePatientForm(true); });
        buttons->addWidget(save_);
    }
    pageLayout->addLayout(buttons);
}

// Saves what the form holds. With closeAfter the dialog then closes; without it the dialog stays
// open, is redrawn from the saved patient and goes on to the card dialog. A failed save changes
// neither state_ nor typed_, so the user can try again.
void PatientFormDialog::savePatientForm(bool closeAfter) {
    const Patient p = state_.toSave(typed_);
    ++running_;
    if (save_) save_->setEnabled(false);
    if (saveAndCard_) saveAndCard_->setEnabled(false);
    runWithFeedback(
        this, [context = state_.context(), p] { return PatientFileState::save(context, p); },
        {}, std::function<void(std::optional<Patient>)>([this, closeAfter](std::optional<Patient> result) {
            --running_;
            if (save_) save_->setEnabled(true);
            if (saveAndCard_) saveAndCard_->setEnabled(true);
            if (!result) return;
            state_.setPatient(*result);
            // Only these three values are taken over into typed_, since the save may have filled
            // them in. The id matters most: with it, a later save from this still open dialog
            // carries the identity of the stored file.
            typed_.englishName = result->englishName;
            typed_.fileNo = result->fileNo;
            typed_.id = result->id;
            if (closeAfter) {
                // Set before accept(), because openPatientForm() returns saved() as soon as exec()
                // ends.
                saved_ = *result;
                accept();
                return;
            }
            saved_ = *result;
            rebuild();
            // «حفظ ثم إضافة بطاقة تأمين»: the saved file goes straight on to its first card.
            if (openCard && openCard(std::nullopt)) reload();
        }));
}

std::optional<Patient> openPatientForm(QWidget* parent, const HealthContext& context, std::optional<Patient> patient,
                                       const std::string& name) {
    QPointer<QWidget> caller(parent);
    if (!patient) {
        Patient fresh;
        fresh.name = name;
        patient = fresh;
    } else if (patient->alertNote && !trimmed(*patient->alertNote).empty()) {
        // Reached only for a note with visible text; one made of spaces alone is trimmed to
        // nothing and brings no message. The file opens after the message has been closed.
        QMessageBox alert(parent);
        alert.setIcon(QMessageBox::Warning);
        alert.setWindowTitle(patientQ(tesvar::tr("تنبيه — ") + patient->name));
        alert.setText(patientQ(*patient->alertNote));
        alert.addButton(trq("اطّلعت"), QMessageBox::AcceptRole);
        alert.exec();
    }
    // The message box ran its own event loop, in which the calling widget may have been destroyed.
    // The guarded pointer is then null although parent is not. A caller that passed no parent has
    // nothing to lose and goes on.
    if (parent && !caller) return std::nullopt;
    PatientFormDialog dialog(context, *patient, parent);
    // The result of exec() is left aside on purpose: a file saved with "حفظ ثم إضافة بطاقة تأمين"
    // and then left with "إغلاق" ends as rejected, yet saved() holds the patient and the caller
    // has to learn of it.
    dialog.exec();
    return dialog.saved();
}

// ----- PatientFilesScreen

PatientFilesScreen::PatientFilesScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)) {
    openForm = [this](std::optional<Patient> p) { return openPatientForm(this, state_.context(), std::move(p)); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without the right to view patients the page consists of the notice alone. The search field,
    // timer and rows are never made, and search() recognises this by rows_ being null.
    if (!state_.context().allowed(kPatientsViewRight)) {
        layout->addWidget(new EmptyStateView(missingPermissionText(kPatientsViewRight)));
        return;
    }
    search_ = new AppTextField({.hint = "الاسم · رقم الملف · الهوية · الجوال", .suffix = nullptr});
    search_->setFixedWidth(320);
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(300);
    connect(debounce_, &QTimer::timeout, this, [this] { search(search_->text()); });
    // textEdited reports the user's typing but not text set by the program. Each start() restarts
    // the 300 ms, so keys at 0, 200 and 400 ms lead to a single search at about 700 ms.
    connect(search_, &QLineEdit::textEdited, this, [this] { debounce_->start(); });
    std::vector<QWidget*> actions{search_};
    if (state_.canCreate()) {
        newFile_ = new QPushButton(kitIcon("user-plus"), trq("ملف جديد"));
        connect(newFile_, &QPushButton::clicked, this, [this] { newFile(); });
        actions.push_back(newFile_);
    }
    layout->addWidget(new PageHeaderBar("ملفات المرضى", actions, kClinicAccent));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    // Puts the empty list text in place until the first answer. The search with no text then asks
    // for the initial list.
    showRows();
    search({});
}

void PatientFilesScreen::search(const QString& text) {
    if (!rows_) return;
    const std::string t = patientS(text);
    // Each search gets its own ticket. If "a" and then "ab" are searched and the answer for "ab"
    // comes first, the late answer for "a" is refused and the list keeps matching the newer text.
    // The count in running_ still falls for both.
    const LatestLoad::Ticket ticket = state_.beginSearch(t);
    ++running_;
    std::function<std::vector<Patient>()> work = [context = state_.context(), t] { return PatientListState::findFiles(context, t); };
    runInBackground<std::vector<Patient>>(this, std::move(work), [this, ticket](ActionOutcome<std::vector<Patient>> outcome) {
        --running_;
        // A failed load keeps the rows shown; an answer a newer search overtook is dropped.
        if (!outcome.value) return;
        if (state_.applySearch(ticket, std::move(*outcome.value))) showRows();
    });
}

void PatientFilesScreen::openRow(std::size_t index) {
    // A row's click arrives a moment late and carries an index, so the list may have become
    // shorter since; the check covers that. The form gets its own copy of the patient, because a
    // search that ends while it is open replaces the rows.
    if (index >= state_.rows().size() || !openForm) return;
    if (openForm(state_.rows()[index])) search(search_->text());
}

void PatientFilesScreen::newFile() {
    if (!openForm) return;
    if (openForm(std::nullopt)) search(search_->text());
}

// Returned by reference, so the program installs its maker by assigning to the result. The object
// is created on the first call, which makes it usable from any other static initialisation.
std::function<QWidget*(std::int64_t patientId)>& clinicPatientFileButton() {
    static std::function<QWidget*(std::int64_t)> maker;
    return maker;
}

void PatientFilesScreen::showRows() {
    clearLayout(rows_);
    if (state_.rows().empty()) {
        auto* empty = new QLabel(trq("لا ملفات — ابحث أو افتح ملفاً جديداً"));
        empty->setAlignment(Qt::AlignCenter);
        setTextTone(empty, Tone::muted);
        rows_->addWidget(empty, 1);
        return;
    }
    const std::string today = state_.context().today();
    // Rows refer to patients by their position, which fits because the list is drawn afresh
    // whenever a search answer replaces the rows.
    for (std::size_t i = 0; i < state_.rows().size(); ++i) {
        const Patient& p = state_.rows()[i];
        auto* row = new PatientClickRow([this, i] { openRow(i); });
        auto* line = new QHBoxLayout(row);
        auto* avatar = new QLabel;
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        QColor tint = kClinicAccent;
        tint.setAlphaF(0.15);
        // A radius of 18 on a 36 by 36 label makes a circle. The colour is written with its alpha
        // first, which style sheets understand: 0.15 of 255 is 38, or 26 in hexadecimal, so the
        // accent becomes #2600838f.
        avatar->setStyleSheet(QStringLiteral("background:%1;border-radius:18px;").arg(tint.name(QColor::HexArgb)));
        avatar->setPixmap(kitIcon(patientRowIcon(p), kClinicAccent).pixmap(20, 20));
        line->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(patientQ(patientRowTitle(p)));
        alignByInterface(title);
        texts->addWidget(title);
        const std::string subtitle = patientRowSubtitle(p, today, [](std::string_view t) { return tesvar::tr("identity", t); });
        if (!subtitle.empty()) {
            auto* sub = new QLabel(patientQ(subtitle));
            alignByInterface(sub);
            setTextTone(sub, Tone::muted);
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        // Three things can leave the button out: no maker installed, a patient without an id, or a
        // maker that returns null for this patient.
        if (clinicPatientFileButton() && p.id) {
            if (QWidget* crm = clinicPatientFileButton()(*p.id)) line->addWidget(crm);
        }
        if (p.alertNote && !p.alertNote->empty()) {
            auto* alert = new QLabel;
            alert->setPixmap(kitIcon("alert-triangle", toneColorFor(this, Tone::danger)).pixmap(18, 18));
            alert->setToolTip(patientQ(*p.alertNote));
            line->addWidget(alert);
        }
        rows_->addWidget(row);
        // Lines go between rows and not after the last: three rows get two. Adding to i instead of
        // subtracting from the unsigned size avoids a wrap at zero.
        if (i + 1 < state_.rows().size()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            setTextTone(divider, Tone::muted);
            rows_->addWidget(divider);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // page.
    rows_->addStretch();
}

}  // namespace tesvar
