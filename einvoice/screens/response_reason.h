#pragma once
// The authority's answer as the documents list and the link screen show it: one line per sales document
// with its e-invoice status chip, and the reason dialog of a refused or unsent document.
#include <QDialog>
#include <QWidget>

#include <string>

#include "database/gateway/sql_value.h"

class QLabel;
class QPushButton;

namespace tesvar {

// describeZatcaResponse of the row's response_code and response_body; "لم تحفظ الهيئة سبباً لهذه
// الفاتورة" when that is empty.
std::string rejectionReasonText(const Row& row);

// "سبب ردّ الفاتورة" + the document number; the reason as selectable text; one button "إغلاق".
class RejectionReasonDialog : public QDialog {
public:
    RejectionReasonDialog(const Row& row, QWidget* parent = nullptr);
    QLabel* reasonLabel() const { return reason_; }

private:
    QLabel* reason_;
};

void showRejectionReason(QWidget* context, const Row& row);

// doc_no, doc_date, net_total, "ICV n", the reason button of a rejected or failed document and the status
// chip (object names "status-chip" and "reason-button").
class EInvoiceStatusRow : public QWidget {
public:
    explicit EInvoiceStatusRow(const Row& row, QWidget* parent = nullptr);
};

}  // namespace tesvar
