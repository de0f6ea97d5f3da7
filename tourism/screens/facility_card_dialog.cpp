/*
 * Shows and saves one facility card in a modal form whose texts live in FacilityCardState rather
 * than in the widgets. Each edit goes straight into the state, and rebuild() discards the form and
 * draws a new one from there, so what was typed outlives any one form. The state is loaded before
 * the first draw. save() runs the state's save on a worker with the form and both buttons
 * disabled, then either accepts the dialog or redraws it with the error line. While that runs,
 * saving_ blocks a second save and closing.
 */
#include "tourism/screens/facility_card_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace {

constexpr int kCardLabelWidth = 120;
// What stops the card from uploading, in the error colour a size above the form's.
QString redLineStyle() { return QStringLiteral("color:%1; font-size:12.5pt;").arg(kToastErrorColor.name()); }

}  // namespace

// client_ is declared before state_ in the class and is therefore built first. state_ is given
// client_ here, so swapping the two declarations would hand it a client that does not exist yet.
FacilityCardDialog::FacilityCardDialog(std::shared_ptr<DataGateway> gateway, SettingsMap settings, std::optional<Row> card,
                                       NtmpClientOptions options, QWidget* parent)
    : QDialog(parent), client_(std::move(gateway), std::move(settings), std::move(options)), state_(client_, std::move(card)) {
    setWindowTitle(trq("الرفع المالي لوزارة السياحة"));
    setModal(true);
    auto* page = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    // The form is 520 wide inside a scroll area of at least 540, which leaves 20 pixels for a
    // vertical scroll bar.
    holder->setFixedWidth(520);
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    scroll->setWidget(holder);
    scroll->setMinimumWidth(540);
    page->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(trq("إلغاء الأمر"), this);
    save_ = new QPushButton(trq("حفظ"), this);
    save_->setDefault(true);
    save_->setProperty("role", "primary");
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    page->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &FacilityCardDialog::reject);
    connect(save_, &QPushButton::clicked, this, &FacilityCardDialog::save);

    // load() has to come first, because rebuild() only draws what the state already holds.
    state_.load();
    rebuild();
    resize(580, 660);
}

FacilityCardDialog::~FacilityCardDialog() = default;

// Replaces the whole form with one drawn from state_. The constructor, a branch choice and a
// failed save call it. Text that had not reached the state would be lost here, which is why the
// text fields write back through onChanged.
void FacilityCardDialog::rebuild() {
    if (form_) {
        column_->removeWidget(form_);
        // Deletion is deferred because the branch dropdown calls rebuild() from its own callback
        // and must still exist when that call returns.
        form_->deleteLater();
    }
    form_ = new QWidget(column_->parentWidget());
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    form->addWidget(new HintNote("المعرّف والسرّ يصدران من بوابة المطوّرين بعد موافقة صاحب المنشأة على طلب الوصول "
                                 "المقدّم برقم رخصتها السياحية.",
                                 Tone::info, QStringLiteral("ℹ"), form_));
    if (state_.showsBranchField()) {
        std::vector<DropdownField::Item> items;
        // The caption of id 0 is program text and goes through translation; the other captions are
        // shown exactly as the state gives them.
        for (const auto& [id, caption] : state_.branchOptions())
            items.push_back({QVariant::fromValue<qlonglong>(id), id == 0 ? trq(caption) : QString::fromStdString(caption)});
        auto* branch = new DropdownField(std::move(items), QVariant::fromValue<qlonglong>(state_.selectedBranch()),
                                         [this](std::optional<QVariant> value) {
                                             // An emptied dropdown reaches the state as no value,
                                             // not as id 0, which is an option of its own.
                                             state_.chooseBranch(value ? std::optional<std::int64_t>(value->toLongLong())
                                                                       : std::nullopt);
                                             // The redraw brings the fields in line with whatever
                                             // the state holds after the choice.
                                             rebuild();
                                         });
        form->addWidget(new LabeledField("الفرع", branch, kCardLabelWidth, "كل منشأة مرخّصة فرعٌ في البرنامج ومعرّفٌ عند الوزارة", form_));
    }
    auto* licence = new AppTextField({.onChanged = [this](const QString& t) { state_.setLicenceText(t.toStdString()); }}, form_);
    licence->setText(QString::fromStdString(state_.licenceText()));
    licence->setObjectName(QStringLiteral("licence"));
    form->addWidget(new LabeledField("رقم الرخصة السياحية", licence, kCardLabelWidth, "به يُقدّم طلب الوصول وبه يُراجَع لدى الوزارة", form_));
    auto* id = new AppTextField({.hint = "facilityId", .onChanged = [this](const QString& t) { state_.setFacilityIdText(t.toStdString()); }},
                                form_);
    id->setText(QString::fromStdString(state_.facilityIdText()));
    id->setObjectName(QStringLiteral("facilityId"));
    form->addWidget(new LabeledField("معرّف المنشأة", id, kCardLabelWidth, {}, form_));
    auto* secret = new AppTextField({.hint = state_.secretHint(),
                                     .onChanged = [this](const QString& t) { state_.setSecretText(t.toStdString()); },
                                     .obscure = true},
                                    form_);
    secret->setText(QString::fromStdString(state_.secretText()));
    secret->setObjectName(QStringLiteral("facilitySecret"));
    form->addWidget(new LabeledField("سرّ المنشأة", secret, kCardLabelWidth,
                                     "يُحفظ معمّى ببصمة هذا الجهاز — اتركه فارغاً لإبقاء السرّ المحفوظ", form_));
    form->addWidget(new HintNote("التفعيل وتاريخ بدء الرفع والفترة المقفلة: إعدادات الشركة ← الرصد السياحي.", Tone::muted,
                                 QStringLiteral("⚙"), form_));
    if (const auto device = state_.foreignDevice()) {
        QLabel* note = kitLabel(LabelRole::text,
                                trq("هذا الربط صادرٌ لجهاز آخر (" + *device +
                                    ") — الرفع من جهاز واحد لكل منشأة، وإلّا رُفعت الدفعة مرّتين. أدخل السرّ هنا ليصير الرفع من هذا الجهاز."),
                                std::nullopt, form_);
        note->setStyleSheet(redLineStyle());
        note->setObjectName(QStringLiteral("foreignNote"));
        form->addWidget(note);
    }
    // After a failed save this line is where the reason appears, as the dialog opens no message
    // box for it.
    if (const auto& error = state_.errorText()) {
        QLabel* line = kitLabel(LabelRole::text, trq(*error), std::nullopt, form_);
        line->setStyleSheet(redLineStyle());
        line->setObjectName(QStringLiteral("error"));
        form->addWidget(line);
    }
    form->addStretch(1);
    column_->addWidget(form_);
}

// The flag is set and the buttons are switched off before the worker starts; the callback undoes
// both, whatever the outcome.
void FacilityCardDialog::save() {
    if (saving_) return;
    saving_ = true;
    save_->setEnabled(false);
    cancel_->setEnabled(false);
    // Nothing is typed into the state while the worker reads it.
    if (form_) form_->setEnabled(false);
    // The dialog cannot close while the worker saves (reject waits), so the state it uses outlives the save.
    std::function<bool()> work = [state = &state_] { return state->save(); };
    runInBackground<bool>(this, std::move(work), [this](ActionOutcome<bool> outcome) {
        saving_ = false;
        save_->setEnabled(true);
        cancel_->setEnabled(true);
        // Both conditions count: the work came back without failing, and the state's save() itself
        // returned true. Otherwise the dialog stays open.
        if (outcome.ok() && *outcome.value) return accept();
        rebuild();  // a new form, enabled, with the error line
    });
}

// The cancel button, Escape and the window's close button all end up here, so this one check holds
// the dialog open for the whole save. QDialog ignores a close request when reject() leaves it
// visible.
void FacilityCardDialog::reject() {
    if (saving_) return;
    QDialog::reject();
}

}  // namespace tesvar
