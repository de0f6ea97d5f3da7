#pragma once
// «الرضا والشكاوى والولاء»: the period's ratings and Net Promoter Score with today's visits still to rate,
// the complaints with their actions, and the loyalty balances and moves with the earning and the
// adjustment. Every load escalates the late complaints first.

#include <QWidget>

#include <optional>
#include <string>

#include "crm/care/customer_care_state.h"
#include "crm/store/care_stores.h"
#include "ui/widgets/theme.h"
#include "crm/tasks/screens/follow_up_tasks_screen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

// The tone of an NPS figure: success from 50, warning from 0, danger below 0.
Tone npsTone(double nps);

class CustomerCareScreen : public QWidget {
    Q_OBJECT
public:
    CustomerCareScreen(CrmContextFor contextFor, int tab = 0, QWidget* parent = nullptr);

    CrmFileOpener openFile;
    void reload();
    const std::optional<CustomerCareData>& data() const { return data_; }
    QTabWidget* tabs() const { return tabs_; }

signals:
    void loaded();

private:
    bool awaitingOpen_ = true;  // the awaiting-visits card keeps its fold across reloads
    void draw();
    void drawSurveys();
    void drawComplaints();
    void drawLoyalty();
    void complaintActions(const Row& complaint);

    CrmContextFor contextFor_;
    std::string from_, to_, filter_ = "open";
    std::optional<CustomerCareData> data_;
    QLineEdit* fromEdit_;
    QLineEdit* toEdit_;
    QLineEdit* search_ = nullptr;
    QTabWidget* tabs_;
    QVBoxLayout* surveys_;
    QVBoxLayout* complaints_;
    QVBoxLayout* loyalty_;
};

}  // namespace tesvar
