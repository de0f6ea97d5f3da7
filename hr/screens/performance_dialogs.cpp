/*
 * Builds the dialogs of the performance screen: form editors for grades, cycles, shared goals and
 * tasks, and two windows for an employee's plan and a task's details. The form editors share one
 * path: field callbacks write into a form held by shared_ptr, a submit function copies it and
 * returns a job that calls PerformanceActions, and a result callback reloads the screen or the
 * plan. The two windows keep their own copy of the data and draw it with rebuild(), which discards
 * the old widgets. Closing either window reloads the screen behind it. Completion callbacks reach
 * their window through QPointer, so they do nothing once it is gone.
 */
#include "hr/screens/performance_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <set>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/screens/performance_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

constexpr int kPerfLabelWidth = 120;

// The caller's string is captured by reference and written on each edit, so it has to outlive the
// field. The callers pass members of a form that their body lambda keeps alive through a
// shared_ptr.
QWidget* perfTextRow(const std::string& label, std::string& value, const std::string& hint = {}, bool numeric = false,
                     const std::string& help = {}, bool autofocus = false) {
    auto* field = new AppTextField({.hint = hint,
                                    .numeric = numeric,
                                    .onChanged = [&value](const QString& t) { value = t.toStdString(); },
                                    .autofocus = autofocus});
    // Filling the field from the form is what lets typed text survive a rebuild: the new widget
    // starts from the last value stored.
    field->setText(qs(value));
    return new LabeledField(label, field, kPerfLabelWidth, help);
}

// Binds `value` by reference as perfTextRow() does, with the same demand on its lifetime. The date
// stays text here; nothing at this point checks it.
QWidget* perfDateRow(const std::string& label, std::string& value) {
    return new LabeledField(label, new DateTextField(qs(value), [&value](const QString& t) { value = t.toStdString(); }), kPerfLabelWidth);
}

QFrame* perfDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* perfDialogButton(const std::string& label, const QColor& accent, bool filled) {
    auto* button = new QPushButton(trq(label));
    if (filled) button->setStyleSheet(filledButtonStyle(accent));
    return button;
}

QProgressBar* perfProgressBar(std::int64_t percent, int height, const QColor& accent) {
    auto* bar = new QProgressBar;
    // QProgressBar ignores a value outside its range, so `percent` has to lie between 0 and 100 to
    // be drawn.
    bar->setRange(0, 100);
    bar->setValue(static_cast<int>(percent));
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background:%1; }").arg(accent.name()));
    return bar;
}

}  // namespace

// ---- Grade and assignment dialogs ----

void PerformanceScreen::openGradeEditor(std::optional<JobGrade> grade) {
    if (!state_.mayEdit()) return;
    // One form is shared by the body and the submit function, so the body can be run again for a
    // redraw without losing what was typed.
    auto form = std::make_shared<GradeForm>(gradeFormFor(grade, state_.data().grades));
    // Read once at opening and used twice: to decide whether the pay range is shown, and to tell
    // gradeFromForm() whether the range was open to editing. Both must use the same answer, or
    // hidden pay fields could be treated as if the user had filled them in.
    const bool pay = state_.maySeePay();
    EditFormBody body = [form, pay](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        fields.push_back(perfTextRow("الرمز", form->code, "G5", false, {}, true));
        fields.push_back(perfTextRow("الاسم", form->name, "أخصائي أول"));
        fields.push_back(perfTextRow("المستوى", form->level, {}, true, "الأعلى أرفع"));
        if (pay) {
            auto* range = new QWidget;
            auto* line = new QHBoxLayout(range);
            line->setContentsMargins(0, 0, 0, 0);
            auto* from = new AppTextField({.hint = "من", .numeric = true, .onChanged = [form](const QString& t) { form->minSalary = t.toStdString(); }});
            from->setText(qs(form->minSalary));
            from->setObjectName(QStringLiteral("grade-min"));
            auto* to = new AppTextField({.hint = "إلى", .numeric = true, .onChanged = [form](const QString& t) { form->maxSalary = t.toStdString(); }});
            to->setText(qs(form->maxSalary));
            to->setObjectName(QStringLiteral("grade-max"));
            line->addWidget(from);
            line->addWidget(to);
            fields.push_back(new LabeledField("نطاق الأجر", range, kPerfLabelWidth));
        }
        fields.push_back(perfTextRow("ملاحظات", form->notes));
        // The checkbox state lives in the form; the rebuild then draws the box from there.
        fields.push_back(new LabeledCheckbox(form->grade.is_active, "فعّالة", [form, rebuild](bool on) {
            form->grade.is_active = on;
            rebuild();
        }));
        return fields;
    };
    QPointer<PerformanceScreen> self(this);
    showHrFormDialog<bool>(
        this, gradeEditorTitle(grade), accent_, std::move(body),
        [form, pay, context = context_]() -> std::function<bool()> {
            // The form is turned into a record when the user submits, before the job runs. The job
            // holds its own copy, so later typing cannot change what is being saved.
            JobGrade toSave = gradeFromForm(*form, pay);
            return [toSave, context]() mutable {
                PerformanceActions::saveGrade(context, toSave);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            // An empty result means nothing was saved, so the list is not read again.
            if (self && saved) self->reload();
        });
}

void PerformanceScreen::openAssignGradeDialog() {
    if (!state_.mayEdit()) return;
    if (state_.selectedEmployees().empty()) {
        showToast(this, std::string(kAssignGradeNoneTicked), true);
        return;
    }
    // Copied at opening: the grade goes to the employees ticked at this moment, and the title
    // counts the same ids.
    const std::vector<std::int64_t> ids(state_.selectedEmployees().begin(), state_.selectedEmployees().end());
    // Starts empty, and empty is a valid choice: it is passed on as no grade, which the field's
    // help text describes as removing the grade.
    auto chosen = std::make_shared<std::optional<std::int64_t>>();
    const IdNames grades = assignableGrades(state_.data().grades);
    EditFormBody body = [chosen, grades](std::function<void()>) {
        return std::vector<QWidget*>{idPickerField("الدرجة", *chosen, grades, [chosen](std::optional<std::int64_t> id) { *chosen = id; }, true,
                                                   "فارغٌ يرفع الدرجة")};
    };
    QPointer<PerformanceScreen> self(this);
    showHrFormDialog<bool>(
        this, assignGradeTitle(ids.size()), accent_, std::move(body),
        [chosen, ids, context = context_]() -> std::function<bool()> {
            return [ids, grade = *chosen, context] {
                PerformanceActions::assignGrade(context, ids, grade);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            // The ticks are dropped only after a save. A cancelled dialog leaves them in place, so
            // the same employees can be assigned again without ticking them anew.
            if (!self || !saved) return;
            self->state_.clearSelection();
            showToast(self, "ضُبطت الدرجة");
            self->reload();
        });
}

// ---- Cycle and standard-goal dialogs ----

void PerformanceScreen::openCycleEditor(std::optional<PerformanceCycle> cycle) {
    if (!state_.mayEdit()) return;
    // An existing cycle is edited as a copy, so cancelling leaves the screen's record as it was. A
    // new one starts from defaults based on today's date.
    auto form = std::make_shared<PerformanceCycle>(cycle ? *cycle : newCycleFor(context_.today()));
    EditFormBody body = [form](std::function<void()>) {
        return std::vector<QWidget*>{perfTextRow("الاسم", form->name, {}, false, {}, true), perfDateRow("من", form->from_date),
                                     perfDateRow("إلى", form->to_date)};
    };
    QPointer<PerformanceScreen> self(this);
    showHrFormDialog<std::int64_t>(
        this, cycleEditorTitle(cycle), accent_, std::move(body),
        [form, context = context_]() -> std::function<std::int64_t()> {
            // The capture `toSave = *form` is evaluated when the submit function is called, so it
            // holds the values as submitted. The job hands back the cycle's id, which the callback
            // below needs to select a cycle that was just created.
            return [toSave = *form, context]() mutable { return PerformanceActions::saveCycle(context, toSave); };
        },
        [self](std::optional<std::int64_t> id) {
            if (!self || !id) return;
            // The saved cycle becomes the chosen one, so the reload shows it.
            self->state_.selectCycle(*id);
            self->reload();
        });
}

void PerformanceScreen::openStandardGoalsDialog() {
    const std::optional<PerformanceCycle> cycle = selectedCycleRecord();
    // Shared goals are offered only for an open cycle; a missing or closed one ends here without a
    // message.
    if (!state_.mayEdit() || !cycle || !cycleIsOpen(*cycle)) return;
    struct StandardGoalsForm {
        // Three blank rows, and the number stays fixed while the dialog is open. The field
        // callbacks below hold references to these elements, so code that added or removed rows
        // would have to rebuild the fields as well.
        std::vector<StandardGoalRow> rows = std::vector<StandardGoalRow>(3);
        // A set keeps the ids free of duplicates and makes the toggle below a matter of erase or
        // insert.
        std::set<std::int64_t> chosen;
        std::vector<std::pair<std::int64_t, std::string>> employees;
    };
    auto form = std::make_shared<StandardGoalsForm>();
    // The names are copied at opening, so a reload of the screen does not change the list under
    // the user.
    for (const CycleEmployeeSummary& e : state_.data().summary) form->employees.emplace_back(e.employee_id, e.name);
    const QColor accent = accent_;
    EditFormBody body = [form, accent](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        for (StandardGoalRow& row : form->rows) {
            auto* line = new QWidget;
            line->setMinimumWidth(560);
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            auto* title = new AppTextField({.hint = "الهدف", .onChanged = [&row](const QString& t) { row.title = t.toStdString(); }});
            title->setText(qs(row.title));
            title->setObjectName(QStringLiteral("standard-goal-title"));
            auto* weight = new AppTextField({.hint = "الوزن %", .numeric = true, .onChanged = [&row](const QString& t) { row.weight = t.toStdString(); }});
            weight->setText(qs(row.weight));
            weight->setObjectName(QStringLiteral("standard-goal-weight"));
            h->addWidget(title, 4);
            h->addWidget(weight, 1);
            fields.push_back(line);
        }
        auto* divider = perfDivider();
        divider->setMinimumWidth(560);
        fields.push_back(divider);
        for (const auto& [id, name] : form->employees) {
            auto* chip = new QPushButton(qs(name));
            chip->setObjectName(QStringLiteral("standard-goal-employee"));
            chip->setCheckable(true);
            // The checked state is read from the set and not from the old button, since every
            // rebuild creates new buttons.
            chip->setChecked(form->chosen.contains(id));
            if (chip->isChecked()) chip->setStyleSheet(filledButtonStyle(accent));
            const std::int64_t employee = id;
            QObject::connect(chip, &QPushButton::clicked, chip, [form, employee, rebuild] {
                // erase() returns how many elements it removed. For employee 12 the first click
                // removes 0 and so inserts the id; the second removes 1 and the insert is skipped.
                if (!form->chosen.erase(employee)) form->chosen.insert(employee);
                // Queued, because the rebuild replaces the chips and this code runs inside the
                // click of one of them. It starts only after the handler has returned.
                QMetaObject::invokeMethod(qApp, rebuild, Qt::QueuedConnection);
            });
            fields.push_back(chip);
        }
        return fields;
    };
    QPointer<PerformanceScreen> self(this);
    showHrFormDialog<std::optional<StandardGoalsResult>>(
        this, "أهداف موحّدة — " + cycle->name, accent_, std::move(body),
        [form, cycleId = *cycle->id, context = context_]() -> std::function<std::optional<StandardGoalsResult>()> {
            // Rows and ids are both turned into plain values at submission, so the job no longer
            // depends on the form.
            const std::vector<PerformanceGoal> goals = standardGoalsFromRows(form->rows);
            const std::vector<std::int64_t> ids(form->chosen.begin(), form->chosen.end());
            return [goals, ids, cycleId, context]() -> std::optional<StandardGoalsResult> {
                // No employee or no goal: nothing to write and nothing to say.
                if (goals.empty() || ids.empty()) return std::nullopt;
                return PerformanceActions::addStandardGoals(context, cycleId, ids, goals);
            };
        },
        [self](std::optional<std::optional<StandardGoalsResult>> outcome) {
            // There are two levels of empty: the outer one means the dialog returned no result,
            // the inner one that there was no goal or no employee to write. Neither changes
            // anything, so there is no reload.
            if (!self || !outcome || !*outcome) return;
            const StandardGoalsResult& result = **outcome;
            // The two messages do not exclude each other. A result that inserted some goals and
            // also carries a notice shows both.
            if (result.inserted > 0) showToast(self, "أُضيفت الأهداف");
            if (const std::optional<std::string> notice = result.notice()) showToast(self, *notice, true);
            self->reload();
        },
        620);
}

PerformancePlanDialog* PerformanceScreen::openPerformancePlan(std::int64_t employeeId, const std::string& employeeName) {
    const std::optional<PerformanceCycle> cycle = selectedCycleRecord();
    // The plan is read and saved by cycle id, so a cycle without one cannot be opened. Callers
    // have to expect nullptr.
    if (!cycle || !cycle->id) return nullptr;
    auto* dialog = new PerformancePlanDialog(context_, *cycle, employeeId, employeeName, accent_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PerformanceScreen> self(this);
    // Reloads however the dialog ends. Goals and notes are saved while it is still open, so even a
    // plain close may leave the screen's figures out of date.
    connect(dialog, &QDialog::finished, this, [self] {
        if (self) self->reload();
    });
    // open() returns at once, so the caller gets a live dialog. It deletes itself on close, and
    // the pointer must not be kept beyond that.
    dialog->open();
    return dialog;
}

// ---- Plan dialog ----

PerformancePlanDialog::PerformancePlanDialog(HrContext context, PerformanceCycle cycle, std::int64_t employeeId, std::string employeeName,
                                             QColor accent, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), cycle_(std::move(cycle)), employeeId_(employeeId), employeeName_(std::move(employeeName)),
      accent_(accent) {
    setObjectName(QStringLiteral("performance-plan"));
    setWindowTitle(trq("خطة الأداء") + QStringLiteral(" — ") + qs(employeeName_));
    setMinimumWidth(640);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget;
    // layout_ belongs to the scrolled content and not to the dialog, so rebuild() can empty it and
    // leave the scroll area standing.
    layout_ = new QVBoxLayout(content);
    auto* scroll = new ScrollArea(content, false);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // A placeholder until the first read arrives; rebuild() clears it away with everything else in
    // the layout.
    layout_->addWidget(new PageSkeleton);
    refresh();
}

void PerformancePlanDialog::refresh() {
    // Each refresh takes a new ticket, and only the newest may write its result. If two saves in
    // quick succession start two reads and the first one finishes last, its older data is dropped.
    const LatestLoad::Ticket load = loads_.begin();
    QPointer<PerformancePlanDialog> self(this);
    // The read captures copies of the context and the ids, so it does not touch the dialog while
    // running in the background.
    runInBackground<PerformancePlanRead>(
        this, [context = context_, cycleId = *cycle_.id, employee = employeeId_] { return PerformanceActions::readPlan(context, cycleId, employee); },
        [self, load](ActionOutcome<PerformancePlanRead> outcome) {
            // An outdated or failed read returns before any field is written, so the plan stays on
            // screen as it was last drawn.
            if (!self || !self->loads_.isLatest(load) || !outcome.ok() || !outcome.value) return;
            // Goals and review are replaced on every refresh, unlike the values in the block
            // below, which are set once.
            self->goals_ = std::move(outcome.value->goals);
            self->review_ = std::move(outcome.value->review);
            if (!self->loaded_) {
                // Fixed when the plan opens: later saves do not unlock or lock it, nor replace what is typed.
                self->readOnly_ = planReadOnly(self->cycle_, self->review_, self->context_.allowed("hr.employees"));
                self->strengths_ = self->review_ ? self->review_->strengths.value_or("") : "";
                self->improve_ = self->review_ ? self->review_->improve.value_or("") : "";
                self->loaded_ = true;
            }
            self->rebuild();
        });
}

// Draws the whole plan from the fields, including the typed notes, so it can be called at any time
// after the first load. No state may be kept in the widgets themselves, because they are thrown
// away here.
void PerformancePlanDialog::rebuild() {
    clearLayout(layout_);
    std::vector<std::vector<QWidget*>> rows;
    for (const PerformanceGoal& g : goals_) {
        std::vector<QWidget*> row{new QLabel(qs(g.title)), new QLabel(qs(g.measure.value_or(""))), new QLabel(qs(formatNumberTrimmed(g.weight) + "%")),
                                  new QLabel(qs(goalScoreText(g.score)))};
        if (!readOnly_) {
            // The goal is captured by copy: goals_ is replaced by the next refresh, and a
            // reference into it would not survive that.
            auto* del = compactIconButton(kitIcon("trash", QColor(kPerformanceRed)), "حذف", [this, g] { deleteGoal(g); });
            del->setObjectName(QStringLiteral("goal-delete"));
            row.push_back(del);
        } else {
            // An empty cell keeps five cells in the row, matching the five headings and the five
            // column weights.
            row.push_back(new QLabel);
        }
        rows.push_back(std::move(row));
    }
    std::function<void(int)> tap;
    // In a read-only plan the handler stays empty, so a tap on a row opens no editor.
    if (!readOnly_)
        tap = [this](int r) {
            // The row number is checked against goals_ before use, and the editor receives its own
            // copy of the goal.
            if (r >= 0 && static_cast<std::size_t>(r) < goals_.size()) openGoalEditor(goals_[static_cast<std::size_t>(r)]);
        };
    auto* table = new WeightedTable({"الهدف", "المقياس", "الوزن", "الدرجة", ""}, std::move(rows), accent_, std::move(tap), {5, 4, 2, 2, 1});
    table->setObjectName(QStringLiteral("plan-goals"));
    table->setMinimumHeight(160);
    layout_->addWidget(table);
    if (!readOnly_) {
        auto* add = new ActionBarButton(kitIcon("plus", accent_), "هدف", [this] { openGoalEditor(std::nullopt); }, accent_);
        add->setObjectName(QStringLiteral("add-goal"));
        layout_->addWidget(add, 0, Qt::AlignLeading);
    }
    // Both figures are worked out from the goals just drawn, so they follow each added, changed or
    // deleted goal after its refresh.
    const double sum = goalWeightSum(goals_);
    const double score = weightedGoalScore(goals_);
    auto* summary = new QLabel(trq("مجموع الأوزان") + QStringLiteral(": ") + qs(formatNumberTrimmed(sum)) + QStringLiteral("%   ·   ") +
                               trq("الدرجة الموزونة") + QStringLiteral(": ") + qs(formatNumberTrimmed(score)) + QStringLiteral(" / 5 — ") +
                               trq(performanceRatingLabel(score)));
    summary->setObjectName(QStringLiteral("plan-summary"));
    // Weights that do not make up a hundred only change the colour of the summary. The approve
    // button below depends on readOnly_ alone and is still offered.
    summary->setStyleSheet(QStringLiteral("font-weight:700; color:%1;").arg(weightsOffHundred(sum) ? QString::fromLatin1(kPerformanceAmber) : accent_.name()));
    layout_->addWidget(summary);
    // The callback writes straight into strengths_ or improve_, so unsaved notes come back when a
    // goal change redraws the dialog. Binding by reference works because the fields are children
    // of the dialog that owns the strings.
    auto noteField = [this](const std::string& label, std::string& value, const char* name) {
        auto* field = new AppTextField({.enabled = !readOnly_, .onChanged = [&value](const QString& t) { value = t.toStdString(); }});
        field->setText(qs(value));
        field->setObjectName(QString::fromLatin1(name));
        return new LabeledField(label, field, kPerfLabelWidth);
    };
    layout_->addWidget(noteField("نقاط القوة", strengths_, "plan-strengths"));
    layout_->addWidget(noteField("فرص التحسين", improve_, "plan-improve"));
    if (reviewIsFinal(review_))
        layout_->addWidget(new HintNote(tesvar::tr("تقييمٌ نهائيّ في") + " " + isolateLeftToRight(review_->reviewed_at.value_or("").substr(0, 10)), accent_, QStringLiteral("💡")));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!readOnly_) {
        auto* save = perfDialogButton("حفظ الملاحظات", accent_, false);
        save->setObjectName(QStringLiteral("plan-save-notes"));
        connect(save, &QPushButton::clicked, this, [this] { saveNotes(); });
        auto* approveButton = perfDialogButton("اعتماد التقييم", accent_, true);
        approveButton->setObjectName(QStringLiteral("plan-approve"));
        connect(approveButton, &QPushButton::clicked, this, [this] { approve(); });
        buttons->addWidget(save);
        buttons->addWidget(approveButton);
    }
    auto* close = perfDialogButton("إغلاق", accent_, false);
    close->setObjectName(QStringLiteral("plan-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout_->addLayout(buttons);
}

// Collects the typed notes for both saving and approving. The status is "draft" in either case;
// the flag passed to saveReview() is what tells the two apart. The score is not set here, and the
// review is addressed by its cycle and employee.
PerformanceReview PerformancePlanDialog::reviewToSave() const {
    PerformanceReview r;
    r.cycle_id = *cycle_.id;
    r.employee_id = employeeId_;
    r.strengths = strengths_;
    r.improve = improve_;
    r.status = "draft";
    return r;
}

void PerformancePlanDialog::openGoalEditor(std::optional<PerformanceGoal> goal) {
    // The methods that change the plan check this themselves, in addition to the buttons being
    // left out, so they hold the rule for any caller.
    if (readOnly_) return;
    // A new goal is tied to this cycle and employee from the start, as the form has no fields for
    // them. An existing goal keeps its own values.
    PerformanceGoal base = goal ? *goal : PerformanceGoal{.cycle_id = *cycle_.id, .employee_id = employeeId_};
    auto form = std::make_shared<GoalForm>(goalFormFor(base));
    EditFormBody body = [form](std::function<void()>) {
        return std::vector<QWidget*>{perfTextRow("الهدف", form->title, {}, false, {}, true), perfTextRow("المقياس", form->measure, "نسبة رضا العملاء ≥ 90%"),
                                     perfTextRow("الوزن %", form->weight, {}, true),
                                     perfTextRow("الدرجة (1 — 5)", form->score, {}, true, "تُترك فارغةً حتى يُقيَّم")};
    };
    QPointer<PerformancePlanDialog> self(this);
    showHrFormDialog<bool>(
        this, goal ? "الهدف" : "هدف", accent_, std::move(body),
        [form, context = context_]() -> std::function<bool()> {
            PerformanceGoal toSave = goalFromForm(*form);
            return [toSave, context]() mutable {
                PerformanceActions::saveGoal(context, toSave);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            // Reads the plan again instead of patching goals_, so the weights and score shown come
            // from what was stored.
            if (self && saved) self->refresh();
        });
}

void PerformancePlanDialog::deleteGoal(const PerformanceGoal& goal) {
    if (readOnly_) return;
    QPointer<PerformancePlanDialog> self(this);
    // The job owns a copy of the goal. After a failure there is no refresh, so the goal stays in
    // the table.
    runWithSnack(this, [context = context_, goal] { PerformanceActions::deleteGoal(context, goal); }, {}, std::function<void(bool)>([self](bool ok) {
                     if (self && ok) self->refresh();
                 }));
}

void PerformancePlanDialog::saveNotes() {
    if (readOnly_) return;
    QPointer<PerformancePlanDialog> self(this);
    runWithSnack(
        this,
        [context = context_, review = reviewToSave()]() mutable { PerformanceActions::saveReview(context, review, false); }, "حُفظ",
        std::function<void(bool)>([self](bool ok) {
            // The dialog stays open after saving notes, in contrast to approve(), which closes it.
            if (self && ok) self->refresh();
        }));
}

void PerformancePlanDialog::approve() {
    if (readOnly_) return;
    // Asked before anything is captured or sent; a refusal leaves the plan and the typed notes
    // untouched.
    if (!confirmDialog(this, "اعتماد التقييم النهائي؟ بعده لا تتغيّر درجته.")) return;
    QPointer<PerformancePlanDialog> self(this);
    runWithSnack(
        this, [context = context_, review = reviewToSave()]() mutable { PerformanceActions::saveReview(context, review, true); }, {},
        std::function<void(bool)>([self](bool ok) {
            // Closing emits finished, and the screen reloads from there. After a failure the
            // dialog stays open with the notes still in place.
            if (self && ok) self->accept();
        }));
}

// ---- Task dialog and editor ----

HrTaskDialog* PerformanceScreen::openHrTaskDetails(const HrTask& task) {
    QPointer<PerformanceScreen> self(this);
    // The list holds its tasks without their steps: the dialog shows and ticks the task as stored.
    HrTask whole = task;
    // Only a task marked as listed without its steps, and one that has an id, is read again. If it
    // is no longer stored, findTask() returns nothing and the listed copy is shown.
    if (task.listedSteps && task.id) {
        try {
            if (std::optional<HrTask> stored = PerformanceActions::findTask(context_, *task.id)) whole = std::move(*stored);
        } catch (const std::exception&) {
            // Shown as listed; its saves read the stored steps themselves.
        }
    }
    // The dialog is handed a callback for editing, so it needs no knowledge of the screen that
    // opened it.
    auto* dialog = new HrTaskDialog(context_, std::move(whole), accent_, [self](const HrTask& t) {
        if (self) self->openHrTaskEditor(t);
    }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Reloads on any way of closing, since ticked steps are saved one by one while the dialog is
    // open.
    connect(dialog, &QDialog::finished, this, [self] {
        if (self) self->reload();
    });
    dialog->open();
    return dialog;
}

HrTaskDialog::HrTaskDialog(HrContext context, HrTask task, QColor accent, std::function<void(const HrTask&)> onEdit, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), task_(std::move(task)), accent_(accent), onEdit_(std::move(onEdit)),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("task-dialog"));
    setWindowTitle(qs(task_.title + " — " + task_.employee_name));
    setFixedWidth(560);
    // The task is already complete at this point, so the content is drawn at once, without a
    // placeholder or a background read.
    rebuild();
}

// One rule for both uses: rebuild() disables the boxes by it and tickStep() refuses by it.
bool HrTaskDialog::tickable() const { return taskDialogTickable(task_, context_.allowed("hr.employees")); }

// Looks a button up by its untranslated label and returns nullptr when the task's state does not
// offer it. The pointer is good only until the next rebuild().
QPushButton* HrTaskDialog::button(const std::string& label) const {
    for (const auto& [text, button] : buttons_)
        if (text == label) return button;
    return nullptr;
}

void HrTaskDialog::rebuild() {
    clearLayout(layout_);
    // The buttons went with the layout, so the list of pointers to them has to be emptied in the
    // same step.
    buttons_.clear();
    // Details made up only of spaces count as none and leave no gap in the dialog.
    if (task_.details && !utf8::trim(*task_.details).empty()) {
        auto* details = new QLabel(qs(*task_.details));
        details->setWordWrap(true);
        layout_->addWidget(details);
    }
    // Worked out once for the bar and the text line, so the two show the same percentage.
    const std::int64_t progress = hrTaskProgress(task_);
    layout_->addWidget(perfProgressBar(progress, 8, accent_));
    QString line = QString::number(progress) + QStringLiteral("% · ") + trq(codeLabel(hrTaskStatusLabels(), task_.status));
    if (task_.due_date && !task_.due_date->empty())
        line += QStringLiteral(" · ") + qs(tesvar::tr("hr", "التسليم")) + QStringLiteral(" ") + qs(isolateLeftToRight(*task_.due_date));
    auto* status = new QLabel(line);
    status->setObjectName(QStringLiteral("task-status-line"));
    layout_->addWidget(status);
    layout_->addWidget(perfDivider());
    if (task_.steps.empty()) layout_->addWidget(new QLabel(trq("بلا مراحل — تُعلَّم منجزةً كلَّها")));
    const bool tick = tickable();
    for (const HrTaskStep& step : task_.steps) {
        auto* row = new QWidget;
        auto* col = new QVBoxLayout(row);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* box = new QCheckBox(qs(step.title));
        box->setObjectName(QStringLiteral("task-step"));
        box->setChecked(step.done);
        // A step without an id cannot be named in a save, so its box is disabled. The 0 below is
        // therefore not sent from a click.
        box->setEnabled(tick && step.id.has_value());
        const std::int64_t stepId = step.id.value_or(0);
        // clicked is emitted for a user's click and not for setChecked(), so drawing the boxes
        // does not start a save.
        connect(box, &QCheckBox::clicked, this, [this, stepId](bool checked) { tickStep(stepId, checked); });
        col->addWidget(box);
        QStringList parts;
        if (step.due_date && !step.due_date->empty()) parts << trq("موعدها") + QStringLiteral(" ") + qs(isolateLeftToRight(*step.due_date));
        if (step.done_at && !step.done_at->empty()) parts << trq("أُنجزت") + QStringLiteral(" ") + qs(isolateLeftToRight(step.done_at->substr(0, 10)));
        if (!parts.isEmpty()) {
            auto* subtitle = new QLabel(parts.join(QStringLiteral(" · ")));
            setTextTone(subtitle, Tone::muted);
            col->addWidget(subtitle);
        }
        layout_->addWidget(row);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The labels decide what each button does: one that maps to a status changes the task, the
    // edit label hands the task to the editor, and whatever remains just closes the dialog. A new
    // label without a branch of its own would therefore act as a close button.
    for (const std::string& label : taskDialogButtons(task_, context_.allowed("hr.employees"))) {
        auto* b = perfDialogButton(label, accent_, label == "منجزة");
        buttons->addWidget(b);
        // Stored under the raw label and not the translated text, which is what button() compares
        // with.
        buttons_.emplace_back(label, b);
        if (taskButtonStatus(label)) {
            connect(b, &QPushButton::clicked, this, [this, label] { runStatusButton(label); });
        } else if (label == "تعديل") {
            connect(b, &QPushButton::clicked, this, [this] {
                // Callback and task are copied out before close(), because the dialog is set to
                // delete itself on closing and its members must not be relied on afterwards. The
                // editor then opens from the copies, with this dialog already closed.
                const auto edit = onEdit_;
                const HrTask task = task_;
                close();
                if (edit) edit(task);
            });
        } else {
            connect(b, &QPushButton::clicked, this, &QDialog::reject);
        }
    }
    layout_->addLayout(buttons);
}

void HrTaskDialog::tickStep(std::int64_t stepId, bool done) {
    // The right and the id are checked again here, so a call from elsewhere is held to the same
    // rule as a click.
    if (!tickable() || !task_.id) return;
    QPointer<HrTaskDialog> self(this);
    runWithSnack(this, [context = context_, taskId = *task_.id, stepId, done] { return PerformanceActions::setTaskStepDone(context, taskId, stepId, done); },
                 {}, std::function<void(std::optional<HrTask>)>([self](std::optional<HrTask> saved) {
                     if (!self) return;
                     // The whole task is replaced and not just the step, so the progress, the
                     // status line and the buttons follow from the stored state.
                     if (saved) self->task_ = std::move(*saved);
                     // A refused tick is drawn back as the task stands.
                     self->rebuild();
                 }));
}

void HrTaskDialog::runStatusButton(const std::string& button) {
    const std::optional<std::string> status = taskButtonStatus(button);
    // A label that stands for no status does nothing, and neither does a user without the right.
    if (!status || !context_.allowed("hr.employees")) return;
    QPointer<HrTaskDialog> self(this);
    runWithSnack(this, [context = context_, task = task_, status = *status]() mutable { PerformanceActions::setTaskStatus(context, task, status); }, {},
                 std::function<void(bool)>([self](bool ok) {
                     // A changed status closes the dialog and thereby reloads the list. After a
                     // failure it stays open with the task unchanged.
                     if (self && ok) self->accept();
                 }));
}

void PerformanceScreen::openHrTaskEditor(std::optional<HrTask> task) {
    if (!state_.mayEdit()) return;
    // The form also carries the employee list and the step rows, so the body below needs nothing
    // further from the screen.
    auto form = std::make_shared<TaskEditorForm>(taskEditorFor(task, state_.data().lookups.employees, context_.today()));
    const QColor accent = accent_;
    EditFormBody body = [form, accent](std::function<void()> rebuild) {
        std::vector<QWidget*> fields;
        fields.push_back(idPickerField("الموظف", form->employeeId, form->employees, [form](std::optional<std::int64_t> id) { form->employeeId = id; }, false));
        fields.push_back(perfTextRow("العنوان", form->title, {}, false, {}, true));
        fields.push_back(perfTextRow("التفاصيل", form->details));
        fields.push_back(new LabeledField("الأولوية",
                                          new DropdownField(dropdownItemsFromPairs(hrTaskPriorityLabels()), QVariant(qs(form->task.priority)),
                                                            [form, rebuild](std::optional<QVariant> v) {
                                                                // A cleared selection and an empty value both fall
                                                                // back to "normal", so this field cannot leave the
                                                                // task without a priority.
                                                                form->task.priority = v ? v->toString().toStdString() : std::string("normal");
                                                                if (form->task.priority.empty()) form->task.priority = "normal";
                                                                rebuild();
                                                            }),
                                          kPerfLabelWidth));
        fields.push_back(perfDateRow("البداية", form->start));
        fields.push_back(perfDateRow("موعد التسليم", form->due));
        fields.push_back(perfTextRow("التذكير قبل (يوم)", form->remind, {}, true));
        auto* divider = perfDivider();
        divider->setMinimumWidth(600);
        fields.push_back(divider);
        auto* heading = kitLabel(LabelRole::heading, trq("مراحل التقدم"), accent);
        heading->setMinimumWidth(600);
        fields.push_back(heading);
        for (std::size_t i = 0; i < form->steps.size(); ++i) {
            // This reference is good only until the list of steps changes. Adding and removing
            // therefore both end in a rebuild, which binds new fields to the rows where they now
            // stand.
            TaskStepRow& step = form->steps[i];
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("task-step-row"));
            row->setMinimumWidth(600);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* title = new AppTextField({.onChanged = [&step](const QString& t) { step.title = t.toStdString(); }});
            title->setText(qs(step.title));
            title->setObjectName(QStringLiteral("task-step-title"));
            h->addWidget(new LabeledField("المرحلة", title, 70), 1);
            auto* due = new DateTextField(qs(step.due), [&step](const QString& t) { step.due = t.toStdString(); });
            due->setFixedWidth(190);
            h->addWidget(due);
            // The row is captured by position. With steps A, B and C, removing position 1 leaves A
            // and C, and the rebuild gives C position 1.
            auto* remove = compactIconButton(kitIcon("x"), "حذف", [form, i, rebuild] {
                // The position may be out of date until the queued rebuild has run. With three
                // rows, a second click on the last one finds i = 2 and size 2 and is ignored.
                if (i < form->steps.size()) form->steps.erase(form->steps.begin() + static_cast<std::ptrdiff_t>(i));
                // Queued for the same reason as the employee chips: the button being clicked is
                // among the widgets the rebuild replaces.
                QMetaObject::invokeMethod(qApp, rebuild, Qt::QueuedConnection);
            });
            remove->setObjectName(QStringLiteral("task-step-remove"));
            h->addWidget(remove);
            fields.push_back(row);
        }
        auto* add = new QPushButton(kitIcon("plus", accent), trq("مرحلة"));
        add->setObjectName(QStringLiteral("task-step-add"));
        add->setFlat(true);
        QObject::connect(add, &QPushButton::clicked, add, [form, rebuild] {
            // Adding a row can move the others in memory, so the fields have to be created anew
            // and not merely extended by one.
            addTaskStepRow(*form);
            QMetaObject::invokeMethod(qApp, rebuild, Qt::QueuedConnection);
        });
        fields.push_back(add);
        return fields;
    };
    QPointer<PerformanceScreen> self(this);
    showHrFormDialog<bool>(
        this, task ? "المهمة" : "مهمة", accent_, std::move(body),
        [form, context = context_]() -> std::function<bool()> {
            // Refused here without an employee: the editor stays open with everything typed.
            HrTask toSave = taskFromEditor(*form);
            // Employee, dates and steps are already fixed in toSave here; the job only writes
            // them.
            return [toSave, context]() mutable {
                PerformanceActions::saveTask(context, toSave);
                return true;
            };
        },
        [self](std::optional<bool> saved) {
            // The reload covers new and edited tasks alike. An editor left without saving gives an
            // empty result and skips it.
            if (self && saved) self->reload();
        },
        640);
}

}  // namespace tesvar
