#pragma once
// "ردّ الهيئة على الفاتورة": the authority's stored answer to one invoice, selectable, with the lines whose
// VAT rate it refuses and, when offered, the correction button. The documents list opens it from the
// e-invoice status chip.
#include <QDialog>

#include "einvoice/queue/vat_correction.h"

class QPushButton;

namespace tesvar {

class EInvoiceAnswerDialog : public QDialog {
    Q_OBJECT
public:
    explicit EInvoiceAnswerDialog(const EInvoiceAnswer& answer, QWidget* parent = nullptr);
    // None when the correction is not offered.
    QPushButton* correctButton() const { return correct_; }
    QPushButton* closeButton() const { return close_; }

private:
    QPushButton* correct_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Shows the dialog: true when the user chose "تصحيح النسبة وإعادة الإرسال".
bool showEInvoiceAnswer(QWidget* parent, const EInvoiceAnswer& answer);

}  // namespace tesvar
