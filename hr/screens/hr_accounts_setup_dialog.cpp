/*
 * Loads the account rows on a worker, lets the user edit the ones not yet configured, and submits
 * the whole list for set-up. The constructor draws a placeholder first, and rebuild() runs again
 * once the rows arrive. The fields write straight into rows_, so apply() has nothing to collect
 * and just copies rows_ for its worker. A failed set-up leaves the window open with the typed
 * values; success shows a toast and accepts, which the modal wrapper reports as true.
 */
#include "hr/screens/hr_accounts_setup_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/text/translation.h"
#include "hr/organisation/hr_settings_state.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

HrAccountsSetupWindow::HrAccountsSetupWindow(HrContext context, HrSettingsMerge merge, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      merge_(std::move(merge)),
      accent_(qs(moduleColorText(AppModule::hr))),
      layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("hr-accounts-setup"));
    setWindowTitle(trq("إعداد حسابات الموارد البشرية"));
    setFixedWidth(620);
    // First pass with rows_ still empty: the user sees the skeleton and a disabled apply button
    // while the load runs.
    rebuild();
    const HrContext hr = context_;
    // The result may arrive after the window is gone, for example when «لاحقاً» was pressed during
    // the load, so the callback goes through a QPointer and not through this.
    QPointer<HrAccountsSetupWindow> self(this);
    runWithSnack(this, [hr] { return HrSettingsState::accountRows(hr); }, {},
                 std::function<void(std::optional<std::vector<HrAccountRow>>)>([self](std::optional<std::vector<HrAccountRow>> rows) {
                     // A failed load leaves rows_ empty, so the skeleton stays and applying
                     // remains impossible.
                     if (!self || !rows) return;
                     self->rows_ = std::move(*rows);
                     self->rebuild();
                 }));
}

void HrAccountsSetupWindow::rebuild() {
    clearLayout(layout_);
    // The old button goes with the cleared layout, so the pointer is dropped until the new button
    // exists.
    apply_ = nullptr;
    if (!rows_) {
        layout_->addWidget(new PageSkeleton);
    } else {
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        col->addWidget(new HintNote("لكلّ موظفٍ حسابٌ تحت «ذمم الموظفين»: فيه سلفتُه مديناً، واستحقاقُه دائناً، وما صُرف له — فكشفُ حسابه كشفُ ذمّته. راجع الرموز المقترحة أو اكتب رمز حسابٍ موجود."));
        // Taken by reference because the field callbacks below keep the address of the row. While
        // the fields exist, rows_ must not be replaced, resized or reordered, or typing would
        // write through a dangling reference.
        for (HrAccountRow& row : *rows_) {
            auto* body = new QWidget;
            auto* rowsCol = new QVBoxLayout(body);
            rowsCol->setContentsMargins(0, 0, 0, 0);
            // A configured row is read-only: with code 2150 and name Loans it shows "✓ 2150 —
            // Loans". Any other row gets editable code and name fields, filled with what the row
            // already holds.
            if (row.configured) {
                auto* label = new QLabel(QStringLiteral("✓ ") + qs(row.configured->code + " — " + row.configured->name));
                label->setStyleSheet(QStringLiteral("color:#1B6E4B; font-weight:600;"));
                rowsCol->addWidget(label);
            } else {
                if (row.parent) rowsCol->addWidget(new QLabel(trq("تحت") + QStringLiteral(" ") + qs(row.parent->code + " — " + row.parent->name)));
                auto* code = new AppTextField({.onChanged = [&row](const QString& t) { row.code = t.toStdString(); }});
                code->setText(qs(row.code));
                rowsCol->addWidget(new LabeledField("رمز الحساب", code, 120, "رمزٌ موجودٌ في الشجرة يُضبط كما هو، وغيرُه يُنشأ تحت الأب"));
                auto* name = new AppTextField({.onChanged = [&row](const QString& t) { row.name = t.toStdString(); }});
                name->setText(qs(row.name));
                rowsCol->addWidget(new LabeledField("اسمه", name, 120));
            }
            col->addWidget(new SectionCard(row.roleLabel, body, accent_, {}, 8));
        }
        auto* scroll = new ScrollArea(content, true);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMinimumHeight(480);
        layout_->addWidget(scroll, 1);
    }
    // The buttons in a widget of their own, so that a rebuild removes them whole.
    auto* buttonBar = new QWidget;
    auto* buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    auto* later = new QPushButton(trq("لاحقاً"));
    later->setFlat(true);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(later);
    apply_ = new QPushButton(trq("إنشاء وضبط"));
    apply_->setObjectName(QStringLiteral("hr-accounts-apply"));
    apply_->setStyleSheet(filledButtonStyle(accent_));
    apply_->setEnabled(rows_.has_value() && !busy_);
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    buttons->addWidget(apply_);
    layout_->addWidget(buttonBar);
}

// Needs loaded rows and no run in progress. Both are tested here as well as on the button, because
// this method is public and can be called without a click.
void HrAccountsSetupWindow::apply() {
    if (!rows_ || busy_) return;
    busy_ = true;
    if (apply_) apply_->setEnabled(false);
    const HrContext hr = context_;
    // The worker gets its own copy, so typing during the run changes rows_ but not the list being
    // saved.
    const std::vector<HrAccountRow> rows = *rows_;
    const HrSettingsMerge merge = merge_;
    QPointer<HrAccountsSetupWindow> self(this);
    runWithSnack(this, [hr, rows, merge] { return HrSettingsState::runAccountsSetup(hr, rows, merge); }, {},
                 std::function<void(std::optional<HrAccountsSetupResult>)>([self](std::optional<HrAccountsSetupResult> result) {
                     if (!self) return;
                     // Cleared before the result is looked at, so a failed run can be tried again.
                     self->busy_ = false;
                     if (self->apply_) self->apply_->setEnabled(true);
                     if (!result) return;  // the message is shown; the dialog stays open
                     // Shown on the parent where there is one, since this window closes on the
                     // next line.
                     showToast(self->parentWidget() ? self->parentWidget() : self.data(), hrAccountsSetupMessage(result->employeesGiven));
                     self->accept();
                 }));
}

bool showHrAccountsSetupDialog(QWidget* context, const HrContext& hr, HrSettingsMerge merge) {
    // Lives on the stack and is destroyed on return, which is why the worker callbacks test their
    // QPointer before touching it.
    HrAccountsSetupWindow dialog(hr, std::move(merge), context);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tesvar
