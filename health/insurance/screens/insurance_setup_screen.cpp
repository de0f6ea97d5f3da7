/*
 * Builds the insurance set-up page, with payers on one side and the chosen payer's policies and
 * classes on the other, and the dialogs that edit them. Each dialog works on its own copy of a
 * record and hands back an edited copy when accepted; the screen passes that to a background save
 * and then usually reloads. A reload works on a copy of state_, swaps it in when it is the latest,
 * and rebuild() draws the page anew from it. Widgets inside the page therefore live no longer than
 * one rebuild, while the busy bar sits outside it. Reads, saves and imports share the running_
 * counter, which must go up and down in pairs for the bar to hide.
 */
#include "health/insurance/screens/insurance_setup_screen.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/insurance/nphies/screens/nphies_settings_dialog.h"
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

const QColor kInsuranceAccent(0x00, 0x79, 0x6B);

// Cancel, then the accepting button at the reading end, as every dialog of the kit closes.
QPushButton* insuranceDialogButtons(QDialog* dialog, QVBoxLayout* outer, const std::string& accept) {
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    setButtonRole(cancel, ButtonRole::secondary);
    auto* ok = new QPushButton(trq(accept));
    setButtonRole(ok, ButtonRole::primary);
    // Enter in a text field presses this button, so other push buttons in a dialog must not take
    // over the default by gaining focus. The button is returned so the caller can keep it, as the
    // import dialog does to disable it until a file is chosen.
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    outer->addLayout(row);
    return ok;
}

std::string insuranceFieldText(const FormTextField* field) { return field->text().toStdString(); }

// A row that answers a press anywhere on it.
class InsurancePressRow : public QFrame {
public:
    // The callback may destroy the row it was called from, so whatever it needs must be captured
    // by value and not read through the row.
    explicit InsurancePressRow(std::function<void()> onPress) : onPress_(std::move(onPress)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and for the left button only. With another button, or without a
        // callback, the event goes on to QFrame as usual.
        if (event->button() == Qt::LeftButton && onPress_) {
            const auto handler = onPress_;  // the handler rebuilds the pane and deletes this row
            handler();
            // Leaves without calling the base class: after the handler has run, neither the
            // members nor the event handling of this row may be touched.
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onPress_;
};

// Pairs each stored key with its readable label for a dropdown. The key travels as a QString
// inside the QVariant, which is why the dropdown callbacks turn their value back with toString().
std::vector<std::pair<QVariant, std::string>> insuranceOptions(std::initializer_list<std::string_view> keys,
                                                               std::string (*label)(std::string_view)) {
    std::vector<std::pair<QVariant, std::string>> out;
    // The length is passed along because a string_view need not end in a null character.
    for (std::string_view key : keys) out.emplace_back(QString::fromUtf8(key.data(), int(key.size())), label(key));
    return out;
}

}  // namespace

// ---- payer dialog ----

PayerDialog::PayerDialog(const InsuranceSetupState& state, Payer payer, QWidget* parent)
    : QDialog(parent), payer_(std::move(payer)) {
    setWindowTitle(trq(InsuranceSetupState::payerDialogTitle(payer_)));
    setMinimumWidth(480);
    auto* outer = new QVBoxLayout(this);
    code_ = new FormTextField("الرمز");
    code_->setText(qs(payer_.code));
    name_ = new FormTextField("الاسم *");
    name_->setText(qs(payer_.name));
    nameEn_ = new FormTextField("الاسم بالإنجليزية");
    // A missing English name is shown as an empty field; payer() later returns that as an empty
    // text, not as an absent value.
    nameEn_->setText(qs(payer_.englishName.value_or("")));
    outer->addWidget(code_);
    outer->addWidget(name_);
    outer->addWidget(nameEn_);
    kind_ = new MapDropdownField("النوع", insuranceOptions({"insurer", "tpa"}, payerKindName), qs(payer_.kind),
                                 [this](QVariant v) { setKind(v.toString().toStdString()); });
    outer->addWidget(kind_);
    std::vector<std::pair<QVariant, std::string>> parents;
    // The choices are worked out once, from the payer as it was when the dialog opened. Each one
    // must already have an id, since the id is dereferenced to become the dropdown value.
    for (const Payer& p : state.parentChoices(payer_)) parents.emplace_back(QVariant::fromValue<qlonglong>(*p.id), p.name);
    // Payer names are shown as they are written.
    parent_ = new MapDropdownField("شركة التأمين التي تديرها", parents, std::nullopt, [this](QVariant v) {
        payer_.parentPayerId = v.toLongLong();
    }, false);
    // Without a stored parent the dropdown keeps its empty start, so no payer is preselected on
    // the user's behalf.
    if (payer_.parentPayerId) parent_->setValue(QVariant::fromValue<qlonglong>(*payer_.parentPayerId));
    parentRow_ = parent_;
    parent_->label()->setText(trq("شركة التأمين التي تديرها"));  // the captions stay as written, not the label
    outer->addWidget(parent_);
    gateway_ = new MapDropdownField("طريقة الربط", insuranceOptions({"manual", "nphies", "intermediary"}, payerGatewayLabel),
                                    qs(payer_.gateway), [this](QVariant v) { setGateway(v.toString().toStdString()); });
    outer->addWidget(gateway_);
    nphies_ = new FormTextField("معرّف الشركة في نفيس");
    nphies_->setText(qs(payer_.nphiesId.value_or("")));
    // Any direct child label matches, whatever its object name; labels nested deeper are skipped.
    // The result can be null, so showDependentFields() checks it before changing the caption.
    nphiesLabel_ = nphies_->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);  // the field's caption
    outer->addWidget(nphies_);
    // A scratch copy is switched to each gateway in turn to obtain both hint texts up front,
    // leaving payer_ untouched. The dereference relies on gatewayHint() having a text for these
    // two gateways. Afterwards only the visibility of the two notes changes.
    Payer hinted = payer_;
    hinted.gateway = "nphies";
    nphiesHint_ = new HintNote(*InsuranceSetupState::gatewayHint(hinted), Tone::info);
    hinted.gateway = "intermediary";
    intermediaryHint_ = new HintNote(*InsuranceSetupState::gatewayHint(hinted), Tone::info);
    outer->addWidget(nphiesHint_);
    outer->addWidget(intermediaryHint_);
    active_ = new LabeledCheckbox(payer_.isActive, "فعّالة", [this](bool on) {
        payer_.isActive = on;
        active_->setValue(on);
    });
    outer->addWidget(active_);
    outer->addStretch();
    save_ = insuranceDialogButtons(this, outer, "حفظ");
    // Has to come after every dependent widget exists, because it touches the parent row, the
    // caption and both hints. It brings them in line with the payer the dialog was opened with.
    showDependentFields();
}

// User picks and calls from code take the same path: the record first, then the dropdown, then the
// dependent fields, which are worked out from the record.
void PayerDialog::setKind(const std::string& kind) {
    payer_.kind = kind;
    kind_->setValue(qs(kind));
    showDependentFields();
}

void PayerDialog::setGateway(const std::string& gateway) {
    payer_.gateway = gateway;
    gateway_->setValue(qs(gateway));
    showDependentFields();
}

// Reads nothing but payer_, so a change must be stored there before this is called. Hiding the
// parent row does not clear payer_.parentPayerId; payer() still returns the id that was set.
void PayerDialog::showDependentFields() {
    parentRow_->setVisible(InsuranceSetupState::showsParentChoice(payer_));
    if (nphiesLabel_) nphiesLabel_->setText(trq(InsuranceSetupState::nphiesIdLabel(payer_)));
    nphiesHint_->setVisible(InsuranceSetupState::showsNphiesHint(payer_));
    intermediaryHint_->setVisible(InsuranceSetupState::showsIntermediaryHint(payer_));
}

// Kind, gateway, parent and the active flag are already in payer_ through their callbacks, while
// the texts are read from the fields only now. What has no field here, such as the id, comes
// through from the payer the dialog was given. Both optional texts come back set, even when empty.
Payer PayerDialog::payer() const {
    Payer p = payer_;
    p.code = insuranceFieldText(code_);
    p.name = insuranceFieldText(name_);
    p.englishName = insuranceFieldText(nameEn_);
    p.nphiesId = insuranceFieldText(nphies_);
    return p;
}

// ---- policy dialog ----

PolicyDialog::PolicyDialog(InsurancePolicy policy, QWidget* parent) : QDialog(parent), policy_(std::move(policy)) {
    setWindowTitle(trq("وثيقة"));
    setMinimumWidth(440);
    auto* outer = new QVBoxLayout(this);
    number_ = new FormTextField("رقم الوثيقة *");
    number_->setText(qs(policy_.policyNo));
    name_ = new FormTextField("الاسم");
    name_->setText(qs(policy_.name));
    holder_ = new FormTextField("حامل الوثيقة (جهة العمل)");
    holder_->setText(qs(policy_.holderName.value_or("")));
    outer->addWidget(number_);
    outer->addWidget(name_);
    outer->addWidget(holder_);
    auto asDate = [](const std::optional<std::string>& d) { return d ? std::optional<QString>(qs(*d)) : std::nullopt; };
    // Each button replaces its own end and passes the other one as it stands in policy_ at the
    // time of the pick, so choosing a start date keeps an end date chosen earlier.
    start_ = new DatePickButton("من", asDate(policy_.startDate), [this](QString d) { setDates(d.toStdString(), policy_.endDate); });
    end_ = new DatePickButton("حتى", asDate(policy_.endDate), [this](QString d) { setDates(policy_.startDate, d.toStdString()); });
    auto* dates = new QHBoxLayout;
    dates->addWidget(start_);
    dates->addWidget(end_);
    outer->addLayout(dates);
    outer->addStretch();
    save_ = insuranceDialogButtons(this, outer, "حفظ");
}

// The arguments are taken by value because the callbacks pass policy_'s own dates: moving from a
// copy into the same member is harmless, where moving through a reference would not be. An absent
// date is passed on as absent, so the button is cleared too.
void PolicyDialog::setDates(std::optional<std::string> start, std::optional<std::string> end) {
    policy_.startDate = std::move(start);
    policy_.endDate = std::move(end);
    start_->setDate(policy_.startDate ? std::optional<QString>(qs(*policy_.startDate)) : std::nullopt);
    end_->setDate(policy_.endDate ? std::optional<QString>(qs(*policy_.endDate)) : std::nullopt);
}

// The dates are kept current in policy_ by setDates(), so only the three texts have to be
// collected. An empty holder comes back as an empty text, not as an absent value.
InsurancePolicy PolicyDialog::policy() const {
    InsurancePolicy p = policy_;
    p.policyNo = insuranceFieldText(number_);
    p.name = insuranceFieldText(name_);
    p.holderName = insuranceFieldText(holder_);
    return p;
}

// ---- class dialog ----

PolicyClassDialog::PolicyClassDialog(PolicyClass policyClass, QWidget* parent)
    : QDialog(parent), original_(std::move(policyClass)) {
    setWindowTitle(trq("فئة الوثيقة"));
    setMinimumWidth(520);
    // The class is turned into editable texts and category sets here, and policyClass() makes the
    // way back through classFromFields().
    const PolicyClassFields fields = InsuranceSetupState::classFields(original_);
    auto* outer = new QVBoxLayout(this);
    name_ = new FormTextField("اسم الفئة *");
    name_->setText(qs(fields.name));
    outer->addWidget(name_);
    auto* amounts = new QHBoxLayout;
    // The order is a contract: policyClass() reads these fields by position, 0 for the percentage,
    // 1 for the cap per visit, 2 for the annual limit and 3 for the approval threshold. Adding or
    // moving an entry means changing the indices there as well. The pointers refer to the local
    // `fields`, so they must not be kept beyond the constructor.
    const std::pair<const char*, const std::string*> numbers[] = {{"نسبة التحمّل %", &fields.copayPct},
                                                                  {"حد التحمّل للزيارة", &fields.copayMax},
                                                                  {"الحد السنوي", &fields.annualLimit},
                                                                  {"موافقة لما يزيد على", &fields.authOver}};
    for (const auto& [label, value] : numbers) {
        auto* field = new FormTextField(label, true);
        field->setText(qs(*value));
        amounts_.push_back(field);
        amounts->addWidget(field);
    }
    outer->addLayout(amounts);
    auto chips = [&](const char* heading, const CategorySet& chosen, std::vector<QPushButton*>& out) {
        // The name is qualified because inside a QObject class a plain tr() would find QObject::tr
        // instead of the program's own function.
        outer->addWidget(kitLabel(LabelRole::strongValue, qs(tesvar::tr(heading))));
        auto* box = new QWidget;
        auto* flow = new FlowLayout(box, 8, 8);
        for (const ServiceCategory& c : serviceCategoryLabels()) {
            auto* chip = new QPushButton(trq(std::string(c.label)));
            // Push buttons in a dialog become the default when focused; without this, Enter on a
            // chip would toggle it instead of saving.
            chip->setAutoDefault(false);
            chip->setCheckable(true);
            // A chosen category carries a check and the accent tint, so the choice reads without colour too.
            auto mark = [chip](bool on) {
                chip->setIcon(on ? kitIcon("check") : QIcon());
                setTintTone(chip, on ? Tone::info : Tone::normal);
                QFont f = chip->font();
                f.setBold(on);
                chip->setFont(f);
            };
            // Connected with the chip as context, so the connection ends with the chip.
            connect(chip, &QPushButton::toggled, chip, mark);
            chip->setChecked(chosen.count(c.key) > 0);
            // toggled() fires only on a change, so a chip that starts unchecked would never be
            // marked through the signal. The direct call gives both cases their look; for a
            // checked chip it merely repeats the same marking.
            mark(chip->isChecked());
            // The caption is translated and cannot identify the category, so the key is stored on
            // the chip for policyClass() to read back.
            chip->setProperty("category", QString::fromUtf8(c.key.data(), int(c.key.size())));
            flow->addWidget(chip);
            out.push_back(chip);
        }
        outer->addWidget(box);
    };
    chips("الفئات المستثناة من التغطية", fields.excluded, excludedChips_);
    chips("فئات تحتاج موافقة مسبقة", fields.auth, authChips_);
    outer->addStretch();
    save_ = insuranceDialogButtons(this, outer, "حفظ");
}

// Rebuilds the class from the widgets. original_ goes along unchanged, because the collected
// fields cover just the name, the four amounts and the two category sets, and not which record is
// being edited.
PolicyClass PolicyClassDialog::policyClass() const {
    PolicyClassFields f;
    f.name = insuranceFieldText(name_);
    f.copayPct = insuranceFieldText(amounts_[0]);
    f.copayMax = insuranceFieldText(amounts_[1]);
    f.annualLimit = insuranceFieldText(amounts_[2]);
    f.authOver = insuranceFieldText(amounts_[3]);
    // The two chip lists are read independently, so a category checked in both ends up in both
    // sets.
    for (QPushButton* chip : excludedChips_)
        if (chip->isChecked()) f.excluded.insert(chip->property("category").toString().toStdString());
    for (QPushButton* chip : authChips_)
        if (chip->isChecked()) f.auth.insert(chip->property("category").toString().toStdString());
    return InsuranceSetupState::classFromFields(original_, f);
}

// ---- contract prices ----

ContractPricesDialog::ContractPricesDialog(const std::string& payerName, std::vector<ContractPriceEntry> entries,
                                           QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
    setWindowTitle(trq("أسعار عقد ") + qs(payerName));
    resize(560, 600);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new HintNote("اتركه فارغاً ليُطبَّق سعر الخدمة العام", Tone::info));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    // Every entry gets exactly one field, in the same order; entries() depends on that to match
    // prices to services by index.
    for (const ContractPriceEntry& e : entries_) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::strongValue, qs(e.code + " — " + e.name)));
        texts->addWidget(kitLabel(LabelRole::caption, qs(tesvar::tr("السعر العام ") + formatAmount(e.generalPrice))));
        row->addLayout(texts, 1);
        auto* field = new FormTextField("سعر العقد", true, {}, 140);
        field->setText(qs(e.entry));
        fields_.push_back(field);
        row->addWidget(field);
        rows->addLayout(row);
    }
    rows->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The list already has its layout and rows at this point, which QScrollArea needs in order to
    // size and show its widget.
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    save_ = insuranceDialogButtons(this, outer, "حفظ");
}

// Returns a full copy of the list, with untouched rows included, and replaces just the typed
// price. An emptied field stays in the list as an empty text, so the save can tell it from a
// number: clearing the third row changes out[2].entry and nothing else.
std::vector<ContractPriceEntry> ContractPricesDialog::entries() const {
    std::vector<ContractPriceEntry> out = entries_;
    for (std::size_t i = 0; i < out.size(); ++i) out[i].entry = insuranceFieldText(fields_[i]);
    return out;
}

// ---- code import ----

CodeImportDialog::CodeImportDialog(std::function<QString(QWidget*)> chooseFile, QWidget* parent)
    : QDialog(parent), choose_(std::move(chooseFile)) {
    setWindowTitle(trq("استيراد قوائم الرموز"));
    setMinimumWidth(520);
    auto* outer = new QVBoxLayout(this);
    std::vector<std::pair<QVariant, std::string>> kinds;
    for (const CodeImportKind& k : codeImportKinds())
        kinds.emplace_back(QString::fromUtf8(k.key.data(), int(k.key.size())), std::string(k.label));
    // kind_ has its initial value before the constructor body runs, so the dropdown and the hint
    // below start from the same kind.
    auto* kindField = new MapDropdownField("ماذا تستورد", kinds, qs(kind_), [this](QVariant v) { setKind(v.toString().toStdString()); });
    outer->addWidget(kindField);
    fileButton_ = new QPushButton(kitIcon("cloud-upload"), trq("اختر ملف CSV أو Excel"));
    // `this->` is needed: the constructor parameter has the same name as the method and would hide
    // it inside the lambda.
    connect(fileButton_, &QPushButton::clicked, this, [this] { this->chooseFile(); });
    outer->addWidget(fileButton_);
    hint_ = new HintNote(codeImportHint(kind_), Tone::info);
    outer->addWidget(hint_);
    outer->addStretch();
    import_ = insuranceDialogButtons(this, outer, "استيراد");
    // Stays disabled until chooseFile() has received a path.
    import_->setEnabled(false);
}

void CodeImportDialog::setKind(const std::string& kind) {
    kind_ = kind;
    // The text goes straight to the inner label, so it is translated here.
    hint_->textLabel()->setText(trq(codeImportHint(kind_)));
}

void CodeImportDialog::chooseFile() {
    const QString chosen = choose_ ? choose_(this)
                                   : QFileDialog::getOpenFileName(this, trq("اختر ملف CSV أو Excel"), {},
                                                                  trq("جداول") + QStringLiteral(" (*.xlsx *.csv)"));
    // Cancelling a second choice keeps the first: with a.csv already chosen, file_, the button
    // text and the enabled import button all stay as they are.
    if (chosen.isEmpty()) return;
    file_ = chosen;
    // A path keeps its own direction inside the Arabic button.
    fileButton_->setText(QChar(0x2068) + file_ + QChar(0x2069));
    import_->setEnabled(true);
}

CodeImportResultDialog::CodeImportResultDialog(const CodeImportResult& result, QWidget* parent) : QDialog(parent) {
    const QString title = trq(codeImportResultTitle(result));
    setWindowTitle(title);
    setMinimumWidth(460);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(kitLabel(LabelRole::strongValue, qs(title.toStdString())));
    const std::string body = codeImportResultBody(result);
    // Without a body no label is made and body_ stays null, so users of bodyLabel() must expect
    // that.
    if (!body.empty()) {
        // Each line is its own message, translated as such.
        QStringList lines;
        std::size_t start = 0;
        // Splits at line breaks and keeps empty lines. For "a\nb", of size 3, the first pass takes
        // "a" and moves start to 2; the second finds no break, so min() gives 3, takes "b" and
        // moves start to 4, ending the loop. Because of `<=`, a body ending in a break yields one
        // last empty line; substr() allows a start equal to the size.
        while (start <= body.size()) {
            const std::size_t end = std::min(body.find('\n', start), body.size());
            lines << trq(body.substr(start, end - start));
            start = end + 1;
        }
        body_ = kitLabel(LabelRole::value, qs(lines.join(QLatin1Char('\n')).toStdString()));
        // Lets the user select the report and copy it.
        body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(body_);
        scroll->setMinimumHeight(240);
        outer->addWidget(scroll, 1);
    }
    auto* row = new QHBoxLayout;
    auto* close = new QPushButton(trq("إغلاق"));
    setButtonRole(close, ButtonRole::primary);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addStretch();
    row->addWidget(close);
    outer->addLayout(row);
}

// ---- screen ----

InsuranceSetupScreen::InsuranceSetupScreen(HealthContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)) {
    auto* outer = new QVBoxLayout(this);
    auto* progress = new QProgressBar;
    // An equal minimum and maximum make the bar run without a percentage, as the length of a read
    // or save is not known.
    progress->setRange(0, 0);
    progress->setMaximumHeight(4);
    progress->setTextVisible(false);
    progress->hide();
    busy_ = progress;
    // Added beside host_ and not inside it, since rebuild() empties host_ and busy_ has to outlive
    // that.
    outer->addWidget(busy_);
    host_ = new QVBoxLayout;
    outer->addLayout(host_, 1);
    // Draws the header and empty panes at once, so the page is not blank while the first read is
    // on its way.
    rebuild();
    reload(true);
}

// Starting a read takes a new ticket, which makes earlier reads outdated. The worker receives its
// own copy of state_ and never touches the one the widgets read; the finished copy then replaces
// state_ as a whole.
void InsuranceSetupScreen::reload(bool withPayers) {
    const LatestLoad::Ticket ticket = loads_.begin();
    ++running_;
    busy_->show();
    // `mutable` lets the worker change its captured copy, which it then returns as the result.
    std::function<InsuranceSetupState()> work = [copy = state_, withPayers]() mutable {
        if (withPayers) copy.reloadPayersForSetup();
        else copy.reloadPayerPolicies();
        return copy;
    };
    runInBackground<InsuranceSetupState>(this, std::move(work), [this, ticket](ActionOutcome<InsuranceSetupState> outcome) {
        // Counted down before the checks below, so that overtaken and failed reads release the bar
        // as well. With two reads under way the first to finish brings the count from 2 to 1 and
        // the bar stays; the second hides it.
        --running_;
        busy_->setVisible(running_ > 0);
        // Suppose payer 3 and then payer 5 are pressed quickly. The read for 3 carries a state
        // that still prefers 3, and applying it late would move the selection back, so its old
        // ticket makes it stop here.
        if (!loads_.isLatest(ticket) || !outcome.value) return;
        state_ = std::move(*outcome.value);
        // Set by the first successful read and never reset. Until then the payers pane stays empty
        // instead of saying that there are no payers.
        loaded_ = true;
        rebuild();
    });
}

// The preference is set before reload() copies state_, so the worker reads the policies of the
// right payer. The rebuild in between shows the new selection without waiting for the read, and it
// also removes the row whose press led here.
void InsuranceSetupScreen::selectPayer(std::int64_t payerId) {
    state_.preferPayer(payerId);
    rebuild();
    reload(false);
}

template <class F, class Then>
void InsuranceSetupScreen::runSave(F work, std::string success, Then then) {
    // A counter and not a flag, because saves can overlap with reads and with each other.
    ++running_;
    busy_->show();
    using R = std::invoke_result_t<F&>;
    using Result = runner_detail::FeedbackResult<R>;
    // What `then` receives depends on what the work returns: the callers take an optional value
    // where the work yields one, and a bool where it returns nothing. The wrapping lambda is not
    // mutable, so `then` must be callable as const.
    runWithFeedback(this, std::move(work), std::move(success),
                    std::function<void(Result)>([this, then = std::move(then)](Result result) {
                        --running_;
                        // The count is settled before `then` runs, because `then` may start a
                        // reload that raises it again.
                        busy_->setVisible(running_ > 0);
                        then(std::move(result));
                    }));
}

// Throws the page away and builds it from state_ and loaded_. Pointers to buttons or rows obtained
// before the call are no longer valid afterwards and have to be fetched again.
void InsuranceSetupScreen::rebuild() {
    clearLayout(host_);
    payerRows_.clear();
    // These two are made only when the policies pane has its heading, so they are reset first;
    // otherwise they would keep pointing at buttons of the removed page.
    prices_ = newPolicy_ = nullptr;
    nphies_ = new QPushButton(kitIcon("settings"), trq("إعداد نفيس"));
    connect(nphies_, &QPushButton::clicked, this, [this] { showNphiesSettings(); });
    import_ = new QPushButton(kitIcon("file-import"), trq("استيراد الرموز"));
    connect(import_, &QPushButton::clicked, this, [this] { showCodeImportDialog(); });
    newPayer_ = new QPushButton(kitIcon("plus"), trq("شركة"));
    setButtonRole(newPayer_, ButtonRole::primary);
    connect(newPayer_, &QPushButton::clicked, this, [this] { editPayer(std::nullopt); });
    // One page per rebuild, so the old one goes away whole.
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    host_->addWidget(page);
    pageLayout->addWidget(new PageHeaderBar(InsuranceSetupState::kTitle, {nphies_, import_, newPayer_}, kInsuranceAccent));
    auto* panes = new QHBoxLayout;
    QWidget* payers = buildPayersPane();
    payers->setFixedWidth(280);
    panes->addWidget(payers);
    panes->addWidget(buildPoliciesPane(), 1);
    pageLayout->addLayout(panes, 1);
}

QWidget* InsuranceSetupScreen::buildPayersPane() {
    auto* pane = new QWidget;
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    // Nothing has been read yet, so neither the list nor the note about having no payers would be
    // true.
    if (!loaded_) {
        col->addStretch();
        return pane;
    }
    if (state_.showsNoPayersNote()) {
        col->addWidget(new EmptyStateView(InsuranceSetupState::kNoPayersNote, "building-hospital"));
        col->addStretch();
        return pane;
    }
    // Points into state_, which is fine for the length of this method; the click handlers below
    // capture copies instead, as a reload replaces state_.
    const Payer* selected = state_.selectedPayer();
    for (const Payer& payer : state_.payers()) {
        const std::int64_t id = *payer.id;
        auto* row = new InsurancePressRow([this, id] { selectPayer(id); });
        row->setFrameShape(QFrame::StyledPanel);
        // Tints the selected payer's row, compared by id.
        if (selected && selected->id == payer.id) setTintTone(row, Tone::info);
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        QLabel* name = kitLabel(LabelRole::strongValue, qs(payer.name));
        if (!payer.isActive) setTextTone(name, Tone::muted);
        texts->addWidget(name);
        texts->addWidget(kitLabel(LabelRole::caption, qs(InsuranceSetupState::payerSubtitle(payer))));
        line->addLayout(texts, 1);
        auto* edit = new QToolButton;
        edit->setIcon(kitIcon("pencil"));
        edit->setToolTip(trq("تعديل الشركة"));
        const Payer copy = payer;
        // The tool button handles its own click, so the pencil opens the editor without also
        // selecting the row. The copy is the payer as drawn, independent of later reloads.
        connect(edit, &QToolButton::clicked, this, [this, copy] { editPayer(copy); });
        line->addWidget(edit);
        col->addWidget(row);
        payerRows_.push_back(row);
    }
    col->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(pane);
    return scroll;
}

QWidget* InsuranceSetupScreen::buildPoliciesPane() {
    auto* pane = new QWidget;
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    // With the early return prices_ and newPolicy_ remain null, as rebuild() left them.
    if (!state_.showsPolicyButtons()) {
        col->addStretch();
        return pane;
    }
    auto* head = new QHBoxLayout;
    head->addWidget(kitLabel(LabelRole::strongValue, qs(state_.policiesTitle())), 1);
    prices_ = new QPushButton(kitIcon("credit-card"), trq("أسعار العقد"));
    connect(prices_, &QPushButton::clicked, this, [this] { editContractPrices(); });
    newPolicy_ = new QPushButton(kitIcon("file-plus"), trq("وثيقة"));
    connect(newPolicy_, &QPushButton::clicked, this, [this] { editInsurancePolicy(std::nullopt); });
    head->addWidget(prices_);
    head->addWidget(newPolicy_);
    col->addLayout(head);
    for (const InsurancePolicy& policy : state_.policies()) {
        auto* body = new QWidget;
        auto* classes = new QVBoxLayout(body);
        const std::string subtitle = InsuranceSetupState::policySubtitle(policy);
        if (!subtitle.empty()) classes->addWidget(kitLabel(LabelRole::caption, qs(subtitle)));
        for (const PolicyClass& k : state_.classesOf(*policy.id)) {
            const std::int64_t policyId = *policy.id;
            // The class is captured by value, so the dialog gets the row's data even if state_ has
            // been replaced since the page was drawn.
            auto* row = new InsurancePressRow([this, policyId, k] { editPolicyClass(policyId, k); });
            auto* texts = new QVBoxLayout(row);
            texts->setContentsMargins(4, 2, 4, 2);
            texts->setSpacing(0);
            texts->addWidget(kitLabel(LabelRole::strongValue, qs(k.name)));
            texts->addWidget(kitLabel(LabelRole::caption, qs(InsuranceSetupState::classSubtitle(k))));
            classes->addWidget(row);
        }
        auto* edit = new QToolButton;
        edit->setIcon(kitIcon("pencil"));
        connect(edit, &QToolButton::clicked, this, [this, policy] { editInsurancePolicy(policy); });
        auto* addClass = new QPushButton(trq("+ فئة"));
        const std::int64_t policyId = *policy.id;
        connect(addClass, &QPushButton::clicked, this, [this, policyId] { editPolicyClass(policyId, std::nullopt); });
        // The policy number keeps its own direction beside an Arabic name.
        const std::string title = "\u2068" + policy.policyNo + "\u2069" + (policy.name.empty() ? "" : " " + policy.name);
        col->addWidget(new SectionCard(title, body, kInsuranceAccent, {edit, addClass}));
    }
    col->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(pane);
    return scroll;
}

// Without a payer the dialog starts from newPayer(). The returned dialog deletes itself after
// closing, so the pointer must not be kept past that.
PayerDialog* InsuranceSetupScreen::editPayer(std::optional<Payer> payer) {
    auto* dialog = new PayerDialog(state_, payer.value_or(InsuranceSetupState::newPayer()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The typed values are copied out at once, because the dialog is destroyed soon after
        // closing while the save still runs. The work captures this copy and the context, and
        // neither the dialog nor the screen.
        Payer edited = dialog->payer();
        runSave([context = state_.context(), edited] { return InsuranceSetupState::savePayer(context, edited); },
                "حُفظت الشركة وحسابها", [this](std::optional<std::int64_t> id) {
                    // Set before the reload copies state_, so a newly added payer is the one
                    // preferred when the list returns. The reload itself follows with or without
                    // an id.
                    if (id) state_.preferPayer(*id);
                    reload(true);
                });
    });
    dialog->open();
    return dialog;
}

PolicyDialog* InsuranceSetupScreen::editInsurancePolicy(std::optional<InsurancePolicy> policy) {
    // value_or() evaluates its argument either way, so newPolicy() is also called when an existing
    // policy is edited.
    auto* dialog = new PolicyDialog(policy.value_or(state_.newPolicy()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        InsurancePolicy edited = dialog->policy();
        // A policy belongs to the selected payer, so reading that payer's policies again is enough
        // and the payer list is left alone.
        runSave([context = state_.context(), edited] { return InsuranceSetupState::savePolicy(context, edited); },
                {}, [this](std::optional<std::int64_t>) { reload(false); });
    });
    dialog->open();
    return dialog;
}

PolicyClassDialog* InsuranceSetupScreen::editPolicyClass(std::int64_t policyId, std::optional<PolicyClass> policyClass) {
    // A new class is created with the id of its policy, which ties it to the card whose button was
    // pressed.
    auto* dialog = new PolicyClassDialog(policyClass.value_or(PolicyClass(policyId)), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        PolicyClass edited = dialog->policyClass();
        runSave([context = state_.context(), edited] { return InsuranceSetupState::saveClass(context, edited); },
                {}, [this](std::optional<std::int64_t>) { reload(false); });
    });
    dialog->open();
    return dialog;
}

void InsuranceSetupScreen::editContractPrices() {
    const Payer* selected = state_.selectedPayer();
    if (!selected) return;
    // Copied because the pointer leads into state_, which a reload may replace while the prices
    // are being read. The title and the save thus stay with the payer the prices were read for,
    // even if another is selected meanwhile.
    const Payer payer = *selected;
    ++running_;
    busy_->show();
    std::function<std::vector<ContractPriceEntry>()> work = [context = state_.context(), payerId = *payer.id] {
        return InsuranceSetupState::contractPrices(context, payerId);
    };
    runInBackground<std::vector<ContractPriceEntry>>(
        this, std::move(work), [this, payer](ActionOutcome<std::vector<ContractPriceEntry>> outcome) {
            --running_;
            busy_->setVisible(running_ > 0);
            // Loading is no action: when the services or prices cannot be read the editor does not open.
            if (!outcome.value) return;
            auto* dialog = new ContractPricesDialog(payer.name, std::move(*outcome.value), this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Held in a QPointer, so lastPricesDialog() turns null once the dialog has deleted
            // itself.
            lastPrices_ = dialog;
            const std::int64_t payerId = *payer.id;
            connect(dialog, &QDialog::accepted, this, [this, dialog, payerId] {
                auto edited = dialog->entries();
                // The work returns nothing, hence the bool in the callback. No reload follows.
                runSave([context = state_.context(), payerId, edited] {
                    InsuranceSetupState::saveContractPrices(context, payerId, edited);
                }, "حُفظت أسعار العقد", [](bool) {});
            });
            dialog->open();
        });
}

NphiesSettingsDialog* InsuranceSetupScreen::showNphiesSettings() {
    // The settings dialog does its own work and reports it through two callbacks: the first one
    // passed marks the end and lowers the count, the second marks the start and raises it. They
    // have to be called in pairs to keep running_ correct.
    return showNphiesSettingsDialog(this, state_.context(), settingsStore_, chooseFile_, [this](bool) {
        --running_;
        busy_->setVisible(running_ > 0);
    }, [this] {
        ++running_;
        busy_->show();
    });
}

CodeImportDialog* InsuranceSetupScreen::showCodeImportDialog() {
    auto* dialog = new CodeImportDialog(chooseFile_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The disabled button stops a user from getting here without a file, but accept() can also
        // be called from code.
        if (dialog->file().isEmpty()) return;
        const std::string kind = dialog->kind();
        const std::filesystem::path path = dialog->file().toStdString();
        runSave([context = state_.context(), kind, path] { return runCodeImport(context, kind, path); }, {},
                [this](std::optional<CodeImportResult> result) {
                    // Without a result there is nothing to show, and lastResult_ keeps its
                    // previous value.
                    if (!result) return;
                    auto* shown = new CodeImportResultDialog(*result, this);
                    shown->setAttribute(Qt::WA_DeleteOnClose);
                    lastResult_ = shown;
                    shown->open();
                });
    });
    dialog->open();
    return dialog;
}

}  // namespace tesvar
