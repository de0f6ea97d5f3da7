#pragma once
// Signing in: checks a user name and password against users, computes the effective permissions and data
// scopes and puts the new SignedInUser into the session.
//
// Five failed sign-ins of one user name (unknown names included) lock that name for 15 minutes on every
// device of the company file; each refusal leaves an audit row "login_failed".

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "access/auth/auth_hooks.h"
#include "access/auth/signed_in_user.h"

namespace tesvar {

class DataGateway;

// The refusal texts of a sign-in.
inline constexpr std::string_view kUnknownUserMessage = "اسم المستخدم غير موجود";
inline constexpr std::string_view kStoppedAccountMessage = "الحساب موقوف — راجع مدير النظام";
inline constexpr std::string_view kWrongPasswordMessage = "كلمة المرور غير صحيحة";
// The answer for a user marked must_change_pwd (the administrator of a company made without a password): the
// password was right, but the sign-in ends only once a new one is given.
inline constexpr std::string_view kPasswordChangeNeededMessage = "عيّن كلمة مرور جديدة قبل الدخول";

// The settings row that counts failed sign-ins of one trimmed user name.
std::string signInFailureKey(std::string_view trimmedUserName);

// An administrator: every catalogue key, no table read. Anyone else: the role's grants (allowed 1), then each
// of the user's own exceptions adds (allowed 1) or removes (allowed 0) its key. Role id 0: no grants.
std::set<std::string> loadEffectivePermissions(DataGateway& gateway, bool isAdmin, std::int64_t roleId,
                                               std::int64_t userId);

class SignInService {
public:
    struct Options {
        AuditCallback audit;  // the audit writer; empty writes no rows
        AuthClock clock;      // empty: the system clock
    };

    // gateway may be null (no company open): every sign-in then refuses with "لا يوجد اتصال بقاعدة البيانات".
    SignInService(DataGateway* gateway, UserSession& session, Options options = {});

    // Signs in: none on success (the session holds the new user, last_login is written, the audit row "login"
    // is written), else the text to show. The user name is trimmed and compared exactly; the password is used
    // as typed. A legacy digest is rewritten in the salted form. A database error is thrown (DbException).
    // What follows in the application (current branch, audit user, stage ready) is the caller's.
    //
    // A user who must change the password is answered kPasswordChangeNeededMessage and stays signed out
    // until the sign-in is repeated with `newPassword`: it must meet the password rule (else
    // kPasswordTooShortMessage); it replaces the checked password, clears the mark (audit row
    // "password_changed") and the sign-in completes. For anyone else `newPassword` is not used.
    std::optional<std::string> signIn(std::string_view userName, std::string_view password,
                                      std::optional<std::string_view> newPassword = std::nullopt);

private:
    std::chrono::system_clock::time_point now() const;
    void audit(std::string_view action, std::optional<std::int64_t> entityId, std::string_view details,
               std::optional<std::int64_t> userId) const;

    DataGateway* gateway_;
    UserSession& session_;
    Options options_;
};

}  // namespace tesvar
