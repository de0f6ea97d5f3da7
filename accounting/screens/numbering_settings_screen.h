#pragma once
// The document numbering screen, the dialog that edits one sequence and the dialog that numbers earlier
// voucher journals: thin views over NumberingSettingsScreenState and its dialog states.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>

#include "accounting/admin/numbering_settings.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class NumberingEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit NumberingEditDialog(NumberingEditorState state, QWidget* parent = nullptr);
    // The state with the typed prefix and number.
    NumberingEditorState result() const;
    QLineEdit* nextInput() const { return next_; }
    QLineEdit* prefixInput() const { return prefix_; }

private:
    NumberingEditorState state_;
    QLineEdit* next_ = nullptr;
    QLineEdit* prefix_ = nullptr;
};

class RenumberVouchersDialog : public QDialog {
    Q_OBJECT
public:
    RenumberVouchersDialog(NumberingSettingsScreenState& screen, RenumberDialogState state, QWidget* parent = nullptr);
    const RenumberDialogState& state() const { return state_; }
    // As if the date field were typed. The count runs on a worker; the latest typing wins.
    void setDateText(const QString& text);
    bool counting() const { return counting_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* runButton() const { return run_; }

private:
    void refreshStatus();
    NumberingSettingsScreenState& screen_;
    RenumberDialogState state_;
    LatestLoad loads_;
    bool counting_ = false;
    QLineEdit* date_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* run_ = nullptr;
};

class NumberingSettingsScreen : public QWidget {
    Q_OBJECT
public:
    NumberingSettingsScreen(SettingsStore& store, LedgerContext context, std::optional<std::int64_t> userId,
                            QWidget* parent = nullptr);
    NumberingSettingsScreenState& state() { return state_; }
    // True while a read or write runs (the screen's controls are off).
    bool busy() const { return busy_; }
    void reload();
    void refresh();

private:
    void edit(const NumberingRow& row);
    void renumber();
    void switchPerTerminal(bool on);
    void switchPerBranch(bool on);
    // Runs `action` on a worker over a state of its own, then shows its toast and what it loaded. A result
    // overtaken by a later run is dropped.
    void run(std::function<void(NumberingSettingsScreenState&)> action);
    // Reads on a worker what a dialog starts with, then hands it to `open` on the UI thread.
    template <class T>
    void prepare(std::function<T(NumberingSettingsScreenState&)> read, std::function<void(T)> open);
    NumberingSettingsScreenState worker() const;
    SettingsStore& store_;
    LedgerContext context_;
    std::optional<std::int64_t> userId_;
    NumberingSettingsScreenState state_;
    LatestLoad loads_;
    bool busy_ = false;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
