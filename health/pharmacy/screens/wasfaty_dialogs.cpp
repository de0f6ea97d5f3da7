/*
 * Builds three modal forms for the Wasfaty link and hands their contents back as plain values,
 * without running any action itself. Each constructor stacks its text fields in a column and
 * finishes with the shared button row, whose buttons end the dialog through accept() or reject().
 * The caller listens for acceptance and then reads the fields, entry() or values(). In the manual
 * and settings forms the fields sit in a vector, so the order in which they are created decides
 * which value each text becomes.
 */
#include "health/pharmacy/screens/wasfaty_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// "إلغاء" and the dialog's own button, at the end of its column.
QPushButton* wasfatyDialogButtons(QDialog* dialog, QVBoxLayout* layout, const char* okText) {
    // okText is the Arabic source text and is translated here. The buttons get their parent when
    // addLayout() joins the row to the dialog's layout, so layout must already belong to the
    // dialog.
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    setButtonRole(cancel, ButtonRole::secondary);
    auto* ok = new QPushButton(trq(okText));
    setButtonRole(ok, ButtonRole::primary);
    // Enter in a text field presses this button. Without an explicit default, QDialog would pick
    // the first button in the tab order, which is the cancel button.
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    return ok;
}

// Numbers, identities, addresses and paths read left to right in either language.
void wasfatyLeftToRight(FormTextField* field) {
    // Fields that have no line edit are left as they are.
    if (field->lineEdit()) field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
}

}  // namespace

WasfatyFetchDialog::WasfatyFetchDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("جلب وصفة من وصفتي"));
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    number_ = new FormTextField("رقم الوصفة في وصفتي");
    nationalId_ = new FormTextField("هوية المريض");
    wasfatyLeftToRight(number_);
    wasfatyLeftToRight(nationalId_);
    layout->addWidget(number_);
    layout->addWidget(nationalId_);
    layout->addStretch();
    fetch_ = wasfatyDialogButtons(this, layout, "جلب");
}

// The order of fields_ is a contract with entry(): four single texts first, at indexes 0 to 3,
// then the drug lines at index 4. A field added in between shifts what entry() reads.
WasfatyManualDialog::WasfatyManualDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("وصفة من وصفتي"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    for (const char* label : {"رقم الوصفة في وصفتي", "هوية المريض", "اسم المريض", "الطبيب / المنشأة"}) {
        auto* field = new FormTextField(label);
        fields_.push_back(field);
        layout->addWidget(field);
    }
    // Only the number and the identity are forced left to right; the names keep the direction of
    // the interface language.
    wasfatyLeftToRight(fields_[0]);
    wasfatyLeftToRight(fields_[1]);
    auto* drugs = new FormTextField("الأدوية — سطر لكل دواء: الاسم × الكمية", false, {}, std::nullopt, 5);
    fields_.push_back(drugs);
    layout->addWidget(drugs);
    layout->addWidget(new HintNote("الربط الآلي بوصفتي يحتاج اعتماد الصيدلية لدى المنصة. إلى ذلك: افتح الوصفة في بوابة وصفتي، "
                                   "وانقلها هنا لتُصرف من المخزون، ثم أكّد الصرف في البوابة.",
                                   Tone::info));
    save_ = wasfatyDialogButtons(this, layout, "حفظ");
}

// Copies the texts as typed, with no trimming or checking. The drug lines leave as one string with
// its line breaks, so splitting them into drugs is up to the receiver.
WasfatyManualEntry WasfatyManualDialog::entry() const {
    WasfatyManualEntry e;
    e.extNo = fields_[0]->text().toStdString();
    e.idNo = fields_[1]->text().toStdString();
    e.patientName = fields_[2]->text().toStdString();
    e.prescriber = fields_[3]->text().toStdString();
    e.drugLines = fields_[4]->text().toStdString();
    return e;
}

// Creates one field per entry of wasfatySettingFields(), in that order, and fills it from the
// current settings. values() returns the texts by position, so both must follow the same list.
WasfatySettingsDialog::WasfatySettingsDialog(const WasfatySettingsMap& current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("إعداد الربط مع وصفتي"));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);
    for (const WasfatySettingField& f : wasfatySettingFields()) {
        auto* field = new FormTextField(f.label);
        field->setText(qs(wasfatySettingShown(current, f.key)));
        wasfatyLeftToRight(field);
        fields_.push_back(field);
        layout->addWidget(field);
    }
    auto* billingRow = new QHBoxLayout;
    billingRow->addWidget(new QLabel(trq("فوترة الوصفات")));
    billing_ = new QComboBox;
    // The item data is the value to be saved; the visible text changes with the language and must
    // not be stored.
    billing_->addItem(trq("على حساب وصفتي آجلاً"), QStringLiteral("account"));
    billing_->addItem(trq("يدفعها المريض"), QStringLiteral("patient"));
    // Index 1 is the patient choice because it was added second. Settings that do not bill the
    // patient show the account choice.
    billing_->setCurrentIndex(WasfatySettings(current).wasfatyBillsPatient() ? 1 : 0);
    billingRow->addWidget(billing_, 1);
    layout->addLayout(billingRow);
    layout->addWidget(new HintNote("الربط الآلي يحتاج اعتماد الصيدلية لدى منصة وصفتي (أو وسيط معتمد) وتسلّم دليل الواجهة. المسارات "
                                   "قوالب تُطابق مع الدليل بلا تعديل في البرنامج. المفتاح لا يُحفظ هنا — يُضبط في متغيّر البيئة "
                                   "TESVAR_WASFATY_SECRET على الجهاز. وبلا عنوان يبقى الإدخال اليدوي يعمل.",
                                   Tone::info));
    save_ = wasfatyDialogButtons(this, layout, "حفظ");
}

// Pairs the texts with their keys by position only, in the order the constructor created them, and
// adds the billing code from the item data.
WasfatySettingsMap WasfatySettingsDialog::values() const {
    std::vector<std::string> texts;
    for (FormTextField* f : fields_) texts.push_back(f->text().toStdString());
    return wasfatySettingsToSave(texts, billing_->currentData().toString().toStdString());
}

}  // namespace tesvar
