// The three onboarding calls of a device (compliance certificate, compliance checks, production
// certificate), the way onboarding requests are posted and retried, and the one writer of the credential row.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/format/money.h"
#include "core/format/outside_json.h"
#include "core/format/utf8.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "database/schema/statement_builders.h"
#include "core/net/http_client.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/generation/zatca_service.h"
#include "einvoice/onboarding/csr_request.h"
#include "einvoice/onboarding/onboarding_calls.h"
#include "einvoice/qr/zatca_qr.h"
#include "einvoice/signing/xades_signature.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/invoice_identity.h"
#include "einvoice/xml/ubl_invoice.h"

namespace tesvar {

using utf8::trim;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string trimmedText(std::string_view s) { return std::string(trim(s)); }

// Throws on text, an array or broken JSON, so a caller's catch block turns such an answer into a
// failed result. The recovery file is read through here too, and there the throw leaves the file
// in place.
nlohmann::json objectOf(const std::string& body) {
    std::optional<nlohmann::json> json = parseOutsideJson(body);
    if (!json || !json->is_object()) throw std::runtime_error("answer is not a JSON object");
    return std::move(*json);
}

// A missing or null member gives an empty text, and a member that is not a string gives its JSON
// form. A request ID sent as 1234 and one sent as "1234" both come out as 1234.
std::string memberText(const nlohmann::json& json, const char* name) {
    auto it = json.find(name);
    if (it == json.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The limit of 18 digits keeps std::stoll in requestProductionCsid from overflowing:
// 999999999999999999 fits a signed 64-bit number, while a 19-digit one may not.
bool isDigits(std::string_view s) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// An answer as a message may show it: a JSON object without its certificate and secret members.
std::string answerWithoutCredentials(const std::string& body) {
    try {
        // The ordered JSON type keeps the remaining members in the order they arrived. Erasing a
        // member that is absent does nothing, so an error answer without a certificate passes
        // through whole.
        if (auto json = parseOutsideJson<nlohmann::ordered_json>(body); json && json->is_object()) {
            json->erase("binarySecurityToken");
            json->erase("secret");
            return json->dump();
        }
    } catch (const std::exception&) {
    }
    return storableZatcaResponse(body);
}

// HTTP Basic with the certificate token as user name and its secret as password: "abc" and "xyz"
// give "Basic YWJjOnh5eg==". The production request and the compliance checks both sign in this
// way.
std::string complianceAuthorization(const ZatcaCredentials& c) {
    return "Basic " + encodeBase64(credentialText(c, "compliance_cert") + ":" + credentialText(c, "compliance_secret"));
}

// The code goes into the sample document and its XML, the name merely labels a failure line for
// the user, and the flag decides which declared invoice type the check belongs to.
struct ComplianceCheck {
    const char* code;
    const char* name;
    bool standard;
};

// The table order is the order of sending. A device that declared both types runs all six checks,
// a device with one type runs its three.
constexpr ComplianceCheck kChecks[] = {
    {"388", "standard-compliant", true},      {"381", "standard-credit-note", true},
    {"383", "standard-debit-note", true},     {"388", "simplified-compliant", false},
    {"381", "simplified-credit-note", false}, {"383", "simplified-debit-note", false},
};

// The QR code and the choice of the sample buyer both take the seller's number from here, so they
// cannot disagree about which setting counts.
std::string sellerVat(const SettingsMap& settings) {
    return settingOr(settings, "zatca.tax_number", settingOr(settings, "tax.number1"));
}

// True while retryProductionRecovery stores its file. It makes a nested retry return at once and
// lets the save skip the right check; being per thread, it does not lift that check for a save
// running in another thread.
thread_local bool retryingRecovery = false;

}  // namespace

// A file only this user may read, made anew: an existing file (or a link planted in its place) is never
// followed or overwritten.
void writePrivateFileOnce(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // O_EXCL makes the call fail when the name exists, so a caller that wants to replace a file
    // must remove it first. O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path.filename().string());
    std::size_t written = 0;
    // One write may take just part of the text, so the loop goes on from the first byte not yet
    // written. On failure the half-written file is removed, or a later recovery would find broken
    // JSON.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            std::filesystem::remove(path);
            throw std::runtime_error("cannot write " + path.filename().string());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("cannot write " + path.filename().string());
}

// Any environment other than production and simulation leads to the developer portal. A given
// origin is used as it stands, so it must bring its own scheme and have no slash at the end.
std::string zatcaBaseUrl(const SettingsMap& settings, std::string_view origin) {
    const std::string environment = zatcaEnvironment(settings);
    const std::string host = origin.empty() ? std::string("https://") + kZatcaGatewayHost : std::string(origin);
    if (environment == "production") return host + "/e-invoicing/core";
    if (environment == "simulation") return host + "/e-invoicing/simulation";
    return host + "/e-invoicing/developer-portal";
}

// A set baseUrl replaces host and environment path together, while gatewayOrigin replaces the host
// alone. Callers append paths such as "/compliance" to the result.
std::string ZatcaService::gatewayBase() const {
    return options_.baseUrl.empty() ? zatcaBaseUrl(settings_, options_.gatewayOrigin) : options_.baseUrl;
}

// The caller passes in the owner because the returned reference may point into it: the pointer
// must live as long as the client is used. It stays empty when the options supply a client.
HttpClient& ZatcaService::http(std::unique_ptr<HttpClient>& owned) const {
    if (options_.http) return *options_.http;
    owned = std::make_unique<CurlHttpClient>();
    return *owned;
}

// A missing permission callback counts as a refusal. The onboarding calls run this before their
// try blocks, so a refusal leaves them as an exception and not as a failed result.
void ZatcaService::requireManageRight() const {
    if (!options_.hasPermission || !options_.hasPermission(kZatcaManageRight)) throw BusinessRuleError(kZatcaManageRefused);
    // Without a code every device would share one link and one chain.
    if (deviceCode_.empty()) throw ValidationError(kPhaseTwoNeedsDeviceCode);
}

// Makes up to three tries, with pauses of 2 and 4 seconds before the second and third. After three
// blank refusals the last one is returned, so callers still have to judge the status. The longest
// wait is three send limits plus six seconds.
HttpResponse ZatcaService::postGatewayJson(const std::string& url, const std::string& body, const Headers& headers) {
    std::unique_ptr<HttpClient> owned;
    HttpClient& client = http(owned);
    HttpResponse answer;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) {
            const std::chrono::milliseconds pause(attempt == 2 ? 2000 : 4000);
            // A caller can supply its own wait, which then replaces the real sleep.
            if (options_.wait) options_.wait(pause);
            else std::this_thread::sleep_for(pause);
        }
        HttpRequest request;
        request.url = url;
        request.headers = headers;
        request.body = body;
        request.timeout = options_.sendLimit;
        answer = client.send(request);  // a time-out or network error ends the call
        if (answer.status == 200 || answer.status == 201) return answer;
        if (!trim(answer.body).empty()) return answer;  // only an empty refusal is asked again
    }
    return answer;
}

// Lets the callers accept a certificate that arrives under a status other than 200 or 201. The
// errors member may be absent, null or an empty array; an error list with one entry, or a value of
// another type, makes the answer a failure.
bool isTokenAnswerWithoutErrors(std::string_view body) {
    try {
        const std::optional<nlohmann::json> parsed = parseOutsideJson(body);
        if (!parsed || !parsed->is_object()) return false;
        const nlohmann::json& json = *parsed;
        auto token = json.find("binarySecurityToken");
        if (token == json.end() || !token->is_string() || token->get<std::string>().empty()) return false;
        auto errors = json.find("errors");
        return errors == json.end() || errors->is_null() || (errors->is_array() && errors->empty());
    } catch (const std::exception&) {
        return false;
    }
}

// An answer with neither headers nor body is taken as one that never came from the authority, and
// the user is pointed to the network. A blank body that came with headers still gets the headline
// for its status.
std::string describeOnboardingFailure(const HttpResponse& answer) {
    if (answer.headers.empty() && trim(answer.body).empty()) {
        return std::string("لم يصل الطلب إلى الهيئة — اعتُرض في الطريق (جدار ناري أو وسيط في الشبكة). جرّب من شبكة أخرى، "
                           "وتأكّد أن ") +
               kZatcaGatewayHost + " مسموح.";
    }
    return zatcaStatusHeadline(answer.status, answer.body);
}

// Sends the stored CSR with the OTP and stores the certificate, secret and request ID that come
// back. requestProductionCsid reads all three from the row, so this call has to succeed first.
ZatcaSubmitResult ZatcaService::requestComplianceCsid(std::string_view otp) {
    requireManageRight();
    const std::string csr = credentialText(loadZatcaCredentials(), "csr");
    if (csr.empty()) return {false, "no_csr", std::nullopt, std::string("الصق طلب الشهادة (CSR) أولاً")};
    try {
        nlohmann::ordered_json body;
        body["csr"] = csrForUpload(csr);
        const HttpResponse answer = postGatewayJson(gatewayBase() + "/compliance", body.dump(),
                                                    {{"accept", "application/json"},
                                                     {"accept-version", "V2"},
                                                     {"content-type", "application/json"},
                                                     {"OTP", std::string(otp)}});
        // A 409 gets its own result code so that callers can tell this case from the other
        // refusals.
        if (answer.status != 200 && answer.status != 201 && !isTokenAnswerWithoutErrors(answer.body)) {
            return {false, answer.status == 409 ? "already_onboarded" : "compliance_failed",
                    std::to_string(answer.status), describeOnboardingFailure(answer)};
        }
        const nlohmann::json json = objectOf(answer.body);
        const std::string token = memberText(json, "binarySecurityToken");
        // A good status without a certificate is still a failure. Returning before the save leaves
        // the stored credentials untouched.
        if (token.empty()) {
            return {false, "compliance_empty", std::nullopt,
                    "ردَّت الهيئة بلا شهادة — راجع رمز OTP والبيئة\n" + answerWithoutCredentials(answer.body)};
        }
        // Members left unset here keep their stored values, because neither the key nor the
        // environment changes. That includes the CSR, the private key and a production certificate
        // from an earlier link.
        ZatcaCredentialUpdate update;
        update.complianceCert = token;
        update.complianceSecret = memberText(json, "secret");
        update.requestId = memberText(json, "requestID");
        saveZatcaCredentials(update);
        // The answer carries the certificate secret: the message names the outcome only.
        return {true, "compliance_ok", std::nullopt, std::string("صدرت شهادة الامتثال")};
    } catch (const std::exception& e) {
        return {false, "failed", std::nullopt, std::string(e.what())};
    }
}

// Works in two stages with separate error handling. Until the certificate arrives, a failure can
// simply be returned and nothing is stored; once it is here, a failed save must lead to the
// recovery file instead.
ZatcaSubmitResult ZatcaService::requestProductionCsid() {
    requireManageRight();
    const ZatcaCredentials credentials = loadZatcaCredentials();
    if (credentialText(credentials, "compliance_cert").empty() || credentialText(credentials, "compliance_secret").empty())
        return {false, "no_compliance", std::nullopt, std::string("أصدر شهادة الامتثال أولاً (بالـOTP)")};
    const std::string requestId = credentialText(credentials, "request_id");
    if (requestId.empty())
        return {false, "no_request_id", std::nullopt, std::string("رقم طلب الامتثال مفقود — أعد إصدار شهادة الامتثال")};
    // Declared outside the try block because the save and the recovery file below need both values
    // after the request is over.
    std::string token, secret;
    try {
        nlohmann::ordered_json body;
        // A request ID made of digits goes out as a JSON number, another one as a string:
        // "1234567890" is sent as 1234567890, "AB-12" as "AB-12".
        if (isDigits(requestId)) body["compliance_request_id"] = std::stoll(requestId);
        else body["compliance_request_id"] = requestId;
        const HttpResponse answer = postGatewayJson(gatewayBase() + "/production/csids", body.dump(),
                                                    {{"accept", "application/json"},
                                                     {"accept-version", "V2"},
                                                     {"content-type", "application/json"},
                                                     {"authorization", complianceAuthorization(credentials)}});
        if (answer.status != 200 && answer.status != 201 && !isTokenAnswerWithoutErrors(answer.body)) {
            std::string message = describeOnboardingFailure(answer);
            // The hint about unfinished compliance checks is added to a 400 unless the body names
            // one of these two causes, for which it would mislead.
            if (answer.status == 400 && answer.body.find("Already-Generated") == std::string::npos &&
                answer.body.find("OrganizationIdentifier") == std::string::npos) {
                message += "\nالأرجح أنّ فحوص الامتثال لم تُجتَز بعد: أرسل نموذجاً من كل نوع فاتورةٍ أعلنته في الطلب.";
            }
            return {false, "production_failed", std::to_string(answer.status), message};
        }
        const nlohmann::json json = objectOf(answer.body);
        token = memberText(json, "binarySecurityToken");
        secret = memberText(json, "secret");
        if (token.empty()) {
            return {false, "production_empty", std::nullopt,
                    "ردَّت الهيئة بلا شهادة إنتاج\n" + answerWithoutCredentials(answer.body)};
        }
    } catch (const std::exception& e) {
        return {false, "failed", std::nullopt, std::string(e.what())};
    }
    // The error is kept aside and not returned, because at this point the new certificate exists
    // nowhere but in these local variables.
    std::string saveError;
    try {
        ZatcaCredentialUpdate update;
        update.productionCert = token;
        update.productionSecret = secret;
        saveZatcaCredentials(update);
    } catch (const std::exception& e) {
        saveError = e.what();
    }
    // Success is reported after reading the row back and finding the same token in it. A save that
    // raised no error but did not leave this certificate in the row also goes on to the recovery
    // file.
    if (saveError.empty() && credentialText(loadZatcaCredentials(), "production_cert") == token)
        return {true, "production_ok", std::nullopt, std::string("صدرت شهادة الإنتاج")};
    // The authority does not issue the certificate twice for one request: it must not be lost. It goes to a
    // private recovery file, never into a message, the log or the link log, and the next load stores it.
    try {
        // The secret is sealed for this device before it reaches the disk. The device code goes in
        // beside it so that retryProductionRecovery can turn down a file that belongs to another
        // device.
        const SettingsVault vault(deviceCode_, *options_.secretStore);
        nlohmann::ordered_json kept{{"device_id", deviceCode_},
                                    {"production_cert", token},
                                    {"production_secret", sealDeviceBoundSecret(vault, secret)}};
        const std::filesystem::path file = options_.recoveryFolder / kProductionRecoveryFile;
        // writePrivateFileOnce refuses an existing name, so a file left by an earlier failure has
        // to go first. The error code is ignored because usually there is no such file.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        writePrivateFileOnce(file, kept.dump());
        return {false, "production_not_saved", std::nullopt,
                "صدرت شهادة الإنتاج ولم تُحفظ في قاعدة البيانات — تحقّق من صلاحيات الكتابة على ملف البيانات ثم أعد "
                "المحاولة.\nحُفظت الشهادة في الملف " + file.filename().string() + " في مجلد البرنامج، وتُحفظ منه عند الفتح التالي."};
    } catch (const std::exception& e) {
        // Reached when the recovery file could not be written either. The result code is the same
        // as above, and the message leaves out the sentence that names the file.
        return {false, "production_not_saved", std::nullopt,
                "صدرت شهادة الإنتاج ولم تُحفظ في قاعدة البيانات — تحقّق من صلاحيات الكتابة على ملف البيانات ثم أعد "
                "المحاولة."};
    }
}

// Returns true once the certificate from the recovery file is in the database. With no folder, no
// device code, no file, another device's file or a secret that does not open it returns false and
// leaves the file alone.
bool ZatcaService::retryProductionRecovery() {
    if (options_.recoveryFolder.empty() || deviceCode_.empty() || retryingRecovery) return false;
    const std::filesystem::path file = options_.recoveryFolder / kProductionRecoveryFile;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return false;
    retryingRecovery = true;
    // Clears the flag on every way out, early returns and exceptions included. If it stayed set,
    // later saves in this thread would skip the right check.
    struct Reset {
        ~Reset() { retryingRecovery = false; }
    } reset;
    try {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const nlohmann::json kept = objectOf(text.str());
        if (memberText(kept, "device_id") != deviceCode_) return false;
        const SettingsVault vault(deviceCode_, *options_.secretStore);
        const auto secret = openSettingSecret(vault, memberText(kept, "production_secret"));
        if (!secret) return false;
        ZatcaCredentialUpdate update;
        update.productionCert = memberText(kept, "production_cert");
        update.productionSecret = *secret;
        // The flag lets this save through without the manage right, which the user whose load
        // triggers the recovery may not have.
        saveZatcaCredentials(update);
        // The file is removed after the save has returned. A save that throws skips this line, so
        // the certificate stays on disk.
        std::filesystem::remove(file, error);
        return true;
    } catch (const std::exception&) {
        return false;  // the file stays for the next load
    }
}

// Merges the update with the stored row and writes the result as a new row. An unset member means
// "keep what is stored", unless the key or the environment changes, which drops the values tied to
// the old ones.
void ZatcaService::saveZatcaCredentials(const ZatcaCredentialUpdate& update) {
    if (!retryingRecovery) requireManageRight();
    // The generation moves before the write and again on leaving, even by an exception. A
    // generation number taken while the save is running therefore no longer matches once it has
    // ended.
    bumpCredentialsGeneration();
    struct BumpAfter {
        ~BumpAfter() { bumpCredentialsGeneration(); }
    } after;
    // On a file the row is read and written in one transaction (BEGIN IMMEDIATE): a save that runs at the
    // same time in another thread or program cannot be lost between the two. The data server holds a
    // transaction's writes back until its end, so there the claim a read may make must be seen first: the
    // read stands before the one batch.
    auto write = [&] {
        const ZatcaCredentials current = loadZatcaCredentialRow();
        auto given = [](const std::optional<std::string>& v) { return v.has_value(); };
        // Certificates, their secrets and the request ID belong to the key they were issued for,
        // so a different key makes them useless. Saving the same key again is no change and keeps
        // them.
        const bool keyChanged = update.privateKey && !update.privateKey->empty() &&
                                *update.privateKey != credentialText(current, "private_key");
        const std::string currentEnvironment = credentialText(current, "environment");
        // Setting the environment for the first time is not a change, since there is nothing
        // issued for another environment to drop.
        const bool environmentChanged =
            update.environment && !currentEnvironment.empty() && *update.environment != currentEnvironment;
        // Example: the row says "simulation" and the update carries just "production". The CSR and
        // private key stay, while both certificates, both secrets and the request ID become NULL.
        const bool keep = !keyChanged && !environmentChanged;

        // A given value wins, even an empty one, which is how a caller clears a column. Otherwise
        // the stored value is used if it may be kept, and NULL if not.
        auto pick = [&](const std::optional<std::string>& value, const char* column, bool keepOld) -> Value {
            if (given(value)) return Value(*value);
            if (keepOld) {
                auto it = current.find(column);
                if (it != current.end() && it->second) return Value(*it->second);
            }
            return Value();
        };
        const SettingsVault vault(deviceCode_, *options_.secretStore);
        // NULL and empty text are stored unsealed, so a column without a secret still reads as
        // empty.
        auto sealed = [&](Value v) -> Value {
            if (v.isNull()) return v;
            const std::string text = v.toText();
            return text.empty() ? v : Value(sealDeviceBoundSecret(vault, text));
        };
        Value environment = pick(update.environment, "environment", true);
        if (environment.isNull() || environment.toText().empty()) environment = Value("sandbox");
        const ValueMap row = {
            {"csr", pick(update.csr, "csr", true)},
            {"private_key", sealed(pick(update.privateKey, "private_key", true))},
            {"compliance_cert", pick(update.complianceCert, "compliance_cert", keep)},
            {"compliance_secret", sealed(pick(update.complianceSecret, "compliance_secret", keep))},
            {"production_cert", pick(update.productionCert, "production_cert", keep)},
            {"production_secret", sealed(pick(update.productionSecret, "production_secret", keep))},
            {"request_id", pick(update.requestId, "request_id", keep)},
            {"environment", environment},
            {"updated_at", nowIsoText()},
            {"device_id", deviceCode_},
        };
        // Rows without a device code are deleted along with this device's own, so the new row is
        // the one left for it. Delete and insert share one batch: if the insert fails, the old row
        // must not be gone.
        gateway_->batch({SqlStatement("DELETE FROM zatca_certs WHERE device_id = ? OR device_id IS NULL OR device_id = ''",
                                      {deviceCode_}),
                         buildInsertStatement("zatca_certs", row)});
    };
    if (gateway_->isRemote()) write();
    else gateway_->transaction(write);
}

// Returns whether standard and simplified invoices were declared, in that order. The first two
// digits count: "0100" gives simplified alone, and "0000" is valid and gives neither, which
// runComplianceChecks refuses. Text that is not four digits of 0 or 1 falls back to the older
// single setting, and then to both types.
std::pair<bool, bool> declaredInvoiceTypes(const SettingsMap& settings) {
    const std::string declared = settingOr(settings, "zatca.declared_types");
    bool valid = declared.size() == 4;
    for (char c : declared) valid = valid && (c == '0' || c == '1');
    if (valid) return {declared[0] == '1', declared[1] == '1'};
    const std::string type = settingOr(settings, "zatca.invoice_type");
    if (type == "tax") return {true, false};
    if (type == "simplified") return {false, true};
    return {true, true};
}

// The amounts are fixed at 100 before tax, 15 tax and 115 in total, and must agree with the line
// from complianceTestLines. The number comes from the clock in milliseconds, so a repeated run
// does not reuse the earlier ones.
EInvoiceDocument complianceTestDocument(const SettingsMap& settings, std::string_view typeCode) {
    const std::string now = nowIsoText();
    EInvoiceDocument d;
    d.doc_no = "COMPLIANCE-" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count());
    d.doc_date = now.substr(0, 10);
    d.created_at = now;
    d.kind = typeCode == "388" ? "sale" : "sale_return";
    d.payment_method = "cash";
    d.total_before = 100.0;
    d.net_total = 115.0;
    d.tax_value = 15.0;
    d.partner_name = "عميل فحص الامتثال";
    // The buyer must not carry the seller's own number. A seller registered as 399999999900003
    // therefore gets the other sample number as its buyer.
    d.partner_vat = sellerVat(settings) == "399999999900003" ? "311111111100003" : "399999999900003";
    d.street = "شارع الفحص";
    d.district = "حي الفحص";
    d.building_no = "1234";
    d.postal_code = "12345";
    d.city = "الرياض";
    d.notes = "مستند فحص امتثال";
    // Credit and debit notes have to name the invoice they correct, so they get a made-up source
    // document dated today.
    if (typeCode != "388") {
        d.source_doc_no = "COMPLIANCE-SRC";
        d.source_doc_date = now.substr(0, 10);
    }
    return d;
}

// One line of 1 × 100 at 15 percent: 15 tax and 115 in total, the same figures as the document's
// header.
std::vector<EInvoiceLine> complianceTestLines() {
    EInvoiceLine line;
    line.item_name = "صنف فحص";
    line.qty = 1.0;
    line.price = 100.0;
    line.tax_rate = 15.0;
    line.tax_value = 15.0;
    line.total = 115.0;
    return {line};
}

namespace {

// What the authority's answer to one compliance invoice says, read as the JSON it is: an error when its
// validation (or the answer itself) has the status "ERROR" or the invoice was not reported or cleared; a
// check already passed when one of its messages says the invoice was submitted before. An answer that is no
// JSON object is not readable and passes nothing.
struct ComplianceAnswer {
    bool readable = false;
    bool error = false;
    bool submittedBefore = false;
};

ComplianceAnswer readComplianceAnswer(std::string_view body) {
    ComplianceAnswer out;
    const std::optional<nlohmann::json> json = parseOutsideJson(body);
    if (!json || !json->is_object()) return out;
    out.readable = true;
    // A missing member or one that is not a string reads as empty text, which matches none of the
    // values tested below, so odd answers raise no exception here.
    const auto text = [](const nlohmann::json& object, const char* key) -> std::string {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto upper = [](std::string value) {
        for (char& c : value)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return value;
    };
    // Lowers the letters first, so "Submitted Before" matches as well. The lowered text is also
    // what the shared duplicate test gets.
    const auto says = [](const std::string& message) {
        std::string lower = message;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower.find("submitted before") != std::string::npos || lower.find("already completed") != std::string::npos ||
               isDuplicateSubmissionText(lower);
    };
    // The status and messages may stand at the top level or under validationResults, so both
    // objects go through the same tests. The pointers lead into the parsed JSON, which lives until
    // the function returns.
    std::vector<const nlohmann::json*> objects = {&*json};
    if (const auto v = json->find("validationResults"); v != json->end() && v->is_object()) objects.push_back(&*v);
    for (const nlohmann::json* o : objects) {
        if (upper(text(*o, "status")) == "ERROR") out.error = true;
        if (says(text(*o, "message"))) out.submittedBefore = true;
        // A message in these lists can mark the invoice as sent before, but it does not set the
        // error flag, not even from errorMessages. The status members decide that.
        for (const char* list : {"errorMessages", "warningMessages", "infoMessages"}) {
            const auto messages = o->find(list);
            if (messages == o->end() || !messages->is_array()) continue;
            for (const nlohmann::json& m : *messages)
                if (m.is_object() && says(text(m, "message"))) out.submittedBefore = true;
        }
    }
    // A member that is absent reads as empty and is no error, so an answer that carries just one
    // of the two statuses is judged by that one.
    if (upper(text(*json, "reportingStatus")) == "NOT_REPORTED" || upper(text(*json, "clearanceStatus")) == "NOT_CLEARED")
        out.error = true;
    return out;
}

}  // namespace

// Builds, signs and sends one sample for each document kind the device declared. A missing
// certificate, key or type returns a message with zero passed and zero failed, so callers must not
// read "no failures" as success.
ComplianceCheckResult ZatcaService::runComplianceChecks(const std::function<void(int, int)>& progress) {
    requireManageRight();
    const ZatcaCredentials credentials = loadZatcaCredentials();
    const std::string certificate = credentialText(credentials, "compliance_cert");
    const std::string key = credentialText(credentials, "private_key");
    if (certificate.empty()) return {{"أصدر شهادة الامتثال أولاً"}, 0, 0};
    if (key.empty()) return {{"المفتاح الخاص مفقود — أعد توليد طلب الشهادة (CSR)"}, 0, 0};
    const auto [standard, simplified] = declaredInvoiceTypes(settings_);
    if (!standard && !simplified) return {{"لم يُحدَّد نوع الفواتير المُعلَن — أعد توليد طلب الشهادة"}, 0, 0};

    std::vector<ComplianceCheck> checks;
    for (const ComplianceCheck& c : kChecks)
        if (c.standard ? standard : simplified) checks.push_back(c);
    const int total = static_cast<int>(checks.size());
    ComplianceCheckResult result;
    // A throw-away chain: the samples are never stored and the device's counters and hashes stay as they are.
    std::string previousHash = initialPreviousHash();
    std::unique_ptr<HttpClient> owned;
    // One client serves all samples, and its owner lives outside the loop.
    HttpClient& client = http(owned);
    const std::string authorization = complianceAuthorization(credentials);
    int n = 0;
    for (const ComplianceCheck& check : checks) {
        ++n;
        const std::string uuid = newUuidV4();
        const EInvoiceDocument document = complianceTestDocument(settings_, check.code);
        const std::vector<EInvoiceLine> lines = complianceTestLines();
        // The invoice is built twice. This first build has no signature and a placeholder QR, and
        // serves to get the hash that is then signed. The second build must receive the same
        // counter, UUID, document, lines and previous hash, or the signed hash would not belong to
        // the invoice that is sent.
        const std::string first = buildUblInvoiceXml(settings_, emptyUblExtensions(), check.standard, n, document, lines,
                                                     previousHash, std::string("PLACEHOLDER"), true, uuid, check.code);
        const std::string hash = zatcaInvoiceHash(first);
        std::string finalXml;
        try {
            // Signature and QR code take their time from the document's creation time, so the
            // three agree even if the clock moves on during signing.
            const DateTime when = parseIsoDateTime(document.created_at).value_or(localNow());
            const XadesSignature signature = signInvoiceXades(certificate, hash, key, when);
            Halalas totalWithVat = toHalalas(document.net_total), vatTotal = toHalalas(document.tax_value);
            // The QR code repeats the totals as the XML states them. The document's own amounts
            // serve when they cannot be read from it.
            if (auto totals = ublTotalsFromXml(first)) {
                totalWithVat = toHalalas(totals->payable);
                vatTotal = toHalalas(totals->taxTotal);
            }
            ZatcaQrSignature qrSignature;
            qrSignature.invoiceHash = hash;
            qrSignature.signature = signature.signature;
            qrSignature.publicKey = ecPublicKeyDer(parseEcPrivateKeyPem(key));
            // A certificate whose signature bytes cannot be read gives an empty field here and
            // does not end the check.
            qrSignature.certificateSignature = certificateSignatureBytes(certificate).value_or(Bytes{});
            const std::string qr = buildZatcaQr(settingOr(settings_, "company.name", "منشأتي"), when, sellerVat(settings_),
                                                totalWithVat, vatTotal, qrSignature);
            finalXml = buildUblInvoiceXml(settings_, signature.extensionBlock, check.standard, n, document, lines,
                                          previousHash, qr, true, uuid, check.code);
            // The chain moves on once a sample is signed, whatever the authority answers later. If
            // sample 2 cannot be signed, sample 3 still has counter 3 but carries the hash of
            // sample 1.
            previousHash = hash;
        } catch (const std::exception& e) {
            // A signing error costs this one check and the loop goes on. Progress is reported here
            // too, because the continue skips the call at the end of the loop.
            result.lines.push_back(std::string(check.name) + ": تعذّر التوقيع — " + e.what());
            ++result.failed;
            if (progress) progress(n, total);
            continue;
        }
        nlohmann::ordered_json body;
        body["invoiceHash"] = hash;
        body["uuid"] = uuid;
        body["invoice"] = encodeBase64(finalXml);
        HttpRequest request;
        request.url = gatewayBase() + "/compliance/invoices";
        request.headers = {{"accept", "application/json"},
                           {"accept-language", "ar"},
                           {"accept-version", "V2"},
                           {"content-type", "application/json"},
                           {"authorization", authorization}};
        request.body = body.dump();
        request.timeout = options_.sendLimit;
        try {
            // Sent directly and not through postGatewayJson, so each sample gets a single try. A
            // time-out lands in the catch below and fails this check alone.
            const HttpResponse answer = client.send(request);
            const ComplianceAnswer read = readComplianceAnswer(answer.body);
            // A 200 or 202 passes if the body is a JSON object without an error: a 200 whose
            // validation status is "ERROR" fails. An invoice the authority says it already has
            // passes under any status, so a repeated run is not held up by its earlier success.
            if (((answer.status == 200 || answer.status == 202) && read.readable && !read.error) || read.submittedBefore) {
                ++result.passed;
            } else {
                ++result.failed;
                result.lines.push_back(std::string(check.name) + ": " + zatcaStatusHeadline(answer.status, answer.body));
            }
        } catch (const std::exception& e) {
            ++result.failed;
            result.lines.push_back(std::string(check.name) + ": " + e.what());
        }
        if (progress) progress(n, total);
    }
    // Each check has added to exactly one of the two counters, so passed and failed together equal
    // the total given to the progress callback.
    return result;
}

}  // namespace tesvar
