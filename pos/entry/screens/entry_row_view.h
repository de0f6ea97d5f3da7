#pragma once
// The entry row of the cashier's grid as widgets: the item, code and barcode fields (each key's event time
// goes to the state), the one typing timer, look-ups on the worker pool, and the results popup that opens
// upwards from the item field. A thin view over EntryRowState.

#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "pos/entry/entry_row_state.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

// A line input that remembers the timestamp of the key that changed it last.
class TimedKeyField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::int64_t lastKeyTimestamp() const { return lastKey_; }
    std::function<bool(QKeyEvent*)> keyHook;  // true: the key was taken
    std::function<void(bool hasFocus)> focusHook;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::int64_t lastKey_ = 0;
};

class EntryResultsPopup : public QFrame {
    Q_OBJECT
public:
    // `priceLevel` gives the level whose prices the rows show.
    EntryResultsPopup(EntryRowState& state, QColor accent, std::function<int()> priceLevel, QWidget* parent);
    void rebuild();
    QListWidget* list() const { return list_; }
    QPushButton* insertButton() const { return insert_; }

private:
    EntryRowState& state_;
    QColor accent_;
    std::function<int()> priceLevel_;
    QListWidget* list_ = nullptr;
    QCheckBox* all_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* insert_ = nullptr;
};

class EntryRowView : public QWidget {
    Q_OBJECT
public:
    // The cart belongs to the owner (the cashier screen); `changed` runs after every change of its lines.
    // With step entry a chosen item waits in the row for its unit and quantity (the cashier adds at once).
    EntryRowView(std::shared_ptr<DataGateway> gateway, InventoryContext context, EntryCart& cart, EntrySettings settings,
                 QColor accent, std::function<void()> changed = {}, bool stepEntry = false, QWidget* parent = nullptr);

    EntryRowState& state() { return *state_; }
    CashierAdditions& additions() { return *additions_; }
    const EntryLookups& lookups() const { return *lookups_; }
    TimedKeyField* itemField() const { return item_; }
    TimedKeyField* codeField() const { return code_; }
    TimedKeyField* barcodeField() const { return barcode_; }
    EntryResultsPopup* popup() const { return popup_; }
    // The step entry cells: shown while an item waits in the row.
    QLabel* unitLabel() const { return unitLabel_; }
    QToolButton* unitButton() const { return unitButton_; }
    QWidget* unitChipsRow() const { return chips_; }
    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* priceField() const { return price_; }
    QToolButton* addButton() const { return add_; }
    // Writes the state's texts into the fields and shows or hides the popup.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePopup();
    void syncStepCells();
    void focusFieldTypedLast();

    std::shared_ptr<DataGateway> gateway_;
    EntryCart& cart_;
    std::unique_ptr<EntryLookups> lookups_;
    std::unique_ptr<CashierAdditions> additions_;
    std::unique_ptr<EntryRowState> state_;
    QColor accent_;
    std::function<void()> changed_;
    QTimer timer_;
    QTimer focusTimer_;
    TimedKeyField* item_ = nullptr;
    TimedKeyField* code_ = nullptr;
    TimedKeyField* barcode_ = nullptr;
    QLabel* number_ = nullptr;
    EntryResultsPopup* popup_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    QToolButton* unitButton_ = nullptr;
    QWidget* qtyCell_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* price_ = nullptr;
    QToolButton* add_ = nullptr;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipsLayout_ = nullptr;
    bool syncing_ = false;
};

// Installed on the application while the cashier screen is shown: a scanner burst (keys 1 to 29 ms apart
// ending in Enter) that reaches a watched line input of a dialog is taken out of it, the input gets back its
// text from before the burst, and the code goes to `submit` (the entry row's queue).
class ScanBurstFilter : public QObject {
    Q_OBJECT
public:
    ScanBurstFilter(std::function<void(const std::string&)> submit, std::function<bool(QObject*)> watches, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const std::string&)> submit_;
    std::function<bool(QObject*)> watches_;
    ScanBurstCatcher catcher_;
    QObject* field_ = nullptr;
};

}  // namespace tesvar
