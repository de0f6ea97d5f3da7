#pragma once
// «مهام المتابعة»: the follow-up tasks of today, the overdue, the open or the done ones, the user's own (and
// the unassigned) or everyone's, with each open task's actions: complete, postpone to tomorrow, cancel, and
// a WhatsApp chat with its person. Tapping a task opens its person's file.

#include <QWidget>

#include <vector>

#include "crm/store/crm_records.h"
#include "crm/tasks/screens/crm_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tesvar {

// Opens the CRM file of a patient (the 360 file) or of another contact; set by the area's registration.
using CrmFileOpener = std::function<void(QWidget* from, const std::string& kind, std::int64_t id)>;

class FollowUpTasksScreen : public QWidget {
    Q_OBJECT
public:
    FollowUpTasksScreen(CrmContextFor contextFor, QWidget* parent = nullptr);

    CrmFileOpener openFile;
    void reload();
    const std::vector<CrmTask>& tasks() const { return tasks_; }
    QLabel* countLabel() const { return count_; }

signals:
    void loaded();

private:
    void draw();
    QWidget* taskRow(const CrmTask& task);

    CrmContextFor contextFor_;
    std::vector<CrmTask> tasks_;
    QComboBox* filter_;
    QCheckBox* mine_;
    QLabel* count_;
    QVBoxLayout* rows_;
};

}  // namespace tesvar
