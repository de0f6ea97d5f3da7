#pragma once
// The end-of-day screen "نهاية يوم": the business date, the three checks before the run, the button that
// starts it and the closed days, drawn from NightAuditState. The load and the run go to a worker over a fresh
// context; after a run the screen loads again.

#include <QWidget>

#include <functional>
#include <string>

#include "hotel/audit/night_audit_state.h"
#include "hotel/common/hotel_context.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class NightAuditScreen : public QWidget {
    Q_OBJECT
public:
    // Asks the user before a run; answers true to go on.
    using Confirm = std::function<bool(QWidget*, const std::string&)>;

    explicit NightAuditScreen(std::function<HotelContext()> contextFor, QWidget* parent = nullptr);

    const NightAuditState& state() const { return state_; }
    int loadsShown() const { return loadsShown_; }
    int runsAnswered() const { return runsAnswered_; }
    void reload();
    // Asks, then runs the audit; the result's toast, then a fresh load.
    void runAudit();
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    QPushButton* runButton() const { return runButton_; }
    QLabel* headerLabel() const { return header_; }
    // The notes of the last run: stays left uncharged for a rate of 0, fixed charges refused.
    QLabel* notesLabel() const { return notes_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    std::function<HotelContext()> contextFor_;
    NightAuditState state_;
    Confirm confirm_;
    QVBoxLayout* column_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* notes_ = nullptr;
    QPushButton* runButton_ = nullptr;
    std::string lastNotes_;
    bool shownOnce_ = false;
    LatestLoad loads_;
    int loadsShown_ = 0;
    int runsAnswered_ = 0;
};

}  // namespace tesvar
