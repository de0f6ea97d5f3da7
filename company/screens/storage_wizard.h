#pragma once
// The screen of the setup stage: the first-run storage wizard, a thin view over StorageSetupWizardState.

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "company/wizard/storage_wizard_state.h"

class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace tesvar {

class AppTextField;
class LabeledCheckbox;
class SectionCard;

// A choice card: a radio mark, a bold name and a line of explanation; a tap anywhere on it chooses it.
class WizardChoiceCard : public QFrame {
    Q_OBJECT
public:
    WizardChoiceCard(std::function<void()> onChosen, QWidget* parent = nullptr);
    void display(const StorageSetupWizardState::Choice& texts, bool chosen);
    QRadioButton* radio() const { return radio_; }
    // As a tap on the card.
    void choose();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onChosen_;
    QRadioButton* radio_;
    QLabel* name_;
    QLabel* explanation_;
};

class StorageSetupWizard : public QWidget {
    Q_OBJECT
public:
    // The folder dialog and the choice among several files; tests put in their own.
    using FolderPicker = std::function<std::optional<QString>(QWidget* parent)>;
    using FileChooser = std::function<std::optional<int>(QWidget* parent, const QString& title, const QStringList& captions)>;

    StorageSetupWizard(CompanyHost& host, std::string brandTitle, QWidget* parent = nullptr,
                       StorageSetupWizardState::Services services = {});

    StorageSetupWizardState& state() { return state_; }
    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }
    void setFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Shows a new company's recovery code once (the sign-in's show-once dialog); tests put in their own.
    using RecoveryCodeShower = std::function<void(QWidget* context, const std::string& code, const std::string& companyName)>;
    void setRecoveryCodeShower(RecoveryCodeShower shower) { recoveryCodeShower_ = std::move(shower); }

    // Shows the state: every text, value, enabled rule and the current step.
    void refresh();
    // The state back to its first values and the default file proposed (each time the wizard is shown).
    void restart();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A theme switch draws the step marks and the chosen card again in the new theme's colours.
    void changeEvent(QEvent* event) override;
    // Enter in a field presses Next; the arrows move between the choices of a step.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool drawnDark_ = false;  // the theme refresh() last drew in
    // Enter anywhere on the wizard: Next (Finish on the last step) when it can be pressed, else the next input.
    void submitFrom(QWidget* field);
    // The choice `step` places away from the card whose radio has the focus, chosen and focused.
    bool moveChoice(QObject* radio, int step);
    QWidget* buildModeStep();
    QWidget* buildFileStep();
    QWidget* buildRemoteStep();
    QWidget* buildCompanyStep();
    QWidget* buildChartStep();
    void pickFolder();
    void runTest();
    void pressNext();
    static void setTextIfChanged(AppTextField* field, const std::string& text);

    CompanyHost& host_;
    StorageSetupWizardState state_;
    FolderPicker folderPicker_;
    FileChooser fileChooser_;
    RecoveryCodeShower recoveryCodeShower_;

    std::vector<QLabel*> stepCircles_;
    std::vector<QLabel*> stepNames_;
    SectionCard* card_;
    QStackedWidget* pages_;
    QWidget* modePage_;
    QWidget* filePage_;
    QWidget* remotePage_;
    QWidget* companyPage_;
    QWidget* chartPage_;
    std::vector<WizardChoiceCard*> modeCards_;
    std::vector<WizardChoiceCard*> chartCards_;

    AppTextField* pathField_;
    QPushButton* fileTestButton_;
    QLabel* fileTestResult_;
    QLabel* fileNote_;
    QLabel* sharedNote_;
    QWidget* sharedHint_;
    QLabel* sharedHintText_;
    LabeledCheckbox* perTerminal_;
    QLabel* perTerminalExplanation_;

    AppTextField* linkField_;
    QLabel* linkStatus_;
    AppTextField* addressField_;
    AppTextField* keyField_;
    AppTextField* companyOnServerField_;
    QPushButton* remoteTestButton_;
    QLabel* remoteTestResult_;

    AppTextField* companyName_;
    AppTextField* vatNumber_;
    AppTextField* city_;
    AppTextField* street_;
    QLabel* vatProblem_;
    AppTextField* currencyCode_;
    AppTextField* currencyName_;
    AppTextField* fractionName_;
    AppTextField* fractionRatio_;

    LabeledCheckbox* migrate_;
    QLabel* migrateExplanation_;
    AppTextField* password_;
    AppTextField* confirmation_;
    QLabel* passwordProblem_;

    QLabel* error_;
    QPushButton* back_;
    QProgressBar* busy_;
    QPushButton* next_;
};

}  // namespace tesvar
