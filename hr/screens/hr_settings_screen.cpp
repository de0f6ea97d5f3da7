/*
 * Builds the editor for departments, jobs and pay items on top of HrSettingsState. reload()
 * fetches a complete data set and hands the outcome to state_, and rebuild() then drops the
 * widgets and draws them again from it. A table row is mapped back to its record by position, so
 * the tables have to be redrawn whenever the data changes; each successful save or delete
 * therefore ends in reload(). The edit dialogs work on a shared draft copy of the record, so
 * typing does not touch the loaded data until a save has been read back.
 */
#include "hr/screens/hr_settings_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <set>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

constexpr int kSettingsLabelWidth = 120;

// A table of shown cells; the columns listed in `translated` pass through tr. With a delete action every row
// ends in its delete button.
QWidget* settingsCellTable(const std::vector<std::string>& headers, const std::vector<HrCellRow>& rows, const QColor& accent,
                   const std::set<std::size_t>& translated, std::function<void(int)> onTap,
                   std::function<void(int)> onDelete) {
    // The HR reading of a header (التأمينات is social insurance here); the table passes it on unchanged.
    std::vector<std::string> allHeaders;
    for (const std::string& h : headers) allHeaders.push_back(tesvar::tr("hr", h));
    // The button column gets an empty header, so that the header count stays equal to the cell
    // count of the rows, which gain one cell below.
    if (onDelete) allHeaders.push_back("");
    std::vector<std::vector<QWidget*>> views;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<QWidget*> row;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const HrCell& cell = rows[r][c];
            // The indexes in translated count from zero: with {5} the sixth cell of a row goes
            // through trq and the first five are shown as stored. They have to be adapted when the
            // column order of the headers changes.
            row.push_back(kitLabel(cell.bold ? LabelRole::boldRowText : LabelRole::rowText,
                                   translated.count(c) > 0 ? trq(cell.text) : qs(cell.text), hrCellColour(cell)));
        }
        if (onDelete) {
            // The position is captured by value because the button is clicked long after the loop
            // has ended. The callers use it to look the record up in their own list.
            const int index = static_cast<int>(r);
            row.push_back(compactIconButton(kitIcon("trash", QColor(0x9A, 0x3B, 0x2E)), "حذف", [onDelete, index] { onDelete(index); }));
        }
        views.push_back(std::move(row));
    }
    // The delete button's column stays narrow; the others share the width.
    std::vector<int> weights(allHeaders.size(), 10);
    // The last weight belongs to the button only because its header was appended last. Six data
    // columns give six tens and a 3, so the button's column weighs 3 out of 63.
    if (onDelete) weights.back() = 3;
    return new WeightedTable(allHeaders, std::move(views), accent, std::move(onTap), weights);
}

QWidget* settingsTextRow(const std::string& label, const std::string& value, std::function<void(const QString&)> onChanged,
                 bool numeric = false, bool enabled = true, const std::string& help = {}, bool focus = false) {
    auto* field = new AppTextField({.numeric = numeric, .enabled = enabled, .onChanged = std::move(onChanged), .autofocus = focus});
    field->setText(qs(value));
    return new LabeledField(label, field, kSettingsLabelWidth, help);
}

std::string settingsText(const QString& value) { return value.toStdString(); }


}  // namespace

HrSettingsScreen::HrSettingsScreen(HrContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("hr-settings-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Draws what the state holds before the fetch starts, so the screen has content while the
    // worker reads. The layout has to exist by now, since rebuild() clears and fills it.
    rebuild();
    reload();
}

void HrSettingsScreen::reload() {
    // The work gets its own copy of the context, so the worker touches neither this widget nor
    // state_.
    const HrContext context = state_.context();
    // The screen may be closed while the fetch runs. The QPointer is then null and the callback
    // returns before it reaches state_.
    QPointer<HrSettingsScreen> self(this);
    runWithSnack(this, [context] { return HrSettingsState::fetch(context); }, {},
                 std::function<void(std::optional<HrSettingsData>)>([self](std::optional<HrSettingsData> data) {
                     if (!self) return;
                     if (!data) {
                         // The toast has said why; the screen says it stays unloaded.
                         self->state_.fail("تعذّر تحميل الهيكل التنظيمي");
                     } else {
                         self->state_.apply(std::move(*data));
                     }
                     // Runs after both outcomes: it draws the tables from the new data, or gives a
                     // failure the chance to replace the skeleton with its message.
                     self->rebuild();
                 }));
}

void HrSettingsScreen::rebuild() {
    // The open tab is remembered before its widget goes. With the jobs tab open, index 1 is stored
    // here and set again below, so a save does not throw the user back to the first tab. While no
    // tab widget exists the old value is kept.
    if (tabs_) currentTab_ = tabs_->currentIndex();
    clearLayout(layout_);
    // The tab widget has just been cleared with the layout, so the pointer must not stay. tabs()
    // returns null from here until new tabs are built, which covers the loading and error views.
    tabs_ = nullptr;
    // The error is looked at only while the state still counts as loading. Returning here also
    // keeps the tab builders from reading data that has not arrived.
    if (state_.loading()) {
        if (state_.loadError()) layout_->addWidget(new EmptyStateView(*state_.loadError(), "refresh"));
        else layout_->addWidget(new PageSkeleton);
        return;
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("hr-settings-tabs"));
    tabs_->tabBar()->setStyleSheet(
        accentTabBarStyle(accent_, 36));
    tabs_->addTab(departmentsTab(), trq("الإدارات"));
    tabs_->addTab(jobsTab(), trq("الوظائف والملاك"));
    tabs_->addTab(payItemsTab(), trq("بنود الأجر"));
    // The stored index fits because the tabs are added in a fixed order: departments 0, jobs 1,
    // pay items 2. A change of that order changes what a remembered index means.
    tabs_->setCurrentIndex(currentTab_);
    layout_->addWidget(tabs_, 1);
}

// Frames one tab: the content goes into a scroll area inside a titled card. Users who may not edit
// get no add button, and onAdd is then dropped unused.
QWidget* HrSettingsScreen::panel(const std::string& title, const std::string& noun, std::function<void()> onAdd,
                                 QWidget* content) {
    std::vector<QWidget*> trailing;
    if (state_.canEdit()) {
        auto* add = new ActionBarButton(kitIcon("plus"), noun, std::move(onAdd), accent_);
        add->setIconSize(QSize(16, 16));
        trailing.push_back(add);
    }
    auto* scroll = new ScrollArea(content, true);
    scroll->setWidgetResizable(true);
    return new SectionCard(title, scroll, accent_, trailing);
}

// departmentRows() has to yield one row per department in the order of data().departments, because
// the row number reported by the table is used as an index into that list. at() throws if the two
// ever differ in length.
QWidget* HrSettingsScreen::departmentsTab() {
    const auto& departments = state_.data().departments;
    QWidget* content = nullptr;
    if (departments.empty()) {
        content = new EmptyStateView("لا إدارات بعد", "inbox");
        content->setMinimumHeight(200);
    } else {
        // Without the right to edit, both callbacks are null. settingsCellTable then leaves out
        // the delete column, and a tap has no editor to open.
        const bool edit = state_.canEdit();
        content = settingsCellTable(
            HrSettingsState::departmentHeaders(), state_.departmentRows(), accent_, {5},
            edit ? std::function<void(int)>([this](int row) { editDepartment(state_.data().departments.at(row)); }) : nullptr,
            edit ? std::function<void(int)>([this](int row) {
                // The department is copied before the question is asked, so the name shown and the
                // id deleted belong to the clicked row even if the list is replaced while the
                // dialog is open.
                const Department d = state_.data().departments.at(row);
                if (!confirmDialog(this, "حذف الإدارة «" + d.name + "»؟")) return;
                const HrContext context = state_.context();
                const std::int64_t id = d.id.value_or(0);
                runSettingsAction([context, id] { HrSettingsState::deleteDepartment(context, id); });
            })
                 : nullptr);
    }
    return panel("الإدارات", "إدارة", [this] { editDepartment(std::nullopt); }, content);
}

// Follows the same pattern as departmentsTab(), with the same need for equal order in jobRows()
// and data().jobs. The set of translated columns is empty, so the cells are shown as stored.
QWidget* HrSettingsScreen::jobsTab() {
    const auto& jobs = state_.data().jobs;
    QWidget* content = nullptr;
    if (jobs.empty()) {
        content = new EmptyStateView("لا وظائف بعد", "inbox");
        content->setMinimumHeight(200);
    } else {
        const bool edit = state_.canEdit();
        content = settingsCellTable(
            HrSettingsState::jobHeaders(), state_.jobRows(), accent_, {},
            edit ? std::function<void(int)>([this](int row) { editJob(state_.data().jobs.at(row)); }) : nullptr,
            edit ? std::function<void(int)>([this](int row) {
                const Job j = state_.data().jobs.at(row);
                if (!confirmDialog(this, "حذف الوظيفة «" + j.name + "»؟")) return;
                const HrContext context = state_.context();
                const std::int64_t id = j.id.value_or(0);
                runSettingsAction([context, id] { HrSettingsState::deleteJob(context, id); });
            })
                 : nullptr);
    }
    return panel("الوظائف والملاك", "وظيفة", [this] { editJob(std::nullopt); }, content);
}

QWidget* HrSettingsScreen::payItemsTab() {
    const bool english = uiLanguage() == "en";
    const bool edit = state_.canEdit();
    // The last argument is null, so pay items have no delete button; an item can be switched off
    // through its active flag instead. There is no separate view for an empty list, which shows as
    // a table without rows.
    QWidget* content = settingsCellTable(
        HrSettingsState::payItemHeaders(), state_.payItemRows(english), accent_, {2, 7, 8},
        edit ? std::function<void(int)>([this](int row) { editPayItem(state_.data().payItems.at(row)); }) : nullptr, nullptr);
    return panel("بنود الأجر", "بند", [this] { editPayItem(std::nullopt); }, content);
}

// The work runs off the UI thread, so callers capture a context and an id by value and leave this
// out of it. On failure the tables stay as drawn.
void HrSettingsScreen::runSettingsAction(std::function<void()> work) {
    QPointer<HrSettingsScreen> self(this);
    runWithSnack(this, std::move(work), {}, std::function<void(bool)>([self](bool ok) {
                     if (self && ok) self->reload();
                 }));
}

void HrSettingsScreen::editDepartment(std::optional<Department> department) {
    // The right is asked again because this method is public and can be called without going
    // through the buttons that hide it.
    if (!state_.canEdit()) return;
    const bool isNew = !department;
    // The field callbacks and the submit step share this one draft. It lives as long as one of
    // them needs it, and a record passed in by the caller is left unchanged.
    auto d = std::make_shared<Department>(department ? *department : state_.newDepartment());
    const IdNames parents = state_.parentChoices(d->id);
    // The choices are copied out of the state, so the pickers do not depend on lists that a reload
    // may replace while the dialog is open.
    const HrLookups lookups = state_.data().lookups;
    EditFormBody body = [d, parents, lookups](std::function<void()>) {
        std::vector<QWidget*> fields;
        fields.push_back(settingsTextRow("الرمز", d->code, [d](const QString& t) { d->code = settingsText(t); }));
        fields.push_back(settingsTextRow("الاسم", d->name, [d](const QString& t) { d->name = settingsText(t); }, false, true, {}, true));
        fields.push_back(settingsTextRow("الاسم بالإنجليزية", d->name_en.value_or(""), [d](const QString& t) { d->name_en = settingsText(t); }));
        fields.push_back(idPickerField("تتبع", d->parent_id, parents, [d](std::optional<std::int64_t> id) { d->parent_id = id; }));
        fields.push_back(idPickerField("المدير", d->manager_id, lookups.employees, [d](std::optional<std::int64_t> id) { d->manager_id = id; }));
        fields.push_back(idPickerField("مركز الكلفة", d->cost_center_id, lookups.costCenters,
                                       [d](std::optional<std::int64_t> id) { d->cost_center_id = id; }));
        fields.push_back(idPickerField("الفرع", d->branch_id, lookups.branches, [d](std::optional<std::int64_t> id) { d->branch_id = id; }));
        fields.push_back(new LabeledField("", new LabeledCheckbox(d->is_active, "فعّالة", [d](bool on) { d->is_active = on; }), kSettingsLabelWidth));
        return fields;
    };
    const HrContext context = state_.context();
    QPointer<HrSettingsScreen> self(this);
    // proposed is captured while the dialog is being set up, before anything is typed. If a new
    // draft opens with code 7 and the user enters 12, the save receives a copy with 12 and the
    // proposal 7. For an existing department an empty proposal is passed.
    showHrFormDialog<std::int64_t>(
        this, isNew ? "إدارة جديدة" : "إدارة", accent_, std::move(body),
        [d, context, proposed = isNew ? d->code : std::string()]() -> std::function<std::int64_t()> {
            // The draft is copied at submit and the worker gets that copy, so later typing cannot
            // change a running save. The inner lambda is mutable because its captured copy would
            // otherwise be const.
            Department copy = *d;
            return [copy, context, proposed]() mutable { return HrSettingsState::saveDepartment(context, copy, proposed); };
        },
        [self](std::optional<std::int64_t> id) {
            if (self && id) self->reload();
        },
        500);
}

void HrSettingsScreen::editJob(std::optional<Job> job) {
    if (!state_.canEdit()) return;
    const bool isNew = !job;
    auto j = std::make_shared<Job>(job ? *job : state_.newJob());
    // The headcount is edited as text beside the draft: 12 opens as "12", and 0 opens as an empty
    // field.
    auto headcount = std::make_shared<std::string>(j->headcount == 0 ? "" : std::to_string(j->headcount));
    const IdNames departments = state_.departmentChoices();
    EditFormBody body = [j, headcount, departments](std::function<void()>) {
        std::vector<QWidget*> fields;
        fields.push_back(settingsTextRow("الرمز", j->code, [j](const QString& t) { j->code = settingsText(t); }));
        fields.push_back(settingsTextRow("المسمى", j->name, [j](const QString& t) { j->name = settingsText(t); }, false, true, {}, true));
        fields.push_back(settingsTextRow("المسمى بالإنجليزية", j->name_en.value_or(""), [j](const QString& t) { j->name_en = settingsText(t); }));
        fields.push_back(settingsTextRow("المهنة في قوى", j->occupation.value_or(""), [j](const QString& t) { j->occupation = settingsText(t); }, false,
                                 true, "كما هي في رخصة العمل أو الإقامة — تُطابَق بها بيانات قوى"));
        fields.push_back(idPickerField("الإدارة", j->department_id, departments, [j](std::optional<std::int64_t> id) { j->department_id = id; }));
        fields.push_back(settingsTextRow("الملاك (العدد المعتمد)", *headcount, [headcount](const QString& t) { *headcount = settingsText(t); }, true));
        fields.push_back(new LabeledField("", new LabeledCheckbox(j->saudi_only, "مقصورة على السعوديين", [j](bool on) { j->saudi_only = on; }),
                                          kSettingsLabelWidth));
        fields.push_back(new LabeledField("", new LabeledCheckbox(j->is_active, "فعّالة", [j](bool on) { j->is_active = on; }), kSettingsLabelWidth));
        return fields;
    };
    const HrContext context = state_.context();
    QPointer<HrSettingsScreen> self(this);
    showHrFormDialog<std::int64_t>(
        this, isNew ? "وظيفة جديدة" : "وظيفة", accent_, std::move(body),
        [j, headcount, context, proposed = isNew ? j->code : std::string()]() -> std::function<std::int64_t()> {
            Job copy = *j;
            // The text becomes a number only here, on the copy being saved, so a half-typed value
            // stays in the field as typed. The headcount in the shared draft keeps the value it
            // opened with.
            copy.headcount = toIntOrZero(LooseValue(std::string(utf8::trim(*headcount))));
            return [copy, context, proposed]() mutable { return HrSettingsState::saveJob(context, copy, proposed); };
        },
        [self](std::optional<std::int64_t> id) {
            if (self && id) self->reload();
        },
        500);
}

void HrSettingsScreen::editPayItem(std::optional<PayItem> item) {
    if (!state_.canEdit()) return;
    const bool isNew = !item;
    auto p = std::make_shared<PayItem>(item ? *item : state_.newPayItem());
    // Worked out once from the item as it was opened, so the lock cannot change while the dialog's
    // fields are edited.
    const bool locked = HrSettingsState::payItemLocked(*p);
    EditFormBody body = [p, locked](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        fields.push_back(settingsTextRow("الرمز", p->code, [p](const QString& t) { p->code = settingsText(t); }, false, !locked,
                                 locked ? "يكتبه العقد عند تفعيله — لا يتغيّر" : ""));
        fields.push_back(settingsTextRow("الاسم", p->name, [p](const QString& t) { p->name = settingsText(t); }, false, true, {}, true));
        fields.push_back(settingsTextRow("الاسم بالإنجليزية", p->name_en.value_or(""), [p](const QString& t) { p->name_en = settingsText(t); }));
        auto* kind = new DropdownField(dropdownItemsFromPairs({{"earning", "استحقاق"}, {"deduction", "استقطاع"}}), QVariant(qs(p->kind)),
                                       [p, locked, rebuild](std::optional<QVariant> v) {
                                           // The dropdown still accepts clicks on a locked item.
                                           // The choice is undone by leaving p->kind alone and
                                           // rebuilding the fields, which shows the stored kind
                                           // again.
                                           if (locked) return rebuild();
                                           // A cleared choice falls back to an earning, so kind
                                           // does not end up empty through this field.
                                           p->kind = v ? v->toString().toStdString() : "earning";
                                       });
        fields.push_back(new LabeledField("النوع", kind, kSettingsLabelWidth));
        // This field stays open for locked items too; the lock covers only the code and the kind.
        // A cleared choice is stored as "other".
        auto* mudad = new DropdownField(dropdownItemsFromPairs(mudadFieldLabels()), QVariant(qs(p->mudad_field)),
                                        [p](std::optional<QVariant> v) { p->mudad_field = v ? v->toString().toStdString() : "other"; });
        fields.push_back(new LabeledField("في ملف مدد", mudad, kSettingsLabelWidth));
        // Each label is paired with a pointer to the flag it sets, so one loop builds the
        // checkboxes. A further flag needs only a new line here.
        const std::pair<const char*, bool PayItem::*> flags[] = {
            {"ثابت كل شهر", &PayItem::fixed},
            {"يدخل وعاء التأمينات (الأساسي والسكن نظاماً)", &PayItem::in_gosi},
            {"يدخل أجر مكافأة نهاية الخدمة", &PayItem::in_eos},
            {"يدخل أجر الإجازة", &PayItem::in_leave_pay},
            {"يُخصم منه الغياب", &PayItem::in_absence},
            {"فعّال", &PayItem::is_active}};
        for (const auto& [label, member] : flags) {
            // The member pointer is captured through an initialiser because it comes from a
            // structured binding, which C++17 does not let a lambda capture directly.
            auto* box = new LabeledCheckbox((*p).*member, label, [p, member = member, rebuild](bool on) {
                (*p).*member = on;
                // The fields are built anew from the draft after each change. Text already typed
                // elsewhere survives, since its callbacks have written it to the draft.
                rebuild();
            });
            fields.push_back(new LabeledField("", box, kSettingsLabelWidth));
        }
        return fields;
    };
    const HrContext context = state_.context();
    QPointer<HrSettingsScreen> self(this);
    showHrFormDialog<std::int64_t>(
        this, isNew ? "بند أجر جديد" : "بند أجر", accent_, std::move(body),
        [p, context]() -> std::function<std::int64_t()> {
            // As with the other two dialogs, the worker saves a copy taken at submit. A pay item
            // is saved without a proposed code.
            PayItem copy = *p;
            return [copy, context]() mutable { return HrSettingsState::savePayItem(context, copy); };
        },
        [self](std::optional<std::int64_t> id) {
            if (self && id) self->reload();
        },
        500);
}

}  // namespace tesvar
