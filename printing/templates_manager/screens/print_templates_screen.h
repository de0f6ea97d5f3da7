#pragma once
// The templates manager page: a toolbar over three panels — the template list in its three groups, the
// options of the working copy, and the preview "as it will print" (the label sheet, the pre-printed sheet
// with the book image or the calibration grid, or the sample sale laid out by the document layout). The page
// only draws TemplatesManagerState and forwards input to it; every rule lives there.
//
// The first load runs on a worker; a failed one shows its reason with a retry. While a command runs the
// toolbar is off. Leaving the page, choosing another template or starting a new one with unsaved edits asks
// first. A text or number box that holds the keyboard focus is never rewritten from the template.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "printing/templates_manager/option_form.h"
#include "printing/templates_manager/templates_manager_state.h"

class QDialog;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;

namespace tesvar {

class ActionBarButton;
class OptionRows;
class PrePrintedSection;
class PrintOutputs;

struct StylePreset;

// «تصميم جاهز لـ«…»»: one card per style with its title and description, wide enough for each card's text
// whole. A card's click stores its key in `chosen` and accepts the dialog.
QDialog* makeStyleChooserDialog(QWidget* parent, const std::string& templateName, const std::vector<StylePreset>& styles,
                                std::optional<std::string>& chosen);

// The questions and pickers of the page, replaceable by tests.
struct TemplatesScreenDialogs {
    std::function<bool(const std::string& message)> confirm;                  // yes / no
    std::function<std::optional<std::string>()> pickPicture;                  // a picture file, none when cancelled
    std::function<std::optional<std::string>(const std::vector<std::string>& titles)> chooseStyle;  // a style key
    std::function<std::optional<std::string>()> chooseKind;                   // invoice, quote, label
    // Opens the free designer on the working copy; gives its result (FreeDesignerResult as int).
    std::function<int(PrintTemplate& working)> openFreeDesigner;
    std::shared_ptr<PrintOutputs> outputs;  // none: the process's
};

class PrintTemplatesScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrintTemplatesScreen(TemplatesManagerEnv env, TemplatesScreenDialogs dialogs = {}, QWidget* parent = nullptr);
    ~PrintTemplatesScreen() override;

    TemplatesManagerState& state() { return state_; }
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedChanges(); }
    // Asks before unsaved edits are dropped; true when the page may go.
    Q_INVOKABLE bool confirmLeave();

    // The first load (and the retry): on a worker, applied when it comes back.
    void startLoad();
    bool loaded() const { return !state_.loading(); }

    // Toolbar commands and selection, as the buttons run them.
    void chooseTemplate(std::int64_t id);
    void newTemplate();
    void createOfKind(const std::string& kind);
    void save();
    void copy();
    void remove();
    void chooseStyle();
    void pickLogo();
    void openFreeDesigner();
    void printCalibrationSheet();
    // The calibration sheet as it would be printed (the grid switched on first); none when nothing rendered.
    std::optional<QByteArray> calibrationSheet();

    // What the tests look at.
    ActionBarButton* toolbarButton(const std::string& label) const;
    QWidget* previewBoundary() const { return previewBoundary_; }
    QWidget* previewPage() const { return previewPage_; }
    QWidget* optionsPanel() const { return optionsBody_; }
    QWidget* listPanel() const { return listBody_; }
    QWidget* retryButton() const { return retry_; }
    // Redraws the list, the options and the preview from the state.
    void redraw();
    // After an edit: the preview, and the form only when the rows shown changed.
    void edited();

private:
    void buildPage();
    void buildToolbar();
    void refreshToolbar();
    void buildList();
    void buildOptions();
    void buildPreview();
    void syncControls();
    void addOptionRow(QVBoxLayout* into, const OptionRow& row);
    bool askToDrop();
    void showOutcome(const TemplateCommandOutcome& outcome);
    void runCommandWithBarOff(const std::function<TemplateCommandOutcome()>& command);
    std::string formSignature() const;
    PrintTemplate previewTemplate() const;

    TemplatesManagerState state_;
    TemplatesScreenDialogs dialogs_;
    QStackedLayout* stack_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* waiting_ = nullptr;
    QWidget* failed_ = nullptr;
    QLabel* failedText_ = nullptr;
    QWidget* retry_ = nullptr;
    std::vector<std::pair<std::string, ActionBarButton*>> buttons_;
    QVBoxLayout* listBody_layout_ = nullptr;
    QWidget* listBody_ = nullptr;
    QWidget* optionsBody_ = nullptr;
    QVBoxLayout* optionsLayout_ = nullptr;
    QWidget* previewHolder_ = nullptr;
    QVBoxLayout* previewLayout_ = nullptr;
    QWidget* previewBoundary_ = nullptr;
    QWidget* previewPage_ = nullptr;
    PrePrintedSection* prePrinted_ = nullptr;
    QPointer<OptionRows> rows_;
    std::vector<std::function<void()>> syncers_;
    std::string builtSignature_;
    std::int64_t builtFor_ = -1;
    bool commandRunning_ = false;
};

}  // namespace tesvar
