#pragma once
// The branches screen and its editor dialog: thin views over BranchesScreenState and BranchEditorState.
#include <QDialog>
#include <QWidget>
#include <optional>
#include <vector>

#include "accounting/admin/branches.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class BranchEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit BranchEditorDialog(BranchEditorState state, QWidget* parent = nullptr);
    BranchEditorState& state() { return state_; }
    // Reads the fields into the state and saves; closes with true when saved, else shows the error.
    void save();
    QLabel* errorLabel() const { return error_; }
    const std::vector<QLineEdit*>& inputs() const { return inputs_; }

private:
    BranchEditorState state_;
    std::vector<QLineEdit*> inputs_;  // code, name, city, tax number, building, street, district, postal, extra
    QLabel* error_ = nullptr;
};

class BranchesScreen : public QWidget {
    Q_OBJECT
public:
    BranchesScreen(SettingsStore& store, LedgerContext context, QWidget* parent = nullptr);
    BranchesScreenState& state() { return state_; }
    void reload();
    void refresh();

private:
    void openEditor(const std::optional<Row>& branch);
    void toggle(const Row& branch);
    void choose(std::int64_t branchId);
    BranchesScreenState state_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
