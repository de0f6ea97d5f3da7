#pragma once
// The bulk change dialog of the line grid: one field per selected line (Enter or the down arrow goes to the
// next), the prices before or including tax, "الأول للكل", and with price facts five figures per line.

#include <QColor>
#include <QDialog>

#include <map>
#include <vector>

#include "trade/grid/bulk_change_form.h"
#include "trade/grid/line_grid_state.h"

class QLabel;
class QLineEdit;

namespace tesvar {

class BulkChangeDialog : public QDialog {
    Q_OBJECT
public:
    BulkChangeDialog(const BulkChangeRequest& request, QColor accent, QWidget* parent = nullptr);
    const std::vector<QLineEdit*>& fields() const { return fields_; }
    std::map<std::size_t, double> result();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFromForm();
    void syncToForm();
    BulkChangeForm form_;
    std::vector<QLineEdit*> fields_;
    QLabel* title_ = nullptr;
};

}  // namespace tesvar
