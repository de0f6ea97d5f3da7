/*
 * Shows one employee's record in a dialog with four tabs and writes it back on demand. The
 * constructor puts up a progress bar and starts the read; when data arrives it goes into the state
 * object, and the form is built from that state. Text and date fields write each change straight
 * into the state, while code choices, pickers and checkboxes write to it and then rebuild the
 * form, so rows that depend on them appear or vanish. Saving sends a copy of the record to the
 * write and closes the dialog once an id comes back.
 */
#include "hr/screens/employee_card_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Shared by the rows on the four pages so that their labels take the same width and the fields
// line up.
constexpr int kLabelWidth = 140;

// The two ends of a page under construction: rows receives the form rows, scroll is the outer
// widget handed to the tab. Both belong to the same widget tree, so neither is freed separately.
struct Page {
    QScrollArea* scroll;
    QVBoxLayout* rows;
};

// Makes an empty scrolling page. The content widget has no parent until setWidget gives it to the
// scroll area, and the scroll area has none until addTab takes it.
Page newPage() {
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(8);
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the viewport; without it the rows would stay at their
    // own preferred size when the dialog is widened.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return {scroll, rows};
}

// Call this last: the stretch takes up the spare height below the rows, so a short page keeps them
// at the top instead of spreading them out. A row added afterwards would land under that gap.
QWidget* finish(Page page) {
    page.rows->addStretch(1);
    return page.scroll;
}

}  // namespace

// The state exists before load() because load() takes the employee id from it. No form is built
// here; until the read returns, the layout holds just the progress bar.
EmployeeCardEditor::EmployeeCardEditor(HrContext context, std::optional<std::int64_t> employeeId, QColor accent, QWidget* parent)
    : QDialog(parent), context_(context), state_(std::make_unique<EmployeeCardState>(context, employeeId)), accent_(accent) {
    setObjectName(QStringLiteral("employee-card"));
    setModal(true);
    layout_ = new QVBoxLayout(this);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("employee-card-progress"));
    // An empty range makes Qt draw a moving busy bar without a percentage, as the length of the
    // read is unknown.
    bar->setRange(0, 0);
    layout_->addWidget(bar);
    // The card's own size from the start: the form arrives into a window already shown, which a later resize
    // does not always reach.
    resize(620, 520);
    setMinimumSize(560, 420);
    load();
}

// The read works on copies of the context and the id rather than on the dialog, and hands its
// result to the second callback. That callback applies the data first and rebuilds second, since
// rebuild() does nothing while the state is not loaded.
void EmployeeCardEditor::load() {
    const HrContext context = context_;
    const std::optional<std::int64_t> id = state_->employeeId();
    // A failed read leaves the progress box up with its toast; Escape closes it.
    runWithSnack(this, [context, id]() { return EmployeeCardState::fetch(context, id); }, {},
                 std::function<void(std::optional<EmployeeCardData>)>([this](std::optional<EmployeeCardData> data) {
                     if (!data) return;
                     state_->apply(std::move(*data));
                     rebuild();
                 }));
}

// Throws away the current widgets and builds the form again from the state. Typed text survives
// because the fields have already written it there; anything held only in a widget would be lost.
void EmployeeCardEditor::rebuild() {
    if (!state_->loaded()) return;
    // Read before the layout is cleared, since tabs_ is replaced below. A user who picks a value
    // on the third tab has index 2 here and returns to it; the first build has no tabs and starts
    // at 0.
    const int current = tabs_ ? tabs_->currentIndex() : 0;
    // Removes the progress bar on the first build, and the old tabs and button bar on later ones.
    clearLayout(layout_);
    setWindowTitle(trq(state_->title()));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("employee-card-tabs"));
    tabs_->tabBar()->setStyleSheet(accentTabBarStyle(accent_, 34, false));
    tabs_->addTab(basicPage(), trq("الأساسية"));
    tabs_->addTab(identityPage(), trq("الهوية"));
    tabs_->addTab(workPage(), trq("العمل"));
    tabs_->addTab(payPage(), trq("الصرف والجهات"));
    tabs_->setCurrentIndex(current);
    layout_->addWidget(tabs_, 1);
    auto* buttonBar = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(0, 0, 0, 0);
    cancel_ = new QPushButton(trq("إلغاء الأمر"), buttonBar);
    cancel_->setFlat(true);
    save_ = new QPushButton(trq("حفظ"), buttonBar);
    save_->setObjectName(QStringLiteral("employee-card-save"));
    save_->setStyleSheet(filledButtonStyle(accent_));
    // The button is new on each rebuild, so its enabled state is taken from the state object;
    // otherwise a choice made during a save would bring back a clickable button.
    save_->setEnabled(!state_->busy());
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout_->addWidget(buttonBar);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    resize(620, 520);
}

// Starts a save unless beginSave() refuses, in which case nothing happens. The button stays
// disabled until the result callback runs, which ends the save on success and failure alike.
void EmployeeCardEditor::save() {
    if (!state_->beginSave()) return;
    save_->setEnabled(false);
    const HrContext context = context_;
    // A copy taken now, so typing while the write runs changes the state and not the record being
    // written. The lambda is mutable so that save() can work on its own copy; changes made there
    // do not come back to the form.
    Employee employee = state_->employee();
    runWithSnack(this,
                 [context, employee]() mutable { return EmployeeCardState::save(context, employee); },
                 {}, std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t> id) {
                     state_->finishSave();
                     if (save_) save_->setEnabled(true);
                     if (!id) return;  // the message is shown; everything typed stays
                     // Must be set before accept(): closing emits finished, and the handler in
                     // openEmployeeCardEditor reads savedId() to decide whether to report a save.
                     savedId_ = id;
                     accept();
                 }));
}

namespace {

// A text row on a column of the state; `onTyped` follows every change.
QWidget* textRow(EmployeeCardState& state, const std::string& label, const std::string& column, const std::string& help = {},
                 std::function<void()> onTyped = {}, bool numeric = false) {
    // The callback keeps a reference to the state, so the state has to outlive the field. The
    // column is written before onTyped runs, so a help line computed there sees the new text.
    auto* field = new AppTextField({.numeric = numeric, .onChanged = [&state, column, onTyped](const QString& t) {
                                        state.setText(column, t.toStdString());
                                        if (onTyped) onTyped();
                                    }});
    field->setObjectName(qs("field-" + column));
    field->setText(qs(state.text(column)));
    return new LabeledField(label, field, kLabelWidth, help);
}

// The object name goes on the inner text field, not on the wrapper, so looking up
// "field-birth_date" finds the part that is typed into.
QWidget* dateRow(EmployeeCardState& state, const std::string& label, const std::string& column) {
    auto* field = new DateTextField(qs(state.text(column)), [&state, column](const QString& t) { state.setText(column, t.toStdString()); });
    field->field()->setObjectName(qs("field-" + column));
    return new LabeledField(label, field, kLabelWidth);
}

// A cleared choice reaches onChosen as an empty string, so each caller decides what that means: a
// required code falls back to its default, an optional one becomes none.
QWidget* codeRow(const std::string& label, const CodeTable& table, const std::string& value,
                 std::function<void(std::string)> onChosen) {
    auto* dropdown = new DropdownField(dropdownItemsFromPairs(table), QVariant(qs(value)),
                                       [onChosen = std::move(onChosen)](std::optional<QVariant> v) {
                                           onChosen(v ? v->toString().toStdString() : std::string());
                                       });
    return new LabeledField(label, dropdown, kLabelWidth);
}

// A text row whose help line follows the typing (the ID number and the IBAN).
QWidget* checkedRow(EmployeeCardState& state, const std::string& label, const std::string& column,
                    std::function<std::optional<std::string>()> help) {
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel;
    note->setObjectName(qs("help-" + column));
    setTextTone(note, Tone::muted);
    // Asks for the help text afresh on each change. No text hides the label altogether, so it
    // leaves no empty line under the field.
    const auto refresh = [note, help] {
        const auto text = help();
        note->setText(text ? trq(*text) : QString());
        note->setVisible(text.has_value());
    };
    col->addWidget(textRow(state, label, column, {}, refresh));
    col->addWidget(note);
    // Sets the line for the value already stored. It comes after the label has joined the holder's
    // layout, because showing a label without a parent would open it as a window of its own.
    refresh();
    return holder;
}

}  // namespace

QWidget* EmployeeCardEditor::basicPage() {
    EmployeeCardState& s = *state_;
    Page page = newPage();
    page.rows->addWidget(textRow(s, "الرمز", "code"));
    page.rows->addWidget(textRow(s, "الاسم", "name"));
    page.rows->addWidget(textRow(s, "الاسم بالإنجليزية", "name_en"));
    page.rows->addWidget(textRow(s, "الجنسية (رمز الدولة)", "nationality", "SA للسعودي، EG، IN، PK…"));
    page.rows->addWidget(codeRow("الجنس", genderChoices(), s.employee().gender, [this](std::string v) {
        // The gender is never stored empty: a cleared choice becomes "m". The marital status below
        // may be absent, so there an empty choice is stored as none.
        state_->working().gender = v.empty() ? "m" : v;
        rebuild();
    }));
    page.rows->addWidget(dateRow(s, "تاريخ الميلاد", "birth_date"));
    page.rows->addWidget(codeRow("الحالة الاجتماعية", maritalLabels(), s.employee().marital.value_or(""), [this](std::string v) {
        state_->working().marital = v.empty() ? std::nullopt : std::optional<std::string>(v);
        rebuild();
    }));
    page.rows->addWidget(new LabeledField("الديانة", new LabeledCheckbox(s.employee().is_muslim, "مسلم — لساعات رمضان وإجازة العدة", [this](bool on) {
                                              state_->working().is_muslim = on;
                                              rebuild();
                                          }),
                                          kLabelWidth));
    // Plain text columns with no help or dependent rows. The second string is both the state
    // column and the tail of the object name, so "mobile" gives "field-mobile".
    for (const auto& [label, column] : std::vector<std::pair<const char*, const char*>>{
             {"الجوال", "mobile"}, {"البريد", "email"}, {"العنوان", "address"}, {"جهة الطوارئ", "emergency_name"},
             {"هاتف الطوارئ", "emergency_phone"}})
        page.rows->addWidget(textRow(s, label, column));
    return finish(page);
}

QWidget* EmployeeCardEditor::identityPage() {
    EmployeeCardState& s = *state_;
    Page page = newPage();
    page.rows->addWidget(codeRow("نوع الهوية", idKindLabels(), s.employee().id_type, [this](std::string v) {
        state_->working().id_type = v.empty() ? "national" : v;
        rebuild();
    }));
    // Capturing s by reference reaches the state object owned by the dialog, not a local, so the
    // help can still be computed after this function has returned.
    page.rows->addWidget(checkedRow(s, "رقم الهوية", "id_number", [&s] { return s.idNumberHelp(); }));
    page.rows->addWidget(dateRow(s, "انتهاء الهوية", "id_expiry"));
    page.rows->addWidget(textRow(s, "رقم الجواز", "passport_no"));
    page.rows->addWidget(dateRow(s, "انتهاء الجواز", "passport_expiry"));
    page.rows->addWidget(textRow(s, "رقم الحدود", "border_no"));
    page.rows->addWidget(new HintNote("تجديد الإقامة أو الجواز يُدخل وثيقةً جديدة من تبويب «الوثائق» — فيتحدّث تاريخ انتهائها هنا.", Tone::info));
    return finish(page);
}

QWidget* EmployeeCardEditor::workPage() {
    EmployeeCardState& s = *state_;
    Page page = newPage();
    page.rows->addWidget(dateRow(s, "تاريخ المباشرة", "join_date"));
    // Three outcomes: the editable opening balance, a warning with the reason the state gives for
    // its absence, or no row when the state offers neither.
    if (s.showsOpeningLeave())
        page.rows->addWidget(textRow(s, "رصيد الإجازات الافتتاحي", "opening_leave",
                                     "أيام الإجازة السنوية المتبقية له اليوم — فارغ: ما يكتسبه من تاريخ المباشرة", {}, true));
    else if (const auto& missing = s.openingLeaveMissing()) {
        auto* note = new HintNote(*missing, Tone::warning);
        note->setObjectName(QStringLiteral("employee-opening-leave"));
        page.rows->addWidget(note);
    }
    // Builds a picker for an optional id. The setter runs before the rebuild, so the new form
    // already shows the choice, and passing none clears the field.
    const auto idRow = [this](const std::string& label, std::optional<std::int64_t> value, const IdNames& options,
                              std::function<void(std::optional<std::int64_t>)> set) {
        return idPickerField(
            label, value, options,
            [this, set](std::optional<std::int64_t> id) {
                set(id);
                rebuild();
            },
            true, {}, nullptr, kLabelWidth, true);
    };
    // Refers to the state's working record itself. The setters below keep this reference, so they
    // write to that record; a copy here would lose the choices.
    Employee& w = s.working();
    page.rows->addWidget(idRow("الفرع", w.branch_id, s.lookups().branches, [&w](auto id) { w.branch_id = id; }));
    page.rows->addWidget(idRow("الإدارة", w.department_id, s.lookups().departments, [&w](auto id) { w.department_id = id; }));
    page.rows->addWidget(idRow("الوظيفة", w.job_id, s.lookups().jobs, [&w](auto id) { w.job_id = id; }));
    page.rows->addWidget(idRow("الدرجة الوظيفية", w.grade_id, s.grades(), [&w](auto id) { w.grade_id = id; }));
    page.rows->addWidget(idRow("المدير المباشر", w.manager_id, s.managerChoices(), [&w](auto id) { w.manager_id = id; }));
    page.rows->addWidget(idRow("مركز الكلفة", w.cost_center_id, s.lookups().costCenters, [&w](auto id) { w.cost_center_id = id; }));
    page.rows->addWidget(textRow(s, "رقم البصمة", "device_pin", "رقمه في جهاز البصمة — فارغاً يُستعمل رمزه"));
    page.rows->addWidget(codeRow("الحالة", employeeStatusLabels(), w.status, [this](std::string v) {
        state_->working().status = v.empty() ? "active" : v;
        rebuild();
    }));
    // Asked again on each rebuild, which is why choosing a status above rebuilds the form. The
    // page just leaves these rows out and does not clear their columns.
    if (s.showsEndFields()) {
        page.rows->addWidget(dateRow(s, "تاريخ انتهاء الخدمة", "end_date"));
        page.rows->addWidget(codeRow("السبب", s.endReasonChoices(), s.text("end_reason"), [this](std::string v) {
            state_->setText("end_reason", v);
            rebuild();
        }));
    }
    page.rows->addWidget(textRow(s, "ملاحظات", "notes"));
    return finish(page);
}

QWidget* EmployeeCardEditor::payPage() {
    EmployeeCardState& s = *state_;
    Page page = newPage();
    Employee& w = s.working();
    page.rows->addWidget(codeRow("طريقة الصرف", payMethodLabels(), w.pay_method, [this](std::string v) {
        state_->working().pay_method = v.empty() ? "bank" : v;
        rebuild();
    }));
    page.rows->addWidget(checkedRow(s, "الآيبان", "iban", [&s] { return s.ibanHelp(); }));
    page.rows->addWidget(textRow(s, "رقم المشترك في التأمينات", "gosi_no"));
    page.rows->addWidget(dateRow(s, "أول تسجيل في التأمينات", "gosi_first_reg"));
    if (s.showsGosiWage()) page.rows->addWidget(textRow(s, "الأجر المسجّل في التأمينات", "gosi_wage", {}, {}, true));
    page.rows->addWidget(codeRow("شريحة التأمينات", gosiSchemeLabels(), w.gosi_scheme, [this](std::string v) {
        state_->working().gosi_scheme = v.empty() ? "auto" : v;
        rebuild();
    }));
    // The field must be a member of the working record, because the callback keeps a reference to
    // it after this function returns. None is shown as an empty code, and an empty code is stored
    // as none.
    const auto statusRow = [this](const std::string& label, const CodeTable& table, std::optional<std::string>& field) {
        return codeRow(label, table, field.value_or(""), [this, &field](std::string v) {
            field = v.empty() ? std::nullopt : std::optional<std::string>(v);
            rebuild();
        });
    };
    page.rows->addWidget(statusRow("حالة التأمينات", gosiStatusLabels(), w.gosi_status));
    page.rows->addWidget(statusRow("حالة العقد في قوى", qiwaStatusLabels(), w.qiwa_status));
    auto* flags = new QWidget;
    auto* flagRow = new QHBoxLayout(flags);
    flagRow->setContentsMargins(0, 0, 0, 0);
    const auto flag = [this, flagRow](const std::string& label, bool& value) {
        // The qualified name is needed: inside a member function a bare tr would find the one
        // inherited from QObject. The callback keeps a reference to the flag, which must therefore
        // live in the working record.
        flagRow->addWidget(new LabeledCheckbox(value, tesvar::tr("hr", label), [this, &value](bool on) {
            value = on;
            rebuild();
        }));
    };
    flag("التأمينات", w.in_gosi);
    flag("قوى", w.in_qiwa);
    flag("مدد", w.in_mudad);
    if (s.showsMuqeem()) flag("مقيم", w.in_muqeem);
    flagRow->addStretch(1);
    page.rows->addWidget(new LabeledField("مشمول في", flags, kLabelWidth));
    page.rows->addWidget(new HintNote(
        "تاريخ أول تسجيل في التأمينات — لا تاريخ المباشرة — يحدّد نسب الاشتراك: من سُجّل أول مرة بعد 3 يوليو 2024 على النظام الجديد.",
        Tone::info));
    return finish(page);
}

// Opens the dialog without blocking and returns at once, so onSaved is called later, when it
// closes. With a null context the dialog has no parent window. The returned pointer is valid only
// until closing, because the dialog then deletes itself.
EmployeeCardEditor* openEmployeeCardEditor(QWidget* context, const HrContext& hr, std::optional<std::int64_t> employeeId,
                                           QColor accent, std::function<void(std::int64_t)> onSaved) {
    auto* dialog = new EmployeeCardEditor(hr, employeeId, accent, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onSaved = std::move(onSaved)](int) {
        // The finished signal comes for cancelling as well as for saving, so the saved id tells
        // them apart. An empty onSaved is allowed and skipped.
        if (dialog->savedId() && onSaved) onSaved(*dialog->savedId());
    });
    dialog->open();
    return dialog;
}

}  // namespace tesvar
