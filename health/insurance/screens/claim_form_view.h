#pragma once
// The UCAF 1.0 / DCAF 1.0 claim and approval form drawn as one widget: bordered boxes with the English
// label at one end and the Arabic at the other, grey bands between the parts, the service table and the
// signature boxes. Printed from the printable dialog as one A4 PDF page; every value is shown as plain text.

#include <QWidget>

#include "health/insurance/claim_forms.h"

class QDialog;

namespace tesvar {

class ClaimFormView : public QWidget {
    Q_OBJECT
public:
    explicit ClaimFormView(const ClaimFormData& data, QWidget* parent = nullptr);
};

// "DCAF — نموذج مطالبة الأسنان" or "UCAF — نموذج المطالبة الموحد".
std::string claimFormDialogTitle(const ClaimFormData& data);
// Opens the form in the printable dialog (760 wide, A4); the dialog deletes itself when closed.
QDialog* showClaimForm(QWidget* context, const ClaimFormData& data);

}  // namespace tesvar
