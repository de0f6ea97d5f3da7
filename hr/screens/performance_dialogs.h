#pragma once
// The dialogs of «الأداء والمهام» that stay open while the user works in them: the performance plan of one
// employee in a cycle (goals, weighted score, notes, approval) and the task dialog (progress, step ticks,
// status buttons). Both run their changes on a worker and show a refusal as an error toast; the screen reloads
// when they close, however they close.

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hr/performance/performance_repository.h"
#include "ui/widgets/state/latest_load.h"

class QPushButton;
class QVBoxLayout;

namespace tesvar {

class PerformancePlanDialog : public QDialog {
    Q_OBJECT
public:
    PerformancePlanDialog(HrContext context, PerformanceCycle cycle, std::int64_t employeeId, std::string employeeName, QColor accent,
                          QWidget* parent = nullptr);
    // Reads the goals and the review again; the read-only state and the typed notes stay.
    void refresh();
    bool loaded() const { return loaded_; }
    bool readOnly() const { return readOnly_; }
    const std::vector<PerformanceGoal>& goals() const { return goals_; }
    const std::optional<PerformanceReview>& review() const { return review_; }
    std::string& strengths() { return strengths_; }
    std::string& improve() { return improve_; }

    void openGoalEditor(std::optional<PerformanceGoal> goal);
    void deleteGoal(const PerformanceGoal& goal);
    void saveNotes();
    // Asks, then saves the review final; the dialog closes once it is saved and stays open on a refusal.
    void approve();

private:
    void rebuild();
    PerformanceReview reviewToSave() const;

    HrContext context_;
    PerformanceCycle cycle_;
    std::int64_t employeeId_;
    std::string employeeName_;
    QColor accent_;
    QVBoxLayout* layout_;
    bool loaded_ = false;
    bool readOnly_ = true;
    std::vector<PerformanceGoal> goals_;
    std::optional<PerformanceReview> review_;
    std::string strengths_, improve_;
    LatestLoad loads_;  // only the newest load shows
};

class HrTaskDialog : public QDialog {
    Q_OBJECT
public:
    // onEdit: "تعديل" closes this dialog and hands its task to the editor.
    HrTaskDialog(HrContext context, HrTask task, QColor accent, std::function<void(const HrTask&)> onEdit, QWidget* parent = nullptr);
    const HrTask& task() const { return task_; }
    bool tickable() const;
    // Ticks or unticks one step; the dialog then shows the task the save returns.
    void tickStep(std::int64_t stepId, bool done);
    // "إلغاء المهمة", "منجزة" or "إعادة فتح"; the dialog closes once the status is saved.
    void runStatusButton(const std::string& button);
    QPushButton* button(const std::string& label) const;

private:
    void rebuild();
    HrContext context_;
    HrTask task_;
    QColor accent_;
    std::function<void(const HrTask&)> onEdit_;
    QVBoxLayout* layout_;
    std::vector<std::pair<std::string, QPushButton*>> buttons_;
};

}  // namespace tesvar
