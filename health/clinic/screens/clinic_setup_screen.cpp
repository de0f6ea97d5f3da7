/*
 * Shows clinics, doctors and services as three tabs of clickable rows, with dialogs to edit them
 * and settings for tax exemption, text messages and the patient portal. Rows come from a
 * ClinicSetupState that background reloads fill. A click copies the record into a form, the dialog
 * edits that copy, and an accepted form is saved by a job whose callback reloads the lists.
 * Dropdowns and checkboxes write into the dialog's form at once, while text fields are found by
 * label and read when the form is asked for. Without the setup right no state is created, and
 * methods that test for it return early.
 */
#include "health/clinic/screens/clinic_setup_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/settings/settings_store.h"
#include "company/profiles/database_profile.h"
#include "company/profiles/profile_store.h"
#include "company/screens/sms_dialogs.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/clinic/citizen_vat.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

const QColor kSetupAccent(0x00, 0x83, 0x8F);

QString setupQ(const std::string& text) { return QString::fromStdString(text); }

// The code travels as a string QVariant beside its label, which is why the change handlers that
// receive it read it back with toString().
std::vector<std::pair<QVariant, std::string>> setupOptions(const std::vector<ClinicCodeLabel>& table) {
    std::vector<std::pair<QVariant, std::string>> out;
    for (const auto& e : table) out.emplace_back(QVariant(setupQ(std::string(e.code))), std::string(e.label));
    return out;
}

std::vector<std::pair<QVariant, std::string>> categoryOptions() {
    std::vector<std::pair<QVariant, std::string>> out;
    for (const auto& e : serviceCategoryLabels()) out.emplace_back(QVariant(setupQ(std::string(e.key))), std::string(e.label));
    return out;
}

// No id becomes an invalid QVariant, the same value the "—" items carry, so a doctor without a
// linked user matches that item. Id 42 becomes a qlonglong 42, the type the id items are built
// with.
QVariant idVariant(const std::optional<std::int64_t>& id) {
    return id ? QVariant(static_cast<qlonglong>(*id)) : QVariant();
}

// The way back from idVariant: an invalid or null variant, as the "—" item gives, clears the id,
// and 42 comes back as 42. Zero is not treated as "none" here, so items without an id must carry
// an empty QVariant.
std::optional<std::int64_t> idOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

// A list row that reacts to a click.
class SetupRow : public QFrame {
public:
    explicit SetupRow(std::function<void()> onClick) : onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    // The handler runs from the event loop after this event has returned, because it may open a
    // modal dialog and lead to a reload that clears the rows, this one included. With the row as
    // the timer's context, the call is dropped if the row is destroyed first.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick_) QTimer::singleShot(0, this, onClick_);
    }

private:
    std::function<void()> onClick_;
};

// Returns a row without a parent; the layout it is added to takes it over. An empty subtitle adds
// no label, and the grey chip with inactiveText appears only for a record that is not active.
QWidget* setupRow(const std::string& title, const std::string& subtitle, bool active, const std::string& inactiveText,
                  std::function<void()> onClick) {
    auto* row = new SetupRow(std::move(onClick));
    auto* line = new QHBoxLayout(row);
    auto* texts = new QVBoxLayout;
    auto* t = new QLabel(setupQ(title));
    alignByInterface(t);
    texts->addWidget(t);
    if (!subtitle.empty()) {
        auto* s = new QLabel(setupQ(subtitle));
        s->setWordWrap(true);
        alignByInterface(s);
        setTextTone(s, Tone::muted);
        texts->addWidget(s);
    }
    // The row already owns this outer layout, so adding the inner one also makes the labels
    // children of the row. The stretch of 1 gives the texts the free width and leaves the chip at
    // its own size.
    line->addLayout(texts, 1);
    if (!active) {
        auto* chip = new StatusChip(inactiveText, QColor(0x75, 0x75, 0x75));
        line->addWidget(chip, 0, Qt::AlignVCenter);
    }
    return row;
}

// The label is the key, compared byte for byte with the one given to addField. A label changed in
// a constructor but not in the matching form() finds nothing and returns empty text, which would
// then replace the stored value on save.
QString fieldText(const std::vector<std::pair<std::string, FormTextField*>>& fields, const std::string& label) {
    for (const auto& [l, f] : fields)
        if (l == label) return f->text();
    return {};
}

// Gives null for an unknown label, so callers of the dialogs' field() have to test the result.
FormTextField* findField(const std::vector<std::pair<std::string, FormTextField*>>& fields, const std::string& label) {
    for (const auto& [l, f] : fields)
        if (l == label) return f;
    return nullptr;
}

// The layout's widget owns the new field; the list keeps only a plain pointer, valid as long as
// the dialog lives. Labels must be unique within one dialog, since the lookups stop at the first
// match.
FormTextField* addField(QVBoxLayout* column, std::vector<std::pair<std::string, FormTextField*>>& fields,
                        const std::string& label, const std::string& text, bool numeric = false, int lines = 1) {
    auto* f = new FormTextField(label, numeric, {}, std::nullopt, lines);
    f->setText(setupQ(text));
    column->addWidget(f);
    fields.emplace_back(label, f);
    return f;
}

// The extra button stands at the start of the row, with the stretch keeping it apart from cancel
// and save; a null extra is left out. Cancel always rejects the dialog, whereas save does only
// what onSave does, so closing on save is up to the caller. The returned layout has no parent
// until the caller adds it.
QHBoxLayout* dialogButtons(QDialog* dialog, std::function<void()> onSave, QPushButton* extra = nullptr,
                           bool withCancel = true) {
    auto* row = new QHBoxLayout;
    if (extra) row->addWidget(extra);
    row->addStretch();
    if (withCancel) {
        auto* cancel = new QPushButton(trq("إلغاء"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        row->addWidget(cancel);
    }
    auto* save = new QPushButton(trq("حفظ"));
    save->setObjectName(QStringLiteral("saveButton"));
    setButtonRole(save, ButtonRole::primary);
    connectClick(save, std::move(onSave));
    row->addWidget(save);
    return row;
}

}  // namespace

// ----- ServiceEditDialog

ServiceEditDialog::ServiceEditDialog(ServiceForm form, QWidget* parent) : QDialog(parent), form_(std::move(form)) {
    setWindowTitle(trq(form_.isNew ? "خدمة جديدة" : "تعديل الخدمة"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    addField(column, fields_, "الرمز الداخلي *", form_.code);
    addField(column, fields_, "الاسم *", form_.name);
    addField(column, fields_, "الاسم بالإنجليزية", form_.englishName);
    // The handler writes the choice into form_ straight away, so form() has no need to read the
    // dropdown again.
    column->addWidget(new MapDropdownField("الفئة", categoryOptions(), QVariant(setupQ(form_.entry.category)),
                                           [this](QVariant v) { form_.entry.category = v.toString().toStdString(); }));
    column->addWidget(new MapDropdownField("نظام الترميز", setupOptions(serviceCodingSystemLabels()),
                                           QVariant(setupQ(form_.entry.stdSystem)),
                                           [this](QVariant v) { form_.entry.stdSystem = v.toString().toStdString(); }));
    addField(column, fields_, "الرمز الموحّد (للمطالبة)", form_.stdCode);
    // Price and tax rate stay text in the form, as typed; the dialog does not turn them into
    // numbers.
    addField(column, fields_, "السعر", form_.price, true);
    addField(column, fields_, "الضريبة %", form_.vatRate, true);
    // The handler reaches the checkbox through the member, which is assigned by the time the user
    // can click. It updates the form and the box together, so the two cannot drift apart.
    auth_ = new LabeledCheckbox(form_.entry.needsAuth, "تحتاج موافقة مسبقة دائماً", [this](bool on) {
        form_.entry.needsAuth = on;
        auth_->setValue(on);
    });
    active_ = new LabeledCheckbox(form_.entry.isActive, "فعّالة", [this](bool on) {
        form_.entry.isActive = on;
        active_->setValue(on);
    });
    instalments_ = new LabeledCheckbox(form_.instalments, "تُدفع بالتقسيط (تابي وتمارا)", [this](bool on) { setInstalments(on); });
    column->addWidget(auth_);
    column->addWidget(active_);
    column->addWidget(instalments_);
    column->addLayout(dialogButtons(this, [this] { accept(); }));
}

// One path for the user's click and for other callers: the form's flag and the box change
// together.
void ServiceEditDialog::setInstalments(bool on) {
    form_.instalments = on;
    instalments_->setValue(on);
}

// Starts from form_, which already holds the dropdown and checkbox choices and the fields not
// shown here, such as the id, and overlays the typed texts. The labels must stay identical to
// those in the constructor. Calling it does not change the dialog.
ServiceForm ServiceEditDialog::form() const {
    ServiceForm f = form_;
    f.code = fieldText(fields_, "الرمز الداخلي *").toStdString();
    f.name = fieldText(fields_, "الاسم *").toStdString();
    f.englishName = fieldText(fields_, "الاسم بالإنجليزية").toStdString();
    f.stdCode = fieldText(fields_, "الرمز الموحّد (للمطالبة)").toStdString();
    f.price = fieldText(fields_, "السعر").toStdString();
    f.vatRate = fieldText(fields_, "الضريبة %").toStdString();
    return f;
}

FormTextField* ServiceEditDialog::field(const std::string& label) const { return findField(fields_, label); }

// ----- DoctorEditDialog

DoctorEditDialog::DoctorEditDialog(DoctorForm form, const std::vector<ClinicDepartment>& clinics, const Rows& users,
                                   const std::vector<ServiceCatalogEntry>& consultations, std::function<void()> onLeave,
                                   QWidget* parent)
    : QDialog(parent), form_(std::move(form)) {
    setWindowTitle(trq(form_.isNew ? "طبيب جديد" : "تعديل الطبيب"));
    setFixedWidth(520);
    setMinimumHeight(560);
    auto* outer = new QVBoxLayout(this);
    // The fields and the working periods scroll inside this area, while the buttons are added to
    // the outer layout and stay in view however many periods the doctor has.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    addField(column, fields_, "الاسم *", form_.name);
    addField(column, fields_, "الاسم بالإنجليزية", form_.englishName);
    addField(column, fields_, "التخصص", form_.specialty);
    addField(column, fields_, "الرقم المهني (هيئة التخصصات)", form_.licenseNo);
    addField(column, fields_, "نسبة الطبيب %", form_.commission, true);
    addField(column, fields_, "مدة الموعد بالدقائق", form_.slotMinutes, true);

    std::vector<std::pair<QVariant, std::string>> clinicItems;
    for (const auto& c : clinics) clinicItems.emplace_back(idVariant(c.id), c.name);
    // Every item here is a real clinic, as this dropdown has no "—" entry; the user can move the
    // doctor to another clinic but has no item for removing the clinic.
    clinicChoices_ = static_cast<int>(clinicItems.size());
    column->addWidget(new MapDropdownField("العيادة", clinicItems, idVariant(form_.doctor.clinicId),
                                           [this](QVariant v) { form_.doctor.clinicId = idOf(v); }, false));

    // The leading "—" carries an empty QVariant, which idOf turns into no user, so choosing it
    // unlinks the doctor. If the users could not be read, it is the only item.
    std::vector<std::pair<QVariant, std::string>> userItems{{QVariant(), "—"}};
    for (const Row& u : users) {
        // A user without a full name is listed by the login name, so no item is left without a
        // readable label.
        const auto full = u.optionalText("full_name");
        userItems.emplace_back(QVariant(static_cast<qlonglong>(u.integer("id"))), full ? *full : u.text("username"));
    }
    column->addWidget(new MapDropdownField("مستخدم البرنامج (تُفتح له قائمته)", userItems, idVariant(form_.doctor.userId),
                                           [this](QVariant v) { form_.doctor.userId = idOf(v); }, false));
    std::vector<std::pair<QVariant, std::string>> consultItems{{QVariant(), "—"}};
    for (const auto& s : consultations)
        consultItems.emplace_back(QVariant(static_cast<qlonglong>(s.id)), s.name + " — " + formatAmount(s.price));
    // Counts the services alone, not the "—" item: three consultation services give 3 although the
    // dropdown lists four items.
    consultChoices_ = static_cast<int>(consultations.size());
    column->addWidget(new MapDropdownField("خدمة الكشف التلقائية", consultItems, idVariant(form_.doctor.consultServiceId),
                                           [this](QVariant v) { form_.doctor.consultServiceId = idOf(v); }, false));

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(trq("جدول الدوام"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    heading->addWidget(title);
    heading->addStretch();
    auto* add = new QPushButton(kitIcon("plus"), trq("فترة"));
    connect(add, &QPushButton::clicked, this, [this] { addPeriod(); });
    heading->addWidget(add);
    column->addLayout(heading);
    // The period rows get a widget and layout of their own, so showPeriods can clear and rebuild
    // them without touching the other fields.
    auto* periodsHost = new QWidget;
    periods_ = new QVBoxLayout(periodsHost);
    periods_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(periodsHost);
    active_ = new LabeledCheckbox(form_.doctor.isActive, "فعّال", [this](bool on) {
        form_.doctor.isActive = on;
        active_->setValue(on);
    });
    column->addWidget(active_);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // Needs periods_, created above; from here on the rows are drawn again after each added or
    // removed period.
    showPeriods();
    // A leave is recorded against a doctor's id, which a new doctor does not have before the first
    // save, so the button is made only when an existing doctor is edited.
    if (!form_.isNew) {
        leave_ = new QPushButton(kitIcon("clock-check"), trq("إجازة"));
        connect(leave_, &QPushButton::clicked, this, [onLeave = std::move(onLeave)] {
            if (onLeave) onLeave();
        });
    }
    outer->addLayout(dialogButtons(this, [this] { accept(); }, leave_));
}

// Rebuilds every row from form_.doctor.schedule, because the handlers hold the row's index and not
// the period itself. With periods 0, 1 and 2, removing 1 moves the last one to index 1; a row left
// over from before would still write to index 2. Only what the handlers have stored in the
// schedule survives the rebuild.
void DoctorEditDialog::showPeriods() {
    clearLayout(periods_);
    for (std::size_t i = 0; i < form_.doctor.schedule.size(); ++i) {
        const DoctorScheduleSlot& slot = form_.doctor.schedule[i];
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        std::vector<std::pair<QVariant, std::string>> days;
        for (const auto& w : weekdayLabels()) days.emplace_back(QVariant(w.weekday), std::string(w.label));
        // The index is tested again when the handler runs, since the schedule may have become
        // shorter since the row was made. A choice without a value stores weekday 6.
        line->addWidget(new MapDropdownField("", days, QVariant(slot.weekday), [this, i](QVariant v) {
            if (i < form_.doctor.schedule.size()) form_.doctor.schedule[i].weekday = v.isValid() ? v.toInt() : 6;
        }));
        line->addWidget(new TimeTextField("من", setupQ(slot.startTime), [this, i](QString t) {
            if (i < form_.doctor.schedule.size()) form_.doctor.schedule[i].startTime = t.toStdString();
        }));
        line->addWidget(new TimeTextField("إلى", setupQ(slot.endTime), [this, i](QString t) {
            if (i < form_.doctor.schedule.size()) form_.doctor.schedule[i].endTime = t.toStdString();
        }));
        auto* remove = new QToolButton;
        remove->setIcon(kitIcon("trash"));
        remove->setToolTip(trq("حذف"));
        // Removing a period clears the rows, including the button that is still sending this
        // signal. The zero timer lets the click finish first, and having the dialog as its context
        // cancels the removal if the dialog has gone by then.
        connect(remove, &QToolButton::clicked, this, [this, i] { QTimer::singleShot(0, this, [this, i] { removePeriod(i); }); });
        line->addWidget(remove);
        periods_->addWidget(row);
    }
}

// The new period goes to the end, so the indexes held by the existing rows stay right; the rebuild
// is what gives it a row.
void DoctorEditDialog::addPeriod() {
    form_.doctor.schedule.push_back(newSchedulePeriod());
    showPeriods();
}

// The removal arrives through a timer, so an index that no longer exists is ignored. Erasing
// shifts the later periods down by one, and the rows must be rebuilt at once to match.
void DoctorEditDialog::removePeriod(std::size_t index) {
    if (index >= form_.doctor.schedule.size()) return;
    form_.doctor.schedule.erase(form_.doctor.schedule.begin() + static_cast<std::ptrdiff_t>(index));
    showPeriods();
}

// The schedule, clinic, user, consultation service and active flag are already in form_ through
// their handlers; only the texts are read here. Commission and slot length are returned as typed
// text, not as numbers.
DoctorForm DoctorEditDialog::form() const {
    DoctorForm f = form_;
    f.name = fieldText(fields_, "الاسم *").toStdString();
    f.englishName = fieldText(fields_, "الاسم بالإنجليزية").toStdString();
    f.specialty = fieldText(fields_, "التخصص").toStdString();
    f.licenseNo = fieldText(fields_, "الرقم المهني (هيئة التخصصات)").toStdString();
    f.commission = fieldText(fields_, "نسبة الطبيب %").toStdString();
    f.slotMinutes = fieldText(fields_, "مدة الموعد بالدقائق").toStdString();
    return f;
}

FormTextField* DoctorEditDialog::field(const std::string& label) const { return findField(fields_, label); }

// ----- ClinicEditDialog

ClinicEditDialog::ClinicEditDialog(ClinicForm form, QWidget* parent) : QDialog(parent), form_(std::move(form)) {
    setWindowTitle(trq(form_.isNew ? "عيادة جديدة" : "تعديل العيادة"));
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    addField(column, fields_, "الرمز", form_.code);
    addField(column, fields_, "الاسم *", form_.name);
    addField(column, fields_, "الاسم بالإنجليزية", form_.englishName);
    // A clinic without a specialty passes no initial value at all, unlike the cost centre below,
    // whose missing value is an empty QVariant that matches the "—" item.
    column->addWidget(new MapDropdownField("التخصص", setupOptions(clinicSpecialtyLabels()),
                                           form_.clinic.specialty ? std::optional<QVariant>(QVariant(setupQ(*form_.clinic.specialty)))
                                                                  : std::nullopt,
                                           [this](QVariant v) {
                                               form_.clinic.specialty = v.isValid() ? std::optional<std::string>(v.toString().toStdString())
                                                                                    : std::nullopt;
                                           }));
    active_ = new LabeledCheckbox(form_.clinic.isActive, "فعّالة", [this](bool on) {
        form_.clinic.isActive = on;
        active_->setValue(on);
    });
    column->addWidget(active_);
    // The hint asks for a cost centre; the choice is here, beside it.
    std::vector<std::pair<QVariant, std::string>> centres{{QVariant(), "—"}};
    // The centres come with the form, filled by openClinicDialog before the dialog is made. When
    // they could not be read, "—" is the only item, and the form keeps its centre id unless the
    // user makes a choice.
    for (const auto& [id, name] : form_.costCentres) centres.emplace_back(QVariant(qint64(id)), name);
    auto* centre = new MapDropdownField("مركز الكلفة", std::move(centres),
                                        form_.clinic.costCenterId ? std::optional<QVariant>(QVariant(qint64(*form_.clinic.costCenterId)))
                                                                  : std::optional<QVariant>(QVariant()),
                                        [this](QVariant v) {
                                            // Only a positive id counts as a centre: 12 is stored
                                            // as 12, while the empty value of "—" and an id of 0
                                            // both store none.
                                            form_.clinic.costCenterId = v.isValid() && v.toLongLong() > 0
                                                                            ? std::optional<std::int64_t>(v.toLongLong())
                                                                            : std::nullopt;
                                        },
                                        false);
    centre->setObjectName(QStringLiteral("clinicCostCentre"));
    column->addWidget(centre);
    column->addWidget(new HintNote("مركز الكلفة: اربط العيادة بمركز كلفة من دليل تسفار لترى دخلها وحدها في التقارير", Tone::info));
    column->addLayout(dialogButtons(this, [this] { accept(); }));
}

// Specialty, active flag and cost centre are already in form_; the three typed texts are laid over
// a copy of it.
ClinicForm ClinicEditDialog::form() const {
    ClinicForm f = form_;
    f.code = fieldText(fields_, "الرمز").toStdString();
    f.name = fieldText(fields_, "الاسم *").toStdString();
    f.englishName = fieldText(fields_, "الاسم بالإنجليزية").toStdString();
    return f;
}

FormTextField* ClinicEditDialog::field(const std::string& label) const { return findField(fields_, label); }

// ----- DoctorLeaveDialog

DoctorLeaveDialog::DoctorLeaveDialog(const std::string& today, std::function<void(std::string, std::string)> onSave,
                                     QWidget* parent)
    : QDialog(parent), from_(today), to_(today), onSave_(std::move(onSave)) {
    setWindowTitle(trq("إجازة الطبيب"));
    auto* column = new QVBoxLayout(this);
    // Both dates start as the day passed in, so saving without touching them records a leave of
    // that one day. Each button writes its choice straight into the member that save() reads.
    column->addWidget(new DatePickButton("من", setupQ(from_), [this](QString d) { from_ = d.toStdString(); }));
    column->addWidget(new DatePickButton("إلى", setupQ(to_), [this](QString d) { to_ = d.toStdString(); }));
    // The row has no cancel button. Save calls save(), not accept(), so it does not close the
    // dialog itself.
    column->addLayout(dialogButtons(this, [this] { save(); }, nullptr, false));
}

void DoctorLeaveDialog::setDates(const std::string& from, const std::string& to) {
    from_ = from;
    to_ = to;
}

// Passes on the dates as they stand, without comparing them; the storing and the message to the
// user belong to the callback. An empty callback makes this do nothing.
void DoctorLeaveDialog::save() {
    if (onSave_) onSave_(from_, to_);
}

// ----- PortalSettingsDialog

PortalSettingsDialog::PortalSettingsDialog(PortalSettingsValues values, QWidget* parent)
    : QDialog(parent), values_(std::move(values)) {
    setWindowTitle(trq("بوابة المرضى (الحجز عبر الإنترنت)"));
    setFixedWidth(520);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The warning does not block anything: the settings can still be filled in and saved on a
    // device that works on a local database.
    if (!values_.serverMode)
        column->addWidget(new HintNote("البوابة تعمل حين تكون قاعدة المنشأة على خادم البيانات (نمط الخادم أو الفروع). هذا الجهاز "
                                       "يعمل على قاعدة محلية، فلن يصل إليها المرضى.",
                                       Tone::warning));
    enabled_ = new LabeledCheckbox(values_.enabled, "تفعيل البوابة", [this](bool on) { setEnabled(on); });
    column->addWidget(enabled_);
    auto* tokenRow = new QHBoxLayout;
    tokenLine_ = new QLabel;
    tokenRow->addWidget(tokenLine_, 1);
    auto* renew = new QPushButton(kitIcon("refresh"), trq("رمز جديد"));
    connect(renew, &QPushButton::clicked, this, [this] { renewToken(); });
    tokenRow->addWidget(renew);
    column->addLayout(tokenRow);
    column->addWidget(new HelpCaption("الرمز الجديد يُبطل الروابط القديمة كلها."));
    // Connected after addField has set the initial text, so filling the field does not call
    // refresh() before the link widgets below exist. Only the two addresses are watched; the
    // notice and the number of days are read on save.
    const auto onEdit = [this](FormTextField* f) {
        if (f->lineEdit()) connect(f->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    };
    onEdit(addField(column, fields_, "عنوان صفحة البوابة (حيث رُفع ملف portal/index.html)", values_.pageUrl));
    onEdit(addField(column, fields_, "عنوان خادم البيانات (…/data/api)", values_.apiUrl));
    addField(column, fields_, "تنبيه يظهر للمرضى (اختياري)", values_.notice, false, 2);
    addField(column, fields_, "أقصى عدد أيام للحجز المسبق", values_.days, true);
    linkRow_ = new QWidget;
    auto* linkLine = new QHBoxLayout(linkRow_);
    linkLine->setContentsMargins(0, 0, 0, 0);
    link_ = new QLabel;
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An address reads from left to right even when the interface runs the other way, so its
    // direction is fixed.
    link_->setLayoutDirection(Qt::LeftToRight);
    link_->setWordWrap(true);
    QFont lf = link_->font();
    lf.setPointSize(12);
    link_->setFont(lf);
    // Caps the label at two text lines plus 4 pixels, so a long link cannot push the rest of the
    // form down.
    link_->setMaximumHeight(QFontMetrics(lf).lineSpacing() * 2 + 4);
    linkLine->addWidget(link_, 1);
    auto* copy = new QToolButton;
    copy->setIcon(kitIcon("clipboard-check"));
    copy->setToolTip(trq("نسخ الرابط"));
    connect(copy, &QToolButton::clicked, this, [this] { copyLink(); });
    linkLine->addWidget(copy);
    column->addWidget(linkRow_);
    column->addWidget(new HelpCaption("طلبات الحجز لا تصير مواعيد حتى يؤكّدها الاستقبال من «طلبات البوابة»."));
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addLayout(dialogButtons(this, [this] { accept(); }));
    // The first drawing of the token line and the link; it has to follow the creation of the
    // widgets and fields it reads.
    refresh();
}

// Lays the typed texts over a copy of values_, which holds the enabled flag and the token.
// refresh() and copyLink() use it too, so the link follows what is typed and not what was last
// saved.
PortalSettingsValues PortalSettingsDialog::values() const {
    PortalSettingsValues v = values_;
    v.pageUrl = fieldText(fields_, "عنوان صفحة البوابة (حيث رُفع ملف portal/index.html)").toStdString();
    v.apiUrl = fieldText(fields_, "عنوان خادم البيانات (…/data/api)").toStdString();
    v.notice = fieldText(fields_, "تنبيه يظهر للمرضى (اختياري)").toStdString();
    v.days = fieldText(fields_, "أقصى عدد أيام للحجز المسبق").toStdString();
    return v;
}

// The whole record goes to setPortalEnabled, not just the flag, so the token line and the link are
// drawn again afterwards.
void PortalSettingsDialog::setEnabled(bool on) {
    setPortalEnabled(values_, on);
    enabled_->setValue(on);
    refresh();
}

// Replaces the token in the dialog's copy only. Old links keep working until the settings are
// saved, and cancelling the dialog keeps the stored token.
void PortalSettingsDialog::renewToken() {
    values_.token = newPortalToken();
    refresh();
}

// Brings the token line and the link row into step with the current values; everything that
// changes the token, the enabled flag or an address must end here. With no link to show, the whole
// row is hidden, copy button included.
void PortalSettingsDialog::refresh() {
    // The line names the token by its first six characters only.
    tokenLine_->setText(values_.token.empty() ? trq("لا رمز بعد")
                                              : trq("الرمز مضبوط (") + setupQ(std::string(portalTokenLine(values_.token)).substr(
                                                                           std::string("الرمز مضبوط (").size())));
    const auto link = portalLinkFor(values());
    linkRow_->setVisible(link.has_value());
    link_->setText(link ? setupQ(*link) : QString());
}

// Works out the link anew from the current values instead of reading the label; without a link the
// clipboard is left as it was.
void PortalSettingsDialog::copyLink() {
    const auto link = portalLinkFor(values());
    if (!link) return;
    QApplication::clipboard()->setText(setupQ(*link));
    // Inside a QObject class the plain name tr means QObject::tr, so the namespace is needed to
    // reach the program's own translation.
    showToast(this, tesvar::tr("نُسخ الرابط"));
}

FormTextField* PortalSettingsDialog::field(const std::string& label) const { return findField(fields_, label); }

// ----- ClinicSetupScreen

ClinicSetupScreen::ClinicSetupScreen(HealthContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    currentProfile = [] { return deviceProfileStore().loadCurrentConnection(); };
    // The open methods reach the dialogs through these function members, so the way a form is
    // edited can be replaced without changing how it is prepared and saved. No value means the
    // dialog was cancelled, and nothing is saved.
    editService = [this](ServiceForm form) -> std::optional<ServiceForm> {
        ServiceEditDialog dialog(std::move(form), this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.form();
    };
    editClinic = [this](ClinicForm form) -> std::optional<ClinicForm> {
        ClinicEditDialog dialog(std::move(form), this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.form();
    };
    editPortal = [this](PortalSettingsValues values) -> std::optional<PortalSettingsValues> {
        PortalSettingsDialog dialog(std::move(values), this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.values();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without the right the page holds only the notice. state_ stays null and build() is never
    // run, so neither the lists nor the settings buttons exist.
    if (!context_.allowed(kClinicSetupRight)) {
        layout->addWidget(new EmptyStateView(missingPermissionText(kClinicSetupRight), "lock"));
        return;
    }
    state_ = std::make_unique<ClinicSetupState>(context_);
    // Set only after state_ exists, because the function reads the users, clinics and services
    // through it.
    editDoctor = [this](DoctorForm form) -> std::optional<DoctorForm> {
        Rows users;
        try {
            users = state_->repository().listUsersForDoctors();
        } catch (const std::exception& e) {
            // A failed read of the users is shown but does not stop the editing: the dialog opens
            // with "—" as the only user.
            showToast(this, e.what(), true);
        }
        // Taken before the form is moved into the dialog; a new doctor gives 0, and the dialog
        // then has no leave button to use it.
        const std::int64_t doctorId = form.doctor.id.value_or(0);
        // Declared before it is filled because the leave callback refers to this variable. The
        // callback runs only while exec() is running, when the pointer is set and still in scope.
        std::unique_ptr<DoctorEditDialog> dialog;
        dialog = std::make_unique<DoctorEditDialog>(std::move(form), state_->clinics(), users,
                                                    consultationServices(state_->services()),
                                                    [this, doctorId, &dialog] { openDoctorLeaveDialog(doctorId, dialog.get()); }, this);
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        return dialog->form();
    };
    // The tabs must exist before the reload, which reads the search field and later fills the
    // lists. Until the first answer arrives each tab shows the text for an empty list.
    build();
    reloadClinicSetup();
}

void ClinicSetupScreen::build() {
    // The constructor has installed a QVBoxLayout on the screen, which is what makes this cast
    // valid.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    vatChip_ = new QToolButton;
    vatChip_->setCheckable(true);
    vatChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    vatChip_->setIcon(kitIcon("shield"));
    vatChip_->setText(trq("إعفاء المواطن وزوجه من الضريبة"));
    vatChip_->setToolTip(trq("المواطن السعودي وزوجة المواطن وزوج المواطنة: حصتهم بلا ضريبة، وتُرسل للهيئة بسبب VATEX-SA-HEA وبالهوية "
                             "الوطنية. لا يشمل الصيدلية ولا نقطة البيع"));
    vatChip_->setChecked(isCitizenVatExemptOn(*context_.settings));
    // Listens to clicked, which setChecked does not send, so toggleCitizenVatExempt can put the
    // chip back without starting another save.
    connect(vatChip_, &QToolButton::clicked, this, [this](bool on) { toggleCitizenVatExempt(on); });
    auto* sms = new QPushButton(kitIcon("send"), trq("الرسائل النصية"));
    connect(sms, &QPushButton::clicked, this, [this] { openSmsSettingsDialog(); });
    auto* portal = new QPushButton(kitIcon("world"), trq("بوابة المرضى"));
    connect(portal, &QPushButton::clicked, this, [this] { openPortalSettingsDialog(); });
    layout->addWidget(new PageHeaderBar("إعداد العيادات", {vatChip_, sms, portal}, kSetupAccent));

    tabs_ = new QTabWidget;
    // Makes one tab and hands its row layout back through the reference, so fillTab can refill
    // that list alone later. The add button and the optional widget above sit outside the scroll
    // area and stay in view in a long list.
    const auto makeTab = [this](const std::string& title, QVBoxLayout*& rows, std::function<void()> onAdd, QWidget* above) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        if (above) pageLayout->addWidget(above);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget;
        rows = new QVBoxLayout(list);
        scroll->setWidget(list);
        pageLayout->addWidget(scroll, 1);
        auto* add = new QToolButton(page);
        add->setIcon(kitIcon("plus"));
        add->setToolTip(trq("إضافة"));
        add->setObjectName(QStringLiteral("addButton"));
        connect(add, &QToolButton::clicked, this, std::move(onAdd));
        auto* addRow = new QHBoxLayout;
        addRow->addStretch();
        addRow->addWidget(add);
        addRow->setContentsMargins(16, 0, 16, 16);
        pageLayout->addLayout(addRow);
        tabs_->addTab(page, trq(title));
    };
    makeTab("العيادات", clinicRows_, [this] { openClinicDialog(std::nullopt); }, nullptr);
    makeTab("الأطباء", doctorRows_, [this] { openDoctorDialog(std::nullopt); }, nullptr);
    search_ = new AppTextField({.hint = "بحث في الخدمات", .suffix = nullptr});
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    // Each change of the text restarts the 300 ms, so a reload starts only after a pause: three
    // letters typed 100 ms apart cause one reload, 300 ms after the last.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(300);
    connect(debounce_, &QTimer::timeout, this, [this] { reloadClinicSetup(); });
    connect(search_, &QLineEdit::textChanged, this, [this] { debounce_->start(); });
    makeTab("دليل الخدمات", serviceRows_, [this] { openServiceDialog(std::nullopt); }, search_);
    layout->addWidget(tabs_, 1);
    showLists();
}

// Calls row once for each index from 0 to count - 1, before it returns, so the callback may refer
// to the caller's locals. The old content is cleared first, and a count of 0 leaves just the
// centred message.
void ClinicSetupScreen::fillTab(QVBoxLayout* host, int count, const std::function<QWidget*(int)>& row) {
    clearLayout(host);
    if (count == 0) {
        auto* empty = new QLabel(trq("لا شيء بعد"));
        empty->setAlignment(Qt::AlignCenter);
        setTextTone(empty, Tone::muted);
        host->addWidget(empty, 1);
        return;
    }
    for (int i = 0; i < count; ++i) {
        host->addWidget(row(i));
        // Dividers stand between rows only: three rows get two, and the last is followed by the
        // spacing.
        if (i + 1 < count) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            setTextTone(divider, Tone::muted);
            host->addWidget(divider);
        }
    }
    host->addSpacing(80);
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // tab.
    host->addStretch();
}

// Redraws the three tabs from the state's present lists without reading the database; it runs once
// while the screen is built and again after each accepted reload.
void ClinicSetupScreen::showLists() {
    if (!state_) return;
    const SetupTranslator uiWords = [](std::string_view arabic) { return tesvar::tr(arabic); };
    const auto& clinics = state_->clinics();
    fillTab(clinicRows_, static_cast<int>(clinics.size()), [this, &clinics, &uiWords](int i) {
        // The click handler needs its own copy of the record: it runs long after this loop, when a
        // reload may have replaced the list that the reference points into. The same holds for
        // doctors and services below.
        const ClinicDepartment c = clinics[static_cast<std::size_t>(i)];
        return setupRow(clinicRowTitle(c), clinicRowSubtitle(c, uiWords), c.isActive, "موقوفة", [this, c] { openClinicDialog(c); });
    });
    const auto& doctors = state_->doctors();
    fillTab(doctorRows_, static_cast<int>(doctors.size()), [this, &doctors, &clinics, &uiWords](int i) {
        const Doctor d = doctors[static_cast<std::size_t>(i)];
        return setupRow(d.name, doctorRowSubtitle(d, clinics, uiWords), d.isActive, "موقوف", [this, d] { openDoctorDialog(d); });
    });
    const auto& services = state_->services();
    fillTab(serviceRows_, static_cast<int>(services.size()), [this, &services, &uiWords](int i) {
        const ServiceCatalogEntry s = services[static_cast<std::size_t>(i)];
        return setupRow(serviceRowTitle(s), serviceRowSubtitle(s, uiWords), s.isActive, "موقوفة", [this, s] { openServiceDialog(s); });
    });
}

// Starts a background read of all three lists for the current search text. The ticket from
// beginReload ties the answer to this request, so a slow answer for an earlier text cannot cover
// the one for a later text.
void ClinicSetupScreen::reloadClinicSetup() {
    if (!state_) return;
    const std::string text = search_ ? search_->text().toStdString() : std::string();
    const int ticket = state_->beginReload(text);
    ++running_;
    // Carries copies of the context and the text and not the screen, since it runs in the
    // background while the user goes on working.
    std::function<ClinicSetupLists()> work = [context = context_, text] { return loadClinicSetupLists(context, text); };
    runInBackground<ClinicSetupLists>(this, std::move(work), [this, ticket](ActionOutcome<ClinicSetupLists> outcome) {
        // Lowered before the outcome is looked at, so a failed or overtaken reload is counted as
        // finished too. On a failure the rows already shown stay.
        --running_;
        if (outcome.failure) showToast(this, outcome.failure->text, true);
        // The answer of a reload that a newer one overtook is dropped.
        if (outcome.value && state_->applyReload(ticket, std::move(*outcome.value))) showLists();
    });
}

void ClinicSetupScreen::openServiceDialog(std::optional<ServiceCatalogEntry> entry) {
    if (!state_ || !editService) return;
    std::set<std::int64_t> excluded;
    try {
        // The form is built from this set, so a failed read stops here: a form opened without it
        // could show, and then save, the wrong instalment choice.
        excluded = state_->repository().bnplExcludedServiceIds();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    const auto form = editService(serviceFormFor(entry, excluded));
    if (!form) return;
    ++running_;
    // The job saves through a state of its own made from a copy of the context, so it does not
    // touch the lists this screen is showing. The callback reloads them without using the returned
    // id.
    runWithFeedback(this, [context = context_, form = *form] { return ClinicSetupState(context).saveClinicService(form); }, "حُفظت الخدمة", [this](std::optional<std::int64_t>) {
        --running_;
        reloadClinicSetup();
    });
}

// The form is prepared with the clinics loaded last. Saving follows the same course as for a
// service, and cancelling leaves without a job or a reload.
void ClinicSetupScreen::openDoctorDialog(std::optional<Doctor> doctor) {
    if (!state_ || !editDoctor) return;
    const auto form = editDoctor(doctorFormFor(doctor, state_->clinics()));
    if (!form) return;
    ++running_;
    runWithFeedback(this, [context = context_, form = *form] { return ClinicSetupState(context).saveDoctor(form); }, "حُفظ الطبيب", [this](std::optional<std::int64_t>) {
        --running_;
        reloadClinicSetup();
    });
}

// The cost centres are read on each opening, and the dialog gets them as part of the form. Failing
// to read them does not stop the editing, unlike the excluded services in openServiceDialog.
void ClinicSetupScreen::openClinicDialog(std::optional<ClinicDepartment> clinic) {
    if (!state_ || !editClinic) return;
    ClinicForm asked = clinicFormFor(clinic);
    try {
        asked.costCentres = state_->repository().listCostCentres();
    } catch (const std::exception&) {
        // Without the list the clinic keeps the centre it has.
    }
    const auto form = editClinic(std::move(asked));
    if (!form) return;
    ++running_;
    runWithFeedback(this, [context = context_, form = *form] { return ClinicSetupState(context).saveClinic(form); }, "حُفظت العيادة", [this](std::optional<std::int64_t>) {
        --running_;
        reloadClinicSetup();
    });
}

// The leave is stored by its own job as soon as its save is pressed, apart from the doctor's form,
// so cancelling the doctor's dialog afterwards does not undo it. Messages appear over that dialog
// when one is given; it must stay alive until this modal dialog closes, as it does when its own
// button opened it.
void ClinicSetupScreen::openDoctorLeaveDialog(std::int64_t doctorId, QWidget* over) {
    DoctorLeaveDialog dialog(context_.today(), [this, doctorId, over](std::string from, std::string to) {
        runWithFeedback(over ? over : this, [context = context_, doctorId, from, to] {
            ClinicSetupState(context).addDoctorLeave(doctorId, from, to);
        }, "سُجّلت الإجازة");
    }, over ? over : this);
    dialog.exec();
}

// The click has already flipped the chip when this runs. A missing store is raised inside the job,
// so it is reported like any other failure. The callback then sets the chip from the stored
// setting, or, with no store to ask, flips it back after a failure: off, clicked on, refused, off
// again.
void ClinicSetupScreen::toggleCitizenVatExempt(bool on) {
    SettingsStore* store = store_;
    runWithFeedback(this, [store, context = context_, on] {
        if (!store) throw DbException(kNoDatabaseMessage);
        setCitizenVatExempt(*store, context, on);
    }, {}, [this](bool ok) {
        // The chip shows what is stored: a refused change puts it back.
        if (store_) vatChip_->setChecked(isCitizenVatExemptOn(*store_->snapshot()));
        else if (!ok) vatChip_->setChecked(!vatChip_->isChecked());
    });
}

void ClinicSetupScreen::openSmsSettingsDialog() {
    if (!store_) {
        showToast(this, kNoDatabaseMessage, true);
        return;
    }
    SmsSender sender{.gateway = context_.gateway, .transport = smsTransport_, .providerKey = {}};
    // The namespace picks the free function; the plain name would call this method again. The
    // permission check goes along as a callback, so the dialog can run it without knowing which
    // right is meant.
    tesvar::openSmsSettingsDialog(this, *store_, std::move(sender), context_.userId,
                                  [context = context_] { context.requirePermission(kClinicSetupRight); });
}

// Portal settings need an open store, as they are read from its snapshot and written back to it.
// The profile is optional: with no currentProfile function the values are built without one.
void ClinicSetupScreen::openPortalSettingsDialog() {
    if (!store_ || !editPortal) {
        showToast(this, kNoDatabaseMessage, true);
        return;
    }
    std::optional<DatabaseProfile> profile;
    if (currentProfile) profile = currentProfile();
    const auto values = editPortal(portalSettingsFrom(*store_->snapshot(), profile));
    if (!values) return;
    SettingsStore* store = store_;
    // The job keeps copies of the context and the values but only a pointer to the store, which
    // must therefore outlive the job. No list depends on these settings, so no reload follows.
    runWithFeedback(this, [store, context = context_, values = *values] { savePortalSettings(*store, context, values); },
                    "حُفظ إعداد البوابة");
}

}  // namespace tesvar
