#pragma once
// The SMS settings dialog (the gateway's eight fields, the provider key of this device, a test send and the
// log) and the SMS log dialog, thin views over SmsSettingsState.

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "company/messaging/sms_settings_state.h"

class QLineEdit;
class QPushButton;

namespace tesvar {

class FormTextField;
class SecretField;
class SettingsStore;

// "إعداد الرسائل النصية". Closes with true for "حفظ" and false for "إلغاء"; the opener saves.
class SmsSettingsDialog : public QDialog {
    Q_OBJECT
public:
    SmsSettingsDialog(std::shared_ptr<SmsSettingsState> state, QWidget* parent = nullptr);
    SmsSettingsState& state() { return *state_; }
    FormTextField* field(const std::string& key) const;
    QLineEdit* testNumberField() const { return testNumber_; }
    QLineEdit* keyField() const;
    QPushButton* testButton() const { return test_; }
    QPushButton* logButton() const { return log_; }
    QPushButton* saveButton() const { return save_; }
    // Copies the fields into the state.
    void readFields();
    // "إرسال تجريبي"; `then` receives whether it was sent (tests wait on it).
    void sendTest(std::function<void(bool)> then = {});
    // "سجل الرسائل": the log over this dialog; replaced in tests.
    std::function<void()> openLog;

private:
    std::shared_ptr<SmsSettingsState> state_;
    std::vector<std::pair<std::string, FormTextField*>> fields_;
    SecretField* key_ = nullptr;
    QLineEdit* testNumber_ = nullptr;
    QPushButton *test_ = nullptr, *log_ = nullptr, *save_ = nullptr;
};

// "سجل الرسائل": the rows as given, newest first, or "لا رسائل".
class SmsLogDialog : public QDialog {
    Q_OBJECT
public:
    SmsLogDialog(std::vector<SmsLogRow> rows, QWidget* parent = nullptr);
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The mark of a row: true for the green check (sent), false for the red one.
    static bool isSentMark(const SmsLogRow& row) { return row.status == "sent"; }

private:
    std::vector<SmsLogRow> rows_;
};

// Shows the settings dialog over `parent`; saves through the store with "حُفظ إعداد الرسائل" when it closes
// with "حفظ". `requireRight` is tested before the save and the test.
void openSmsSettingsDialog(QWidget* parent, SettingsStore& store, SmsSender sender, std::optional<std::int64_t> userId,
                           std::function<void()> requireRight = {});

}  // namespace tesvar
