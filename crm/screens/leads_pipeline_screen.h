#pragma once
// «مسار المبيعات»: every lead of a period on a board of six stage columns, with the number of leads and the
// share that reached "visited". Holders of crm.pipeline drag a card (after a short press) to another
// column; the move books a clinic lead, converts another line's lead, asks a loss reason or changes the
// stage, and the board reloads from the file. A tap on a card opens the lead's details.
//
// Every text on a card came from a stranger's form and is shown as plain text.

#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crm/leads/lead_booking.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/lead_pipeline.h"
#include "crm/screens/web_leads_screen.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

// The drag's payload: the lead's id and the stage it leaves, as "id:stage".
inline constexpr const char* kLeadDragMime = "application/x-tesvar-lead";

// The business lines whose leads the CRM follows and that are switched on, in the order clinic, sales,
// hotel, property, umrah.
std::vector<std::string> enabledCrmContactModules(const LedgerSettings& settings);
// The column labels: those of the chosen line, else the clinic's when the clinic is on, else the sales set.
std::span<const CrmCode> pipelineColumnLabels(const LedgerSettings& settings, const std::optional<std::string>& module);

// «سبب الخسارة»: one button per loss reason in their fixed order; a choice closes the dialog with its code.
class LossReasonDialog : public QDialog {
    Q_OBJECT
public:
    explicit LossReasonDialog(const std::string& title, QWidget* parent = nullptr);
    const std::optional<std::string>& chosen() const { return chosen_; }

private:
    std::optional<std::string> chosen_;
};

// One lead on the board. A tap opens it; with `draggable` a press held for 150 ms and moved starts a drag.
class LeadCard : public QFrame {
    Q_OBJECT
public:
    // The module chip shows with `showModule`; the red border and chip with `overdueHours`.
    LeadCard(const Lead& lead, bool draggable, bool showModule, std::optional<int> overdueHours,
             QWidget* parent = nullptr);
    std::int64_t leadId() const { return leadId_; }

signals:
    void opened(std::int64_t leadId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::int64_t leadId_;
    std::string stage_;
    bool draggable_;
    bool pressed_ = false, dragged_ = false;
    QPoint pressAt_;
    QElapsedTimer held_;
};

// One stage column: a drop target for a lead of another stage.
class LeadStageColumn : public QFrame {
    Q_OBJECT
public:
    LeadStageColumn(std::string stage, const std::string& label, std::size_t count, QWidget* parent = nullptr);
    const std::string& stage() const { return stage_; }
    bool acceptsLeadFrom(std::string_view stage) const { return stage != stage_; }
    QVBoxLayout* cards() const { return cards_; }

signals:
    void leadDropped(std::int64_t leadId, const std::string& stage);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHovered(bool hovered);
    std::string stage_;
    QVBoxLayout* cards_;
};

class LeadDetailsDialog;

class LeadsPipelineScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeadsPipelineScreen(CrmContext context, QWidget* parent = nullptr);
    ~LeadsPipelineScreen() override;

    const PipelineLeads& board() const { return board_; }
    PipelineFigures figures() const { return pipelineFigures(board_); }
    const PipelineFilter& filter() const { return filter_; }
    bool onlyMine() const { return onlyMine_; }
    int running() const { return running_; }
    bool mayMove() const { return context_.allowed("crm.pipeline"); }
    // The query the board reads with: the filter, and the signed-in user as the assignee while "المسندون
    // إليّ" is on.
    PipelineFilter effectiveFilter() const;
    std::optional<Lead> leadById(std::int64_t id) const;
    QLabel* titleLabel() const { return title_; }

    void setFilter(PipelineFilter filter);
    void setOnlyMine(bool on);
    void reload();
    // The board's move of a card to a stage (nothing without crm.pipeline).
    void moveLead(const Lead& lead, const std::string& target);
    void openDetails(std::int64_t leadId);
    // Gives a lead's details the CRM's contact-log and follow-up task forms for that lead.
    void attachFollowUpForms(LeadDetailsDialog& details) const;

    // The dialogs the moves ask; replaced in tests.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& title)> askLossReason;
    std::function<std::optional<LeadBooking>(QWidget* parent, const Lead& lead, std::vector<Doctor> doctors)> askBooking;
    std::function<bool(QWidget* parent, const Lead& lead)> confirmConversion;
    std::function<void(QWidget* parent, std::int64_t leadId)> showDetails;

    // «إضافة محتمل»: a lead entered by hand through the lead feed's store the program lends (the button shows
    // only with one and clinic.leads); the board reloads after it.
    bool mayAddLeads() const { return static_cast<bool>(leadStoreFor) && context_.allowed("clinic.leads"); }
    void addLead();
    QToolButton* addLeadButton() const { return addLead_; }
    LeadStoreFactory leadStoreFor;
    std::function<std::optional<ManualLeadEntry>(QWidget* parent)> askNewLead;

signals:
    void reloaded();
    // A move ended (written, refused or abandoned) and the board has been asked to reload.
    void moveFinished();

private:
    void draw();
    void readFilterControls();
    void afterMove(bool reloadBoard);

    CrmContext context_;
    PipelineFilter filter_;
    bool onlyMine_ = false;
    PipelineLeads board_;
    Rows sources_, users_;
    int running_ = 0;
    QLabel* title_;
    QLabel* hint_;
    QToolButton* addLead_ = nullptr;
    QDateEdit* fromEdit_;
    QDateEdit* toEdit_;
    QLineEdit* searchField_;
    QComboBox* sourceBox_;
    QComboBox* assigneeBox_;
    QComboBox* moduleBox_;
    QCheckBox* mineBox_;
    QHBoxLayout* columns_;
};

}  // namespace tesvar
