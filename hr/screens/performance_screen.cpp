/*
 * Draws a three-tab screen of job grades, appraisal cycles and tasks out of one state object,
 * state_. reload() fetches on a worker and hands the outcome to state_; rebuild() then replaces
 * the widgets with new ones made from state_.data(). A click either changes a choice kept in
 * state_ and redraws or reloads, or runs a change through runAndReload(), which fetches again once
 * the change succeeds. Widgets hold no data that must outlive a redraw: ticks, chosen cycle,
 * filter and tab number live in members. Row taps come back as an index, which is looked up in the
 * data state_ holds at that moment.
 */
#include "hr/screens/performance_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/performance/performance_dialog_states.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/screens/performance_dialogs.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// No hex text stays nullopt instead of becoming an invalid QColor, so a caller can tell "no
// special colour" from a colour.
std::optional<QColor> perfColorOf(const std::optional<std::string>& hex) {
    if (!hex) return std::nullopt;
    return QColor(qs(*hex));
}

// The callers keep headers, weights and the cells of each row equal in number and order; a column
// added to one has to be added to all three. An empty tap means the rows do nothing when clicked.
WeightedTable* perfTable(const char* name, const std::vector<std::string>& headers, std::vector<std::vector<QWidget*>> rows,
                         const QColor& accent, std::function<void(int)> tap, std::vector<int> weights) {
    auto* table = new WeightedTable(headers, std::move(rows), accent, std::move(tap), std::move(weights));
    table->setObjectName(QString::fromLatin1(name));
    return table;
}

// An add button of a panel header: plus icon and label; without hr.employees it is shown disabled.
QWidget* perfAddButton(const char* name, const std::string& label, const QColor& accent, bool enabled, std::function<void()> action) {
    // A disabled button also gets an empty action, so the callback is not even held by a button
    // that must not run it.
    auto* button = new ActionBarButton(kitIcon("plus", accent), label, enabled ? std::move(action) : std::function<void()>{}, accent, enabled);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// context is copied into context_ and only then moved into state_. Members are initialised in the
// order the class declares them, whatever this list says, so context_ has to stay declared before
// state_ or it would copy a moved-from value. The first rebuild() draws what state_ reports before
// any answer has come; reload() then starts the fetch.
PerformanceScreen::PerformanceScreen(HrContext context, int tab, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))),
      tab_(std::clamp(tab, 0, 2)) {
    setObjectName(QStringLiteral("performance-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    reload();
}

void PerformanceScreen::reload(std::function<void()> done) {
    // The generation number ties the answer to this request: state_ gets it back with the result
    // and decides whether that result still counts. With two quick reloads, the answer of the
    // first can arrive after the second has begun.
    const std::uint64_t generation = state_.beginLoad();
    // The context, cycle and filter are copied before the worker starts, so the fetch reads
    // neither this widget nor state_ from another thread.
    const HrContext context = context_;
    const std::optional<std::int64_t> cycle = state_.selectedCycle();
    const bool openOnly = state_.openOnly();
    runInBackground<PerformanceScreenLoad>(
        this, hr_detail::withHrErrorText([context, cycle, openOnly] { return PerformanceScreenState::fetch(context, cycle, openOnly); }),
        [self = QPointer<PerformanceScreen>(this), generation, done = std::move(done)](ActionOutcome<PerformanceScreenLoad> outcome) {
            // The screen can be destroyed while the worker runs. The QPointer is then null, and
            // done is dropped along with the result.
            if (!self) return;
            // A run that reports success but carries no value is treated as a failed load, with an
            // empty error text.
            const bool applied = outcome.ok() && outcome.value
                                     ? self->state_.finishLoad(generation, std::move(*outcome.value))
                                     : self->state_.failLoad(generation, outcome.failure ? outcome.failure->text : "");
            if (applied) self->rebuild();
            // done runs after a refused or failed load too, so it tells that the request has
            // ended, not that new data is shown.
            if (done) done();
        });
}

// On failure neither after nor the reload runs, so the screen keeps what it showed. On success
// after runs first, which lets it change the state that the following reload() reads.
void PerformanceScreen::runAndReload(std::function<void()> work, std::string successText, std::function<void()> after) {
    QPointer<PerformanceScreen> self(this);
    runWithSnack(this, std::move(work), std::move(successText), std::function<void(bool)>([self, after](bool ok) {
                     if (!self || !ok) return;
                     if (after) after();
                     self->reload();
                 }));
}

void PerformanceScreen::showTab(int tab) {
    // Out-of-range numbers go to the nearest tab: 5 becomes 2 and -1 becomes 0. Data for all three
    // tabs comes in one load, so switching needs a redraw but no fetch.
    tab_ = std::clamp(tab, 0, 2);
    rebuild();
}

std::optional<PerformanceCycle> PerformanceScreen::selectedCycleRecord() const {
    // A cycle without an id never matches. Callers rely on this: confirmCloseCycle() dereferences
    // the id of the returned record without testing it.
    for (const PerformanceCycle& c : state_.data().cycles)
        if (c.id && c.id == state_.data().selectedCycle) return c;
    return std::nullopt;
}

void PerformanceScreen::rebuild() {
    // Each call starts from an empty layout, so a pointer to a tab bar, table or button must not
    // be kept from one rebuild to the next.
    clearLayout(layout_);
    // The error text is read only in this branch; once state_ no longer reports loading, the tabs
    // are drawn from its data.
    if (state_.loading()) {
        // Both branches are cast to QWidget* because the two widget classes are different pointer
        // types, which the conditional operator cannot bring together by itself.
        layout_->addWidget(state_.loadError() ? static_cast<QWidget*>(new EmptyStateView(*state_.loadError(), "alert-triangle"))
                                              : static_cast<QWidget*>(new PageSkeleton));
        return;
    }
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("performance-tabs"));
    tabs->setExpanding(false);
    tabs->setStyleSheet(accentTabBarStyle(accent_));
    // The order of the tabs fixes the numbers used for tab_: 0 grades, 1 performance, 2 tasks. The
    // choice of page at the end of rebuild() and the clamps to 0..2 depend on it.
    tabs->addTab(trq("السلم الوظيفي"));
    tabs->addTab(trq("تقييم الأداء"));
    // The number on the tab counts reminders, not tasks: three reminders give "المهام (3)", and
    // none leave the plain label.
    const std::size_t reminders = state_.data().reminders.size();
    tabs->addTab(reminders ? trq("المهام") + QStringLiteral(" (%1)").arg(reminders) : trq("المهام"));
    // The index is set before the signal is connected. In the other order, showing tab 2 would
    // emit currentChanged, queue showTab(2), rebuild, and so start over without end.
    tabs->setCurrentIndex(tab_);
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Rebuilt from the event loop: the bar that reports the change is among what is rebuilt.
        QMetaObject::invokeMethod(this, [this, tab] { showTab(tab); }, Qt::QueuedConnection);
    });
    layout_->addWidget(tabs);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(10, 10, 10, 10);
    // Only the visible tab is built; the other two cost nothing until they are chosen.
    col->addWidget(tab_ == 1 ? performanceTab() : tab_ == 2 ? tasksTab() : gradesTab(), 1);
    layout_->addWidget(page, 1);
}

// ---- Grades tab ----

QWidget* PerformanceScreen::gradesTab() {
    const PerformanceScreenLoad& d = state_.data();
    const bool edit = state_.mayEdit();
    QWidget* grades;
    if (d.grades.empty()) {
        grades = new EmptyStateView("لا درجات بعد", "inbox");
        grades->setMinimumHeight(200);
    } else {
        const bool pay = state_.maySeePay();
        // Headers and weights grow side by side, and the row loop below adds its cells under the
        // same pay condition. With pay the weights are 2, 2, 4, 5, 2, 1 for six columns; without
        // it 2, 2, 4, 2, 1 for five.
        std::vector<std::string> headers{"المستوى", "الرمز", "الدرجة"};
        std::vector<int> weights{2, 2, 4};
        if (pay) {
            headers.emplace_back("نطاق الأجر");
            weights.push_back(5);
        }
        headers.emplace_back("الموظفون");
        weights.push_back(2);
        headers.emplace_back("");
        weights.push_back(1);
        std::vector<std::vector<QWidget*>> rows;
        for (const JobGrade& g : d.grades) {
            std::vector<QWidget*> row{kitLabel(LabelRole::rowText, QString::number(g.level)), kitLabel(LabelRole::rowText, qs(g.code)), kitLabel(LabelRole::rowText, qs(g.name))};
            if (pay) row.push_back(kitLabel(LabelRole::rowText, qs(gradeRangeText(g))));
            row.push_back(kitLabel(LabelRole::rowText, QString::number(gradeHolders(d.ladder, g.id.value_or(0)))));
            if (edit) {
                // The button captures its own copy of the grade, because the loop variable refers
                // into state_ data that a later load replaces.
                auto* del = compactIconButton(kitIcon("trash", QColor(kPerformanceRed)), "حذف", [this, g] { confirmDeleteGrade(g); });
                del->setObjectName(QStringLiteral("grade-delete"));
                row.push_back(del);
            } else {
                // An empty label fills the delete column for a reader without edit rights, so the
                // row still has as many cells as there are headers.
                row.push_back(new QLabel);
            }
            rows.push_back(std::move(row));
        }
        // Left empty without edit rights, which makes the rows of the grades table inert.
        std::function<void(int)> tap;
        if (edit)
            tap = [this](int r) {
                // The index is checked against the current list, not the one the table was built
                // from: if five grades have become three, a tap on row 4 is ignored instead of
                // reading past the end.
                if (r >= 0 && static_cast<std::size_t>(r) < state_.data().grades.size()) openGradeEditor(state_.data().grades[static_cast<std::size_t>(r)]);
            };
        grades = perfTable("grades-table", headers, std::move(rows), accent_, std::move(tap), weights);
    }
    std::vector<std::vector<QWidget*>> ladder;
    for (const GradeLadderRow& r : d.ladder) {
        // Ticks are kept in state_ by employee id, not by row, so they follow the employee when a
        // redraw puts the rows in another order. The object name changes with the tick too.
        const bool ticked = state_.selectedEmployees().contains(r.employee_id);
        auto* tick = kitLabel(LabelRole::rowText, ticked ? QStringLiteral("☑") : QStringLiteral("☐"), accent_);
        tick->setObjectName(ticked ? QStringLiteral("ladder-ticked") : QStringLiteral("ladder-unticked"));
        tick->setStyleSheet(QStringLiteral("color:%1; font-size:14pt;").arg(accent_.name()));
        // A department name made only of blanks counts as missing and shows the dash.
        const std::string dept = r.department_name && !utf8::trim(*r.department_name).empty() ? *r.department_name : "—";
        ladder.push_back({tick, kitLabel(LabelRole::rowText, qs(r.employee_code + " — " + r.employee_name)), kitLabel(LabelRole::rowText, qs(ladderGradeText(r))),
                          kitLabel(LabelRole::rowText, qs(textOrDash(r.job_name))), kitLabel(LabelRole::rowText, qs(dept))});
    }
    // Ticking is open to every user of the tab; edit rights decide only whether the assign button
    // appears.
    auto* ladderTable = perfTable("ladder-table", {"", "الموظف", "الدرجة", "الوظيفة", "الإدارة"}, std::move(ladder), accent_,
                                  [this](int r) {
                                      if (r >= 0 && static_cast<std::size_t>(r) < state_.data().ladder.size())
                                          toggleLadderEmployee(state_.data().ladder[static_cast<std::size_t>(r)].employee_id);
                                  },
                                  {1, 5, 3, 3, 3});
    std::vector<QWidget*> ladderActions;
    // Here the button is left out altogether without edit rights, unlike the add buttons, which
    // stay visible but disabled.
    if (edit) {
        auto* assign = new ActionBarButton(kitIcon("chart-arrows-vertical", accent_), "تعيين درجة", [this] { openAssignGradeDialog(); }, accent_);
        assign->setObjectName(QStringLiteral("assign-grade"));
        ladderActions.push_back(assign);
    }
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SectionCard("الدرجات", grades, accent_, {perfAddButton("add-grade", "درجة", accent_, edit, [this] { openGradeEditor(std::nullopt); })}), 2);
    row->addWidget(new SectionCard("السلم الوظيفي", ladderTable, accent_, ladderActions), 3);
    return box;
}

void PerformanceScreen::toggleLadderEmployee(std::int64_t employeeId) {
    // A tick is a local choice and not loaded data, so a redraw is enough and no fetch is started.
    state_.toggleEmployee(employeeId);
    // Redrawn from the event loop: the table that reports the tap is among what is rebuilt.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void PerformanceScreen::confirmDeleteGrade(const JobGrade& grade) {
    // Edit rights are tested again here, so the method holds by itself and does not depend on the
    // button having been hidden. A grade with no id has nothing to delete by.
    if (!state_.mayEdit() || !grade.id) return;
    if (!confirmDialog(this, gradeDeleteQuestion(grade))) return;
    // The work runs on a worker, so it takes copies of the context and the id and leaves the
    // screen out of its captures.
    runAndReload([context = context_, id = *grade.id] { PerformanceActions::deleteGrade(context, id); });
}

// ---- Performance tab ----

QWidget* PerformanceScreen::performanceTab() {
    const PerformanceScreenLoad& d = state_.data();
    const bool edit = state_.mayEdit();
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("cycles-list"));
    auto* listCol = new QVBoxLayout(list);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(4);
    for (const PerformanceCycle& c : d.cycles) {
        // At most the cycle whose id equals the loaded selection is drawn filled; the mark follows
        // the data on display, not a click whose load is still under way.
        const bool selected = c.id == d.selectedCycle;
        auto* rowBox = new QWidget;
        auto* rowLine = new QHBoxLayout(rowBox);
        rowLine->setContentsMargins(0, 0, 0, 0);
        // Each date isolated, so a right-to-left line keeps "from — to" in reading order.
        auto* pick = new QPushButton(qs(c.name) + QStringLiteral("\n") + qs(isolateLeftToRight(c.from_date) + " — " + isolateLeftToRight(c.to_date)));
        pick->setObjectName(QStringLiteral("cycle-row"));
        pick->setFlat(!selected);
        pick->setStyleSheet(selected ? QStringLiteral("text-align:start; padding:6px; color:white; background:%1; border-radius:6px;").arg(accent_.name())
                                     : QStringLiteral("text-align:start; padding:6px;"));
        // A cycle without an id is passed on as 0.
        const std::int64_t id = c.id.value_or(0);
        connect(pick, &QPushButton::clicked, this, [this, id] { chooseCycle(id); });
        rowLine->addWidget(pick, 1);
        rowLine->addWidget(kitLabel(LabelRole::rowText, trq(cycleStatusLabel(c)), cycleIsOpen(c) ? std::optional<QColor>(accent_) : std::nullopt));
        // Editing a cycle (closed ones too) takes the row's pencil.
        if (edit) {
            auto* pencil = compactIconButton(kitIcon("pencil"), "تعديل", [this, c] { openCycleEditor(c); });
            pencil->setObjectName(QStringLiteral("cycle-edit"));
            rowLine->addWidget(pencil);
        }
        listCol->addWidget(rowBox);
    }
    listCol->addStretch(1);
    auto* cyclesCard = new SectionCard("دورات التقييم", new ScrollArea(list, false), accent_,
                                       {perfAddButton("add-cycle", "دورة", accent_, edit, [this] { openCycleEditor(std::nullopt); })});
    // The cycle list keeps its width while the panel beside it, added with stretch 1, takes the
    // rest of the window.
    cyclesCard->setFixedWidth(340);

    QWidget* cyclePanel;
    const std::optional<PerformanceCycle> cycle = selectedCycleRecord();
    // Reached when there are no cycles and also when the selected id is not among the loaded ones.
    if (!cycle) {
        cyclePanel = new EmptyStateView("أنشئ دورة تقييم — سنويةً أو نصف سنوية", "inbox");
    } else {
        std::vector<std::vector<QWidget*>> rows;
        for (const CycleEmployeeSummary& e : d.summary) {
            // Amber is put on the weight cell alone; the other cells of the row keep their usual
            // colour.
            const std::optional<QColor> amber = summaryWeightAmber(e) ? std::optional<QColor>(QColor(kPerformanceAmber)) : std::nullopt;
            rows.push_back({kitLabel(LabelRole::rowText, qs(e.code)), kitLabel(LabelRole::rowText, qs(e.name)), kitLabel(LabelRole::rowText, QString::number(e.goal_count)),
                            kitLabel(LabelRole::rowText, qs(formatNumberTrimmed(e.goal_weight) + "%"), amber),
                            kitLabel(LabelRole::rowText, qs(e.review_score == 0 ? std::string("—") : formatNumberTrimmed(e.review_score))),
                            kitLabel(LabelRole::rowText, trq(performanceRatingLabel(e.review_score))), kitLabel(LabelRole::rowText, trq(summaryStatusLabel(e.review_status)))});
        }
        auto* table = perfTable("cycle-table", {"الرمز", "الموظف", "الأهداف", "الأوزان", "الدرجة", "التقدير", "الحالة"}, std::move(rows), accent_,
                                [this](int r) {
                                    if (r < 0 || static_cast<std::size_t>(r) >= state_.data().summary.size()) return;
                                    const CycleEmployeeSummary& e = state_.data().summary[static_cast<std::size_t>(r)];
                                    openPerformancePlan(e.employee_id, e.name);
                                },
                                {2, 5, 2, 2, 2, 3, 2});
        std::vector<QWidget*> actions;
        // A closed cycle loses these two actions, while its pencil in the list stays.
        if (edit && cycleIsOpen(*cycle)) {
            auto* goals = new ActionBarButton(kitIcon("list-check", accent_), "أهداف موحّدة", [this] { openStandardGoalsDialog(); }, accent_);
            goals->setObjectName(QStringLiteral("standard-goals"));
            auto* close = new ActionBarButton(kitIcon("lock", accent_), "إغلاق الدورة", [this] { confirmCloseCycle(); }, accent_);
            close->setObjectName(QStringLiteral("close-cycle"));
            actions = {goals, close};
        }
        cyclePanel = new SectionCard(cycle->name, table, accent_, actions);
    }
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cyclesCard);
    row->addWidget(cyclePanel, 1);
    return box;
}

void PerformanceScreen::chooseCycle(std::int64_t cycleId) {
    // The choice has to be stored before reload(), which copies the selected cycle for the worker.
    // The old cycle's table stays on screen until the new data is applied.
    state_.selectCycle(cycleId);
    reload();
}

void PerformanceScreen::confirmCloseCycle() {
    // The cycle is looked up at the moment of the click, and must still be open then, before the
    // question is asked.
    const std::optional<PerformanceCycle> cycle = selectedCycleRecord();
    if (!state_.mayEdit() || !cycle || !cycleIsOpen(*cycle)) return;
    if (!confirmDialog(this, closeCycleQuestion(*cycle))) return;
    runAndReload([context = context_, id = *cycle->id] { PerformanceActions::closeCycle(context, id); });
}

// ---- Tasks tab ----

QWidget* PerformanceScreen::tasksTab() {
    const PerformanceScreenLoad& d = state_.data();
    const bool edit = state_.mayEdit();
    // The date is read once, so all rows of one redraw are coloured against the same day even if
    // midnight passes meanwhile.
    const std::string today = context_.today();
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    // With no reminders the whole panel is left out and the task list gets its space.
    if (!d.reminders.empty()) {
        auto* lines = new QWidget;
        auto* linesCol = new QVBoxLayout(lines);
        linesCol->setContentsMargins(0, 0, 0, 0);
        for (const HrTaskReminder& r : d.reminders) {
            // The sign of days picks the wording: -3 gives "متأخرة 3 يوم" (negated, since the word
            // already says late), 2 gives "بعد 2 يوم", and 0 gives "اليوم". Only the late ones are
            // drawn red.
            QString dayText = r.days < 0 ? trq("متأخرة") + QStringLiteral(" %1 ").arg(-r.days) + trq("يوم")
                              : r.days > 0 ? trq("بعد") + QStringLiteral(" %1 ").arg(r.days) + trq("يوم")
                                           : trq("اليوم");
            // The line reads "employee: task › step — date (days)"; a reminder for the task itself
            // has no step title and skips the middle part.
            QString text = qs(r.employee_name) + QStringLiteral(": ") + qs(r.task_title);
            if (r.step_title) text += QStringLiteral(" › ") + qs(*r.step_title);
            text += QStringLiteral(" — ") + qs(r.due_date) + QStringLiteral(" (") + dayText + QStringLiteral(")");
            auto* line = kitLabel(LabelRole::rowText, text, r.days < 0 ? std::optional<QColor>(QColor(kPerformanceRed)) : std::nullopt);
            line->setObjectName(QStringLiteral("reminder-line"));
            linesCol->addWidget(line);
        }
        auto* scroll = new ScrollArea(lines, false);
        scroll->setWidgetResizable(true);
        // The height is capped so that a long list of reminders scrolls inside its panel instead
        // of pushing the tasks off the screen.
        scroll->setMaximumHeight(150);
        auto* panel = new SectionCard("تذكير", scroll, QColor(kPerformanceAmber));
        panel->setObjectName(QStringLiteral("reminders-panel"));
        col->addWidget(panel);
    }
    QWidget* tasks;
    if (d.tasks.empty()) {
        tasks = new EmptyStateView("لا مهام", "inbox");
        tasks->setMinimumHeight(200);
    } else {
        std::vector<std::vector<QWidget*>> rows;
        for (const HrTask& t : d.tasks) {
            auto* bar = new QProgressBar;
            bar->setRange(0, 100);
            // The bar takes whole numbers from 0 to 100, so any fraction in the progress is cut
            // off, not rounded.
            bar->setValue(static_cast<int>(hrTaskProgress(t)));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background:%1; }").arg(accent_.name()));
            QWidget* del = new QLabel;
            if (edit) {
                del = compactIconButton(kitIcon("trash", QColor(kPerformanceRed)), "حذف", [this, t] { confirmDeleteTask(t); });
                del->setObjectName(QStringLiteral("task-delete"));
            }
            rows.push_back({kitLabel(LabelRole::rowText, qs(t.title)), kitLabel(LabelRole::rowText, qs(t.employee_name)),
                            kitLabel(LabelRole::rowText, trq(codeLabel(hrTaskPriorityLabels(), t.priority)), perfColorOf(taskPriorityColor(t.priority))),
                            kitLabel(LabelRole::rowText, qs(textOrDash(t.due_date)), perfColorOf(taskDueColor(t, today))), kitLabel(LabelRole::rowText, qs(taskStepCountText(t))), bar,
                            kitLabel(LabelRole::rowText, trq(codeLabel(hrTaskStatusLabels(), t.status))), del});
        }
        // tr is written with its namespace because a plain tr inside a QWidget class finds
        // QObject::tr first. The eight headers, eight cells and eight weights match one to one.
        tasks = perfTable("tasks-table", {"المهمة", "الموظف", "الأولوية", tesvar::tr("hr", "التسليم"), "المراحل", "التقدم", "الحالة", ""}, std::move(rows), accent_,
                          [this](int r) {
                              // Any user may open the details of a task by tapping its row; only
                              // adding and deleting are tied to edit rights here.
                              if (r >= 0 && static_cast<std::size_t>(r) < state_.data().tasks.size())
                                  openHrTaskDetails(state_.data().tasks[static_cast<std::size_t>(r)]);
                          },
                          {5, 4, 2, 3, 2, 3, 2, 1});
    }
    // The box takes its tick from state_, so a redraw shows the filter as the user left it.
    auto* openOnly = new LabeledCheckbox(state_.openOnly(), "المفتوحة فقط", [this](bool on) { setOpenOnly(on); });
    openOnly->setObjectName(QStringLiteral("open-only"));
    col->addWidget(new SectionCard("المهام", tasks, accent_,
                                   {openOnly, perfAddButton("add-task", "مهمة", accent_, edit, [this] { openHrTaskEditor(std::nullopt); })}),
                   1);
    return box;
}

void PerformanceScreen::setOpenOnly(bool on) {
    // The filter is an argument of the fetch, so a redraw alone would not bring in or drop tasks;
    // it has to be stored first because reload() copies it.
    state_.setOpenOnly(on);
    reload();
}

void PerformanceScreen::confirmDeleteTask(const HrTask& task) {
    // As with grades, the rights and the id are tested before the question appears, and a refusal
    // at the question leaves everything as it was.
    if (!state_.mayEdit() || !task.id) return;
    if (!confirmDialog(this, taskDeleteQuestion(task))) return;
    runAndReload([context = context_, id = *task.id] { PerformanceActions::deleteTask(context, id); });
}

}  // namespace tesvar
