#pragma once
// The dialogs of counting: the count-file import summary, the uncounted items of a session and the quick
// physical count of one warehouse. Thin views over CountFileImport, the uncounted list and
// PhysicalCountState.

#include <QColor>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "inventory/stocktake/physical_count_state.h"
#include "inventory/stocktake/stock_take_reports.h"
#include "inventory/stocktake/stock_take_states.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

// The template workbook: the header row "الباركود", "الكمية المجرودة", "اسم الصنف", "الوحدة" first (so the
// file reads back with its columns found), then the rows, every cell a string, the sheet right to left.
// Throws DbException "تعذّر حفظ الملف".
void writeCountTemplate(const std::string& path, const std::vector<std::vector<std::string>>& rows);

// The import summary: none when cancelled, else true for replace. `printUnknown` prints what no item
// carries and leaves the dialog open.
class CountFileImportDialog : public QDialog {
    Q_OBJECT
public:
    CountFileImportDialog(const CountFileImport& file, QColor accent, std::function<void()> printUnknown, QWidget* parent = nullptr);
    bool replace() const { return replace_; }
    void setReplace(bool replace) { replace_ = replace; }

private:
    bool replace_ = false;
};
std::optional<bool> askCountFileImport(QWidget* parent, const CountFileImport& file, QColor accent, std::function<void()> printUnknown);

// The uncounted items: "add" puts the ones without a line into the session, "print" prints them.
enum class UncountedAnswer { none, add, print };
class UncountedItemsDialog : public QDialog {
    Q_OBJECT
public:
    UncountedItemsDialog(const UncountedItems& items, QColor accent, QWidget* parent = nullptr);
    UncountedAnswer answer() const { return answer_; }

private:
    UncountedAnswer answer_ = UncountedAnswer::none;
};

// The quick count of one warehouse ("الجرد الفعلي وتسوية الفروقات"); accepted after a settlement was carried out.
class PhysicalCountDialog : public QDialog {
    Q_OBJECT
public:
    PhysicalCountDialog(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<std::int64_t> userId,
                        QColor accent, QWidget* parent = nullptr);
    PhysicalCountState& state() { return state_; }
    // The confirmation, replaceable for tests.
    std::function<bool(const std::string& message)> confirm;
    void execute();
    void refresh();

private:
    PhysicalCountState state_;
    QColor accent_;
    QVBoxLayout* list_ = nullptr;
    QWidget* listHost_ = nullptr;
    QComboBox* warehouses_ = nullptr;
    QPushButton* execute_ = nullptr;
};

}  // namespace tesvar
