#include "hr/screens/performance_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

using TextRows = std::vector<std::vector<std::string>>;

DataTableView* textTable(const char* name, const std::vector<std::string>& columns, const std::vector<int>& flex, TextRows rows,
                         const QColor& accent, std::vector<std::optional<QColor>> colors = {}) {
    auto* table = new DataTableView({.columns = columns, .columnFlex = flex, .accent = accent, .rowHeight = 34});
    table->setObjectName(QString::fromLatin1(name));
    auto data = std::make_shared<TextRows>(std::move(rows));
    auto tints = std::make_shared<std::vector<std::optional<QColor>>>(std::move(colors));
    table->setData(static_cast<int>(data->size()), false, false, [data, tints](int r) -> TableCells {
        TableCells cells;
        const auto row = static_cast<std::size_t>(r);
        for (const std::string& text : (*data)[row]) {
            TableCell cell{trq(text)};
            if (row < tints->size() && (*tints)[row]) cell.color = *(*tints)[row];
            cells.push_back(cell);
        }
        return cells;
    });
    return table;
}

std::string orDash(const std::optional<std::string>& text) { return textOrDash(text); }

}  // namespace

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
    const std::uint64_t generation = state_.beginLoad();
    const HrContext context = context_;
    const std::optional<std::int64_t> cycle = state_.selectedCycle();
    const bool openOnly = state_.openOnly();
    runInBackground<PerformanceScreenLoad>(
        this, hr_detail::withHrErrorText([context, cycle, openOnly] { return PerformanceScreenState::fetch(context, cycle, openOnly); }),
        [self = QPointer<PerformanceScreen>(this), generation, done = std::move(done)](ActionOutcome<PerformanceScreenLoad> outcome) {
            if (!self) return;
            const bool applied = outcome.ok() && outcome.value
                                     ? self->state_.finishLoad(generation, std::move(*outcome.value))
                                     : self->state_.failLoad(generation, outcome.failure ? outcome.failure->text : "");
            if (applied) self->rebuild();
            if (done) done();
        });
}

void PerformanceScreen::showTab(int tab) {
    tab_ = std::clamp(tab, 0, 2);
    rebuild();
}

void PerformanceScreen::rebuild() {
    clearLayout(layout_);
    if (state_.loading()) {
        layout_->addWidget(state_.loadError() ? static_cast<QWidget*>(new EmptyStateView(*state_.loadError(), "alert-triangle"))
                                              : static_cast<QWidget*>(new PageSkeleton));
        return;
    }
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("performance-tabs"));
    tabs->setExpanding(false);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color:%1; border-bottom:2px solid %1; }").arg(accent_.name()));
    tabs->addTab(trq("السلم الوظيفي"));
    tabs->addTab(trq("تقييم الأداء"));
    const std::size_t reminders = state_.data().reminders.size();
    tabs->addTab(reminders ? trq("المهام") + QStringLiteral(" (%1)").arg(reminders) : trq("المهام"));
    tabs->setCurrentIndex(tab_);
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Rebuilt from the event loop: the bar that reports the change is among what is rebuilt.
        QMetaObject::invokeMethod(this, [this, tab] { showTab(tab); }, Qt::QueuedConnection);
    });
    layout_->addWidget(tabs);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(10, 10, 10, 10);
    col->addWidget(tab_ == 1 ? performanceTab() : tab_ == 2 ? tasksTab() : gradesTab(), 1);
    layout_->addWidget(page, 1);
}

QWidget* PerformanceScreen::gradesTab() {
    const PerformanceScreenLoad& d = state_.data();
    QWidget* grades;
    if (d.grades.empty()) {
        grades = new EmptyStateView("لا درجات بعد", "inbox");
    } else {
        const bool pay = state_.maySeePay();
        std::vector<std::string> columns{"المستوى", "الرمز", "الدرجة"};
        std::vector<int> flex{2, 2, 4};
        if (pay) {
            columns.emplace_back("نطاق الأجر");
            flex.push_back(4);
        }
        columns.emplace_back("الموظفون");
        flex.push_back(2);
        TextRows rows;
        for (const JobGrade& g : d.grades) {
            std::vector<std::string> row{std::to_string(g.level), g.code, g.name};
            if (pay)
                row.push_back(g.min_salary == 0 && g.max_salary == 0 ? "—" : formatAmount(g.min_salary) + " — " + formatAmount(g.max_salary));
            row.push_back(std::to_string(gradeHolders(d.ladder, g.id.value_or(0))));
            rows.push_back(std::move(row));
        }
        grades = textTable("grades-table", columns, flex, std::move(rows), accent_);
    }
    TextRows ladder;
    for (const GradeLadderRow& r : d.ladder)
        ladder.push_back({r.employee_code + " — " + r.employee_name,
                          r.grade_name ? std::to_string(r.grade_level) + " · " + *r.grade_name : "—", orDash(r.job_name),
                          orDash(r.department_name)});
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SectionCard("الدرجات", grades, accent_), 2);
    row->addWidget(new SectionCard("السلم الوظيفي",
                                   textTable("ladder-table", {"الموظف", "الدرجة", "الوظيفة", "الإدارة"}, {4, 3, 3, 3}, std::move(ladder), accent_),
                                   accent_),
                   3);
    return box;
}

QWidget* PerformanceScreen::performanceTab() {
    const PerformanceScreenLoad& d = state_.data();
    if (d.cycles.empty()) return new SectionCard("تقييم الأداء", new EmptyStateView("لا دورات تقييم بعد", "inbox"), accent_);
    std::string title = "تقييم الأداء";
    for (const PerformanceCycle& c : d.cycles)
        if (c.id == d.selectedCycle) title = c.name + " · " + c.from_date + " — " + c.to_date;
    TextRows rows;
    for (const CycleEmployeeSummary& e : d.summary)
        rows.push_back({e.code + " — " + e.name, std::to_string(e.goal_count), formatNumberTrimmed(e.goal_weight),
                        e.review_status.empty() ? "—" : formatNumberTrimmed(e.review_score),
                        e.review_status.empty() ? "—" : performanceRatingLabel(e.review_score)});
    return new SectionCard(title,
                           textTable("cycle-table", {"الموظف", "الأهداف", "مجموع الأوزان", "الدرجة", "التقدير"}, {5, 2, 2, 2, 3},
                                     std::move(rows), accent_),
                           accent_);
}

QWidget* PerformanceScreen::tasksTab() {
    const PerformanceScreenLoad& d = state_.data();
    const std::string today = context_.today();
    QWidget* tasks;
    if (d.tasks.empty()) {
        tasks = new EmptyStateView("لا مهام", "inbox");
    } else {
        TextRows rows;
        std::vector<std::optional<QColor>> colors;
        for (const HrTask& t : d.tasks) {
            rows.push_back({t.title, t.employee_name, codeLabel(hrTaskPriorityLabels(), t.priority), textOrDash(t.due_date),
                            codeLabel(hrTaskStatusLabels(), t.status), std::to_string(t.progress) + "%"});
            const std::optional<std::string> color = isHrTaskClosed(t) ? std::nullopt : expiryColor(t.due_date, today);
            colors.push_back(color ? std::optional<QColor>(QColor(qs(*color))) : std::nullopt);
        }
        tasks = textTable("tasks-table", {"المهمة", "الموظف", "الأولوية", "موعد التسليم", "الحالة", "التقدم"}, {5, 4, 3, 3, 3, 2}, std::move(rows),
                          accent_, std::move(colors));
    }
    TextRows reminders;
    for (const HrTaskReminder& r : d.reminders)
        reminders.push_back({r.step_title ? r.task_title + " · " + *r.step_title : r.task_title, r.employee_name, r.due_date,
                             std::to_string(r.days)});
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SectionCard("المهام", tasks, accent_), 3);
    row->addWidget(new SectionCard("التذكيرات",
                                   textTable("reminders-table", {"المهمة", "الموظف", "موعد التسليم", "الأيام"}, {4, 3, 3, 2}, std::move(reminders),
                                             accent_),
                                   accent_),
                   2);
    return box;
}

}  // namespace tesvar
