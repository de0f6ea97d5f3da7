#pragma once
// The migration wizard (a page, shown in a dialog or as a tab) and the data integrity check screen: thin
// views over MigrationWizardState and IntegrityCheckState.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

#include "accounting/migration/integrity_check.h"
#include "accounting/migration/migration_wizard_state.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QScrollArea;

namespace tesvar {

// Hands a printout to the printer of this computer (the platform's print dialog); the default of both screens.
void printReportPrintout(QWidget* context, const ReportPrintout& printout);
using PrintReport = std::function<void(QWidget* context, const ReportPrintout& printout)>;

class MigrationWizardPage : public QWidget {
    Q_OBJECT
public:
    MigrationWizardPage(MigrationWizardState::Services services, bool newDatabaseMode, PrintReport print = {},
                        QWidget* parent = nullptr);

    MigrationWizardState& state() { return state_; }
    // Redraws the page from the state.
    void refresh();
    // The view's actions (the buttons call them; tests too).
    void choose(const std::string& path);
    void start();
    // Asks for a file with the platform's dialog.
    void pickFile();
    // Called when the wizard should close, with what it closes with.
    std::function<void(bool)> onClose;

    QPushButton* nextButton() const { return next_; }
    QPushButton* startButton() const { return start_; }

private:
    void buildStep(QVBoxLayout* into);
    QWidget* sourceCardView();

    MigrationWizardState state_;
    PrintReport print_;
    QLabel* title_;
    QLabel* steps_;
    QScrollArea* scroll_;
    QLabel* error_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* start_;
    QPushButton* close_;
    QPushButton* print_button_;
};

// The modal dialog a tap outside does not close; exec() gives what the wizard closed with.
class MigrationWizard : public QDialog {
    Q_OBJECT
public:
    MigrationWizard(MigrationWizardState::Services services, bool newDatabaseMode, QWidget* parent = nullptr);
    MigrationWizardPage* page() const { return page_; }
    void reject() override;

private:
    MigrationWizardPage* page_;
};

class IntegrityCheckScreen : public QWidget {
    Q_OBJECT
public:
    IntegrityCheckScreen(IntegrityCheckState::Services services, PrintReport print = {}, QWidget* parent = nullptr);
    IntegrityCheckState& state() { return state_; }
    // Runs the check on a worker thread; `done` (tests) is called on the UI thread when it has ended.
    void runCheck(std::function<void()> done = {});
    void print();
    void refresh();

private:
    IntegrityCheckState state_;
    PrintReport print_;
    QVBoxLayout* body_;
    QWidget* content_ = nullptr;
};

}  // namespace tesvar
