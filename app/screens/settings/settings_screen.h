#pragma once
// The settings screen: the section list on the start side, the fields of the chosen section (or the
// search results) in wrapping rows, and the save bar. A thin view over SettingsScreenState: every rule lives
// there; this file only draws the state and forwards input. Saves and the terminal test run on a worker
// through the action runner; their toasts come back on the UI thread.

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/settings/settings_screen_state.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class AppState;
class AppTextField;

// The time box of the shift windows and the start of the working day: a text box (hint: the help text, or
// "HH:mm") with a clock button that opens the time picker at parseSettingTime of the text.
class SettingTimeField : public QWidget {
    Q_OBJECT
public:
    SettingTimeField(const std::string& value, const std::string& hint, std::function<void(const std::string&)> onChanged,
                     QWidget* parent = nullptr);
    QLineEdit* lineEdit() const;
    QToolButton* clockButton() const { return clock_; }
    void pickTime();

private:
    AppTextField* edit_;
    QToolButton* clock_;
    std::function<void(const std::string&)> onChanged_;
};

// The company logo: a 120 × 64 preview, "اختيار صورة" or "تغيير" to pick a picture (stored in the media
// store, longer side at most 1200 pixels, name beginning "logo_"), "إزالة" while there is one.
class SettingImageField : public QWidget {
    Q_OBJECT
public:
    // The file dialog; tests put in a chooser that answers for the user. None: cancelled.
    using FileChooser = std::function<std::optional<std::filesystem::path>(QWidget* context)>;
    static FileChooser setFileChooser(FileChooser chooser);

    SettingImageField(const std::string& value, const std::string& help, std::shared_ptr<DataGateway> gateway,
                      std::function<void(const std::string&)> onChanged, QWidget* parent = nullptr);
    QLabel* preview() const { return preview_; }
    QPushButton* pickButton() const { return pick_; }
    QPushButton* removeButton() const { return remove_; }
    void pickImage();

private:
    std::shared_ptr<DataGateway> gateway_;
    std::function<void(const std::string&)> onChanged_;
    QLabel* preview_;
    QPushButton* pick_;
    QPushButton* remove_ = nullptr;
};

// The printers of this computer, asked for on a worker and given up after six seconds (an empty list).
std::vector<InstalledPrinter> listInstalledPrinters();

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // The printer dialog ("اختر طابعة الإيصالات"): the chosen identifier, the empty text for
    // "بلا طابعة — تُفتح نافذة الطباعة", none when dismissed. Tests put in their own.
    using PrinterChooser =
        std::function<std::optional<std::string>(QWidget* context, const std::vector<InstalledPrinter>& printers)>;
    static PrinterChooser setPrinterChooser(PrinterChooser chooser);
    using PrinterLister = std::function<std::vector<InstalledPrinter>()>;
    static PrinterLister setPrinterLister(PrinterLister lister);

    // The content of the sections "bnpl" (the instalment providers' own settings view, which loads and saves
    // its own settings) and "zatca" (the e-invoicing onboarding panel, shown above the fields) belongs to
    // those areas: they register a maker here. Without one, "bnpl" shows an empty-state view and "zatca" only
    // its fields.
    using PanelMaker = std::function<QWidget*(AppState& app)>;
    static void setSpecialPanel(const std::string& specialKey, PanelMaker maker);

    explicit SettingsScreen(AppState& app, std::optional<std::string> initialSection = std::nullopt,
                            QWidget* parent = nullptr);

    SettingsScreenState& state() { return state_; }
    QLineEdit* searchBox() const { return search_; }
    QListWidget* sectionList() const { return sections_; }
    QPushButton* saveButton() const { return saveBar_; }
    QPushButton* undoButton() const { return undo_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* pendingLabel() const { return pendingTop_; }
    QWidget* content() const { return content_; }

    // Builds the whole screen again from the state.
    void rebuild();
    void save();
    // The shell asks before the tab is closed or reloaded: pending changes are kept unless the user leaves them.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasPending(); }
    void runAction(const SettingField& field);

private:
    void rebuildContent();
    void updatePendingViews();
    QWidget* fieldEditor(const SettingField& field);
    QWidget* modulesPanel();
    void chooseReceiptPrinter();
    void testTerminal();

    AppState* app_;
    SettingsScreenState state_;
    QLineEdit* search_;
    QLabel* pendingTop_;
    QListWidget* sections_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QWidget* saveBarFrame_;
    QPushButton* saveBar_;
    QPushButton* undo_;
    QLabel* status_;
    std::size_t shownPending_ = 0;
};

}  // namespace tesvar
