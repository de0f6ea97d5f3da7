#pragma once
// One lead with everything captured about it, where a user works it: its stage, assignee, CRM source and
// expected value, a chat, the patient's or customer's file, the conversion to a customer, and its contact
// log. It reloads after every action and tells the board behind it to reload too.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crm/leads/lead_booking.h"
#include "crm/leads/lead_list.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

// The facts line's items in their order: "القسم: …" and "سجّل: …" always, the others when the lead has them.
std::vector<std::string> leadDetailsFacts(const Lead& lead);
// A log entry's title: the kind's label, then " — " and the outcome's label (an activity outcome, else a
// stage label, else the code) when there is one.
std::string leadActivityTitle(const Row& activity);
// "yyyy-MM-dd HH:mm" of a stored time of 16 or more characters; a shorter text as it stands.
std::string leadActivityTime(std::string_view at);
// A follow-up task's line in the lead's log: "مهمة: " + title, and its status label when it is not open.
std::string leadTaskTitle(const CrmTask& task);

// The doctors a lead can be booked with; none, with the reason shown as a toast on `toastOn`, when they cannot
// be read or none is set up.
std::optional<std::vector<Doctor>> leadBookingDoctors(QWidget* toastOn, const CrmContext& context);

class LeadDetailsDialog : public QDialog {
    Q_OBJECT
public:
    // `onReload` runs after every completed load (the board behind the dialog follows it).
    LeadDetailsDialog(CrmContext context, std::int64_t leadId, std::function<void()> onReload, QWidget* parent = nullptr);

    void reload();
    const std::optional<Lead>& lead() const { return lead_; }
    const Rows& activities() const { return activities_; }
    // The lead's follow-up tasks, open ones first by due date, shown above its contact log.
    const std::vector<CrmTask>& tasks() const { return tasks_; }
    int running() const { return running_; }
    bool mayEdit() const { return context_.allowed("crm.pipeline"); }
    bool offersConversion() const;

    // The details' actions; the edits do nothing without crm.pipeline.
    void chooseStage(const std::string& stage);
    void submitValue(const std::string& text);
    void chooseSource(std::optional<std::int64_t> sourceId);
    void chooseAssignee();
    void convert();
    void openChat();
    void logContact();
    void addTask();

    QComboBox* stageBox() const { return stageBox_; }
    QComboBox* sourceBox() const { return sourceBox_; }
    QLineEdit* valueField() const { return valueField_; }
    QPushButton* assigneeButton() const { return assigneeButton_; }

    // The dialogs the actions ask; replaced in tests.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& title)> askLossReason;
    std::function<std::optional<LeadBooking>(QWidget* parent, const Lead& lead, std::vector<Doctor> doctors)> askBooking;
    std::function<bool(QWidget* parent, const Lead& lead)> confirmConversion;
    // A form that may return at once and call `done` later, with true when something was saved.
    using LeadFormHook = std::function<void(QWidget* parent, const Lead& lead, std::function<void(bool saved)> done)>;
    // The assignee form; it writes the choice itself (a refusal stays in the form).
    LeadFormHook askAssignee;
    std::function<void(QWidget* parent, const std::string& kind, std::int64_t id)> openContactFile;
    // The contact-log and follow-up task forms of the CRM; their buttons show only when set.
    LeadFormHook askLogContact, askNewTask;

signals:
    void loaded();
    // An action ended (written, refused or abandoned) and a reload has been asked where something changed.
    void actionFinished();

private:
    void draw();
    void afterAction(bool reloadDialog);
    void askForm(const LeadFormHook& hook);
    template <class F>
    void runEdit(F action, std::string success);

    CrmContext context_;
    std::int64_t leadId_;
    std::function<void()> onReload_;
    std::optional<Lead> lead_;
    Rows activities_, users_, sources_;
    std::vector<CrmTask> tasks_;
    int running_ = 0;
    bool missing_ = false;  // the last load found no such lead
    QVBoxLayout* body_;
    QComboBox* stageBox_ = nullptr;
    QComboBox* sourceBox_ = nullptr;
    QLineEdit* valueField_ = nullptr;
    QPushButton* assigneeButton_ = nullptr;
};

}  // namespace tesvar
