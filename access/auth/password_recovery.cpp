/*
 * Lets an administrator who cannot sign in set a new password, proving the right to it with a
 * printed code or with a signed support code. Each way first runs a transaction that tests the
 * lock, checks the proof and counts a failure, then hands over to setPasswordAfterRecovery, which
 * writes in a second transaction. Because the data may change between the two, the second one
 * tests again that the proof is still unused. The support way also needs an earlier
 * createResetRequest, whose row in settings ties the code to a user and a request number. Both
 * ways share one failure counter.
 */
#include "access/auth/password_recovery.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "access/auth/internal/auth_support.h"
#include "core/files/base64.h"
#include "access/auth/password_digest.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

using namespace auth_internal;

namespace {

// One counter for the whole database, not one per user: failures against different names add up,
// and a lock stops both ways for everyone.
constexpr std::string_view kFailuresKey = "auth.recovery_fails";
constexpr std::string_view kRequestKey = "auth.reset_request";
// Shorter than kSupportCodeMaxAge on purpose of use: a request handed out again at hour 23 still
// leaves 25 of its 48 hours for the support code to arrive and be typed.
constexpr std::chrono::hours kRequestReuse{24};

// Given alike for an unknown name, a user who is no administrator and a wrong code, so the answer
// does not tell which it was.
constexpr std::string_view kWrongCode = "اسمُ المستخدم أو رمزُ الاسترجاع غير صحيح";
constexpr std::string_view kPasswordTooShort = "كلمةُ المرور 6 أحرفٍ على الأقلّ";
constexpr std::string_view kAdminOnly = "رمزُ الاسترجاع للمدير وحدَه";
constexpr std::string_view kNameRequired = "اكتب اسمَ المستخدم";
constexpr std::string_view kNoRequest = "لا طلبَ استرجاعٍ لهذا المستخدم على هذا الجهاز — أنشئ الطلبَ أوّلاً";
constexpr std::string_view kNotAdmin = "هذا المستخدم ليس مديراً على هذه المنشأة";
constexpr std::string_view kNotACodeCopyAll = "هذا ليس رمزَ استرجاع — انسخه كاملاً كما وصلك";
constexpr std::string_view kBadSignature = "رمزُ الاسترجاع غير صالح أو عُدّل";
constexpr std::string_view kUnreadable = "رمزُ الاسترجاع غير مقروء";
constexpr std::string_view kNotACode = "هذا ليس رمزَ استرجاع";
constexpr std::string_view kOtherDevice = "رمزُ الاسترجاع صدر لجهازٍ آخر";
constexpr std::string_view kOtherUser = "رمزُ الاسترجاع صدر لمستخدمٍ آخر";
constexpr std::string_view kOtherRequest = "رمزُ الاسترجاع لطلبٍ غير هذا — أرسل الطلبَ الظاهر الآن";
constexpr std::string_view kExpired = "انتهت صلاحيّةُ رمز الاسترجاع — اطلب رمزاً جديداً";

// Upper-case hexadecimal digits of a device code in any form ("kv-1a2b-3c4d" → "1A2B3C4D").
std::string normalizeDeviceCodeText(std::string_view code) {
    std::string text = trim(code);
    // The filter below keeps upper-case hex only, so the text is raised first. The cast matters
    // because toupper is undefined for negative char values, which UTF-8 bytes can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string_view rest = text;
    if (rest.starts_with("KV-") || rest.starts_with("KV ")) {
        rest.remove_prefix(3);
    } else if (rest.starts_with("KV")) {
        rest.remove_prefix(2);
    }
    std::string out;
    for (const char c : rest) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) out += c;
    }
    return out;
}

std::string deviceCodeDisplayText(std::string_view code) {
    const std::string normal = normalizeDeviceCodeText(code);
    std::string out = "KV";
    // Groups of four, the last one possibly shorter since substr stops at the end: 1A2B3C4D gives
    // KV-1A2B-3C4D, and 1A2B3C gives KV-1A2B-3C.
    for (std::size_t i = 0; i < normal.size(); i += 4) out += "-" + normal.substr(i, 4);
    return normal.empty() ? "KV-" : out;
}

struct ResetRequest {
    std::string number;
    std::string user;
    TimePoint at{};
    std::string stored;  // the row's text as read, so the reset can take exactly this request
};

// Gives nullopt when the row is missing, is not text or is not a JSON object. The parse runs with
// exceptions off, so broken JSON yields a discarded value that fails is_object. Missing members do
// not fail the read; they get values that later checks refuse.
std::optional<ResetRequest> readResetRequest(DataGateway& db) {
    const auto value = queryScalar(db, "SELECT v FROM settings WHERE k = ?", {kRequestKey});
    if (!value || !value->isText()) return std::nullopt;
    const auto json = nlohmann::json::parse(value->textValue(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    ResetRequest request;
    request.stored = value->textValue();
    // A request with no readable time counts as made in 2000, so it is too old for
    // createResetRequest to reuse and for supportCodeFault to accept.
    request.at = *parseLocalIsoTimestamp("2000-01-01T00:00:00");
    if (const auto n = json.find("n"); n != json.end() && n->is_string()) request.number = n->get<std::string>();
    if (const auto u = json.find("u"); u != json.end() && u->is_string()) request.user = u->get<std::string>();
    if (const auto at = json.find("at"); at != json.end() && at->is_string()) {
        if (const auto when = parseLocalIsoTimestamp(at->get<std::string>())) request.at = *when;
    }
    return request;
}

// An absent member and one of another type both read as empty text, so a malformed payload ends in
// a refusal instead of a JSON exception.
std::string textMember(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The checks of a support reset code, in order; the first that fails gives its message.
std::optional<std::string_view> supportCodeFault(const SupportCodeVerifier& verifier, std::string_view typed,
                                                 const std::string& deviceCode, const ResetRequest& request,
                                                 const std::string& userName, TimePoint now) {
    // Blanks and line breaks picked up while copying are dropped: a code wrapped over two lines
    // reads the same as one on a single line.
    std::string code;
    for (const char c : typed) {
        if (!std::isspace(static_cast<unsigned char>(c))) code += c;
    }
    const std::size_t first = code.find('.');
    // The code must have exactly two dots. With no first dot, second takes npos as well, so the
    // one test below covers none, one and too many.
    const std::size_t second = first == std::string::npos ? first : code.find('.', first + 1);
    if (second == std::string::npos || code.find('.', second + 1) != std::string::npos ||
        code.substr(0, first) != "KVR1") {
        return kNotACodeCopyAll;
    }
    // For "KVR1.abc.xyz" the dots are at 4 and 8, so the payload is the 3 characters from 5,
    // "abc", and the signature is "xyz".
    const std::string payload = code.substr(first + 1, second - first - 1);
    const std::string signature = code.substr(second + 1);
    // The signature covers the payload text exactly as received; nothing is decoded before it holds.
    if (!verifier.verify(payload, signature)) return kBadSignature;

    const auto bytes = decodeBase64Url(payload);
    if (!bytes) return kUnreadable;
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!json.is_object()) return kUnreadable;

    const auto expiry = parseIsoInstant(textMember(json, "x"));
    // A valid signature alone is not enough: a signed payload of another type, or one without a
    // readable expiry, is refused here.
    if (textMember(json, "t") != "reset" || !expiry) return kNotACode;
    // deviceCode was normalised by the constructor, so "d" must be the bare upper-case digits,
    // without KV or hyphens.
    if (textMember(json, "d") != deviceCode) return kOtherDevice;
    if (textMember(json, "u") != userName) return kOtherUser;
    // The empty test is needed: a stored request without a number and a payload without "n" would
    // otherwise match as two empty texts.
    if (request.number.empty() || textMember(json, "n") != request.number) return kOtherRequest;
    // The code's own expiry is capped locally: a code never outlives its request by more than the maximum age.
    if (now > *expiry || now > request.at + PasswordRecoveryService::kSupportCodeMaxAge) return kExpired;
    return std::nullopt;
}

}  // namespace

// The administrator as seen by the check. recoveryHash keeps the value that was verified, so the
// later UPDATE can tell whether it has been replaced since; nullopt stands for NULL in the row.
struct PasswordRecoveryService::Admin {
    std::int64_t id = 0;
    std::optional<std::string> recoveryHash;
};

// The device code is normalised once here, so comparing and displaying start from the same form.
// options_ must stay declared before verifier_, because members are initialised in declaration
// order and verifier_ reads options_.
PasswordRecoveryService::PasswordRecoveryService(DataGateway* gateway, std::string deviceCode,
                                                 std::string companyName, Options options)
    : gateway_(gateway),
      deviceCode_(normalizeDeviceCodeText(deviceCode)),
      companyName_(std::move(companyName)),
      options_(std::move(options)),
      verifier_(options_.verifier ? *options_.verifier : SupportCodeVerifier::fromBuild()) {
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

std::chrono::system_clock::time_point PasswordRecoveryService::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

void PasswordRecoveryService::audit(std::string_view action, std::int64_t userId) const {
    if (!options_.audit) return;
    try {
        options_.audit(action, "users", userId, {}, userId);
    } catch (...) {
        // The audit never fails a recovery.
    }
}

bool PasswordRecoveryService::supportResetAvailable() const { return verifier_.available(); }

bool PasswordRecoveryService::hasRecoveryCode(std::int64_t userId) {
    const auto value = queryScalar(*gateway_, "SELECT recovery_hash FROM users WHERE id = ?", {userId});
    return value && !value->toText().empty();
}

bool PasswordRecoveryService::isAdminUser(std::int64_t userId) {
    const Rows rows = gateway_->query(
        "SELECT r.is_admin FROM users u LEFT JOIN roles r ON r.id = u.role_id WHERE u.id = ?", {userId});
    return !rows.empty() && looseBool(rows.front()["is_admin"]);
}

// The plain code exists only in the returned value, as the row gets its salted hash; it cannot be
// shown again later. The UPDATE also ends the use of any earlier code.
std::string PasswordRecoveryService::issueRecoveryCode(std::int64_t userId) {
    if (!isAdminUser(userId)) throw RecoveryError(std::string(kAdminOnly));
    const std::string code = generateRecoveryCode();
    gateway_->execute("UPDATE users SET recovery_hash = ? WHERE id = ?", {recoveryHash(code), userId});
    audit("recovery_code_issued", userId);
    return code;
}

// Expects a trimmed name. The active flag is not looked at, so a deactivated administrator can
// recover too, and the reset then sets is_active to 1.
std::optional<PasswordRecoveryService::Admin> PasswordRecoveryService::findAdminForRecovery(
    std::string_view trimmedName) {
    const Rows rows = gateway_->query(
        "SELECT u.id, u.recovery_hash, r.is_admin FROM users u LEFT JOIN roles r ON r.id = u.role_id "
        "WHERE u.username = ?",
        {trimmedName});
    if (rows.empty() || !looseBool(rows.front()["is_admin"])) return std::nullopt;
    Admin admin;
    admin.id = looseInt(rows.front()["id"]);
    if (!rows.front()["recovery_hash"].isNull()) admin.recoveryHash = rows.front().text("recovery_hash");
    return admin;
}

// Reads, advances and writes the counter in separate steps, so it must run inside the caller's
// transaction; otherwise two attempts could read the same count and one would be lost.
void PasswordRecoveryService::recordRecoveryFailure() {
    writeFailureCounter(*gateway_, kFailuresKey, nextFailure(readFailureCounter(*gateway_, kFailuresKey), now()));
}

// The last step of both ways, called only once the proof has been checked. requestValue selects
// the way: set, it is the support request to use up; empty, the printed code's hash must still be
// the one verified.
std::string PasswordRecoveryService::setPasswordAfterRecovery(const Admin& admin, std::string_view newPassword,
                                                              std::string_view action,
                                                              std::optional<std::string> requestValue) {
    // Refused before anything is written, so the code or request stays usable and the user can try
    // again with a longer password. This refusal is not counted as a failure.
    if (characterCount(newPassword) < 6) throw RecoveryError(std::string(kPasswordTooShort));
    // The slow digest is made before the transaction, so the file is held only for the few writes.
    const std::string digest = passwordDigest(newPassword);
    const std::string code = generateRecoveryCode();
    const std::string codeHash = recoveryHash(code);
    DataGateway& db = *gateway_;
    const auto fault = db.transaction([&]() -> std::optional<std::string_view> {
        // Both branches use the changed-row count as the test. If two sessions pass the check with
        // the same proof, the first removes the request or replaces recovery_hash; the second then
        // matches 0 rows and is refused.
        if (requestValue) {
            // Taking the request and setting the password are one step: the same code cannot reset twice.
            if (db.execute("DELETE FROM settings WHERE k = ? AND v = ?", {kRequestKey, *requestValue}) == 0) {
                return kNoRequest;
            }
            db.execute("UPDATE users SET password_hash = ?, must_change_pwd = 0, is_active = 1, recovery_hash = ? "
                       "WHERE id = ?",
                       {digest, codeHash, admin.id});
        } else if (db.execute("UPDATE users SET password_hash = ?, must_change_pwd = 0, is_active = 1, "
                              "recovery_hash = ? WHERE id = ? AND recovery_hash IS ?",
                              {digest, codeHash, admin.id, admin.recoveryHash}) == 0) {
            // The printed code was used (or replaced) by someone else a moment ago.
            return kWrongCode;
        }
        // Reached only after a successful reset, which clears the failures counted for every user.
        deleteSetting(db, kFailuresKey);
        return std::nullopt;
    });
    if (fault) throw RecoveryError(std::string(*fault));
    audit(action, admin.id);
    audit("recovery_code_issued", admin.id);
    return code;
}

std::string PasswordRecoveryService::recoverWithCode(std::string_view userName, std::string_view code,
                                                     std::string_view newPassword) {
    const std::string name = trim(userName);
    DataGateway& db = *gateway_;
    // The lock test, the check and the counting are one transaction, so parallel attempts are all counted.
    std::optional<Admin> admin;
    // A refusal is returned, not thrown, so the failure just counted is not put at risk by an
    // exception leaving the transaction; the throw comes afterwards. While locked, an attempt is
    // neither checked nor counted.
    const auto refusal = db.transaction([&]() -> std::optional<std::string> {
        if (const auto minutes = lockoutMinutesLeft(readFailureCounter(db, kFailuresKey), now())) {
            return lockoutMessage(*minutes);
        }
        admin = findAdminForRecovery(name);
        if (admin && verifyRecoveryCode(admin->recoveryHash, code)) return std::nullopt;
        recordRecoveryFailure();
        return std::string(kWrongCode);
    });
    if (refusal) throw RecoveryError(*refusal);
    // admin is set here, since the lambda returns no refusal only after finding one whose code
    // matched.
    return setPasswordAfterRecovery(*admin, newPassword, "recovered_by_code", std::nullopt);
}

// Does not check that the name belongs to an administrator; recoverWithSupportCode does. The
// database holds one request at a time, so asking for another user replaces the open one and its
// codes stop working.
std::string PasswordRecoveryService::createResetRequest(std::string_view userName) {
    if (!supportResetAvailable()) throw RecoveryError(std::string(kSupportRecoveryUnavailableMessage));
    const std::string name = trim(userName);
    if (name.empty()) throw RecoveryError(std::string(kNameRequired));
    DataGateway& db = *gateway_;
    const auto at = now();
    return db.transaction([&] {
        const auto request = readResetRequest(db);
        // Returning the same number keeps a code already on its way from support valid. At exactly
        // 24 hours the request is no longer reused.
        if (request && request->user == name && !request->number.empty() && at - request->at < kRequestReuse) {
            return request->number;
        }
        const std::string number = secureRandomText(kRecoveryAlphabet, 12);
        const nlohmann::json json = {{"n", number}, {"u", name}, {"at", localIsoTimestamp(at)}};
        deleteSetting(db, kRequestKey);
        // A name that is not valid UTF-8 is stored with replacement characters instead of failing the dump.
        db.execute("INSERT INTO settings (k, v) VALUES (?, ?)",
                   {kRequestKey, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
        return number;
    });
}

// The checks run from lock to request, code and administrator. Any fault in the code counts as a
// failure, even an expired one; a missing request or a user who is no administrator does not.
std::string PasswordRecoveryService::recoverWithSupportCode(std::string_view userName, std::string_view supportCode,
                                                            std::string_view newPassword) {
    if (!supportResetAvailable()) throw RecoveryError(std::string(kSupportRecoveryUnavailableMessage));
    const std::string name = trim(userName);
    DataGateway& db = *gateway_;
    std::optional<Admin> admin;
    std::string requestValue;
    const auto refusal = db.transaction([&]() -> std::optional<std::string> {
        const auto at = now();
        if (const auto minutes = lockoutMinutesLeft(readFailureCounter(db, kFailuresKey), at)) {
            return lockoutMessage(*minutes);
        }
        const auto request = readResetRequest(db);
        if (!request || request->user != name) return std::string(kNoRequest);
        if (const auto fault = supportCodeFault(verifier_, supportCode, deviceCode_, *request, name, at)) {
            recordRecoveryFailure();
            return std::string(*fault);
        }
        admin = findAdminForRecovery(name);
        if (!admin) return std::string(kNotAdmin);
        // The row's exact text goes to the DELETE. If createResetRequest puts a new request there
        // in the meantime, no row matches and the reset is refused.
        requestValue = request->stored;
        return std::nullopt;
    });
    if (refusal) throw RecoveryError(*refusal);
    return setPasswordAfterRecovery(*admin, newPassword, "recovered_by_vendor", requestValue);
}

// Only builds text: the number is taken as given and not compared with the stored request. The
// name is trimmed as in createResetRequest, so support signs for the same user that the check will
// compare.
std::string PasswordRecoveryService::resetRequestText(std::string_view userName,
                                                      std::string_view requestNumber) const {
    std::string text = "طلب استرجاع — تسفار";
    if (!companyName_.empty()) text += "\nالمنشأة: " + companyName_;
    text += "\nالمستخدم: " + trim(userName);
    text += "\nرمز الجهاز: " + deviceCodeDisplayText(deviceCode_);
    text += "\nرقم الطلب: " + std::string(requestNumber);
    text += "\nالتاريخ: " + localIsoDate(now());
    return text;
}

}  // namespace tesvar
