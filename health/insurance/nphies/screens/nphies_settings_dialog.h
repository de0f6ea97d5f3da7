#pragma once
// The NPHIES connection settings dialog, opened from the insurance set-up screen: nine text settings in one
// scrolling form, a file button beside the certificate and key paths, and the hint that the key's password
// lives in the sending machine's environment. Saving writes all nine keys, trimmed, in one batch (empty
// values kept) on a worker, after testing "ins.setup" again; nothing is checked here — the senders list
// what is missing when a message is about to go.

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "health/common/health_context.h"

class QPushButton;
class QToolButton;

namespace tesvar {

class FormTextField;
class HintNote;

struct NphiesSettingField {
    const char* key;
    const char* label;
};
// The nine keys in the order the dialog shows them, with their labels.
const std::vector<NphiesSettingField>& nphiesSettingFields();
inline constexpr const char* kNphiesSettingsTitle = "إعداد الربط بنفيس";
inline constexpr const char* kNphiesSettingsSaved = "حُفظ إعداد نفيس";
inline constexpr const char* kNphiesPasswordHint =
    "كلمة مرور مفتاح الشهادة لا تُحفظ في البرنامج — تُضبط في متغيّر البيئة TESVAR_NPHIES_KEY_PASSWORD على الجهاز "
    "الذي يرسل. وابدأ ببيئة الاختبار (sandbox) حتى تجتاز اختبارات التوافق.";

// Each key with its text trimmed of surrounding white space; empty texts included.
SettingsMap nphiesSettingsToSave(const std::vector<QString>& texts);
// Tests "ins.setup", then saves the map with saveSettings: one batch, the map updated, changed keys audited.
void saveNphiesSettings(const HealthContext& context, SettingsStore& store, const SettingsMap& values);

class NphiesSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `chooseFile` asks for a file (the system's dialog without a type filter by default); an empty answer
    // keeps the field.
    NphiesSettingsDialog(const SettingsMap& current, std::function<QString(QWidget*)> chooseFile = {},
                         QWidget* parent = nullptr);
    std::vector<QString> texts() const;
    const std::vector<FormTextField*>& fields() const { return fields_; }
    // The file buttons of the certificate and of the key, in that order.
    const std::vector<QToolButton*>& fileButtons() const { return fileButtons_; }
    HintNote* hint() const { return hint_; }
    QPushButton* saveButton() const { return save_; }

private:
    std::function<QString(QWidget*)> choose_;
    std::vector<FormTextField*> fields_;
    std::vector<QToolButton*> fileButtons_;
    HintNote* hint_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Opens the dialog over `view` (modal, not waited for) and returns it. "حفظ" while the view is still open
// runs the save through runWithFeedback on `view` with the text "حُفظ إعداد نفيس"; `saved` is called on the
// UI thread with the outcome, after `started` when the save began. Without a store the save writes through a
// store over the context's gateway.
NphiesSettingsDialog* showNphiesSettingsDialog(QWidget* view, HealthContext context, SettingsStore* store,
                                               std::function<QString(QWidget*)> chooseFile = {},
                                               std::function<void(bool)> saved = {}, std::function<void()> started = {});

}  // namespace tesvar
