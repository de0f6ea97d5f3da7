#pragma once
// «إعداد علاقات العملاء»: the automatic follow-up switches and periods, the clinic's recall rules, the loyalty
// programme and the complaint response hours. The form edits a working copy that "حفظ" validates and
// saves whole; rules are written at once by their dialog. Without "crm.setup" everything shows and
// nothing changes.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "crm/setup/crm_setup.h"
#include "crm/tasks/screens/crm_dialogs.h"

class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class CrmSetupScreen : public QWidget {
    Q_OBJECT
public:
    CrmSetupScreen(CrmContextFor contextFor, CrmSettingsSaver saver, std::function<bool(std::string_view)> moduleOn,
                   QWidget* parent = nullptr);

    void reloadRules();
    // The header button's action.
    void save();
    // What is typed or switched and not yet saved is asked about before the tab goes; the question is
    // replaceable for tests (true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return fingerprint() != savedFingerprint_; }
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في الإعداد تغييراتٌ لم تُحفظ — أتتركها؟";
    const CrmSetupState& state() const { return *state_; }
    QLineEdit* numberField(std::string_view key) const;
    const Rows& rules() const { return rules_; }

signals:
    void rulesLoaded();
    void saved();

private:
    // The switches, the channel and the number fields as they stand.
    std::string fingerprint() const;
    std::string savedFingerprint_;
    void drawRules();

    CrmContextFor contextFor_;
    CrmSettingsSaver saver_;
    std::unique_ptr<CrmSetupState> state_;
    std::map<std::string, QLineEdit*, std::less<>> numbers_;
    Rows rules_, templates_;
    QVBoxLayout* rulesBox_ = nullptr;
};

}  // namespace tesvar
