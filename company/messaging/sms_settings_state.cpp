#include "company/messaging/sms_settings_state.h"

#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/secrets/secret_store.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

// The host (with its port) of an address, compared without letter case; empty without "://".
std::string smsHostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    return utf8::asciiLower(authority);
}

const std::string kNoText;

}  // namespace

const std::vector<SmsSettingField>& smsSettingFields() {
    static const std::vector<SmsSettingField> fields = {
        {"sms.url", "عنوان المزوّد (https)", 1},
        {"sms.method", "الطريقة (GET أو POST)", 1},
        {"sms.body", "قالب جسم الطلب", 3},
        {"sms.content_type", "نوع المحتوى (الافتراضي application/json)", 1},
        {"sms.auth_header", "ترويسة التوثيق (مثل Authorization: Bearer {key})", 1},
        {"sms.sender", "اسم المرسل المعتمد", 1},
        {"sms.success", "نص يدل على النجاح في الرد (اختياري)", 1},
        {"sms.reminder_template", "نص تذكير الموعد", 3},
    };
    return fields;
}

SmsSettingsState::SmsSettingsState(const std::map<std::string, std::string, std::less<>>& stored, SmsSender sender,
                                   std::optional<std::int64_t> userId, std::function<void()> requireRight)
    : sender_(std::move(sender)), userId_(userId), requireRight_(std::move(requireRight)) {
    for (const auto& f : smsSettingFields()) {
        const auto it = stored.find(f.key);
        fields_[std::string(f.key)] = it == stored.end() ? std::string() : it->second;
    }
    if (fields_["sms.method"].empty()) fields_["sms.method"] = "POST";
    if (fields_["sms.reminder_template"].empty()) fields_["sms.reminder_template"] = std::string(kDefaultSmsReminderTemplate);
    const auto url = stored.find("sms.url");
    savedUrl_ = url == stored.end() ? std::string() : std::string(utf8::trim(url->second));
}

const std::string& SmsSettingsState::field(std::string_view key) const {
    const auto it = fields_.find(key);
    return it == fields_.end() ? kNoText : it->second;
}

void SmsSettingsState::setField(std::string_view key, std::string text) {
    const auto it = fields_.find(key);
    if (it != fields_.end()) it->second = std::move(text);
}

bool SmsSettingsState::hasStoredKey() const {
    const auto key = deviceSecretStore().readSecret(kSmsKeySecretName);
    return key && !key->empty();
}

std::map<std::string, std::string, std::less<>> SmsSettingsState::readSmsDialogValues() const {
    std::map<std::string, std::string, std::less<>> values;
    for (const auto& [key, text] : fields_) values[key] = std::string(utf8::trim(text));
    return values;
}

void SmsSettingsState::saveSmsDialogValues(SettingsStore& store) {
    if (requireRight_) requireRight_();
    const auto values = readSmsDialogValues();
    const std::string& header = values.at("sms.auth_header");
    // The header keeps the placeholder only; a key typed into it would sit in the company file and its
    // backups.
    if (!header.empty() && header.find("{key}") == std::string::npos) throw ValidationError(std::string(kSmsProblemHeaderKey));
    saveSettings(store, values);
    savedUrl_ = values.at("sms.url");
    const std::string key(utf8::trim(providerKey_));
    if (!key.empty()) {
        deviceSecretStore().writeSecret(kSmsKeySecretName, key);
        providerKey_.clear();
    }
}

std::optional<bool> SmsSettingsState::sendSmsDialogTest() {
    const std::string number(utf8::trim(testNumber_));
    if (number.empty()) return std::nullopt;
    if (!sender_.gateway) throw DbException(kNoDatabaseMessage);
    if (requireRight_) requireRight_();
    SmsSettings settings;
    for (const auto& [key, text] : readSmsDialogValues()) settings.values[key] = text;
    const std::string url = smsGatewayUrl(settings);
    if (!url.empty() && smsHostOf(url) != smsHostOf(savedUrl_)) throw BusinessRuleError(std::string(kSmsSaveUrlFirst));
    SmsSender sender = sender_;
    const std::string typedKey(utf8::trim(providerKey_));
    if (!typedKey.empty()) sender.providerKey = [typedKey] { return typedKey; };
    return sendSms(sender, testNumber_, tr(kSmsTestText), "test",
                   {.settings = std::move(settings), .refId = std::nullopt, .userId = userId_});
}

std::vector<SmsLogRow> SmsSettingsState::recentLog() const {
    if (!sender_.gateway) throw DbException(kNoDatabaseMessage);
    return recentSmsLog(*sender_.gateway);
}

std::string smsLogRowTitle(const SmsLogRow& row) {
    const std::size_t dot = row.createdAt.find('.');
    return row.toNo + " · " + row.kind + " · " + (dot == std::string::npos ? row.createdAt : row.createdAt.substr(0, dot));
}

std::string smsLogRowSubtitle(const SmsLogRow& row) { return row.body + "\n" + row.response; }

}  // namespace tesvar
