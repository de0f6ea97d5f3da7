#pragma once
// The journal entry editor (manual journals, opening balances, and stored receipts and payments opened
// from the journal book): a thin view over JournalEditorState. Built for the keyboard: Enter moves from
// the account to the debit, the credit and the note and on to the next line's account; on an account
// cell Enter, Space or any typed character opens the account picker with that text.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "accounting/journals/journal_editor_state.h"

class QLabel;
class QPushButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;
class QGridLayout;

namespace tesvar {

class AppTextField;

class JournalEntryScreen : public QWidget {
    Q_OBJECT
public:
    JournalEntryScreen(DataGateway* gateway, LedgerContext context, JournalEditorState::Options options,
                       QWidget* parent = nullptr);
    ~JournalEntryScreen() override;

    JournalEditorState& state() { return state_; }

    // True while the form differs from what was last loaded or saved.
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedChanges(); }
    // Asks "في القيد تعديلٌ لم يُحفظ — أتتركه؟" when there are unsaved changes; true when the editor may go.
    Q_INVOKABLE bool confirmLeave();
    // The question asked before unsaved changes are dropped (the confirmation dialog by default).
    void setDiscardQuestion(std::function<bool()> ask) { ask_ = std::move(ask); }
    // How the printout is produced (a print dialog by default).
    void setSheetPrinter(std::function<void(const JournalEntrySheet&)> printer) { printer_ = std::move(printer); }

    // Rebuilds everything from the state.
    void refresh();

    // The controls tests and the keyboard reach.
    QPushButton* accountCell(std::size_t line) const;
    AppTextField* debitField(std::size_t line) const;
    AppTextField* creditField(std::size_t line) const;
    AppTextField* noteField(std::size_t line) const;
    AppTextField* dateField() const { return date_; }
    AppTextField* referenceField() const { return reference_; }
    AppTextField* noteHeaderField() const { return note_; }
    AppTextField* gotoField() const { return goto_; }
    QPushButton* addLineButton() const { return addLine_; }
    QToolButton* saveButton() const { return save_; }
    QToolButton* printButton() const { return print_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* differenceLabel() const { return difference_; }
    QWidget* banner() const { return banner_; }
    // Runs the save as the Save button does.
    void save();
    // The save; a box it would take below zero asks first, and accepted is saved again.
    void saveEntry(bool acceptCashBelowZero);

    // Opens the account picker of a line; `typed` starts its search.
    void pickAccount(std::size_t line, const QString& typed = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LineWidgets {
        QPushButton* account = nullptr;
        AppTextField* debit = nullptr;
        AppTextField* credit = nullptr;
        AppTextField* note = nullptr;
    };
    void readHeader();
    void refreshTotals();
    void showPendingToast();
    bool askDiscard();
    void runNavigation(const std::function<void(const JournalEditorState::ConfirmDiscard&)>& step);
    void balance();
    void print();
    void bindBalanceKey();
    QWidget* buildActionBar();
    QWidget* buildStatus();
    QWidget* buildHeader();
    QWidget* buildLines();
    void focusLater(QWidget* widget);
    void orderTabs();
    void schedulePick(std::size_t line, const QString& typed);

    JournalEditorState state_;
    std::function<bool()> ask_;
    std::function<void(const JournalEntrySheet&)> printer_;
    QVBoxLayout* host_ = nullptr;
    QWidget* body_ = nullptr;
    std::vector<LineWidgets> lines_;
    AppTextField* date_ = nullptr;
    AppTextField* reference_ = nullptr;
    AppTextField* note_ = nullptr;
    AppTextField* goto_ = nullptr;
    QPushButton* addLine_ = nullptr;
    QToolButton* save_ = nullptr;
    QToolButton* print_ = nullptr;
    QToolButton* balanceButton_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* totalDebit_ = nullptr;
    QLabel* totalCredit_ = nullptr;
    QLabel* difference_ = nullptr;
    QLabel* rowTotalDebit_ = nullptr;
    QLabel* rowTotalCredit_ = nullptr;
    QShortcut* balanceKey_ = nullptr;
    QString pendingTyped_;
    bool pickScheduled_ = false;
};

}  // namespace tesvar
