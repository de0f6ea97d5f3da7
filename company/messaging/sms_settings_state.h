#pragma once
// The state behind the SMS settings and log dialogs: the eight fields with their opening defaults, the
// provider key typed into its hidden field (kept in this device's secret store, never in the company file
// and never shown again), the test send and the log rows.
//
// The test sends with the dialog's values as they stand, but only while their host is the saved sms.url's:
// the provider key must not go to an address nobody has saved yet ("احفظ عنوان المزوّد قبل التجربة").

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "company/messaging/sms_gateway.h"

namespace tesvar {

class SettingsStore;

struct SmsSettingField {
    std::string_view key;
    std::string_view label;
    int lines;
};
// The fields of the dialog in their order.
const std::vector<SmsSettingField>& smsSettingFields();

inline constexpr std::string_view kSmsSettingsSaved = "حُفظ إعداد الرسائل";
inline constexpr std::string_view kSmsTestSent = "أُرسلت";
inline constexpr std::string_view kSmsTestNotSent = "لم تُرسل — راجع سجل الرسائل";
inline constexpr std::string_view kSmsTestText = "رسالة تجريبية من البرنامج";
inline constexpr std::string_view kSmsSaveUrlFirst = "احفظ عنوان المزوّد قبل التجربة";

class SmsSettingsState {
public:
    // `stored` is the company's settings map; `sender` sends the test; `requireRight` (when set) is called
    // before every save and test and throws when the user may not change the settings.
    SmsSettingsState(const std::map<std::string, std::string, std::less<>>& stored, SmsSender sender,
                     std::optional<std::int64_t> userId, std::function<void()> requireRight = {});

    const std::string& field(std::string_view key) const;
    void setField(std::string_view key, std::string text);
    const std::string& testNumber() const { return testNumber_; }
    void setTestNumber(std::string text) { testNumber_ = std::move(text); }
    // The provider key typed into the hidden field; stored on save, used by the test.
    void setProviderKey(std::string text) { providerKey_ = std::move(text); }
    bool hasStoredKey() const;

    // Each field trimmed, by key.
    std::map<std::string, std::string, std::less<>> readSmsDialogValues() const;
    // Refuses an authorisation header without {key}; saves the eight keys and, when one was typed, the
    // provider key into the device secret store.
    void saveSmsDialogValues(SettingsStore& store);
    // None when the test number is empty (nothing happens); else whether the gateway accepted the message.
    std::optional<bool> sendSmsDialogTest();
    std::vector<SmsLogRow> recentLog() const;

private:
    std::map<std::string, std::string, std::less<>> fields_;
    std::string savedUrl_;
    std::string testNumber_;
    std::string providerKey_;
    SmsSender sender_;
    std::optional<std::int64_t> userId_;
    std::function<void()> requireRight_;
};

// The log row's title: number · kind · the time up to its first ".".
std::string smsLogRowTitle(const SmsLogRow& row);
// The body, a new line and the response.
std::string smsLogRowSubtitle(const SmsLogRow& row);

}  // namespace tesvar
