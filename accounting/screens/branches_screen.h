#pragma once
// The branches screen and its editor dialog: thin views over BranchesScreenState and BranchEditorState.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "accounting/admin/branches.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class BranchEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit BranchEditorDialog(BranchEditorState state, QWidget* parent = nullptr);
    BranchEditorState& state() { return state_; }
    // Reads the fields into the state and saves on a worker; closes with true when saved, else shows the
    // error. The dialog stays open and its buttons off while the save runs.
    void save();
    bool saving() const { return saving_; }
    // Escape and «إلغاء الأمر» with a text typed and not saved ask first; tests answer in place of the question.
    void reject() override;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بطاقة الفرع تعديلٌ لم يُحفظ — أتتركه؟";
    QLabel* errorLabel() const { return error_; }
    const std::vector<QLineEdit*>& inputs() const { return inputs_; }

private:
    void showError(const std::string& text);
    BranchEditorState state_;
    std::vector<QLineEdit*> inputs_;  // code, name, city, tax number, building, street, district, postal, extra
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool saving_ = false;
    bool typed_ = false;
};

class BranchesScreen : public QWidget {
    Q_OBJECT
public:
    // Reads and writes run on a worker; the screen shows the list the latest of them read.
    BranchesScreen(SettingsStore& store, LedgerContext context, QWidget* parent = nullptr);
    BranchesScreenState& state() { return state_; }
    // True while a read or write runs (the screen's buttons are off).
    bool busy() const { return busy_; }
    void reload();
    void refresh();

private:
    void openEditor(const std::optional<Row>& branch);
    void toggle(const Row& branch);
    void choose(std::int64_t branchId);
    // Runs `action` on a worker over a state of its own, then shows the list that state ends with. A result
    // overtaken by a later run is dropped.
    void run(std::function<void(BranchesScreenState&)> action);
    SettingsStore& store_;
    LedgerContext context_;
    BranchesScreenState state_;
    int ticket_ = 0;
    bool busy_ = false;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
