#pragma once
// The document numbering screen, the dialog that edits one sequence and the dialog that numbers earlier
// voucher journals: thin views over NumberingSettingsScreenState and its dialog states.
#include <QDialog>
#include <QWidget>
#include <optional>

#include "accounting/admin/numbering_settings.h"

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
    // As if the date field were typed.
    void setDateText(const QString& text);
    QLabel* statusLabel() const { return status_; }
    QPushButton* runButton() const { return run_; }

private:
    void refreshStatus();
    NumberingSettingsScreenState& screen_;
    RenumberDialogState state_;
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
    void reload();
    void refresh();

private:
    void edit(const NumberingRow& row);
    void renumber();
    void switchPerTerminal(bool on);
    void switchPerBranch(bool on);
    void showStateToast();
    NumberingSettingsScreenState state_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
