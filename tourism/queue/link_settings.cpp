/*
 * Moves the government link settings between the settings store and an editable form, and tests
 * the Shomoos link. Loading fills a LinkSettingsForm from a settings map; saving turns the form
 * back into checked values, seals a newly typed password under the device code and hands the map
 * to saveSettings. LinkSettingsState joins these steps over one store and works out the user's
 * rights once, when it is built. The link test and the queue counts read the stored settings, so
 * typed changes count only after a save.
 */
#include "tourism/queue/link_settings.h"

#include <charconv>

#include "access/settings/settings_catalogue.h"
#include "access/settings/settings_screen_state.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/net/http_client.h"
#include "core/secrets/settings_vault.h"

namespace tesvar {

namespace {

std::string linkTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

// Plain ranges keep this independent of the locale and leave the bytes of non-ASCII text
// untouched.
std::string linkLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The same check the company settings screen applies to the key.
std::string acceptedNtmpValue(std::string_view key, std::string_view value) {
    if (const SettingField* field = findSettingField(key)) return acceptedSettingValue(*field, value);
    // A key without a catalogue field has no rule to apply, so it is only trimmed.
    return linkTrimmed(value);
}

std::string linkSettingOf(const HotelSettings& settings, const char* key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

}  // namespace

// The stored password is deliberately absent from the form; the screen learns about it through
// storedPasswordNote, and an empty password field later means "no change".
LinkSettingsForm linkSettingsForm(const SettingsMap& settings) {
    HotelSettings hotel(settings.begin(), settings.end());
    const ShomoosSettings shomoos(hotel);
    LinkSettingsForm form;
    form.shomoosMode = shomoos.shomoosMode();
    form.tourismMode = getSetting(settings, "hotel.tourism_mode", "demo");
    // Covers a key that exists with empty text, which the default above does not have to catch.
    if (form.tourismMode.empty()) form.tourismMode = "demo";
    form.facilityCode = getSetting(settings, "hotel.shomoos_facility");
    form.tourismLicense = getSetting(settings, "hotel.tourism_license");
    form.userName = getSetting(settings, "hotel.shomoos_user");
    form.serviceUrl = getSetting(settings, "hotel.shomoos_url");
    // Shows the deadline in effect rather than the raw text: a stored "abc" appears as 60.
    form.deadline = std::to_string(shomoos.shomoosDeadlineMinutes());
    form.ntmpEnabled = getSetting(settings, "ntmp.enabled") == "1";
    // Without a stored key the automatic upload reads as on, while ntmp.enabled above reads as
    // off.
    form.ntmpAuto = getSetting(settings, "ntmp.auto", "1") == "1";
    form.startDate = getSetting(settings, "ntmp.start_date");
    form.closedBefore = getSetting(settings, "ntmp.closed_before");
    form.baseUrl = getSetting(settings, "ntmp.base_url");
    return form;
}

// The whole trimmed text must be one positive int. " 45 " gives 45; "45m" stops before the end,
// "-5" is not positive and a number too large for int reports an error, so each of these gives 60.
int linkDeadlineMinutes(std::string_view text) {
    const std::string t = linkTrimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || value <= 0) return 60;
    return value;
}

// Builds the complete map before anything is written. Values the user may not change, and a
// password left empty, are left out of the map instead of being put in as blanks. Throws
// ValidationError for a bad gateway address or a password that cannot be sealed.
SettingsMap collectLinkSettings(const LinkSettingsForm& form, const LinkSettingsRights& rights,
                                const std::string& deviceCode) {
    SettingsMap values;
    values["hotel.shomoos_mode"] = form.shomoosMode.empty() ? "demo" : form.shomoosMode;
    values["hotel.shomoos_facility"] = linkTrimmed(form.facilityCode);
    values["hotel.tourism_license"] = linkTrimmed(form.tourismLicense);
    values["hotel.shomoos_user"] = linkTrimmed(form.userName);
    values["hotel.shomoos_url"] = linkTrimmed(form.serviceUrl);
    values["hotel.shomoos_deadline"] = std::to_string(linkDeadlineMinutes(form.deadline));
    values["hotel.tourism_mode"] = form.tourismMode.empty() ? "demo" : form.tourismMode;
    // The ledger upload's switches and its gateway belong to those who set up the ministry link.
    if (rights.tourismModuleOn && rights.mayManageNtmp) {
        values["ntmp.enabled"] = form.ntmpEnabled ? "1" : "0";
        values["ntmp.auto"] = form.ntmpAuto ? "1" : "0";
        values["ntmp.start_date"] = acceptedNtmpValue("ntmp.start_date", form.startDate);
        values["ntmp.closed_before"] = acceptedNtmpValue("ntmp.closed_before", form.closedBefore);
        const std::string address = linkTrimmed(form.baseUrl);
        // An empty address skips the check and is stored as empty, which lets the user clear it.
        if (!address.empty() && !isValidNtmpBaseUrl(address)) throw ValidationError(kInvalidNtmpBaseUrl);
        values["ntmp.base_url"] = address;
    }
    // The password is not trimmed, unlike the other texts, since spaces may belong to it. Sealing
    // needs the device code because shomoosPassword opens the value with it.
    if (!form.password.empty()) {
        if (deviceCode.empty()) throw ValidationError("لا رمز لهذا الجهاز — أعد تشغيل البرنامج ليُولَّد");
        values["hotel.shomoos_secret"] = sealSettingSecret(SettingsVault(deviceCode), form.password);
    }
    return values;
}

void saveLinkSettings(SettingsStore& store, const LinkSettingsForm& form, const LinkSettingsRights& rights) {
    std::string device = store.deviceCode();
    // The fallback reads the same key that shomoosPassword uses to open the password.
    if (device.empty()) device = getSetting(*store.snapshot(), "device.code");
    // The map is collected before saveSettings is entered, so a ValidationError leaves the store
    // as it was.
    saveSettings(store, collectLinkSettings(form, rights, device));
}

std::string storedPasswordNote(const SettingsMap& settings) {
    const std::string stored = getSetting(settings, "hotel.shomoos_secret");
    if (stored.empty()) return {};
    return isVaultValue(stored) ? "محفوظة معمّاة — اتركها فارغة لإبقائها" : "محفوظة";
}

// Local checks come first and the first failure is returned, so the network is tried only with
// complete settings, a password that opens and a well-formed https address. Mode "demo" succeeds
// without any request.
GovSendResult testShomoosLink(const HotelSettings& settings, const ShomoosLinkTestOptions& options) {
    const ShomoosSettings shomoos(settings);
    const std::string mode = shomoos.shomoosMode();
    if (mode == "off") return {false, {}, "شموس متوقف — اختر وضعاً أولاً"};
    if (mode == "demo") return {true, "الوضع التجريبي يعمل — الأحداث تُفحص وتُقبل محلياً", {}};
    const auto missing = shomoos.missingShomoosSettings();
    if (!missing.empty()) {
        std::string text = "ناقص: ";
        for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? "، " : "") + missing[i];
        return {false, {}, text};
    }
    // The password is opened only to prove that this device can; it is not put on the request
    // below.
    if (!shomoos.shomoosPassword()) return {false, {}, kShomoosOtherDevicePassword};
    const std::string address = linkTrimmed(linkSettingOf(settings, "hotel.shomoos_url"));
    const auto schemeEnd = address.find("://");
    std::string host;
    // A separator at position 0 means an empty scheme. When there is no separator, schemeOk is
    // false and the loop and the substr calls are skipped.
    bool schemeOk = schemeEnd != std::string::npos && schemeEnd > 0;
    for (std::size_t i = 0; schemeOk && i < schemeEnd; ++i) {
        const char c = address[i];
        // The first character must be a letter; digits, plus, minus and dot are accepted from the
        // second on.
        schemeOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                                   c == '-' || c == '.'));
    }
    if (schemeOk) {
        host = address.substr(schemeEnd + 3);
        // Cuts the host out step by step: "u@host:8443/x" becomes "u@host:8443", then "host:8443",
        // then "host". A bracketed IPv6 host keeps its colons, so it is not cut at the first one.
        // The result serves only the emptiness test; the request uses the full address.
        host = host.substr(0, host.find_first_of("/?#"));
        if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
        if (!host.starts_with("[")) host = host.substr(0, host.find(':'));
    }
    if (!schemeOk || host.empty() || address.find_first_of(" \t\r\n") != std::string::npos)
        return {false, {}, "عنوان الخدمة غير صالح"};
    // schemeEnd is a valid position here because the check above has returned otherwise. Lowering
    // the case lets "HTTPS" pass.
    if (linkLowerAscii(address.substr(0, schemeEnd)) != "https") return {false, {}, "عنوان الخدمة يجب أن يبدأ بـ https"};

    HttpRequest request;
    request.method = "GET";
    request.url = address;
    request.timeout = options.limit;
    request.caFile = options.caFile;
    request.httpsOnly = true;
    try {
        const std::shared_ptr<HttpClient> http = options.http ? options.http : std::make_shared<CurlHttpClient>();
        const HttpResponse reply = http->send(request);
        // The status is shown but not judged: a returned reply with 404 or 500 still proves that
        // the service answers.
        return {true, "الخدمة تُجيب (" + std::to_string(reply.status) + ") — يكتمل الإرسال حين يصل توثيق شموس", {}};
    } catch (const HttpError& e) {
        if (e.kind() == HttpErrorKind::timeout) return {false, {}, "لا ردّ من الخدمة خلال ١٠ ثوانٍ"};
        return {false, {}, std::string("تعذّر الوصول إلى الخدمة: ") + e.what()};
    } catch (const std::exception& e) {
        return {false, {}, std::string("تعذّر الوصول إلى الخدمة: ") + e.what()};
    }
}

// An empty permission function counts as no right and is not called. The rights stay as found here
// for every later save.
LinkSettingsState::LinkSettingsState(SettingsStore& store, Permission may, bool tourismModuleOn,
                                     ShomoosLinkTestOptions testOptions)
    : store_(store), may_(std::move(may)), testOptions_(std::move(testOptions)) {
    rights_.tourismModuleOn = tourismModuleOn;
    rights_.mayManageNtmp = may_ && may_("ntmp.manage");
    form = linkSettingsForm(settings());
}

SettingsMap LinkSettingsState::settings() const {
    // Both iterators must come from one snapshot, so it is held in a local while the copy is made.
    const auto snapshot = store_.snapshot();
    return SettingsMap(snapshot->begin(), snapshot->end());
}

// None means the counts could not be read, which differs from an empty map, where the queue has no
// counts to show.
std::optional<GovQueueCounts> LinkSettingsState::loadGovQueueCounts() {
    try {
        const SettingsMap map = settings();
        return GovReportingService(store_.gateway(), HotelSettings(map.begin(), map.end())).govQueueCounts();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void LinkSettingsState::save(const LinkSettingsForm& typed) { saveLinkSettings(store_, typed, rights_); }

GovSendResult LinkSettingsState::runLinkTest() {
    const SettingsMap map = settings();
    return testShomoosLink(HotelSettings(map.begin(), map.end()), testOptions_);
}

// A target without counts gets no chips at all. Otherwise pending, failed and sent appear even at
// zero, while demo and late appear only above zero: with pending 2 and demo 1 the chips show 2, 0,
// 0 and 1, and no late chip.
std::vector<LinkCountChip> linkCountChips(const GovQueueCounts& counts, const std::string& target) {
    std::vector<LinkCountChip> chips;
    const auto found = counts.find(target);
    if (found == counts.end()) return chips;
    const auto count = [&](const char* key) -> std::int64_t {
        const auto it = found->second.find(key);
        return it == found->second.end() ? 0 : it->second;
    };
    chips.push_back({"معلّق: " + std::to_string(count("pending")), "pending"});
    chips.push_back({"تعذّر: " + std::to_string(count("failed")), "failed"});
    chips.push_back({"أُرسل: " + std::to_string(count("sent")), "sent"});
    if (count("demo") > 0) chips.push_back({"فُحص تجريبياً: " + std::to_string(count("demo")), "demo"});
    if (count("late") > 0) chips.push_back({"متأخر عن المهلة: " + std::to_string(count("late")), "late"});
    return chips;
}

}  // namespace tesvar
