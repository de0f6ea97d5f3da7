/*
 * Shows the NPHIES connection settings in a form and saves them once the dialog is accepted. The
 * field list fixes one order, which the dialog's fields, texts() and nphiesSettingsToSave share by
 * index. showNphiesSettingsDialog ties these together: it picks the store, opens the dialog
 * without waiting, and on acceptance hands the collected values to saveNphiesSettings through
 * runWithFeedback.
 */
#include "health/insurance/nphies/screens/nphies_settings_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// Texts are matched to keys by position alone, so a new setting needs only a line here. The list
// is built once, on the first call, and the reference stays valid afterwards.
const std::vector<NphiesSettingField>& nphiesSettingFields() {
    static const std::vector<NphiesSettingField> fields = {
        {"nphies.endpoint", "عنوان نفيس (process-message)"},
        {"nphies.provider_id", "رقم ترخيص المنشأة في نفيس"},
        {"nphies.provider_name", "اسم المنشأة بالإنجليزية"},
        {"nphies.base_url", "أساس معرّفات المنشأة (اختياري)"},
        {"nphies.cert_path", "ملف شهادة المنشأة (PEM)"},
        {"nphies.key_path", "ملف مفتاح الشهادة (PEM)"},
        {"nphies.practice_code", "رمز التخصص الافتراضي (practice code)"},
        {"intermediary.endpoint", "عنوان الوسيط (لمن يربط عبر وسيط)"},
        {"intermediary.auth_header", "ترويسة مفتاح الوسيط (مثل x-api-key: {key})"},
    };
    return fields;
}

SettingsMap nphiesSettingsToSave(const std::vector<QString>& texts) {
    SettingsMap out;
    const auto& fields = nphiesSettingFields();
    // Runs over the keys and not the texts: two texts still give all nine keys, seven of them
    // empty, and texts beyond the ninth are ignored.
    for (std::size_t i = 0; i < fields.size(); ++i)
        out[fields[i].key] = i < texts.size() ? texts[i].trimmed().toStdString() : std::string();
    return out;
}

void saveNphiesSettings(const HealthContext& context, SettingsStore& store, const SettingsMap& values) {
    // Comes before the save, so a refused user changes nothing.
    context.requirePermission("ins.setup");
    saveSettings(store, values);
}

NphiesSettingsDialog::NphiesSettingsDialog(const SettingsMap& current, std::function<QString(QWidget*)> chooseFile,
                                           QWidget* parent)
    : QDialog(parent), choose_(std::move(chooseFile)) {
    if (!choose_)
        choose_ = [](QWidget* owner) { return QFileDialog::getOpenFileName(owner, trq(kNphiesSettingsTitle)); };
    setWindowTitle(trq(kNphiesSettingsTitle));
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    for (const NphiesSettingField& f : nphiesSettingFields()) {
        auto* field = new FormTextField(f.label);
        const auto it = current.find(f.key);
        // A key that was never saved shows as an empty field.
        field->setText(it == current.end() ? QString() : qs(it->second));
        // Addresses, paths and codes read left to right in either language.
        field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
        fields_.push_back(field);
        // The key's ending decides which fields get a file button. It matches "nphies.cert_path"
        // and "nphies.key_path", and the order of the list puts the certificate's button first in
        // fileButtons_.
        if (std::string_view(f.key).ends_with("_path")) {
            auto* row = new QHBoxLayout;
            row->addWidget(field, 1);
            auto* button = new QToolButton;
            button->setIcon(kitIcon("folder-open"));
            button->setToolTip(trq("اختر الملف"));
            connect(button, &QToolButton::clicked, this, [this, field] {
                const QString path = choose_(this);
                if (!path.isEmpty()) field->setText(path);
            });
            row->addWidget(button, 0, Qt::AlignBottom);
            fileButtons_.push_back(button);
            column->addLayout(row);
        } else {
            column->addWidget(field);
        }
    }
    hint_ = new HintNote(kNphiesPasswordHint, Tone::info);
    column->addWidget(hint_);
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    setButtonRole(cancel, ButtonRole::secondary);
    save_ = new QPushButton(trq("حفظ"));
    setButtonRole(save_, ButtonRole::primary);
    save_->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    resize(620, 640);
}

std::vector<QString> NphiesSettingsDialog::texts() const {
    std::vector<QString> out;
    for (FormTextField* f : fields_) out.push_back(f->text());
    return out;
}

NphiesSettingsDialog* showNphiesSettingsDialog(QWidget* view, HealthContext context, SettingsStore* store,
                                               std::function<QString(QWidget*)> chooseFile, std::function<void(bool)> saved,
                                               std::function<void()> started) {
    // Without the session's store, the table is written through a store of its own over the same file.
    std::shared_ptr<SettingsStore> own;
    // The store made here starts with the context's settings, or with an empty map when it has
    // none, so the dialog has values to show.
    if (!store) {
        own = std::make_shared<SettingsStore>(context.gateway);
        own->replaceMap(context.settings ? SettingsMap(context.settings->begin(), context.settings->end()) : SettingsMap{});
    }
    // A plain pointer for both cases. The store made above lives on through the copies of own in
    // the handlers below; a store passed in must outlive the dialog and a save still running.
    SettingsStore* target = store ? store : own.get();
    auto* dialog = new NphiesSettingsDialog(*target->snapshot(), std::move(chooseFile), view);
    // The dialog deletes itself after closing, so the returned pointer must not be used after
    // that. Qt defers this deletion, which is why the accepted handler can still read the texts.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With view as the receiver the connection ends when the view is destroyed, and the QPointer
    // is tested again before anything starts.
    QObject::connect(dialog, &QDialog::accepted, view,
                     [view = QPointer<QWidget>(view), dialog, context, target, own, saved = std::move(saved),
                      started = std::move(started)] {
                         if (!view) return;
                         if (started) started();
                         // The fields are read before the work starts; the work gets the finished
                         // map and no widget.
                         const SettingsMap values = nphiesSettingsToSave(dialog->texts());
                         // Capturing own keeps a store made here alive until the save has
                         // finished, even though the dialog is gone by then.
                         runWithFeedback(
                             view.data(), [context, target, own, values] { saveNphiesSettings(context, *target, values); },
                             kNphiesSettingsSaved, std::function<void(bool)>([saved](bool ok) {
                                 if (saved) saved(ok);
                             }));
                     });
    // Returns at once, so the caller learns the outcome through the saved callback and not from
    // the returned dialog.
    dialog->open();
    return dialog;
}

}  // namespace tesvar
