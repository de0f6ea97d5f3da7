/*
 * Edits one item's drug codes in a fixed order: load the state, show it in the fields, copy the
 * fields back once the dialog is accepted, then save. The dialog works on a state owned by
 * editDrugCodes, which must outlive it, and a cancelled edit never reaches that state.
 */
#include "health/pharmacy/screens/drug_code_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

DrugCodeDialog::DrugCodeDialog(DrugCodeState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setWindowTitle(trq("رمز SFDA للصنف"));
    auto* layout = new QVBoxLayout(this);
    sfda_ = new FormTextField("رمز SFDA", false, {}, 320);
    gtin_ = new FormTextField("GTIN", false, {}, 320);
    generic_ = new FormTextField("الاسم العلمي", false, {}, 320);
    sfda_->setText(qs(state_.sfdaCode));
    gtin_->setText(qs(state_.gtin));
    generic_->setText(qs(state_.genericName));
    auth_ = new QCheckBox(trq("يحتاج موافقة مسبقة"));
    auth_->setChecked(state_.needsAuth);
    layout->addWidget(sfda_);
    layout->addWidget(gtin_);
    layout->addWidget(generic_);
    layout->addWidget(auth_);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء", "حفظ");
    save_ = buttons.accept;
    layout->addLayout(buttons.layout);
}

void DrugCodeDialog::applyToState() {
    state_.sfdaCode = sfda_->text().toStdString();
    state_.gtin = gtin_->text().toStdString();
    state_.genericName = generic_->text().toStdString();
    state_.needsAuth = auth_->isChecked();
}

void editDrugCodes(QWidget* parent, const HealthContext& context, std::int64_t itemId,
                   const std::function<bool(DrugCodeDialog&)>& run, std::function<void(bool)> done) {
    DrugCodeState state(context, itemId);
    try {
        state.load();
    } catch (const std::exception& e) {
        showToast(parent, e.what(), true);
        if (done) done(false);
        return;
    }
    DrugCodeDialog dialog(state, parent);
    // A given runner replaces exec() entirely, and its return value alone decides whether to save.
    const bool accepted = run ? run(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) {
        // A cancel reports false just as a failed load does, so a caller of done cannot tell the
        // two apart.
        if (done) done(false);
        return;
    }
    dialog.applyToState();
    // The state is captured by value because the local one is gone once this function returns,
    // which may be before the save runs.
    runWithFeedback(parent, [state] { state.save(); }, tesvar::tr("حُفظ الرمز"), std::move(done));
}

}  // namespace tesvar
