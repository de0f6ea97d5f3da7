/*
 * Composes the text forms of the error types and turns a caught failure back into text. The
 * constructors here build what() once and keep the parts beside it for the accessors.
 * DbException's constructors end in the protected three-part UserError constructor, so what() can
 * carry a prefix that message() lacks. userErrorText picks those parts by the error's dynamic type
 * and falls back on what() for other exceptions.
 */
#include "core/errors/errors.h"

#include <cmath>
#include <string_view>

namespace tesvar {
namespace {

std::string withParenthesis(const std::string& head, const std::optional<std::string>& tail) {
    if (!tail) return head;
    return head + " (" + *tail + ")";
}

}  // namespace

// Both arguments copy the message: their evaluation order is unspecified, so a move in one could
// empty the other.
UserError::UserError(std::string message) : UserError(message, message, std::nullopt) {}

UserError::UserError(std::string message, std::optional<std::string> cause)
    : UserError(withParenthesis(message, cause), message, cause) {}

UserError::UserError(std::string whatText, std::string message, std::optional<std::string> cause)
    : std::runtime_error(whatText), message_(std::move(message)), cause_(std::move(cause)) {}

DbException::DbException(std::string message) : UserError("DbException: " + message, message, std::nullopt) {}

DbException::DbException(std::string message, std::string cause)
    : UserError(withParenthesis("DbException: " + message, cause), message, cause) {}

DbException::DbException(std::string message, const std::exception& cause)
    : DbException(std::move(message), errorText(cause)) {}

// The base class is initialised before the members, so the text is built before `detail` is moved
// from. The constructors below rely on the same order.
SecretStoreException::SecretStoreException(std::string detail)
    : std::runtime_error("تعذّر الوصول إلى مخزن الأسرار على الجهاز (" + detail + ")"), detail_(std::move(detail)) {}

NphiesException::NphiesException(std::string message)
    : std::runtime_error("نفيس: " + message), message_(std::move(message)) {}

NphiesException::NphiesException(std::string message, std::string detail)
    : std::runtime_error(withParenthesis("نفيس: " + message, detail)),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

PrintApiException::PrintApiException(std::string call, std::int64_t code)
    : std::runtime_error(call + " (" + std::to_string(code) + ")"), call_(std::move(call)), code_(code) {}

static std::int64_t wholeSeconds(std::chrono::duration<double> limit) {
    // Truncation goes toward zero: 2.9 seconds gives 2, and a limit of 0.5 reads "> 0s".
    return static_cast<std::int64_t>(std::trunc(limit.count()));
}

StepTimeoutException::StepTimeoutException(std::string step, std::chrono::duration<double> limit)
    : std::runtime_error(step + ": > " + std::to_string(wholeSeconds(limit)) + "s"),
      step_(std::move(step)),
      limit_(limit) {}

std::int64_t StepTimeoutException::limitSeconds() const noexcept { return wholeSeconds(limit_); }

std::string MediaMigrationReport::toString() const {
    return "adopted=" + std::to_string(adopted) + " rewritten=" + std::to_string(rewritten) +
           " missing=" + std::to_string(missing) + " archived=" + std::to_string(archived);
}

std::string errorText(const std::exception& error) { return error.what(); }

std::string currentErrorText() {
    try {
        // Rethrows the exception being handled to learn its type; with none in flight a bare throw
        // calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "خطأ غير معروف";
    }
}

std::string userErrorText(const std::exception& error, ErrorCause cause) {
    // The cast also finds the virtual UserError root of ValidationError and BusinessRuleError. For
    // a DbException it yields the message without the "DbException: " prefix.
    if (const auto* user = dynamic_cast<const UserError*>(&error)) {
        if (cause == ErrorCause::shown && user->cause()) return user->message() + " (" + *user->cause() + ")";
        return user->message();
    }
    // A plain refusal reads "Exception: " and its message (the marker doubled when one refusal wraps another);
    // the user reads the message.
    std::string_view text = error.what();
    constexpr std::string_view marker = "Exception: ";
    while (text.starts_with(marker)) text.remove_prefix(marker.size());
    return std::string(text);
}

std::string userErrorText(const std::exception_ptr& error, ErrorCause cause) {
    try {
        // A null pointer must not reach std::rethrow_exception; it falls through to the same
        // unknown-error text as a thrown non-standard type.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userErrorText(e, cause);
    } catch (...) {
    }
    return "خطأ غير معروف";
}

}  // namespace tesvar
