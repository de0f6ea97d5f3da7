#pragma once
// The company files screen and its two dialogs: thin views over CompanyFilesState (reports/files). The
// registration fills the state's hooks from the session; the program lends what only it can do (closing the
// company, asking the open tabs about their work) through companyFilesLinks().

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "reports/files/company_files_state.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace tesvar {

class CompanySession;
class ScreenRegistry;

struct CompanyFilesLinks {
    // Closes the open company (signing the user out); the program stays at its stage until a company opens.
    std::function<void()> closeCompany;
    // Asks every open tab with unsaved work whether it may go: true when all may.
    std::function<bool(QWidget* from)> leaveOpenWork;
};
CompanyFilesLinks& companyFilesLinks();

// "إضافة ملف": title, year and path.
class AddCompanyFileDialog : public QDialog {
    Q_OBJECT
public:
    AddCompanyFileDialog(const AddCompanyFileEntry& prefill, QWidget* parent = nullptr);
    AddCompanyFileEntry entry() const;
    QLineEdit* titleField() const { return title_; }
    QLineEdit* yearField() const { return year_; }
    QLineEdit* pathField() const { return path_; }
    QPushButton* addButton() const { return add_; }

private:
    QLineEdit* title_;
    QLineEdit* year_;
    QLineEdit* path_;
    QPushButton* add_;
};

// "إقفال السنة المالية": the period of a linked company database.
class CloseYearDialog : public QDialog {
    Q_OBJECT
public:
    CloseYearDialog(const std::string& from, const std::string& to, QWidget* parent = nullptr);
    std::pair<std::string, std::string> dates() const;
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QPushButton* runButton() const { return run_; }

private:
    QLineEdit* from_;
    QLineEdit* to_;
    QPushButton* run_;
};

// "إغلاق السنة وفتح سنة جديدة": the new year, the new file's path (rebuilt from a year above 1900 as it is
// typed) and the lock of the ended year.
class NewFiscalYearDialog : public QDialog {
    Q_OBJECT
public:
    NewFiscalYearDialog(const NewYearFileEntry& prefill, std::function<std::string(std::int64_t)> pathFor,
                        QWidget* parent = nullptr);
    NewYearFileEntry entry() const;
    QLineEdit* yearField() const { return year_; }
    QLineEdit* pathField() const { return path_; }
    QCheckBox* lockSwitch() const { return lock_; }
    QPushButton* runButton() const { return run_; }

private:
    QLineEdit* year_;
    QLineEdit* path_;
    QCheckBox* lock_;
    QPushButton* run_;
};

// "ملف جديد للمنشأة": the name, the path (following the name until it is typed by hand) and four switches.
class NewCompanyFileDialog : public QDialog {
    Q_OBJECT
public:
    NewCompanyFileDialog(const NewCompanyFileEntry& prefill, std::function<std::string(const std::string&)> pathFor,
                         QWidget* parent = nullptr);
    NewCompanyFileEntry entry() const;
    QLineEdit* nameField() const { return name_; }
    QLineEdit* pathField() const { return path_; }
    QCheckBox* partnersSwitch() const { return partners_; }
    QCheckBox* usersSwitch() const { return users_; }
    QCheckBox* balancesSwitch() const { return balances_; }
    QCheckBox* stockSwitch() const { return stock_; }
    QPushButton* createButton() const { return create_; }

private:
    QLineEdit* name_;
    QLineEdit* path_;
    QCheckBox *partners_, *users_, *balances_, *stock_;
    QPushButton* create_;
    bool pathEdited_ = false;
};

class CompanyFilesScreen : public QWidget {
    Q_OBJECT
public:
    // The hooks the screen itself answers (dialogs, toasts, the worker) are filled here when left empty.
    explicit CompanyFilesScreen(CompanyFilesHooks hooks, QWidget* parent = nullptr);
    CompanyFilesState& state() { return *state_; }
    void redraw();
    QTableWidget* table() const { return table_; }

private:
    std::unique_ptr<CompanyFilesState> state_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// Registers "CompanyFilesScreen".
void registerCompanyFilesScreen(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
