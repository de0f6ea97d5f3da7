/*
 * Shows one employee's work-schedule assignments, tasks with tickable steps, and appraisal results
 * in a single scrolling column. The state object holds the data and answers what may be done; the
 * tab draws from it and keeps no second copy of the lists. Data is fetched in the background,
 * handed to the state, and then the whole column is redrawn. Ticking a step, ending an assignment
 * and deleting one each check the state first, run their action, and on success fetch everything
 * again.
 */
#include "hr/screens/tasks_performance_tab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

}  // namespace

TasksPerformanceTab::TasksPerformanceTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(context), employeeId), accent_(accent) {
    setObjectName(QStringLiteral("tasks-performance-tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    layout_ = new QVBoxLayout(content);
    auto* scroll = new ScrollArea(content, false);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // The first draw uses what the state holds before any fetch; the background load then redraws
    // the column when its data is accepted. layout_ must be set before this call, since rebuild
    // clears and fills it.
    rebuild();
    reload();
}

void TasksPerformanceTab::reload() {
    // The generation is taken before the fetch starts and handed back with its result, so the
    // state can tell which load an answer belongs to.
    const std::uint64_t generation = state_.beginLoad();
    QPointer<TasksPerformanceTab> self(this);
    // The worker gets copies of the context and employee id and calls a static fetch, so it never
    // touches the widget. Only the completion callback does, after checking that the tab still
    // exists.
    runInBackground<TasksPerformanceTabData>(
        this, [context = state_.context(), employee = state_.employeeId()] { return TasksPerformanceTabState::fetch(context, employee); },
        [self, generation](ActionOutcome<TasksPerformanceTabData> outcome) {
            // A failed read keeps what the tab shows, without a word.
            if (!self || !outcome.ok() || !outcome.value) return;
            // When the state refuses the data, nothing is redrawn and loaded_ keeps its value.
            if (!self->state_.finishLoad(generation, std::move(*outcome.value))) return;
            self->loaded_ = true;
            self->rebuild();
        });
}

void TasksPerformanceTab::rebuild() {
    // Every call appends all three sections from the start, so without this clearing they would
    // appear twice.
    clearLayout(layout_);
    const TasksPerformanceTabData& d = state_.data();
    // Read once per redraw, so every due date is coloured against the same day.
    const std::string today = state_.context().today();

    layout_->addWidget(kitLabel(LabelRole::heading, trq("جدول الدوام"), accent_));
    if (d.schedules.empty()) {
        layout_->addWidget(new QLabel(trq("بلا جدول — يُسند من شاشة «الدوام» ← الإسناد")));
    } else {
        // Empty when no assignment is current; the comparison with the row index is then false for
        // every row and none gets the mark.
        const std::optional<std::size_t> current = state_.currentSchedule();
        const bool cancel = state_.mayCancelSchedule();
        std::vector<std::vector<QWidget*>> rows;
        for (std::size_t i = 0; i < d.schedules.size(); ++i) {
            const EmployeeScheduleAssignment& a = d.schedules[i];
            QLabel* mark = current == i ? kitLabel(LabelRole::strongRowText, trq("الحالي"), accent_) : new QLabel;
            if (current == i) mark->setObjectName(QStringLiteral("schedule-current"));
            QWidget* action = new QLabel;
            if (cancel) {
                action = new QWidget;
                auto* buttons = new QHBoxLayout(action);
                buttons->setContentsMargins(0, 0, 0, 0);
                // The lambda holds its own copy of the assignment, because the reference points
                // into the state's data, which a later load can replace.
                QWidget* end = compactIconButton(kitIcon("calendar-due", accent_), "إنهاء الإسناد", [this, a] { endSchedule(a); });
                end->setObjectName(QStringLiteral("schedule-end"));
                QWidget* remove = compactIconButton(kitIcon("trash", QColor(kPerformanceRed)), "إلغاء الإسناد", [this, a] { confirmCancelSchedule(a); });
                remove->setObjectName(QStringLiteral("schedule-cancel"));
                buttons->addWidget(end);
                buttons->addWidget(remove);
            }
            rows.push_back({kitLabel(LabelRole::rowText, qs(a.scheduleName)), kitLabel(LabelRole::rowText, qs(TasksPerformanceTabState::scheduleSpan(a))), mark, action});
        }
        auto* table = new WeightedTable({"الجدول", "يسري", "", ""}, std::move(rows), accent_, {}, {6, 5, 2, 2});
        table->setObjectName(QStringLiteral("schedules-table"));
        // The minimum height grows with the rows: three assignments give 40 + 34 * 3 = 142 pixels.
        table->setMinimumHeight(40 + 34 * static_cast<int>(d.schedules.size()));
        layout_->addWidget(table);
    }

    // The count comes from the state, not from the list size, while the cards below show every
    // task in the list.
    layout_->addWidget(kitLabel(LabelRole::heading, trq("المهام") + QStringLiteral(" (%1)").arg(state_.liveTaskCount()), accent_));
    if (d.tasks.empty()) layout_->addWidget(new QLabel(trq("لا مهام — تُسند من شاشة «الأداء والمهام»")));
    for (const HrTask& task : d.tasks) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("task-card"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* col = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        head->addWidget(kitLabel(LabelRole::strongRowText, qs(task.title)), 1);
        head->addWidget(kitLabel(LabelRole::rowText, trq(codeLabel(hrTaskStatusLabels(), task.status))));
        // A due date can be missing or present but empty; both leave the date label out.
        if (task.due_date && !task.due_date->empty()) {
            head->addSpacing(12);
            const std::optional<std::string> color = taskDueColor(task, today);
            head->addWidget(kitLabel(LabelRole::rowText, qs(*task.due_date), color ? std::optional<QColor>(QColor(qs(*color))) : std::nullopt));
        }
        col->addLayout(head);
        auto* bar = new QProgressBar;
        bar->setRange(0, 100);
        // The cast drops any fraction, so 66.7 would be drawn as 66.
        bar->setValue(static_cast<int>(hrTaskProgress(task)));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background:%1; }").arg(accent_.name()));
        col->addWidget(bar);
        const bool tick = state_.mayTick(task);
        for (const HrTaskStep& step : task.steps) {
            QString text = qs(step.title);
            if (step.due_date && !step.due_date->empty()) text += QStringLiteral("  ·  ") + qs(*step.due_date);
            auto* box = new QCheckBox(text);
            box->setObjectName(QStringLiteral("tab-task-step"));
            box->setChecked(step.done);
            // A step without an id cannot be saved, so its box stays disabled even where ticking
            // is allowed. The 0 used below in place of the id therefore never reaches tickStep
            // through a user's click.
            box->setEnabled(tick && step.id.has_value());
            const std::int64_t stepId = step.id.value_or(0);
            // clicked fires on user action and not on setChecked, so drawing the boxes saves
            // nothing. Qt flips the box before the signal, so checked is already the new value.
            connect(box, &QCheckBox::clicked, this, [this, task, stepId](bool checked) { tickStep(task, stepId, checked); });
            col->addWidget(box);
        }
        layout_->addWidget(card);
    }

    layout_->addWidget(kitLabel(LabelRole::heading, trq("تقييم الأداء"), accent_));
    if (d.results.empty()) {
        layout_->addWidget(new QLabel(trq("لا خطة أداء له بعد")));
    } else {
        std::vector<std::vector<QWidget*>> rows;
        for (const EmployeeCycleResult& r : d.results) {
            std::vector<QWidget*> row;
            const std::vector<std::string> cells = TasksPerformanceTabState::resultRow(r);
            // The first three cells are shown as they come; those from index 3, the grade and the
            // status, go through translation. The cells must follow the order of the table's
            // headers.
            for (std::size_t c = 0; c < cells.size(); ++c) row.push_back(kitLabel(LabelRole::rowText, c >= 3 ? trq(cells[c]) : qs(cells[c])));
            rows.push_back(std::move(row));
        }
        auto* table = new WeightedTable({"الدورة", "الفترة", "الدرجة", "التقدير", "الحالة"}, std::move(rows), accent_, {}, {4, 5, 2, 3, 2});
        table->setObjectName(QStringLiteral("results-table"));
        table->setMinimumHeight(40 + 34 * static_cast<int>(d.results.size()));
        layout_->addWidget(table);
    }
    // Takes the spare height, so short content stays at the top.
    layout_->addStretch(1);
}

void TasksPerformanceTab::tickStep(const HrTask& task, std::int64_t stepId, bool done) {
    if (!state_.mayTick(task) || !task.id) return;
    QPointer<TasksPerformanceTab> self(this);
    // The action captures the ids and the context by value and uses neither the tab nor the task
    // reference.
    runWithSnack(this, [context = state_.context(), taskId = *task.id, stepId, done] { PerformanceActions::setTaskStepDone(context, taskId, stepId, done); },
                 {}, std::function<void(bool)>([self](bool ok) {
                     if (!self) return;
                     // A full fetch, not a local change, brings the progress bar and the task
                     // count into line with the saved step.
                     if (ok) self->reload();
                     // A refused tick is drawn back as the task stands.
                     else self->rebuild();
                 }));
}

// The picker opens on the assignment's own last day, or on today when it has none: one valid to
// 2025-06-30 opens there.
void TasksPerformanceTab::endSchedule(const EmployeeScheduleAssignment& assignment) {
    if (!state_.mayCancelSchedule()) return;
    // The last day it holds; the days after it have no schedule and make no absences.
    const std::optional<QString> day = pickDateText(this, qs(assignment.validTo.empty() ? state_.context().today() : assignment.validTo));
    // No chosen day means nothing is changed.
    if (!day) return;
    QPointer<TasksPerformanceTab> self(this);
    runWithSnack(this, [context = state_.context(), id = assignment.id, last = day->toStdString()] { endEmployeeScheduleAssignment(context, id, last); },
                 "انتهى الإسناد", std::function<void(bool)>([self](bool ok) {
                     if (self && ok) self->reload();
                 }));
}

// Unlike endSchedule, which keeps the assignment up to a chosen day, this deletes it by id, so it
// asks for confirmation first.
void TasksPerformanceTab::confirmCancelSchedule(const EmployeeScheduleAssignment& assignment) {
    if (!state_.mayCancelSchedule()) return;
    if (!confirmDialog(this, TasksPerformanceTabState::cancelScheduleQuestion(assignment))) return;
    QPointer<TasksPerformanceTab> self(this);
    // A failed removal is shown; the list stays as it was.
    runWithSnack(this, [context = state_.context(), id = assignment.id] { deleteEmployeeScheduleAssignment(context, id); }, {},
                 std::function<void(bool)>([self](bool ok) {
                     if (self && ok) self->reload();
                 }));
}

}  // namespace tesvar
