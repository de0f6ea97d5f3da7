#pragma once
// The application's error types. Every failure that reaches a user is one of these, and what the user reads
// is the error's text form (what()), so the forms below are fixed and tested letter by letter.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace tesvar {

// The root of every failure meant for the user: an Arabic message shown as it is, and an optional cause (the
// text form of the underlying error) that goes to the log, never in place of the message. A screen that catches
// a UserError shows userErrorText(error); the types below only tell callers what kind of refusal it was.
class UserError : public std::runtime_error {
public:
    explicit UserError(std::string message);
    UserError(std::string message, std::optional<std::string> cause);

    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& cause() const noexcept { return cause_; }

protected:
    // For a type whose text form (what()) is more than its message.
    UserError(std::string whatText, std::string message, std::optional<std::string> cause);

private:
    std::string message_;
    std::optional<std::string> cause_;
};

// The one error of data services and the database gateway: an Arabic message for the user and an optional
// cause (the text form of the underlying error).
class DbException : public UserError {
public:
    explicit DbException(std::string message);
    DbException(std::string message, std::string cause);
    DbException(std::string message, const std::exception& cause);
};

// Raised by the data-server link when the server cannot be reached.
class ServerUnreachableException : public DbException {
public:
    using DbException::DbException;
};

// Raised by the synced gateway for a save that the switch to the device copy cut off.
class OfflineSwitchException : public DbException {
public:
    using DbException::DbException;
};

// A bare message for the user, shown without any prefix. ValidationError (the input is wrong) and
// BusinessRuleError (the input is fine, the rule refuses it) share one UserError, so a refusal can be both.
// A type derived from either names UserError(message) in its own initialiser list too (the root is shared).
class ValidationError : public virtual UserError {
public:
    explicit ValidationError(const std::string& message) : UserError(message) {}
};

class BusinessRuleError : public virtual UserError {
public:
    explicit BusinessRuleError(const std::string& message) : UserError(message) {}
};

// A refused right: "لا تملك صلاحية: " and the right's label. It is both a ValidationError and a
// BusinessRuleError, so every caller that caught either kind of refusal still catches it.
class RightRefusedError : public ValidationError, public BusinessRuleError {
public:
    RightRefusedError(std::string permission, const std::string& message)
        : UserError(message), ValidationError(message), BusinessRuleError(message), permission_(std::move(permission)) {}
    // The permission key that was missing.
    const std::string& permission() const noexcept { return permission_; }

private:
    std::string permission_;
};

class MediaFileException : public std::runtime_error {
public:
    explicit MediaFileException(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

class SecretStoreException : public std::runtime_error {
public:
    explicit SecretStoreException(std::string detail);
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

class NphiesException : public std::runtime_error {
public:
    explicit NphiesException(std::string message);
    NphiesException(std::string message, std::string detail);
    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& detail() const noexcept { return detail_; }

private:
    std::string message_;
    std::optional<std::string> detail_;
};

class PrintApiException : public std::runtime_error {
public:
    PrintApiException(std::string call, std::int64_t code);
    const std::string& call() const noexcept { return call_; }
    std::int64_t code() const noexcept { return code_; }

private:
    std::string call_;
    std::int64_t code_;
};

// A boot step that ran past its limit.
class StepTimeoutException : public std::runtime_error {
public:
    StepTimeoutException(std::string step, std::chrono::duration<double> limit);
    const std::string& step() const noexcept { return step_; }
    std::chrono::duration<double> limit() const noexcept { return limit_; }
    // The limit in whole seconds, fractions dropped.
    std::int64_t limitSeconds() const noexcept;

private:
    std::string step_;
    std::chrono::duration<double> limit_;
};

// Counters of one media migration run.
struct MediaMigrationReport {
    int adopted = 0;
    int rewritten = 0;
    int missing = 0;
    int archived = 0;
    std::string toString() const;
};

// The text form of any error: what() for our own types and for std::exception.
std::string errorText(const std::exception& error);
// The text form of the exception in flight (call only inside a catch block).
std::string currentErrorText();

// Whether the user's text of a failure carries the cause of a user error after its message.
enum class ErrorCause { hidden, shown };

// What the user reads for a failure: a user error's message (with " (cause)" after it when asked for and the
// error has one), the text form of any other error, "خطأ غير معروف" for what is no std::exception.
std::string userErrorText(const std::exception& error, ErrorCause cause = ErrorCause::hidden);
std::string userErrorText(const std::exception_ptr& error, ErrorCause cause = ErrorCause::hidden);

// The message that "no company database is open" gives from every data service.
inline constexpr const char* kNoDatabaseMessage = "لا يوجد اتصال بقاعدة البيانات";

}  // namespace tesvar
